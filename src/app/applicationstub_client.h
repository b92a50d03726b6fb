#pragma once

// Stand-ins for the game client until it lands: the game configuration (sprite size), the
// game (never online), the thing-type manager (nothing to collect) and the client as the
// application's draw-events sink. Out of game the sink fills only the foreground UI pool,
// through the UI manager. The game issue replaces this file.

#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "ui/uimanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

class GameConfig
{
public:
    uint8_t getSpriteSize() const { return m_spriteSize; }

private:
    uint8_t m_spriteSize = 32;
};

class Game
{
public:
    bool isOnline() const { return false; }
};

class ThingTypeManager
{
public:
    void collectUnusedTextures() {}
};

class Client : public ApplicationDrawEvents
{
public:
    void init(std::vector<std::string>& /*args*/) {}
    void terminate() {}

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
    bool isUsingProtobuf() override { return false; }
    void onLoadingAsyncTextureChanged(bool /*loadingAsync*/) override {}
    void doMapScreenshot(std::string /*fileName*/) override {}
};

inline GameConfig g_gameConfig;
inline Game g_game;
inline ThingTypeManager g_things;
inline Client g_client;
