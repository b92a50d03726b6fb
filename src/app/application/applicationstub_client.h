#pragma once

// The game client in its present form: the application's draw-events sink, registering the
// game's Lua API and starting and stopping the game configuration and the asset managers. Out
// of game the sink fills only the foreground UI pool, through the UI manager, and keeps the
// effect and missile opacities. The map and the game session live with the game model.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "bindings/bindings.h"
#include "game/view/appview.h"
#include "game/state/game.h"
#include "game/state/gameconfig.h"
#include "game/map/map.h"
#include "game/things/spriteappearances.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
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
        registerCreatureClasses();
        registerItemClasses();
        registerStaticTextClass();
        registerTileClass();
    }

    // The start-up context: the sprite size of the game setup, which is read here because
    // the graphics take that size when they start (before init), and `drawEvents` (this
    // client) as the receiver of draw events.
    static std::unique_ptr<GraphicalApplicationContext> makeStartupContext(const ApplicationDrawEventsPtr& drawEvents)
    {
        g_gameConfig.loadSetup();
        return std::make_unique<GraphicalApplicationContext>(g_gameConfig.getSpriteSize(), drawEvents);
    }

    void init(std::vector<std::string>& /*args*/)
    {
        installEffectAlphas();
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

    // The opacity of effects by their source kind (0 to 4) and of missiles; 1.0 at start.
    void setEffectAlpha(unsigned source, float alpha)
    {
        if (source < m_effectAlphas.size())
            m_effectAlphas[source] = alpha;
    }
    float getEffectAlpha(unsigned source) const { return source < m_effectAlphas.size() ? m_effectAlphas[source] : 1.0f; }
    void setMissileAlpha(float alpha) { m_missileAlpha = alpha; }
    float getMissileAlpha() const { return m_missileAlpha; }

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

private:
    static void installEffectAlphas();

    std::array<float, 5> m_effectAlphas{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha = 1.0f;
};

inline Client g_client;

// Effects read their opacity through the game model's view of the client.
inline void Client::installEffectAlphas()
{
    g_appView.getEffectAlpha = [](unsigned source) { return g_client.getEffectAlpha(source); };
}
