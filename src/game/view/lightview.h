#pragma once

// The map's light: one texel per visible tile, darkened to the ambient light and raised by
// the light sources the light pass reports. The logic side (global light, resize) runs on the
// logic-and-draw thread outside the fills; shades, sources, the build and the change keys run
// inside the light pool's fill; the texture lives on the main thread, which receives the built
// pixels (stamped with their size) under the light pool's spin lock through the draw action.

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/things/thingtype.h"
#include "graphics/coordsbuffer.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "util/color.h"
#include "util/geometry.h"

class DrawPool;

struct LightSource
{
    Point center;          // frame-buffer pixels of the light's centre
    uint8_t intensity = 0; // radius in tiles
    uint8_t color = 0;     // index of the 216-colour cube
};

class LightView : public LuaObject, public LightSink
{
public:
    explicit LightView(const Size& mapSize);
    ~LightView() override;

    // Logic thread, outside the fills.
    void resize(const Size& mapSize, uint16_t tileSize);
    // The ambient light: the brighter of the light's intensity and the minimum ambient light
    // (0..1). Level 250 or more disables the view.
    void setGlobalLight(const Light& light, float minimumAmbientLight);
    const Color& getGlobalColor() const { return m_globalColor; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const Size& getMapSize() const { return m_mapSize; }
    uint16_t getTileSize() const { return m_tileSize; }

    // Inside the light pool's fill.
    // Empties the sources and zeroes the shades (the start of a light frame).
    void clear();
    void addLightSource(const Point& center, const Light& light, float brightness) override;
    void setShade(const Point& point);
    // Builds the light map when the frame's keys changed and queues the draw action into the
    // current pool (the light pool).
    void draw(const Rect& dest, const Rect& src);

    // Inspection (logic side / tests).
    const std::vector<LightSource>& getSources() const { return m_sources; }
    const std::vector<uint64_t>& getShades() const { return m_shades; }
    // How many light maps were built.
    uint64_t getBuildCount() const { return m_buildCount; }
    // The last map handed over (RGBA rows) with its size; read it only while no render thread
    // replays the light pool.
    const std::vector<uint8_t>& getReadyPixels() const { return m_readyPixels; }
    const Size& getReadySize() const { return m_readySize; }
    bool hasPixelsReady() const { return m_pixelsReady.load(std::memory_order_acquire); }

    // The light map of `sources` over `shades` (mapSize.width per row) with the ambient
    // colour: every texel takes, per channel, the brightest of the ambient light and each
    // source that reaches it. `out` gets width x height x 4 bytes.
    static void buildLightMap(const Size& mapSize, uint16_t tileSize, const Color& ambient,
                              const std::vector<LightSource>& sources, const std::vector<uint64_t>& shades,
                              std::vector<uint8_t>& out);
    // The same map computed tile by tile over every source: the plain reference the fast
    // build must equal.
    static void scanLightMap(const Size& mapSize, uint16_t tileSize, const Color& ambient,
                             const std::vector<LightSource>& sources, const std::vector<uint64_t>& shades,
                             std::vector<uint8_t>& out);

    // Render side (main thread): what the last draw action left.
    const TexturePtr& getTexture() const { return m_texture; }
    const CoordsBuffer& getCoords() const { return m_coords; }

    // What a queued draw action reads: the view, held weakly, and the latest frame's
    // rectangles. Defined in the source file.
    struct DrawTicket;

private:
    // Runs on the main thread when the pool's list is replayed.
    void drawAction(const Rect& dest, const Rect& src, uint16_t tileSize);

    // One per view, made at its first draw and kept for the program's life: the action names
    // it by a plain pointer, so queuing it allocates nothing, and a queued action may outlive
    // the view (it then finds the view gone).
    DrawTicket* m_ticket = nullptr;

    bool m_enabled = false;
    Size m_mapSize{-1, -1};
    uint16_t m_tileSize = 32;
    Color m_globalColor = Color::white;
    DrawPool* m_pool = nullptr;

    // Main thread.
    Rect m_dest;
    Rect m_src;
    uint16_t m_coordsTileSize = 0;
    CoordsBuffer m_coords;
    TexturePtr m_texture;

    // Light pool's fill.
    std::vector<uint64_t> m_shades;
    std::vector<LightSource> m_sources;
    std::vector<uint8_t> m_pixels;
    uint64_t m_buildCount = 0;

    // Handed over under the light pool's spin lock.
    std::vector<uint8_t> m_readyPixels;
    Size m_readySize;
    std::atomic<bool> m_pixelsReady{false};
};

using LightViewPtr = std::shared_ptr<LightView>;
