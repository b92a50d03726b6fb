#pragma once

// A fresh asset world per test: the virtual file system over a temporary work directory, a Lua
// engine, g_things and the sprite sheet list started, and g_game reset to no version and no
// features. Files are written into the work directory with put().

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "core/resources/resource_fixtures.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "support/loghistory.h"

class AssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldCwd = std::filesystem::current_path();
        restest::writeNative(tmp.path() / "work/init.lua", "-- start");
        std::filesystem::current_path(tmp.path() / "work");
        g_resources.init("test");
        g_resources.setExecutablePath(tmp.path() / "work/velmora");
        ASSERT_TRUE(g_resources.discoverWorkDir("init.lua"));
        g_lua.init();
        g_gameConfig.setLastSupportedVersion(1500);
        g_gameConfig.setSpriteSize(32);
        g_spriteAppearances.init();
        g_things.init();
        g_logger.clearHistory();
    }

    void TearDown() override
    {
        g_things.terminate();
        g_spriteAppearances.terminate();
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(static_cast<Lmr::GameFeature>(f));
        g_lua.terminate();
        g_resources.terminate();
        std::filesystem::current_path(m_oldCwd);
    }

    // Writes a file of the work directory (path relative to it).
    void put(const std::string& path, std::string_view bytes)
    {
        restest::writeNative(tmp.path() / "work" / path, bytes);
    }

    static void version(uint16_t v, std::initializer_list<int> features = {})
    {
        g_game.setClientVersion(v);
        for (const int f : features)
            g_game.enableFeature(static_cast<Lmr::GameFeature>(f));
    }

    static int loggedCount(std::string_view text) { return loghistory::loggedCount(text); }
    static bool logged(std::string_view text) { return loghistory::logged(text); }

    restest::TempDir tmp;

private:
    std::filesystem::path m_oldCwd;
};
