#pragma once

// TextureAtlas: copies small textures into a few large layers (frame buffers) so the draw
// pools can draw many small images from one GL texture and merge their commands. Two filter
// sets, 0 "nearest" and 1 "linear"; a linear texture gets a 2-texel border filled from its own
// edges so filtering never samples a neighbour.
//
// A layer takes the size of what it holds: it starts at kFirstLayerSide (or the side of the
// texture that opens it) and doubles, up to the atlas's size, when a texture fits nowhere; the
// growth adds the new area's free rectangles and happens in GL at the next flush, keeping the
// layer's texture, its GL name and every region's place. Only a layer at the atlas's size
// makes the set open another.
//
// Threads: placement (addTexture), flush and removal run on the main (render) thread only.
// Producers read a texture's atlas slot and the region's fixed place, layer texture and its
// atomic ready flag; a region is used only once ready, and made not ready before reuse.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/declarations.h"
#include "util/geometry.h"

struct AtlasRegion
{
    uint32_t textureId = 0;
    int16_t x = 0, y = 0; // top-left texel of the image in the layer, border excluded
    int8_t layer = 0;
    int16_t width = 0, height = 0;
    uint16_t matrixIndex = 0;
    Texture* layerTexture = nullptr; // colour texture of the layer's frame buffer
    std::atomic<bool> ready{false};
};

struct FreeRect
{
    int32_t x = 0, y = 0, width = 0, height = 0, layer = 0;
    int64_t area() const { return int64_t(width) * height; }
    bool operator==(const FreeRect&) const = default;
};

class TextureAtlas
{
public:
    static constexpr int kLinearBorder = 2;
    static constexpr int kFirstLayerSide = 256;

    // size is lowered to the configured maxAtlasSize. The nearest set gets its first layer at
    // once, the linear set only when createLinearLayer. A layer's frame buffer (its GL memory)
    // is made when the first texture is placed in it. Main thread.
    TextureAtlas(int type, int size, bool createLinearLayer);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Admission: padded size at least 8x8, inside a layer, at most 35% of its area.
    bool canAdd(const Texture& texture) const;
    // Places the texture (reusing an inactive region of its exact size first) and stores the
    // region in the texture's slot; it becomes ready at the next flush. Main thread.
    void addTexture(Texture& texture);
    // Forgets the texture; its region waits for a texture of the same size and filter set.
    void removeTexture(uint32_t textureId, bool smooth);
    // Draws the pending regions into their layers (main thread, GL).
    void flush();
    // "size=WxH cached=N | nearest:layers=.. textures=.. free=.. inactive=.. | linear:...".
    // Any thread: it reads the counters the main thread publishes after each change, never
    // the containers themselves.
    std::string getStats() const;
    // Adds an empty layer of `side` texels (at most the atlas's size) to the set; its frame
    // buffer comes with its first texture.
    void createLayer(bool smooth, int side = kFirstLayerSide);

    // A block of white texels in the nearest set, from which the pools draw solid fills (a fill
    // then shares its texture and program with the textures of the layer around it; white
    // times the colour is the colour). Asked for by the draw-pool manager for its atlases; the
    // first flush after that places and draws it (a fill before then is drawn solid). Null
    // until it is ready.
    void wantWhite() { m_whiteWanted = true; }
    const AtlasRegion* getWhiteRegion() const
    {
        const AtlasRegion* region = m_whiteRegion.load(std::memory_order_acquire);
        return region && region->ready.load(std::memory_order_acquire) ? region : nullptr;
    }
    static constexpr int kWhiteSide = 8;

    int getType() const { return m_type; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    size_t getLayerCount(bool smooth) const { return m_sets[smooth].layers.size(); }
    // The side the layer has grown to (its texture follows at the next flush).
    int getLayerSide(bool smooth, int layer) const { return m_sets[smooth].layers[layer].side; }
    std::vector<FreeRect> getFreeRects(bool smooth) const;
    // Null until a texture was placed in the layer.
    const FrameBufferPtr& getLayerFrameBuffer(bool smooth, int layer) const
    {
        return m_sets[smooth].layers[layer].frameBuffer;
    }

private:
    struct ByLayerAreaPosition
    {
        bool operator()(const FreeRect& a, const FreeRect& b) const;
    };
    struct ByLayerPosition
    {
        bool operator()(const FreeRect& a, const FreeRect& b) const;
    };
    struct SizeKey
    {
        int32_t width, height;
        bool operator==(const SizeKey&) const = default;
        template<typename H>
        friend H AbslHashValue(H h, const SizeKey& k)
        {
            return H::combine(std::move(h), k.width, k.height);
        }
    };
    struct Layer
    {
        FrameBufferPtr frameBuffer;
        std::vector<AtlasRegion*> pending;
        int side = 0;
    };
    struct FilterSet
    {
        std::vector<Layer> layers;
        std::set<FreeRect, ByLayerAreaPosition> free;
        std::map<int64_t, std::set<FreeRect, ByLayerPosition>> freeByArea;
        absl::flat_hash_map<SizeKey, std::vector<std::unique_ptr<AtlasRegion>>> inactive;
    };

    // Counters of the containers, for getStats on other threads.
    struct PublishedStats
    {
        std::atomic<uint32_t> cached{0};
        std::atomic<uint32_t> layers[2]{};
        std::atomic<uint32_t> textures[2]{};
        std::atomic<uint32_t> freeRects[2]{};
        std::atomic<uint32_t> inactive[2]{};
    };
    // Publishes the counters when the main-thread operation that made it ends.
    struct StatsPublisher
    {
        TextureAtlas& atlas;
        ~StatsPublisher() { atlas.publishStats(); }
    };

    void publishStats();
    void addWhite();
    void createLayerFrameBuffer(Layer& layer, bool smooth);
    // Doubles the set's last layer (up to the atlas's size) when it is smaller; false when it
    // cannot grow.
    bool growLastLayer(FilterSet& set);
    void addFree(FilterSet& set, const FreeRect& rect);
    void removeFree(FilterSet& set, const FreeRect& rect);

    int m_type;
    int m_width;
    int m_height;
    FilterSet m_sets[2];
    absl::flat_hash_map<uint32_t, std::unique_ptr<AtlasRegion>> m_regions;
    PublishedStats m_published;
    TexturePtr m_white;
    bool m_whiteWanted = false;
    std::atomic<const AtlasRegion*> m_whiteRegion{nullptr};
};

// Removes a texture from every atlas alive (the destructor of a texture and a smoothing change
// of a cached texture call it on the main thread).
void removeTextureFromAtlases(uint32_t textureId, bool smooth);

// The side of an atlas from a configured size: 0 means the card's maximum texture size, the
// result is capped by maxAtlasSize (at least 2048); 0 or less means no atlas.
int atlasSizeFromConfig(int configured);

// The text of g_atlas.getStats: "map=" and the map atlas's text or "disabled", " | fg=" and
// the foreground atlas's text or "disabled".
std::string atlasStatsText(const TextureAtlas* mapAtlas, const TextureAtlas* foregroundAtlas);
