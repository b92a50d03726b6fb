#pragma once

// Thing types from an appearances catalogue, for tests that need real item types (tiers,
// stackables, fluids): the catalogue's index and data are written through the test's own writer
// (a resource scope or a temporary work directory) and loaded from "/assets/".

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "appearances.pb.h"
#include "core/resources/resource_fixtures.h"
#include "core/resources/resourcemanager.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"

namespace appearancestest {

using Writer = std::function<void(const std::string& path, std::string_view bytes)>;

// Writes "assets/catalog-content.json" and "assets/appearances.dat" (paths relative to the work
// directory) and loads them; a load that fails fails the test.
inline void loadCatalogue(const Writer& write, const lumaris::protobuf::appearances::Appearances& apps)
{
    write("assets/catalog-content.json", R"([{"type":"appearances","file":"appearances.dat"}])");
    write("assets/appearances.dat", apps.SerializeAsString());
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));
}

// A temporary work directory with "init.lua" as the process's working directory, the virtual
// file system over it, the sprite sheet list and g_things started. close() undoes all of it.
class WorkDir
{
public:
    void open()
    {
        m_oldCwd = std::filesystem::current_path();
        restest::writeNative(m_tmp.path() / "work/init.lua", "-- start");
        std::filesystem::current_path(m_tmp.path() / "work");
        g_resources.init("test");
        g_resources.setExecutablePath(m_tmp.path() / "work/velmora");
        ASSERT_TRUE(g_resources.discoverWorkDir("init.lua"));
        g_spriteAppearances.init();
        g_things.init();
    }

    void load(const lumaris::protobuf::appearances::Appearances& apps)
    {
        loadCatalogue([this](const std::string& path,
                             std::string_view bytes) { restest::writeNative(m_tmp.path() / "work" / path, bytes); },
                      apps);
    }

    void close()
    {
        g_things.terminate();
        g_spriteAppearances.terminate();
        g_resources.terminate();
        std::filesystem::current_path(m_oldCwd);
    }

private:
    restest::TempDir m_tmp;
    std::filesystem::path m_oldCwd;
};

} // namespace appearancestest
