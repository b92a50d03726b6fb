#include "game/view/lightview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/hash.h"
#include "graphics/matrix.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

namespace {

// The largest light map accepted: far beyond any view (the map view's side limit is a few
// hundred tiles), small enough that its buffers can never be an absurd allocation.
constexpr int64_t kMaxLightTexels = int64_t(4096) * 4096;

bool hasMap(const Size& size) { return size.width() >= 1 && size.height() >= 1; }

// A source's colour as float channels of the 216-colour cube; none for an index outside
// 1..215, whose light adds nothing.
struct SourceColor
{
    float r = 0, g = 0, b = 0;
    bool lit = false;
};

SourceColor sourceColor(uint8_t index)
{
    if (index < 1 || index > 215)
        return {};
    const auto channel = [](int v) { return float(v * 51) / 255.0f; };
    return {channel(index / 36 % 6), channel(index / 6 % 6), channel(index % 6), true};
}

// How strongly a source of `intensity` (tiles) lights a tile centre dx, dy pixels away:
// 0 when it does not reach it, else 0.01..1. Both builds go through here, so they agree
// texel for texel.
float reachOf(int64_t dx, int64_t dy, int intensity, int tileSize)
{
    const int64_t radius = int64_t(tileSize) * intensity;
    if (dx > radius || dx < -radius || dy > radius || dy < -radius)
        return 0.0f;
    const int64_t d2 = dx * dx + dy * dy;
    if (radius * radius < d2)
        return 0.0f;
    const float f = (float(intensity) - std::sqrt(float(d2)) / float(tileSize)) * 0.2f;
    if (f < 0.01f)
        return 0.0f;
    return std::min(f, 1.0f);
}

void raise(uint8_t* texel, const SourceColor& c, float f)
{
    texel[0] = std::max(texel[0], uint8_t(c.r * f * 255.0f));
    texel[1] = std::max(texel[1], uint8_t(c.g * f * 255.0f));
    texel[2] = std::max(texel[2], uint8_t(c.b * f * 255.0f));
}

uint8_t ambientByte(float channel) { return uint8_t(std::clamp(int(channel * 255.0f), 0, 255)); }

// Starts a light map with every texel at the ambient colour; an empty map (and false) when there
// is no map or no tile size to light.
bool startLightMap(const Size& mapSize, uint16_t tileSize, const Color& ambient, std::vector<uint8_t>& out)
{
    if (!hasMap(mapSize) || tileSize == 0) {
        out.clear();
        return false;
    }
    const size_t texels = size_t(mapSize.width()) * size_t(mapSize.height());
    out.resize(texels * 4);
    const uint8_t r = ambientByte(ambient.rF()), g = ambientByte(ambient.gF()), b = ambientByte(ambient.bF());
    for (size_t i = 0; i < texels; ++i) {
        uint8_t* t = out.data() + i * 4;
        t[0] = r;
        t[1] = g;
        t[2] = b;
        t[3] = 255;
    }
    return true;
}

// The shade mark of tile i; a missing entry counts as unmarked.
uint64_t shadeAt(const std::vector<uint64_t>& shades, size_t i) { return i < shades.size() ? shades[i] : 0; }

// floor(a / b) for b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

struct LightView::DrawTicket
{
    std::mutex mutex;
    std::weak_ptr<LuaObject> view;
    Rect dest;
    Rect src;
    uint16_t tileSize = 0;
};

namespace {

LightView::DrawTicket* newDrawTicket(std::weak_ptr<LuaObject> view)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<LightView::DrawTicket>> tickets;
    auto ticket = std::make_unique<LightView::DrawTicket>();
    ticket->view = std::move(view);
    const std::lock_guard lock(mutex);
    return tickets.emplace_back(std::move(ticket)).get();
}

} // namespace

LightView::LightView(const Size& mapSize)
{
    m_pool = g_drawPool.get(DrawPoolType::Light);
    if (hasMap(mapSize) && int64_t(mapSize.width()) * mapSize.height() <= kMaxLightTexels) {
        m_shades.assign(size_t(mapSize.width()) * size_t(mapSize.height()), 0);
        m_pixels.assign(m_shades.size() * 4, 0);
    }
    m_mapSize = mapSize;
}

LightView::~LightView() = default;

void LightView::resize(const Size& mapSize, uint16_t tileSize)
{
    if (mapSize == m_mapSize && tileSize == m_tileSize)
        return;
    if (tileSize == 0) {
        g_logger.error("light view: tile size 0 refused");
        return;
    }
    if (hasMap(mapSize) && int64_t(mapSize.width()) * mapSize.height() > kMaxLightTexels) {
        g_logger.error("light view: map of {} x {} tiles refused", mapSize.width(), mapSize.height());
        return;
    }
    m_mapSize = mapSize;
    m_tileSize = tileSize;
    if (!m_pool)
        m_pool = g_drawPool.get(DrawPoolType::Light);
    const uint8_t spriteSize = g_gameConfig.getSpriteSize();
    if (m_pool && spriteSize != 0)
        m_pool->setScale(float(tileSize) / float(spriteSize));

    // The front buffer and the texture belong to the main thread: the next build hands them
    // pixels stamped with this size.
    m_sources.clear();
    if (hasMap(mapSize)) {
        m_shades.assign(size_t(mapSize.width()) * size_t(mapSize.height()), 0);
        m_pixels.assign(m_shades.size() * 4, 0);
    } else {
        m_shades.clear();
        m_pixels.clear();
    }
}

void LightView::setGlobalLight(const Light& light, float minimumAmbientLight)
{
    // NaN and values outside 0..1 are clamped (a script may pass anything).
    const float minimum = minimumAmbientLight >= 0.0f ? std::min(minimumAmbientLight, 1.0f) : 0.0f;
    int level = int(minimum * 255.0f);
    level = std::max<int>(level, light.intensity);
    m_enabled = level < 250;

    // The cube colour at level / 255, in integers so that a grey of level 127 reads 127.
    if (light.color < 1 || light.color > 215) {
        m_globalColor = Color(0, 0, 0, 0);
        return;
    }
    const auto channel = [level](int v) { return v * 51 * level / 255; };
    m_globalColor = Color(channel(light.color / 36 % 6), channel(light.color / 6 % 6), channel(light.color % 6), 255);
}

void LightView::clear()
{
    m_sources.clear();
    std::fill(m_shades.begin(), m_shades.end(), 0);
}

void LightView::addLightSource(const Point& center, const Light& light, float /*brightness*/)
{
    if (!m_enabled || light.intensity == 0)
        return;

    if (!m_sources.empty()) {
        LightSource& last = m_sources.back();
        if (last.center == center && last.color == light.color) {
            last.intensity = std::max(last.intensity, light.intensity);
            return;
        }
    }

    if (m_pool) {
        uint64_t key = uint64_t(int64_t(center.y) + int64_t(center.x) * 15 + 1575);
        key = stdext::hashCombine(key, std::hash<uint8_t>{}(light.intensity));
        key = stdext::hashCombine(key, std::hash<uint8_t>{}(light.color));
        const float opacity = m_pool->getOpacity();
        if (opacity < 1.0f)
            key = stdext::hashCombine(key, std::hash<float>{}(opacity == 0.0f ? 0.0f : opacity));
        // Only an immediate repeat of the last key is dropped.
        if (!m_pool->getHashController().put(key))
            return;
    }
    m_sources.push_back(LightSource{center, light.intensity, light.color});
}

void LightView::setShade(const Point& point)
{
    if (!hasMap(m_mapSize) || point.x < 0 || point.y < 0)
        return;
    const int tx = point.x / m_tileSize, ty = point.y / m_tileSize;
    if (tx >= m_mapSize.width() || ty >= m_mapSize.height())
        return;
    const size_t index = size_t(ty) * size_t(m_mapSize.width()) + size_t(tx);
    if (index >= m_shades.size())
        return;
    m_shades[index] = m_sources.size();
    // A new shade under unchanged lights changes the map: the mark joins the frame's key.
    if (m_pool)
        m_pool->getHashController().put(stdext::hashCombine(0x5AD3ull + index, m_shades[index]));
}

void LightView::draw(const Rect& dest, const Rect& src)
{
    if (!m_pool)
        m_pool = g_drawPool.get(DrawPoolType::Light);
    if (!m_pool || !hasMap(m_mapSize))
        return;

    // The fill's resetState has already moved the last frame's key aside: this frame's keys
    // are the sources and shades put so far, the source corner, the ambient colour and the
    // map's size (a resize must hand over pixels of the new size).
    HashController& hash = m_pool->getHashController();
    hash.put(stdext::hashCorner(src.x1, src.y1));
    hash.put(m_globalColor.rgba());
    hash.put(stdext::hashCombine(stdext::hashCorner(m_mapSize.width(), m_mapSize.height()), m_tileSize));

    if (hash.changed()) {
        buildLightMap(m_mapSize, m_tileSize, m_globalColor, m_sources, m_shades, m_pixels);
        ++m_buildCount;
        m_pool->lock();
        std::swap(m_pixels, m_readyPixels);
        m_readySize = m_mapSize;
        m_pixelsReady.store(true, std::memory_order_release);
        m_pool->unlock();
    }

    if (!m_ticket) {
        std::weak_ptr<LuaObject> weak = weak_from_this();
        if (weak.expired())
            return; // not owned by a shared pointer: nothing may reach it later
        m_ticket = newDrawTicket(std::move(weak));
    }
    {
        const std::lock_guard lock(m_ticket->mutex);
        m_ticket->dest = dest;
        m_ticket->src = src;
        m_ticket->tileSize = m_tileSize;
    }
    DrawTicket* ticket = m_ticket;
    m_pool->addAction([ticket] {
        std::shared_ptr<LuaObject> self;
        Rect dest, src;
        uint16_t tileSize = 0;
        {
            const std::lock_guard lock(ticket->mutex);
            self = ticket->view.lock();
            dest = ticket->dest;
            src = ticket->src;
            tileSize = ticket->tileSize;
        }
        if (self)
            static_cast<LightView*>(self.get())->drawAction(dest, src, tileSize);
    });
}

void LightView::drawAction(const Rect& dest, const Rect& src, uint16_t tileSize)
{
    if (m_pixelsReady.load(std::memory_order_acquire)) {
        m_pool->lock();
        const Size size = m_readySize;
        if (hasMap(size) && m_readyPixels.size() == size_t(size.width()) * size_t(size.height()) * 4) {
            if (!m_texture || m_texture->getSize() != size) {
                m_texture = std::make_shared<Texture>(size);
                m_texture->setSmooth(true);
            }
            // A texture the card refused keeps another size: it stays blank.
            if (m_texture->getSize() == size)
                m_texture->uploadPixels(m_readyPixels.data(), 4);
        }
        m_pixelsReady.store(false, std::memory_order_release);
        m_pool->unlock();
    }
    if (!m_texture || tileSize == 0)
        return;

    if (dest != m_dest || src != m_src || tileSize != m_coordsTileSize) {
        m_dest = dest;
        m_src = src;
        m_coordsTileSize = tileSize;
        m_coords.clear();
        const float t = float(tileSize);
        const float sl = float(src.x1) / t, st = float(src.y1) / t;
        m_coords.addQuad(float(dest.x1), float(dest.y1), float(dest.x2) + 1.0f, float(dest.y2) + 1.0f, sl, st,
                         sl + float(src.width()) / t, st + float(src.height()) / t);
    }

    g_painter->setCompositionMode(CompositionMode::Multiply);
    g_painter->setTransformMatrix(Matrix3::identity());
    g_painter->setColor(Color::white);
    g_painter->resetOpacity();
    g_painter->resetShaderProgram();
    g_painter->setTexture(m_texture.get());
    g_painter->drawCoords(m_coords, GlEnum::Triangles);
}

void LightView::scanLightMap(const Size& mapSize, uint16_t tileSize, const Color& ambient,
                             const std::vector<LightSource>& sources, const std::vector<uint64_t>& shades,
                             std::vector<uint8_t>& out)
{
    if (!startLightMap(mapSize, tileSize, ambient, out))
        return;
    const int T = tileSize;
    for (int y = 0; y < mapSize.height(); ++y) {
        for (int x = 0; x < mapSize.width(); ++x) {
            const size_t i = size_t(y) * size_t(mapSize.width()) + size_t(x);
            uint8_t* texel = out.data() + i * 4;
            for (size_t s = shadeAt(shades, i); s < sources.size(); ++s) {
                const LightSource& source = sources[s];
                const SourceColor c = sourceColor(source.color);
                const float f = reachOf(int64_t(x) * T + T / 2 - source.center.x,
                                        int64_t(y) * T + T / 2 - source.center.y, source.intensity, T);
                if (f > 0.0f && c.lit)
                    raise(texel, c, f);
            }
        }
    }
}

void LightView::buildLightMap(const Size& mapSize, uint16_t tileSize, const Color& ambient,
                              const std::vector<LightSource>& sources, const std::vector<uint64_t>& shades,
                              std::vector<uint8_t>& out)
{
    if (!startLightMap(mapSize, tileSize, ambient, out))
        return;
    // Each source visits only the tiles its radius can reach; the maximum does not depend on
    // the order, so this equals the tile-by-tile scan.
    const int64_t T = tileSize, half = tileSize / 2;
    const int64_t w = mapSize.width(), h = mapSize.height();
    for (size_t s = 0; s < sources.size(); ++s) {
        const LightSource& source = sources[s];
        const SourceColor c = sourceColor(source.color);
        if (!c.lit || source.intensity == 0)
            continue;
        const int64_t radius = T * source.intensity;
        const int64_t sx = source.center.x, sy = source.center.y;
        // Tiles whose centre x * T + T / 2 lies within the radius.
        const int64_t x0 = std::max<int64_t>(0, floorDiv(sx - radius - half, T));
        const int64_t x1 = std::min<int64_t>(w - 1, floorDiv(sx + radius - half, T) + 1);
        const int64_t y0 = std::max<int64_t>(0, floorDiv(sy - radius - half, T));
        const int64_t y1 = std::min<int64_t>(h - 1, floorDiv(sy + radius - half, T) + 1);
        for (int64_t y = y0; y <= y1; ++y) {
            const int64_t dy = y * T + half - sy;
            for (int64_t x = x0; x <= x1; ++x) {
                const size_t i = size_t(y * w + x);
                if (shadeAt(shades, i) > s)
                    continue;
                const float f = reachOf(x * T + half - sx, dy, source.intensity, int(T));
                if (f > 0.0f)
                    raise(out.data() + i * 4, c, f);
            }
        }
    }
}
