#pragma once

// A fresh module world per test: a temporary directory mounted as the only search path of
// g_resources, a new Lua engine, a running g_dispatcher and an empty g_modules. Descriptors
// and scripts are written by the tests through the helpers below; scripts report what they do
// by appending to the Lua global table "rec".

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "core/modules/module.h"
#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "platform/os/platform.h"
#include "core/resources/resource_fixtures.h"
#include "support/loghistory.h"

namespace modtest {

namespace fs = std::filesystem;

// The LUML text of one descriptor. Lists are written as inline lists; `extra` lines go in as
// they are (already indented by two spaces).
struct Descriptor
{
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<std::string> scripts;
    std::vector<std::string> loadLater;
    std::vector<std::string> extra;

    std::string text() const
    {
        std::string out = "Module\n  name: " + name + "\n";
        auto list = [&out](std::string_view key, const std::vector<std::string>& items) {
            if (items.empty())
                return;
            out += "  " + std::string(key) + ": [";
            for (size_t i = 0; i < items.size(); ++i)
                out += (i ? ", " : " ") + items[i];
            out += " ]\n";
        };
        list("dependencies", dependencies);
        list("scripts", scripts);
        list("load-later", loadLater);
        for (const std::string& line : extra)
            out += line + "\n";
        return out;
    }
};

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test");
        ASSERT_TRUE(g_resources.addSearchPath(tmp.dir()));
        g_lua.init();
        g_dispatcher.init();
        g_dispatcher.poll(); // drop what earlier tests left queued
        g_platform.setDevice({Platform::Desktop, Platform::Linux});
        g_modules.clear();
        g_modules.setHooks({});
        run("rec = {}");
        g_logger.clearHistory();
    }

    void TearDown() override
    {
        g_modules.unloadModules();
        g_modules.clear();
        g_modules.setHooks({});
        if (g_workerPool)
            g_workerPool->wait(); // a live-reload scan may still read file times
        g_dispatcher.poll();
        g_lua.collectGarbage();
        g_lua.terminate();
        g_resources.terminate();
    }

    void write(const std::string& path, std::string_view text) const { restest::writeNative(tmp.path() / path, text); }

    // A descriptor at /<dir>/<name>.lumod (dir defaults to the module's name).
    void writeModule(const Descriptor& d, const std::string& dir = {}) const
    {
        write((dir.empty() ? d.name : dir) + "/" + d.name + ".lumod", d.text());
    }

    // A script that appends `tag` to rec.
    void writeScript(const std::string& path, const std::string& tag) const
    {
        write(path, "table.insert(rec, '" + tag + "')\n");
    }

    static void run(std::string_view code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.safeCall(0, 0);
    }

    static std::string evalString(std::string_view expression)
    {
        g_lua.evaluateExpression("tostring(" + std::string(expression) + ")");
        return g_lua.popString();
    }

    // What the scripts reported, in order, separated by blanks.
    static std::string record() { return evalString("table.concat(rec, ' ')"); }
    static void clearRecord() { run("rec = {}"); }

    static std::vector<std::string> moduleNames()
    {
        std::vector<std::string> names;
        for (const ModulePtr& m : g_modules.getModules())
            names.push_back(m->getName());
        return names;
    }

    static int loggedCount(std::string_view text, Fw::LogLevel level = Fw::LogTrace)
    {
        return loghistory::loggedCount(text, level);
    }
    static bool logged(std::string_view text, Fw::LogLevel level = Fw::LogTrace)
    {
        return loggedCount(text, level) > 0;
    }

    // Runs the logic dispatcher the way the logic-and-draw thread does until `done` answers
    // true or the time runs out; true when it was done.
    static bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            g_clock.update();
            g_dispatcher.poll();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Moves a file's modification time forward, as an editor saving it would.
    void touch(const std::string& path) const
    {
        const fs::path file = tmp.path() / path;
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    }

    restest::TempDir tmp;
};

} // namespace modtest
