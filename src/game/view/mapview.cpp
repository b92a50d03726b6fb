#include "game/view/mapview.h"

#include "game/map/map.h"
#include "game/state/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/tile.h"
#include "platform/window/inputevent.h"
#include "platform/window/keys.h"

namespace {

// The default view: 15 x 11 visible tiles, drawn with one spare column and row before and two
// after.
constexpr int kDrawWidth = 15 + 3;
constexpr int kDrawHeight = 11 + 3;

} // namespace

MapView::MapView()
    : m_virtualCenterOffset(int(kDrawWidth * 0.5) - 1, int(kDrawHeight * 0.5) - 1),
      m_tileSize(g_gameConfig.getSpriteSize())
{}

MapView::~MapView() = default;

void MapView::onTileUpdate(const Position& pos, const ThingPtr& thing, int operation)
{
    if (operation == 0) {
        if (thing && thing->isCreature())
            m_resetCoveredCache = true;
    } else if (operation == 2) {
        if (m_highlightTile && m_highlightTile->getPosition() == pos)
            clearHighlight();
        m_refreshVisibleTiles = true;
    }
}

void MapView::onCameraMove(const Point& /*offset*/) { m_rectDirty = true; }

void MapView::onMapCenterChange(const Position& /*newCenter*/, const Position& /*oldCamera*/)
{
    m_refreshVisibleTiles = true;
}

void MapView::onGlobalLightChange() { m_updateLight = true; }

void MapView::onKeyboardModifiers(const InputEvent& event)
{
    const bool shift = (event.keyboardModifiers & Fw::KeyboardShiftModifier) != 0;
    if (shift == m_highlightAnyFloor)
        return;
    m_highlightAnyFloor = shift;
    clearHighlight();
}

void MapView::followCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    if (!creature) {
        setCameraPosition(m_followingCreature ? m_followingCreature->getPosition() : g_map.getCentralPosition());
        return;
    }
    m_followingCreature = creature;
    m_follow = true;
    m_refreshVisibleTiles = true;
}

void MapView::setCameraPosition(const Position& pos)
{
    m_follow = false;
    m_followingCreature = nullptr;
    m_customCameraPosition = pos;
    m_refreshVisibleTiles = true;
}

Position MapView::getCameraPosition() const
{
    if (m_follow && m_followingCreature)
        return m_followingCreature->getPosition();
    return m_customCameraPosition;
}

Point MapView::transformPositionTo2D(const Position& pos) const
{
    const Position camera = getCameraPosition();
    const int dz = int(pos.z) - int(camera.z);
    return Point((pos.x - camera.x + dz + m_virtualCenterOffset.x) * m_tileSize,
                 (pos.y - camera.y + dz + m_virtualCenterOffset.y) * m_tileSize);
}

void MapView::setHighlightTile(const TilePtr& tile)
{
    m_highlightTile = tile;
    m_highlightPosition = tile ? tile->getPosition() : Position();
}

void MapView::clearHighlight()
{
    if (m_highlightTile)
        m_highlightTile->unselect();
    m_highlightTile = nullptr;
    m_highlightPosition = Position();
}

void MapView::clearRequests()
{
    m_refreshVisibleTiles = false;
    m_rectDirty = false;
    m_resetCoveredCache = false;
    m_updateLight = false;
}
