#pragma once

// The game client on top of the graphical application: it starts and stops the client
// singletons, answers the application's draw events from the game map panel and keeps the
// effect and missile opacities that Lua sets through g_client.
//
// Threads: init and terminate run on the start-up thread. preLoad, canDraw and the map-pool
// draw run on the logic-and-draw thread, and only they set or forget the panel. While the game
// is online the light and foreground-map pools are drawn on worker tasks during the map-pool
// draw; they use the panel as preLoad saw it (taken before the tasks start) and skip it once it
// is destroyed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "graphics/declarations.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

class Client : public ApplicationDrawEvents
{
public:
    Client() = default;

    // The game's Lua API, in the order of the client's registration.
    static void registerLuaFunctions();

    // The start-up context: the sprite size of the game setup, which is read here because
    // the graphics take that size when they start (before init), and `drawEvents` (this
    // client) as the receiver of draw events.
    static std::unique_ptr<GraphicalApplicationContext> makeStartupContext(const ApplicationDrawEventsPtr& drawEvents);

    void init(std::vector<std::string>& args);
    void terminate();

    // ---- draw events ----
    // Before every frame: creature widgets put their looks back; online, the frame's panel.
    void preLoad() override;
    void draw(DrawPoolType type) override;
    bool canDraw(DrawPoolType type) const override;
    bool isLoadingAsyncTexture() override;
    bool isUsingProtobuf() override;
    void onLoadingAsyncTextureChanged(bool loadingAsync) override;
    void doMapScreenshot(std::string fileName) override;

    const UIMapPtr& getMapWidget() const { return m_mapWidget; }

    // ---- opacities: effects by their source (0 to 4), missiles; stored unclamped ----
    void setEffectAlpha(float alpha) { m_effectAlpha[0] = alpha; }
    void setOwnSpellEffectAlpha(float alpha) { m_effectAlpha[1] = alpha; }
    void setOtherPlayerSpellEffectAlpha(float alpha) { m_effectAlpha[2] = alpha; }
    void setCreatureSpellEffectAlpha(float alpha) { m_effectAlpha[3] = alpha; }
    void setBossAreaCreatureEffectAlpha(float alpha) { m_effectAlpha[4] = alpha; }
    void setMissileAlpha(float alpha) { m_missileAlpha = alpha; }
    // 1.0 for a source above 4.
    float getEffectAlpha(uint8_t source) const { return source < m_effectAlpha.size() ? m_effectAlpha[source] : 1.0f; }
    float getMissileAlpha() const { return m_missileAlpha; }

private:
    // Logic thread: finds the panel once, forgets a destroyed one.
    void findMapWidget();
    // The panel is there and shown (it and every widget above it visible).
    static bool isShown(const UIMapPtr& panel);
    // Hands the map's pools (map, light, creature information, foreground map) one empty
    // frame when they still show a picture: the map pool's frame buffer and the lists of the
    // other three are drawn every frame until a new fill replaces them, so the last picture of
    // a game stayed on screen under whatever the modules drew next. Once the render side took
    // those, one more empty fill lets the last picture's lists go. Logic thread, before the
    // pool tasks start.
    void blankMapPools();

    UIMapPtr m_mapWidget;
    // The panel the pool tasks of this frame draw with.
    UIMapPtr m_frameMapWidget;
    bool m_warnedWrongPanel = false;
    // The map's pools were filled since they were last blanked.
    bool m_mapPoolsFilled = false;
    // They were blanked, and the lists of their last picture are still held.
    bool m_lastPictureHeld = false;
    std::array<float, 5> m_effectAlpha{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha = 1.0f;
};

extern Client g_client;
