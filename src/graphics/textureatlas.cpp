/*
 * Packs many textures into a few large layers so that draws can share one GL texture. Each atlas
 * has two sets of layers, nearest and linear, each with its own free rectangles and its own
 * retired regions. addTexture reserves a place and queues the region, flush later copies the
 * texture into the layer's frame buffer and marks the region ready, and removeTexture retires it
 * for the next texture of the same size. The bookkeeping belongs to the main thread; other threads
 * see a region through its ready mark and the statistics through atomics.
 */
#include "graphics/textureatlas.h"

#include <GL/glew.h>

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "app/config/configmanager.h"
#include "graphics/coordsbuffer.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "util/color.h"

namespace {
// Every atlas alive, for removals by texture id (main thread only, like the atlases).
// Never destroyed: textures and atlases held by other globals die during static destruction
// (also after a fatal exit) and still unregister here.
std::vector<TextureAtlas*>& liveAtlases()
{
    static auto* atlases = new std::vector<TextureAtlas*>;
    return *atlases;
}
} // namespace

bool TextureAtlas::ByLayerAreaPosition::operator()(const FreeRect& a, const FreeRect& b) const
{
    // Equal area and equal width imply equal height, so two rectangles tie here only when they are
    // the same one.
    return std::make_tuple(a.layer, a.area(), a.y, a.x, a.width) <
           std::make_tuple(b.layer, b.area(), b.y, b.x, b.width);
}

bool TextureAtlas::ByLayerPosition::operator()(const FreeRect& a, const FreeRect& b) const
{
    // Leaves the area out: among rectangles of one area, as in a freeByArea bucket, the width
    // already fixes the height.
    return std::make_tuple(a.layer, a.y, a.x, a.width) < std::make_tuple(b.layer, b.y, b.x, b.width);
}

TextureAtlas::TextureAtlas(int type, int size, bool createLinearLayer) : m_type(type)
{
    // The configured limit counts from 2048 up: asking for 8192 with a limit of 4096 gives 4096,
    // while a limit of 1024 still allows 2048.
    const int maxSize = std::max<int>(2048, g_configs.getPublicConfig().graphics.maxAtlasSize);
    m_width = m_height = std::min(size, maxSize);
    liveAtlases().push_back(this);
    createLayer(false);
    if (createLinearLayer)
        createLayer(true);
}

TextureAtlas::~TextureAtlas()
{
    auto& atlases = liveAtlases();
    atlases.erase(std::remove(atlases.begin(), atlases.end(), this), atlases.end());
}

bool TextureAtlas::canAdd(const Texture& texture) const
{
    // A smooth texture takes a border on every side, so all the limits below apply to the padded
    // size.
    const int pad = texture.isSmooth() ? 2 * kLinearBorder : 0;
    const int w = texture.getWidth() + pad, h = texture.getHeight() + pad;
    if (w <= 0 || h <= 0 || w > m_width || h > m_height || w < 8 || h < 8)
        return false;
    // One texture may take at most 35% of a full layer. For 2048x2048 the limit is 1468006 texels:
    // 1200x1200 (1440000) is accepted, 1220x1220 (1488400) is not.
    const auto limit = int64_t(float(int64_t(m_width) * m_height) * 0.35f);
    return int64_t(w) * h <= limit;
}

void TextureAtlas::addFree(FilterSet& set, const FreeRect& rect)
{
    // Both indexes hold the same rectangles. Changes go through addFree and removeFree so that the
    // search by area never offers a place the other set no longer has.
    set.free.insert(rect);
    set.freeByArea[rect.area()].insert(rect);
}

void TextureAtlas::removeFree(FilterSet& set, const FreeRect& rect)
{
    set.free.erase(rect);
    auto bucket = set.freeByArea.find(rect.area());
    if (bucket == set.freeByArea.end())
        return;
    bucket->second.erase(rect);
    // Empty buckets are dropped so that the search in addTexture does not step through areas with
    // nothing in them.
    if (bucket->second.empty())
        set.freeByArea.erase(bucket);
}

void TextureAtlas::addTexture(Texture& texture)
{
    const StatsPublisher publish{*this};
    if (!canAdd(texture))
        return;
    const bool smooth = texture.isSmooth();
    FilterSet& set = m_sets[smooth];
    const uint32_t id = texture.getId();

    // A retired region of exactly this size is taken first. It comes from the same filter set, so
    // its border matches too, and its position and layer stay as they are.
    auto inactive = set.inactive.find(SizeKey{texture.getWidth(), texture.getHeight()});
    if (inactive != set.inactive.end() && !inactive->second.empty()) {
        std::unique_ptr<AtlasRegion> region = std::move(inactive->second.back());
        inactive->second.pop_back();
        if (inactive->second.empty())
            set.inactive.erase(inactive);
        region->textureId = id;
        region->matrixIndex = texture.getMatrixIndex();
        texture.setAtlasSlot(m_type, region.get());
        // The place still shows the former texture. removeTexture left ready false, so the region
        // is not drawn from until flush has copied the new one.
        set.layers[region->layer].pending.push_back(region.get());
        m_regions[id] = std::move(region);
        return;
    }

    const int pad = smooth ? 2 * kLinearBorder : 0;
    const int w = texture.getWidth() + pad, h = texture.getHeight() + pad;
    // Starts at the smallest area that could hold the texture and goes up. Enough area is not
    // enough by itself: 100x40 needs 4000 texels, yet a free 50x80 of that very area is too
    // narrow.
    for (auto it = set.freeByArea.lower_bound(int64_t(w) * h); it != set.freeByArea.end(); ++it) {
        for (const FreeRect& rect : it->second) {
            if (rect.width < w || rect.height < h)
                continue;
            const FreeRect chosen = rect; // removeFree invalidates the reference
            removeFree(set, chosen);
            // The texture takes the top-left corner and the rest is cut in three. For 100x40 in a
            // 256x256 rectangle at (0,0): right is 156x40 at (100,0), bottom 100x216 at (0,40),
            // corner 156x216 at (100,40). An exact fit in one direction leaves empty parts, which
            // are skipped.
            const FreeRect right{chosen.x + w, chosen.y, chosen.width - w, h, chosen.layer};
            const FreeRect bottom{chosen.x, chosen.y + h, w, chosen.height - h, chosen.layer};
            const FreeRect corner{chosen.x + w, chosen.y + h, chosen.width - w, chosen.height - h, chosen.layer};
            for (const FreeRect& part : {right, bottom, corner})
                if (part.width > 0 && part.height > 0)
                    addFree(set, part);

            auto region = std::make_unique<AtlasRegion>();
            region->textureId = id;
            // The region records where the texels start, inside the border; the border itself is
            // derived again in flush.
            region->x = int16_t(chosen.x + pad / 2);
            region->y = int16_t(chosen.y + pad / 2);
            region->layer = int8_t(chosen.layer);
            region->width = int16_t(texture.getWidth());
            region->height = int16_t(texture.getHeight());
            region->matrixIndex = texture.getMatrixIndex();
            Layer& layer = set.layers[chosen.layer];
            // The frame buffer is made when the layer gets its first region, so an unused layer
            // costs no GL storage.
            if (!layer.frameBuffer)
                createLayerFrameBuffer(layer, smooth);
            const FrameBufferPtr& fb = layer.frameBuffer;
            region->layerTexture = fb && fb->getTexture() ? fb->getTexture().get() : nullptr;
            texture.setAtlasSlot(m_type, region.get());
            set.layers[chosen.layer].pending.push_back(region.get());
            // Moving the unique_ptr does not move the region, so the pointers just put in the slot
            // and the pending list stay valid.
            m_regions[id] = std::move(region);
            return;
        }
    }

    // Nothing fits: the last layer grows while it can, then a new layer opens, large enough
    // for the texture. The layer index is 8 bits: a set that would need a 129th layer keeps
    // the texture out (it is drawn from its own GL texture).
    if (growLastLayer(set)) {
        // One growth may not suffice, as the new strips are not merged with older space. With a
        // 2048 atlas and a last layer of 512, a 600x600 texture does not fit the three 512x512
        // strips gained at 1024, but fits a 1024x1024 strip gained at 2048. The recursion ends
        // because growth stops at the atlas width.
        addTexture(texture);
        return;
    }
    if (set.layers.size() >= 128)
        return;
    // Doubles until the padded texture fits; createLayer caps the result at the atlas width.
    // canAdd has ensured that the texture is no larger than that, so the retry finds room.
    int side = kFirstLayerSide;
    while (side < std::max(w, h))
        side *= 2;
    createLayer(smooth, side);
    addTexture(texture);
}

bool TextureAtlas::growLastLayer(FilterSet& set)
{
    if (set.layers.empty())
        return false;
    Layer& layer = set.layers.back();
    const int side = layer.side;
    if (side >= m_width)
        return false;
    // Doubles the side up to the atlas width. From 512 to 1024, the gain is three 512x512
    // rectangles: right of the old square, below it and diagonal to it. Existing regions keep
    // their coordinates.
    const int grown = std::min(2 * side, m_width);
    const auto index = int32_t(set.layers.size() - 1);
    const int more = grown - side;
    for (const FreeRect& part : {FreeRect{side, 0, more, side, index}, FreeRect{0, side, side, more, index},
                                 FreeRect{side, side, more, more, index}})
        addFree(set, part);
    // Changes the bookkeeping alone; flush enlarges the frame buffer before it draws into the new
    // space.
    layer.side = grown;
    return true;
}

void TextureAtlas::createLayer(bool smooth, int side)
{
    const StatsPublisher publish{*this};
    FilterSet& set = m_sets[smooth];
    Layer& layer = set.layers.emplace_back();
    layer.side = std::min(side, m_width);
    // The whole layer starts as one free rectangle, tagged with the index of the layer just
    // appended.
    addFree(set, FreeRect{0, 0, layer.side, layer.side, int32_t(set.layers.size() - 1)});
}

void TextureAtlas::createLayerFrameBuffer(Layer& layer, bool smooth)
{
    layer.frameBuffer = std::make_shared<FrameBuffer>();
    layer.frameBuffer->setSmooth(smooth);
    layer.frameBuffer->setResetPainterOnBind(true);
    layer.frameBuffer->setClearOnBind(false); // a layer keeps its content between binds
    layer.frameBuffer->resize(Size(layer.side, layer.side));
    // Commands keep the layer's matrix index; its entry follows the layer's growth.
    if (const TexturePtr& texture = layer.frameBuffer->getTexture())
        texture->useOwnMatrix();
}

void TextureAtlas::removeTexture(uint32_t textureId, bool smooth)
{
    const StatsPublisher publish{*this};
    auto it = m_regions.find(textureId);
    if (it == m_regions.end())
        return;
    std::unique_ptr<AtlasRegion> region = std::move(it->second);
    m_regions.erase(it);
    // Producers may still hold the region's pointer. The object is kept alive below, so they read
    // a false mark instead of freed memory.
    region->ready.store(false, std::memory_order_seq_cst);
    FilterSet& set = m_sets[smooth];
    // A region still waiting for its flush must not be drawn for the texture that is gone.
    for (Layer& layer : m_sets[0].layers)
        layer.pending.erase(std::remove(layer.pending.begin(), layer.pending.end(), region.get()), layer.pending.end());
    for (Layer& layer : m_sets[1].layers)
        layer.pending.erase(std::remove(layer.pending.begin(), layer.pending.end(), region.get()), layer.pending.end());
    // The place does not return to the free rectangles; it waits for a texture of the same size.
    // The smoothing passed in must be the one the region was placed under, because its layer index
    // counts within that set.
    set.inactive[SizeKey{region->width, region->height}].push_back(std::move(region));
}

void TextureAtlas::flush()
{
    const StatsPublisher publish{*this};
    static CoordsBuffer coords;
    if (!g_painter)
        return;
    // Comes before the loop so that the white region is drawn in this same flush.
    addWhite();
    for (int s = 0; s < 2; ++s) {
        const int b = s == 1 ? kLinearBorder : 0;
        for (Layer& layer : m_sets[s].layers) {
            if (layer.pending.empty())
                continue;
            // A pending region implies a frame buffer: addTexture creates it before queuing, and a
            // reused region comes from a layer that already had one. It may still be smaller than
            // the layer if growLastLayer ran since.
            if (layer.frameBuffer->getSize().width() < layer.side)
                layer.frameBuffer->enlarge(Size(layer.side, layer.side));
            layer.frameBuffer->bind();
            // Texels must replace what the layer holds, alpha included; blending would mix them
            // with it.
            glDisable(GL_BLEND);
            for (AtlasRegion* region : layer.pending) {
                const int x = region->x, y = region->y, w = region->width, h = region->height;
                // The corner points are inclusive, hence the -1: without a border, x = 10 and w =
                // 32 clear columns 10 to 41.
                g_painter->clearRect(Color::alpha, Rect(Point(x - b, y - b), Point(x + w - 1 + b, y + h - 1 + b)));
                g_painter->setTexture(region->textureId, region->matrixIndex);
                if (b) {
                    coords.clear();
                    // Draws at one texel per pixel with coordinates from -b to w + b. Those
                    // outside the texture follow its wrap mode, so a clamped texture repeats its
                    // edge texels into the border, and linear sampling at the region's edge meets
                    // these instead of a neighbour's.
                    coords.addQuad(float(x - b), float(y - b), float(x + w + b), float(y + h + b), float(-b), float(-b),
                                   float(w + b), float(h + b));
                    g_painter->drawCoords(coords, GlEnum::Triangles);
                }
                coords.clear();
                coords.addQuad(float(x), float(y), float(x + w), float(y + h), 0.f, 0.f, float(w), float(h));
                g_painter->drawCoords(coords, GlEnum::Triangles);
                // Set after the copy, as from here on producers may use the layer in place of the
                // texture.
                region->ready.store(true, std::memory_order_release);
            }
            glEnable(GL_BLEND);
            layer.pending.clear();
            layer.frameBuffer->release();
        }
    }
}

void TextureAtlas::addWhite()
{
    if (m_white || !m_whiteWanted)
        return;
    const std::vector<uint8_t> white(size_t(kWhiteSide) * kWhiteSide * 4, 255);
    m_white = std::make_shared<Texture>(std::make_shared<Image>(Size(kWhiteSide, kWhiteSide), 4, white.data()));
    // The upload has to happen before addTexture, which files the region under the GL name.
    m_white->create();
    addTexture(*m_white);
    // The pointer is published before the copy is made; the region's ready mark turns true later
    // in the flush. It is null if the atlas refused the texture.
    m_whiteRegion.store(m_white->getAtlasSlot(m_type), std::memory_order_release);
}

void TextureAtlas::publishStats()
{
    m_published.cached.store(uint32_t(m_regions.size()), std::memory_order_relaxed);
    for (int s = 0; s < 2; ++s) {
        const FilterSet& set = m_sets[s];
        size_t pending = 0;
        // The figure published as textures counts regions waiting for a flush, while cached counts
        // the regions in use, waiting ones included.
        for (const Layer& layer : set.layers)
            pending += layer.pending.size();
        m_published.layers[s].store(uint32_t(set.layers.size()), std::memory_order_relaxed);
        m_published.textures[s].store(uint32_t(pending), std::memory_order_relaxed);
        m_published.freeRects[s].store(uint32_t(set.free.size()), std::memory_order_relaxed);
        // Counts distinct sizes, not regions: three retired 32x32 places and one 64x64 give 2.
        m_published.inactive[s].store(uint32_t(set.inactive.size()), std::memory_order_relaxed);
    }
}

std::string TextureAtlas::getStats() const
{
    // Reads the published atomics instead of the containers, which the main thread may be
    // changing. The loads are independent, so the numbers may stem from different moments.
    std::string text = fmt::format("size={}x{} cached={}", m_width, m_height,
                                   m_published.cached.load(std::memory_order_relaxed));
    static const char* const names[2] = {"nearest", "linear"};
    for (int s = 0; s < 2; ++s) {
        fmt::format_to(std::back_inserter(text), " | {}:layers={} textures={} free={} inactive={}", names[s],
                       m_published.layers[s].load(std::memory_order_relaxed),
                       m_published.textures[s].load(std::memory_order_relaxed),
                       m_published.freeRects[s].load(std::memory_order_relaxed),
                       m_published.inactive[s].load(std::memory_order_relaxed));
    }
    return text;
}

std::vector<FreeRect> TextureAtlas::getFreeRects(bool smooth) const
{
    return {m_sets[smooth].free.begin(), m_sets[smooth].free.end()};
}

void removeTextureFromAtlases(uint32_t textureId, bool smooth)
{
    // Each atlas is asked, since a texture may have a region in more than one; an atlas without
    // the id does nothing.
    for (TextureAtlas* atlas : liveAtlases())
        atlas->removeTexture(textureId, smooth);
}

int atlasSizeFromConfig(int configured)
{
    // 0 asks for the largest size the card allows, still subject to the cap below: with a card
    // maximum of 16384 and a limit of 4096 the result is 4096. A negative setting gives 0.
    const int size = configured == 0 ? g_graphics.getMaxTextureSize() : configured;
    if (size <= 0)
        return 0;
    return std::min(size, std::max<int>(2048, g_configs.getPublicConfig().graphics.maxAtlasSize));
}

std::string atlasStatsText(const TextureAtlas* mapAtlas, const TextureAtlas* foregroundAtlas)
{
    return fmt::format("map={} | fg={}", mapAtlas ? mapAtlas->getStats() : "disabled",
                       foregroundAtlas ? foregroundAtlas->getStats() : "disabled");
}
