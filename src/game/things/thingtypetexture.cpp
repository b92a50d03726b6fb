// The thing types' per-phase atlas textures: composed from sprite images on the pool-filling
// thread or as one task on the worker pool, published whole, drawn into the current draw pool.

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "game/things/assetloading.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/spritemanager.h"
#include "game/things/opacityepoch.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "util/exception.h"

namespace {

// A texture that never holds pixels: the answer while a phase has none.
const std::shared_ptr<Texture>& emptyTexture()
{
    // One shared object, because callers compare with it to learn that a phase has no texture.
    static const std::shared_ptr<Texture> empty = std::make_shared<Texture>();
    return empty;
}

// Rounds up: 5 gives 8, 8 stays 8, and anything below 2 gives 1.
int nextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

constexpr int64_t UnusedTextureMs = 60000;
// Limits the work of one call: a category of 1200 slots takes three, covering 500, 500 and 200.
constexpr size_t CollectBatch = 500;

// The colours of the four outfit masks, in sub-layer order 1 to 4.
const Color MaskColors[4] = {Color::red, Color::green, Color::blue, Color::yellow};

} // namespace

// An age in milliseconds, not a point in time. Relaxed order is enough because no other data is
// read on the strength of this value.
int64_t ThingType::getLastUseTicks() const { return g_clock.millis() - m_lastUsed.load(std::memory_order_relaxed); }

// Position in the sprite list, where w varies fastest, then h, layer, x, y, z and phase. For a 2x1
// type with one layer, four x patterns, single y and z patterns and two phases, x 3 in phase 1 is
// frame 7, and its cell w 1, h 0 is sprite 1 + 2 * 7 = 15. Passing -1 for both w and h gives the
// frame number, 7, for sheets where one sprite covers the whole frame.
int ThingType::getSpriteIndex(int w, int h, int l, int x, int y, int z, int a) const
{
    const int phases = getAnimationPhases();
    const int frame =
        l + m_layers * (x + m_numPatternX * (y + m_numPatternY * (z + m_numPatternZ * (phases ? a % phases : 0))));
    if (w == -1 && h == -1)
        return frame;
    return w + m_size.width() * (h + m_size.height() * frame);
}

// Finds the smallest grid of cells, both sides powers of two, that holds count frames. Five 1x1
// frames need 8 cells: 1x8 is found first, then 2x4 replaces it with the same area but a smaller
// sum of sides. If nothing up to spriteSize cells a side is large enough, the starting value
// remains and buildTexture leaves out what does not fit.
Size ThingType::getBestTextureDimension(int width, int height, int count)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int w = nextPowerOfTwo(std::max(1, width));
    const int h = nextPowerOfTwo(std::max(1, height));
    // 64-bit, because large sizes and counts could overflow an int product.
    const int64_t needed = int64_t(w) * h * count;
    Size best(spriteSize, spriteSize);
    for (int c = w; c <= spriteSize; c <<= 1) {
        for (int r = h; r <= spriteSize; r <<= 1) {
            if (int64_t(c) * r < needed)
                continue;
            const int area = c * r, bestArea = best.width() * best.height();
            if (area < bestArea || (area == bestArea && c + r < best.width() + best.height()))
                best = Size(c, r);
        }
    }
    return best;
}

// Returns the published texture of a phase, or starts a build and returns the empty texture until
// one is ready. Callers have to accept the empty answer and ask again at a later draw.
const std::shared_ptr<Texture>& ThingType::getTexture(int phase)
{
    if (m_null || g_gameConfig.getSpriteSize() == 0 || phase < 0 || size_t(phase) >= m_textureData.size() ||
        phase >= getAnimationPhases())
        return emptyTexture();

    // Stamped before the lookup, so that a type still waiting for its texture also counts as in
    // use.
    m_lastUsed.store(g_clock.millis(), std::memory_order_relaxed);
    if (const PhaseTexture* built = m_textureData.peek(phase))
        return built->texture;

    uint8_t expected = 0;
    // One build at a time per type, not per phase. Whoever finds it taken gets the empty texture
    // instead of waiting.
    if (!m_loading.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        return emptyTexture();

    bool async = assetloading::isLoadingAsyncTexture() && g_workerPool;
    // Sprite sheets drawn into the user interface are built at once: a widget showing an item
    // would otherwise stay empty until the next repaint of a pool that may never come.
    if (async && g_gameFeatures.isUsingProtobuf() && g_drawPool.isValid() &&
        g_drawPool.getCurrentType() == DrawPoolType::Foreground)
        async = false;

    if (!async) {
        // loadTexture catches build errors, so the flag is released after a failed build as well.
        // The phase is then still unpublished and the next call tries again.
        loadTexture(phase);
        m_loading.store(0, std::memory_order_release);
        const PhaseTexture* built = m_textureData.peek(phase);
        return built ? built->texture : emptyTexture();
    }

    // The task holds its own reference, so a reload that drops the type from the lists cannot
    // destroy it during the build.
    auto self = std::static_pointer_cast<ThingType>(shared_from_this());
    g_workerPool->detach_task([self] {
        // Builds all phases in one task, so an animation does not start a new one for each frame;
        // phases already published are skipped.
        for (int p = 0, n = int(self->m_textureData.size()); p < n; ++p)
            self->loadTexture(p);
        self->m_loading.store(0, std::memory_order_release);
    });
    return emptyTexture();
}

// Confines a failure to one phase and logs it, which lets the worker's loop go on and release
// m_loading. The result of buildTexture is not needed: a phase that could not be built stays
// unpublished and is tried again by a later getTexture.
void ThingType::loadTexture(int phase)
{
    if (phase < 0 || size_t(phase) >= m_textureData.size() || m_textureData.peek(phase))
        return;
    try {
        buildTexture(phase);
    } catch (const std::exception& e) {
        g_logger.error("Failed to build the texture of thing {} ({}, {}), frame {}: {}", m_name, m_id,
                       categoryName(m_category), phase, e.what());
    }
}

// Composes one phase into a fresh atlas, measures the visible part of its frames and publishes
// both together. Returning false or throwing before the store publishes nothing, and the
// half-built atlas is discarded.
bool ThingType::buildTexture(int phase)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    if (spriteSize == 0)
        return false;

    const int width = m_size.width(), height = m_size.height();
    // A layered creature gets five frames per pattern: its base, and the mask layer once for each
    // of four colours. Other types draw their layers over one another into one frame. A 1x1 outfit
    // with 4 x, 3 y and 1 z patterns therefore has 60 frames, which fit a grid of 8 by 8 cells.
    const bool creature = m_category == ThingCategoryCreature && m_layers > 1;
    const int subLayers = creature ? 5 : m_layers;
    const int perPattern = creature ? 5 : 1;
    const int frameCount = m_numPatternZ * m_numPatternY * m_numPatternX * perPattern;
    const Size cells = getBestTextureDimension(width, height, frameCount);

    ImagePtr atlas;
    // A custom image replaces the atlas of phase 0 only. No sprites are drawn into it, but its
    // frames are still measured below. It needs four bytes per pixel because that scan reads the
    // alpha byte.
    const bool custom = phase == 0 && !m_customImage.empty();
    if (custom) {
        atlas = Image::load(m_customImage);
        if (!atlas || atlas->getBpp() != 4)
            throw stdext::exception("image '{}' cannot be used", m_customImage);
    } else {
        atlas = std::make_shared<Image>(Size(cells.width() * spriteSize, cells.height() * spriteSize));
    }

    const bool sheetMode = g_gameFeatures.isUsingProtobuf();
    auto built = std::make_shared<PhaseTexture>();
    built->frames.resize(frameCount);
    bool transparent = false;
    // Frames that do not fit the atlas (larger than S x S cells) are left out.
    const int framesPerRow = width > 0 ? cells.width() / width : 0;
    const int rows = height > 0 ? cells.height() / height : 0;

    // An index beyond the sprite list gives id 0 instead of reading past its end.
    const auto spriteId = [&](int index) -> int {
        return index >= 0 && size_t(index) < m_sprites.size() ? static_cast<int>(m_sprites[index]) : 0;
    };

    for (int z = 0; z < m_numPatternZ; ++z) {
        for (int y = 0; y < m_numPatternY; ++y) {
            for (int x = 0; x < m_numPatternX; ++x) {
                for (int g = 0; g < subLayers; ++g) {
                    // Sub-layers 1 to 4 of a creature all read sprite layer 1 and differ only in
                    // the mask colour applied.
                    const int spriteLayer = creature ? (g == 0 ? 0 : 1) : g;
                    const bool masked = creature && g != 0;
                    const int k = getTextureIndex(g % perPattern, x, y, z);
                    if (framesPerRow == 0 || k / framesPerRow >= rows)
                        continue;
                    // Pixel position of frame k. With four frames per row, 2x1 cells and 32-pixel
                    // sprites, frame 5 is in column 1 of row 1, at u 64 and t 32.
                    const int u = (k % framesPerRow) * width * spriteSize;
                    const int t = (k / framesPerRow) * height * spriteSize;

                    if (!custom && sheetMode) {
                        const int id = spriteId(getSpriteIndex(-1, -1, spriteLayer, x, y, z, phase));
                        bool busy = false;
                        const ImagePtr image = g_sprites.getSpriteImage(id, busy);
                        // A busy sprite ends the whole build, since publishing now would fix a gap
                        // in the texture. A later request starts again.
                        if (busy)
                            return false;
                        // Here one image is the entire frame, so a missing one fails the phase; in
                        // the cell-by-cell branch below it only leaves its cell empty.
                        if (!image) {
                            g_logger.error(
                                "Failed to fetch sprite id {} for thing {} ({}, {}), layer {}, pattern {}x{}x{}, frame {}",
                                id, m_name, m_id, categoryName(m_category), g, x, y, z, phase);
                            return false;
                        }
                        // Read before overwriteMask changes the image, so the answer is about the
                        // sprite as loaded.
                        transparent |= image->hasTransparentPixel();
                        if (masked)
                            image->overwriteMask(MaskColors[g - 1]);
                        // A smaller image is aligned to the bottom right: in a 2x2 frame, a 32x32
                        // image moves by 32 pixels both ways.
                        atlas->blit(Point(u + (width - image->getWidth() / spriteSize) * spriteSize,
                                          t + (height - image->getHeight() / spriteSize) * spriteSize),
                                    *image);
                    } else if (!custom) {
                        for (int h = 0; h < height; ++h) {
                            for (int w = 0; w < width; ++w) {
                                bool busy = false;
                                const ImagePtr image = g_sprites.getSpriteImage(
                                    spriteId(getSpriteIndex(w, h, spriteLayer, x, y, z, phase)), busy);
                                if (busy)
                                    return false;
                                if (!image)
                                    continue;
                                if (w == 0 && h == 0)
                                    transparent |= image->hasTransparentPixel();
                                if (masked)
                                    image->overwriteMask(MaskColors[g - 1]);
                                // Cells count from the bottom right corner, so w 0, h 0 is the
                                // last cell of the frame, not the first.
                                atlas->blit(Point(u + (width - 1 - w) * spriteSize, t + (height - 1 - h) * spriteSize),
                                            *image);
                            }
                        }
                    }

                    // Bounds of the frame, scanned only where the frame and the atlas overlap.
                    FrameBounds& bounds = built->frames[k];
                    bounds.frameRect = Rect(Point(u, t),
                                            Point(u + width * spriteSize - 1, t + height * spriteSize - 1));
                    // Starts with its corners swapped, so the first visible pixel sets all four
                    // sides. A frame without visible pixels keeps this value. Corners are
                    // inclusive.
                    Rect drawn(Point(bounds.frameRect.x2, bounds.frameRect.y2), Point(u, t));
                    // A custom image can be smaller than the grid; the limits keep the scan inside
                    // its pixel buffer.
                    const int xEnd = std::min(bounds.frameRect.x2, atlas->getWidth() - 1);
                    const int yEnd = std::min(bounds.frameRect.y2, atlas->getHeight() - 1);
                    const uint8_t* pixels = atlas->getPixels().data();
                    for (int py = t; py <= yEnd; ++py) {
                        const uint8_t* row = pixels + (size_t(py) * atlas->getWidth()) * 4;
                        for (int px = u; px <= xEnd; ++px) {
                            // The fourth byte is alpha; only fully transparent pixels are left out
                            // of the bounds.
                            if (row[size_t(px) * 4 + 3] == 0)
                                continue;
                            drawn.x1 = std::min(drawn.x1, px);
                            drawn.y1 = std::min(drawn.y1, py);
                            drawn.x2 = std::max(drawn.x2, px);
                            drawn.y2 = std::max(drawn.y2, py);
                        }
                    }
                    bounds.drawnRect = drawn;
                    // How far the cropped part lies from the frame's corner: with u 64 and the
                    // first visible column at 70, x is 6. draw() adds it back so that cropping
                    // does not shift the picture.
                    bounds.drawnOffset = Point(drawn.x1 - u, drawn.y1 - t);
                }
            }
        }
    }

    if (m_opacity < 1.0f)
        transparent = true;
    int8_t unknown = -1;
    // The first phase built decides for the whole type. Later ones find the value set and change
    // nothing, so the change is announced once.
    if (m_opaque.compare_exchange_strong(unknown, transparent ? 0 : 1, std::memory_order_relaxed))
        announceThingOpacityChange();

    built->texture = std::make_shared<Texture>(atlas, true, false);
    // Copied before the move, after which built no longer holds the phase.
    const std::shared_ptr<Texture> texture = built->texture;
    // Stored only when frames and texture are complete: a reader finds either nothing or a
    // finished phase, so the frames must not be changed afterwards.
    m_textureData.store(phase, std::move(built));
    texture->enableAtlasCache();
    return true;
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    if (m_null || getTexture(animationPhase) == emptyTexture())
        return 0;
    const PhaseTexturePtr built = getPhaseTexture(animationPhase);
    if (!built || built->frames.empty())
        return 0;
    // An index outside the frames is clamped to the nearest one, not refused.
    const size_t index = size_t(std::max(0, getTextureIndex(layer, xPattern, yPattern, zPattern)));
    const FrameBounds& frame = built->frames[std::min(index, built->frames.size() - 1)];
    // Only the empty margin at the left and top is taken off: a 64x64 frame with offset 10, 20
    // gives the larger of 54 and 44.
    return std::max(frame.frameRect.width() - frame.drawnOffset.x, frame.frameRect.height() - frame.drawnOffset.y);
}

uint8_t ThingType::getExactFrameHeight()
{
    if (m_null)
        return 0;
    // 0 stands for not yet known. A stored height outlives unloadTextures, so it does not require
    // a rebuild.
    if (const uint8_t cached = m_exactFrameHeight.load(std::memory_order_relaxed))
        return cached;
    getTexture(0);
    // While phase 0 is unbuilt (a worker still composing it) the answer is 0 and not kept.
    const PhaseTexturePtr built = getPhaseTexture(0);
    if (!built || built->frames.empty())
        return 0;
    const FrameBounds& frame = built->frames[0];
    const auto height = static_cast<uint8_t>(frame.frameRect.height() - frame.drawnOffset.y);
    if (height != 0)
        m_exactFrameHeight.store(height, std::memory_order_relaxed);
    return height;
}

// Draws the visible part of one frame, adds its light, or does both. It uses the published phase
// directly and falls back to getTexture only when there is none, so a thing may stay invisible for
// some draws while its texture is built.
void ThingType::draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
                     const Color& color, bool drawThings, LightSink* lightView)
{
    const int phases = getAnimationPhases();
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (m_null || phases == 0 || !pool)
        return;
    // The light pass asks every thing of every floor for its light: one without light adds
    // nothing, and finding where its frame would go is most of a draw.
    if (!drawThings && !(lightView && hasLight())) {
        // Nothing will be drawn to use up the once-only parameters, so they are dropped here and
        // cannot carry over to the next thing.
        pool->resetOnlyOnceParameters();
        return;
    }

    // Wraps a running counter: 7 with three phases is phase 1. A negative counter stays negative
    // and is refused by the range tests.
    const int phase = phases == 1 ? 0 : animationPhase % phases;
    // A published phase is drawn at once; getTexture (which may start a build) only for one
    // that is not.
    const PhaseTexture* built = phase >= 0 && size_t(phase) < m_textureData.size() && g_gameConfig.getSpriteSize() != 0
                                    ? m_textureData.peek(phase)
                                    : nullptr;
    if (built) {
        // getTexture is bypassed on this path, so the time is stamped here too; otherwise
        // collectUnusedTextures would unload textures that are on screen.
        m_lastUsed.store(g_clock.millis(), std::memory_order_relaxed);
    } else {
        const std::shared_ptr<Texture>& texture = getTexture(phase);
        built = texture == emptyTexture() ? nullptr : m_textureData.peek(phase);
    }
    const int index = getTextureIndex(layer, xPattern, yPattern, zPattern);
    if (!built || index < 0 || size_t(index) >= built->frames.size()) {
        pool->resetOnlyOnceParameters();
        return;
    }

    const FrameBounds& frame = built->frames[index];
    const Rect& src = frame.drawnRect;
    const float scale = pool->getScale();
    const int spriteSize = g_gameConfig.getSpriteSize();
    // dest belongs to the bottom right cell, so larger things extend up and to the left. A 2x2
    // thing with 32-pixel sprites, no displacement, offset 10, 20 and scale 1 starts at dest plus
    // (-22, -12).
    const Point topLeft =
        dest + Point(int((frame.drawnOffset.x - m_displacement.x - (m_size.width() - 1) * spriteSize) * scale),
                     int((frame.drawnOffset.y - m_displacement.y - (m_size.height() - 1) * spriteSize) * scale));
    // The extent is scaled as a full width and then reduced by one because corners are inclusive:
    // 32 pixels end at topLeft + 31.
    const Rect destRect(
        topLeft, topLeft + Point(int((src.x2 - src.x1 + 1) * scale), int((src.y2 - src.y1 + 1) * scale)) - Point(1, 1));

    if (drawThings) {
        Color drawColor = color;
        if (m_opacity < 1.0f)
            drawColor.setAlpha(m_opacity);
        const PainterShaderProgram* program = pool->getShaderProgram();
        // A shader that wants a frame buffer needs the thing drawn into one first; others work on
        // the rectangle itself.
        if (program && program->isUseFrameBuffer())
            drawWithFrameBuffer(built->texture, destRect, src, drawColor);
        else
            pool->addTexturedRect(destRect, built->texture, src, drawColor);
    } else {
        pool->resetOnlyOnceParameters();
    }

    // The light sits at the centre of the visible part, not of the tile, and is added even when
    // the thing itself is not drawn.
    if (lightView && hasLight())
        lightView->addLightSource(Point((destRect.x1 + destRect.x2) / 2, (destRect.y1 + destRect.y2) / 2), m_light,
                                  1.0f);
}

// Draws the thing centred in a square buffer, then places the buffer so that the thing lands
// exactly on dest. A 1x1 thing of 32 pixels at scale 1 gets a 64-pixel square and a margin of 16.
// The same margin is added inside and subtracted on release, so both places must change together.
void ThingType::drawWithFrameBuffer(const std::shared_ptr<Texture>& texture, const Rect& dest, const Rect& src,
                                    const Color& color)
{
    const float scale = g_drawPool.getScale();
    const int side =
        int(float(std::max(2, m_size.width() * m_size.height())) * float(g_gameConfig.getSpriteSize()) * scale);
    const Point margin(int((side - dest.width()) * 0.5), int((side - dest.height()) * 0.5));
    g_drawPool.bindFrameBuffer(Size(side, side), Color::white);
    g_drawPool.addTexturedRect(Rect(margin, dest.size()), texture, src, color);
    g_drawPool.releaseFrameBuffer(Rect(dest.topLeft() - margin, Size(side, side)));
    // Reset only after the release, which still has to run with the shader set.
    g_drawPool.resetShaderProgram();
}

// Only the phases go; flags, opacity and the stored height stay, and the next getTexture builds
// again. The caller has to make sure that no build is running.
void ThingType::unloadTextures()
{
    for (size_t p = 0; p < m_textureData.size(); ++p)
        m_textureData.clear(p);
}

void ThingTypeManager::collectUnusedTextures()
{
    const ThingTypeList& list = m_thingTypes[m_collectCategory];
    // A reload may have shrunk the category since the last call.
    if (m_collectPosition > list.size())
        m_collectPosition = 0;
    const size_t end = std::min(list.size(), m_collectPosition + CollectBatch);
    for (size_t i = m_collectPosition; i < end; ++i) {
        // Slots hold at least the shared null type, so no pointer test is needed.
        ThingType& type = *list[i];
        // A type still building keeps its textures: the builder may be publishing them now.
        if (type.hasTexture() && !type.isLoading() && type.getLastUseTicks() > UnusedTextureMs)
            type.unloadTextures();
    }
    m_collectPosition = end;
    // The modulo keeps the category a valid index and leads from the last one back to the first.
    if (m_collectPosition >= list.size()) {
        m_collectPosition = 0;
        m_collectCategory = (m_collectCategory + 1) % ThingInvalidCategory;
    }
}
