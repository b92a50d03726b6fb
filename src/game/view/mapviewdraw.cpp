// The map view's drawing: the map pass into the map pool (floors from the bottom up, tiles in
// cache order with a one-cell look-ahead, missiles, the shadow under the camera floor, fading
// and translucent floors, the crosshair), the screen hooks that put the map picture on the
// screen through the map shader, the light pass, the foreground pass (texts), the target
// highlight, the mouse cursor and the shader switch.

#include "game/view/mapview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/mouse/mouse.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/effects/animatedtext.h"
#include "game/effects/statictext.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/tile.h"
#include "game/values/appview.h"
#include "game/view/lightview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/shadermanager.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "platform/window/platformwindow.h"

namespace {

// Each side takes one byte: left in the lowest, then top, right and bottom. Left 8, top 6, right 9
// and bottom 7 give 0x07090608. A side above 255 would spill into its neighbour's byte.
uint32_t packRange(const AwareRange& r)
{
    return uint32_t(r.left) | uint32_t(r.top) << 8 | uint32_t(r.right) << 16 | uint32_t(r.bottom) << 24;
}

// Asks for what the passes over a floor's tiles read, ahead of the tile at `i`: a floor's tiles
// and their things lie anywhere on the heap and a frame finds them cold (the last frame's
// replay came between), each miss waiting on the one before (the tile, its list of things,
// each thing). So a tile's lines are asked for eight tiles ahead, its list four ahead (the tile
// has arrived by then) and the first lines of its things two ahead: the misses of a floor
// overlap instead of following one another.
[[gnu::always_inline]] inline void fetchTilesAhead(const std::vector<TilePtr>& tiles, size_t i)
{
    const size_t n = tiles.size();
    // Each stage checks its own distance against the list's end, so the last tiles ask for less
    // and nothing past the end is read.
    if (i + 8 < n) {
        const char* bytes = reinterpret_cast<const char*>(tiles[i + 8].get());
        for (size_t offset = 0; offset < sizeof(Tile); offset += 64)
            __builtin_prefetch(bytes + offset);
        // The object need not start on a cache-line boundary, so steps of 64 from its first byte
        // can miss the line holding its tail; asking for the last byte covers it.
        __builtin_prefetch(bytes + sizeof(Tile) - 1);
    }
    if (i + 4 < n) {
        // Unlike the prefetch above, this really reads the tile, which is why it trails that
        // prefetch by four tiles.
        const std::vector<ThingPtr>& things = tiles[i + 4]->getThings();
        if (!things.empty())
            __builtin_prefetch(things.data());
    }
    if (i + 2 < n) {
        // What the drawing reads of an item lies in its first 256 bytes (a creature reads more,
        // and is rare).
        for (const ThingPtr& thing : tiles[i + 2]->getThings()) {
            const char* bytes = reinterpret_cast<const char*>(thing.get());
            for (int offset = 0; offset < 256; offset += 64)
                __builtin_prefetch(bytes + offset);
            __builtin_prefetch(bytes + 255);
        }
    }
}

} // namespace

// ---- flags and screen points ----

uint32_t MapView::getDrawFlags() const
{
    uint32_t flags = DrawThings;
    if (m_drawHealthBars)
        flags |= DrawHealthBars;
    if (m_drawNames)
        flags |= DrawNames;
    if (m_drawManaBar)
        flags |= DrawManaBar;
    if (m_drawHarmony)
        flags |= DrawHarmony;
    return flags;
}

// The stretch is applied before the rectangle's corner is added, so the corner stays in window
// pixels. A point at x 100 with draw offset 36, stretch 1.5 and left 10 gives 64 * 1.5 + 10 = 106.
// The conversion to int cuts the fraction towards zero.
Point MapView::absoluteScreenPoint(const Position& pos, const Rect& rect) const
{
    const Point p = getScreenPoint(pos);
    return Point(int(float(p.x - m_screenInfo.drawOffset.x) * m_screenInfo.horizontalStretchFactor) + rect.left(),
                 int(float(p.y - m_screenInfo.drawOffset.y) * m_screenInfo.verticalStretchFactor) + rect.top());
}

float MapView::floorFade(int z) const
{
    if (m_floorViewMode != Lmr::FloorViewFade || m_floorFading == 0)
        return 1.0f;
    return getFadeLevel(uint8_t(z));
}

// Floor numbers fall going up, so the camera on floor 7 and z 5 mean a move of 2 floors. The
// origin may have been written even when the result is false, so callers use it only on true.
bool MapView::translucentFloorOrigin(int z, Position& origin) const
{
    if (m_floorViewMode != Lmr::FloorViewAlwaysWithTransparency || z >= int(m_cachedFirstVisibleFloor))
        return false;
    origin = m_cameraSnapshot;
    return origin.moveUpFloors(int8_t(int(m_cameraSnapshot.z) - z));
}

// The range is a square, not a circle: a range of 2 covers 5 by 5 tiles around the origin. Tiles
// on a floor other than the origin's never count as near.
bool MapView::isNearTranslucentOrigin(const Position& tilePos, const Position& origin) const
{
    Position r = origin;
    if (r.z != tilePos.z)
        r.moveUpFloors(int8_t(int(r.z) - int(tilePos.z)));
    const int range = g_gameConfig.getTileTransparentFloorViewRange();
    return std::abs(int(tilePos.x) - int(r.x)) <= range && std::abs(int(tilePos.y) - int(r.y)) <= range &&
           tilePos.z == origin.z;
}

// ---- the map pass ----

void MapView::drawPendingTiles(const Position* translucentOrigin)
{
    // A tile waits because its up-right neighbour must be drawn before it, and that neighbour was
    // queued after it, hence the walk from the back.
    for (auto it = m_pendingTiles.rbegin(); it != m_pendingTiles.rend(); ++it) {
        Tile& tile = *it->first;
        // Setting the opacity back to 1 after each tile cannot undo a floor's fade, because
        // translucent origins and fading belong to different floor view modes. The map pool must
        // be set when an origin is passed.
        if (translucentOrigin)
            m_pool->setOpacity(isNearTranslucentOrigin(tile.getPosition(), *translucentOrigin) ? 0.16f : 0.7f);
        tile.draw(m_screenInfo, getScreenPoint(tile.getPosition()), it->second);
        if (translucentOrigin)
            m_pool->setOpacity(1.0f);
    }
    m_pendingTiles.clear();
}

// Relies on the screen info, camera snapshot and floor caches already standing for this frame. The
// pointer is settled first, so a tile selected or released here shows in this same pass.
void MapView::drawFloor(bool highlightAllowed)
{
    // The mouse: outside the view nothing is highlighted.
    const Point mouse = g_window->getMousePosition();
    const float density = g_window->getDisplayDensity();
    // The view's rectangle is tested in scaled pixels: at density 1.5 a mouse x of 100 is tested
    // as 150.
    const Point scaled(int(float(mouse.x) * density), int(float(mouse.y) * density));
    const bool mouseInside = m_screenInfo.rect.contains(scaled);
    if (!mouseInside) {
        m_mousePosition = Position();
        if (m_highlightTile || m_highlightPosition.isValid())
            clearHighlight();
        highlightAllowed = false;
    } else {
        const Position p = getPosition(mouse);
        if (m_crosshairTexture)
            m_mousePosition = p;
        if (highlightAllowed) {
            // A highlight already standing on the same position is left alone; it is set anew when
            // the pointer reaches another position or on the first frame that allows highlighting
            // again.
            if (!m_highlightActive || p != m_highlightPosition) {
                clearHighlight();
                setHighlight(p);
            }
        } else if (m_highlightTile || m_highlightPosition.isValid()) {
            clearHighlight();
        }
    }
    m_highlightActive = highlightAllowed;

    const uint32_t flags = getDrawFlags();
    const bool fading = m_floorViewMode == Lmr::FloorViewFade && m_floorFading != 0;
    const uint32_t range = packRange(m_viewport);
    DrawPool* pool = g_drawPool.getCurrentPool();

    // A higher z lies deeper, so the pass goes from the lowest floor to the topmost and upper
    // floors paint over lower ones. The counter is an int because a uint8_t stepping below floor 0
    // would wrap to 255 and never end.
    for (int z = int(m_floorMax); z >= int(m_floorMin); --z) {
        const float fade = floorFade(z);
        // A fully faded floor ends the pass, so the floors above it are not drawn either.
        if (fade == 0.0f)
            break;
        if (pool && fade < 0.99f)
            pool->setOpacity(fade);

        Position origin;
        const bool translucent = translucentFloorOrigin(z, origin);
        const Position* translucentOrigin = translucent ? &origin : nullptr;

        m_pendingTiles.clear();
        const std::vector<TilePtr>& tiles = m_floorCaches[size_t(z)].tiles;
        for (size_t i = 0; i < tiles.size(); ++i) {
            fetchTilesAhead(tiles, i);
            const TilePtr& tile = tiles[i];
            uint32_t tileFlags = flags;
            // The flags are a fresh copy for each tile because this call may take bits out of
            // them; a false result leaves the tile out entirely.
            if (!m_skipRenderCheck && !tile->trimDrawFlags(tileFlags, m_cameraSnapshot, range))
                continue;
            m_pendingTiles.emplace_back(tile.get(), tileFlags);
            const Position& p = tile->getPosition();
            // The up-right neighbour follows in the diagonal's order. With a walking creature on
            // (11, 9), the tile at (10, 10) is held back, then (11, 9) is drawn first and (10, 10)
            // over it, so the creature does not cover the nearer tile. Several such neighbours in
            // a row build a longer queue.
            const TilePtr& next = g_map.getTile(p.translated(1, -1));
            if (next && next->hasWalkingCreatures())
                continue;
            drawPendingTiles(translucentOrigin);
        }
        // The last tiles may still wait for a neighbour that is not in the cache or was skipped;
        // without this call the next floor's clear would drop them undrawn.
        drawPendingTiles(translucentOrigin);

        // Missiles come after all tiles of their floor, yet before the floors above, which can
        // cover them.
        for (const ThingPtr& missile : g_map.getFloorMissiles(uint8_t(z)))
            missile->draw(getScreenPoint(missile->getPosition()), true, nullptr);

        // With the camera on floor 7 this happens at z 8: everything deeper is already drawn and
        // gets darkened, while floor 7 and those above come later and stay bright.
        if (m_shadowFloorIntensity > 0.0f && z == int(m_cameraSnapshot.z) + 1 && pool) {
            pool->setOpacity(m_shadowFloorIntensity, true);
            pool->setDrawOrder(DrawOrder::Fifth);
            g_drawPool.addFilledRect(m_frameRect, Color::black);
            pool->setDrawOrder(DrawOrder::First);
        }

        // Floors at 0.99 or more set no opacity of their own, so without this reset they would
        // inherit the fade of the floor below.
        if (fading && pool)
            pool->setOpacity(1.0f);
        if (pool)
            pool->flush();
    }

    if (mouseInside && m_crosshairTexture && m_mousePosition.isValid()) {
        const Point point = getScreenPoint(m_mousePosition);
        const int t = m_tileSize;
        // The second corner is the tile's last pixel, so a tile size of 32 puts it 31 pixels
        // further on.
        g_drawPool.addTexturedRect(Rect(point, point + Point(t - 1, t - 1)), m_crosshairTexture,
                                   Rect(Point(0, 0), m_crosshairTexture->getSize()), Color::white);
    }
}

void MapView::registerEvents()
{
    MapShaderState::Frame frame;
    frame.camera = m_cameraSnapshot;
    frame.srcRect = m_screenInfo.srcRect;
    frame.frameSize = m_frameRect.size();
    frame.drawDimension = m_drawDimension;
    frame.virtualCenterOffset = m_virtualCenterOffset;
    frame.tileSize = m_tileSize;
    frame.zoom = m_pool ? m_pool->getScale() : 1.0f;
    // The frame's values are stored before the action is queued, so the hooks do not depend on the
    // view's fields, which the next frame changes.
    m_shaderState->setFrame(frame);
    // The action holds the record by a plain pointer, which fits the action's own storage: a
    // frame allocates nothing. Records are never freed while a pool may still replay one (see
    // the destructor), and the hooks it installs hold the record itself, never the view.
    MapShaderState* state = m_shaderState.state.get();
    g_drawPool.addAction([state] { state->installHooks(); });
}

// ---- the light pass ----

void MapView::drawLights()
{
    LightView* light = m_lightView.get();
    if (!light)
        return;
    for (int z = int(m_floorMax); z >= int(m_floorMin); --z) {
        const float fade = floorFade(z);
        if (fade == 0.0f)
            break;
        Position origin;
        const bool translucent = translucentFloorOrigin(z, origin);
        const FloorCache& cache = m_floorCaches[size_t(z)];
        // While the fade direction is 2, a floor casts shade only once its fade has reached 1; in
        // other cases a partly faded floor shades as well.
        if (m_fadeDirection != 2 || fade == 1.0f) {
            for (const TilePtr& tile : cache.shadeTiles) {
                if (translucent && isNearTranslucentOrigin(tile->getPosition(), origin))
                    continue;
                light->setShade(getScreenPoint(tile->getPosition()));
            }
        }
        for (size_t i = 0; i < cache.tiles.size(); ++i) {
            fetchTilesAhead(cache.tiles, i);
            Tile& tile = *cache.tiles[i];
            tile.drawLight(m_screenInfo, getScreenPoint(tile.getPosition()), light);
        }
        for (const ThingPtr& missile : g_map.getFloorMissiles(uint8_t(z)))
            missile->draw(getScreenPoint(missile->getPosition()), false, light);
    }
}

// ---- the foreground pass ----

void MapView::drawForeground(const Rect& rect)
{
    DrawPool* pool = g_drawPool.getCurrentPool();

    float scale = g_appView.getStaticTextScale();
    // Scale is a divisor in staticTextPoint, so zero must not get through. NaN needs the separate
    // finite check because it compares false with everything.
    if (!std::isfinite(scale) || scale <= 0.0f)
        scale = 1.0f;
    if (pool)
        pool->setScaleFactor(scale);
    // The loop runs over a copy, so a change to the map's list while texts are drawn cannot
    // invalidate it. Clearing afterwards lets go of the texts but keeps the capacity.
    m_staticTextsCopy.assign(g_map.getStaticTexts().begin(), g_map.getStaticTexts().end());
    for (const StaticTextPtr& text : m_staticTextsCopy) {
        if (!text->hasMessages())
            continue;
        Point p = absoluteScreenPoint(text->getPosition(), rect);
        if (scale != 1.0f)
            p = staticTextPoint(p, scale);
        text->drawText(p, rect);
    }
    m_staticTextsCopy.clear();

    if (pool)
        pool->setScaleFactor(AnimatedText::scale());
    m_animatedTextsCopy.assign(g_map.getAnimatedTexts().begin(), g_map.getAnimatedTexts().end());
    for (const AnimatedTextPtr& text : m_animatedTextsCopy) {
        const Position pos = text->getPosition();
        // Animated texts show only on the camera's floor; the static texts above have no such test
        // here.
        if (pos.z != m_cameraSnapshot.z)
            continue;
        text->drawText(absoluteScreenPoint(pos, rect), rect);
    }
    m_animatedTextsCopy.clear();

    if (pool)
        pool->setScaleFactor(1.0f);
    for (const TilePtr& tile : m_foregroundTiles)
        tile->drawTexts(absoluteScreenPoint(tile->getPosition(), rect) + Point(0, 5));
}

// The formula reduces to x / scale, which makes up for the pool's scale factor: 300 at scale 2
// becomes 150, and drawing at scale 2 puts it back at 300.
Point MapView::staticTextPoint(const Point& absolute, float scale)
{
    return Point(int(float(absolute.x) - float(absolute.x) * (1.0f - 1.0f / scale)),
                 int(float(absolute.y) - float(absolute.y) * (1.0f - 1.0f / scale)));
}

void MapView::addForegroundTile(const TilePtr& tile)
{
    // Null is ignored, and a tile is listed once however often it is added; a second entry would
    // draw its texts twice.
    if (tile && std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile) == m_foregroundTiles.end())
        m_foregroundTiles.push_back(tile);
}

void MapView::clearForegroundTiles() { m_foregroundTiles.clear(); }

void MapView::removeForegroundTile(const TilePtr& tile)
{
    const auto it = std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile);
    if (it != m_foregroundTiles.end())
        m_foregroundTiles.erase(it);
}

// ---- highlight ----

void MapView::setHighlight(const Position& pos)
{
    // The position is recorded even with target highlighting off, since drawFloor compares it with
    // the pointer's position to notice a move.
    m_highlightPosition = pos;
    if (!m_drawHighlightTarget)
        return;
    // This overwrites the highlighted tile without releasing the old one's selection, so callers
    // run clearHighlight first. The result may be null where there is no tile.
    m_highlightTile = m_highlightAnyFloor ? getTile(pos) : g_map.getTile(pos);
    if (m_highlightTile)
        m_highlightTile->select(m_highlightAnyFloor ? TileSelectType::WholeStack : TileSelectType::Normal);
}

void MapView::onMouseMove(const Position& pos)
{
    clearHighlight();
    setHighlight(pos);
}

void MapView::setDrawHighlightTarget(bool enable)
{
    if (enable == m_drawHighlightTarget)
        return;
    m_drawHighlightTarget = enable;
    // Needed when switching on too: a position recorded while off has no tile selected, and as
    // long as it stays recorded drawFloor sees no move and selects nothing.
    clearHighlight();
}

// ---- crosshair ----

void MapView::setCrosshairTexture(const std::string& path)
{
    if (path.empty()) {
        m_crosshairTexture = nullptr;
        return;
    }
    m_crosshairTexture = g_textures.getTexture(path, false);
    if (!m_crosshairTexture)
        g_logger.warning("Unable to load the crosshair texture '{}'", path);
}

// ---- cursor ----

void MapView::updateMouseCursor(const Position& pos)
{
    if (g_mouse.isCursorChanged())
        return;
    const auto show = [](const char* name) {
        const int id = g_mouse.getCursorId(name);
        // An unregistered cursor name counts as not shown, so the search goes on with the next
        // candidate instead of stopping.
        if (id == -1)
            return false;
        g_window->setMouseCursor(id);
        return true;
    };

    if (m_cursorAnimations) {
        if (const TilePtr tile = getTile(pos)) {
            if (const CreaturePtr creature = tile->getTopCreature()) {
                // Creatures that are neither monster nor NPC have no cursor of their own; the
                // things on their tile decide.
                const char* name = creature->isMonster() ? "attack" : creature->isNpc() ? "talk" : nullptr;
                if (name && show(name))
                    return;
            }
            if (const ThingPtr thing = tile->getTopUseThing()) {
                if (thing->isContainer() || thing->isLyingCorpse()) {
                    // A lying corpse gets the quick-loot cursor only with the container-loot
                    // feature on; otherwise it looks like any container.
                    const bool quickLoot = thing->isLyingCorpse() && g_game.getFeature(Lmr::FeatureContainerLoot);
                    if (show(quickLoot ? "quicklootcursor" : "containercursor"))
                        return;
                }
                if (thing->isUsable() && show("pointinghand"))
                    return;
            }
            if (tile->isWalkable(false) && show("walk"))
                return;
        }
    }

    g_mouse.showDefaultCursor();
}

// ---- shader ----

void MapView::setShader(std::string_view name, float fadeIn, float fadeOut)
{
    PainterShaderProgramPtr program = g_shaders.getShader(std::string(name));
    if (program == m_shaderState->getShader())
        return;
    // The task owns the shader record and not the view, so it can still run after the view is
    // gone. The camera position is taken now, on the calling thread, because it may have moved by
    // the time the main thread runs the switch.
    g_mainDispatcher.addEvent([state = m_shaderState.state, program = std::move(program), fadeIn, fadeOut,
                               origin = getCameraPosition()] { state->switchTo(program, fadeIn, fadeOut, origin); });
}

PainterShaderProgramPtr MapView::getShader() const { return m_shaderState->getShader(); }
PainterShaderProgramPtr MapView::getNextShader() const { return m_shaderState->getNextShader(); }
bool MapView::isSwitchingShader() const { return m_shaderState->isSwitching(); }
