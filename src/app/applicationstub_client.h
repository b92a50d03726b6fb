#pragma once

// Stand-in for the game client until it lands: the client as the application's draw-events
// sink, registering the game's Lua API and starting and stopping the game configuration and
// the asset managers. Out of game the sink fills only the foreground UI pool, through the UI
// manager. The map and the game stand-ins (tiles by position, the static-text list, no open
// container) live with the game model. The game issue replaces this file.

#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "bindings/bindings.h"
#include "game/game.h"
#include "game/gameconfig.h"
#include "game/map.h"
#include "game/spriteappearances.h"
#include "game/spritemanager.h"
#include "game/thingtypemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "ui/uimanager.h"

class Client : public ApplicationDrawEvents
{
public:
    // The game's Lua API, in the order of the client's registration.
    static void registerLuaFunctions()
    {
        registerGameConfigBindings();
        registerPositionFunctions();
        registerThingClasses();
        registerStaticTextClass();
        registerTileClass();
    }

    void init(std::vector<std::string>& /*args*/)
    {
        registerLuaFunctions();
        g_gameConfig.init();
        g_game.init();
        g_sprites.init();
        g_spriteAppearances.init();
        g_things.init();
    }
    void terminate()
    {
        g_game.terminate();
        g_things.terminate();
        g_spriteAppearances.terminate();
        g_sprites.terminate();
        g_map.clean();
        g_gameConfig.terminate();
    }

    void preLoad() override {}
    void draw(DrawPoolType type) override
    {
        if (type == DrawPoolType::Foreground)
            g_ui.render(type);
    }
    bool canDraw(DrawPoolType type) const override
    {
        if (type != DrawPoolType::Foreground)
            return false;
        const DrawPool* pool = g_drawPool.get(type);
        return pool && pool->canRepaint();
    }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return g_game.isUsingProtobuf(); }
    // The sprite file's slots follow the mode: one in-memory copy, or one stream per worker.
    void onLoadingAsyncTextureChanged(bool /*loadingAsync*/) override { g_sprites.reload(); }
    void doMapScreenshot(std::string /*fileName*/) override {}
};

inline Client g_client;
