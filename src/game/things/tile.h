#pragma once

// One cell of the world map: the ordered stack of things on it (ground, borders, bottom and top
// items, creatures, ordinary items), its magic effects, the creatures walking across it, and a
// word of flags summing up the stack so that walkability, clicks, covering and culling are
// answered from bits and counters. Also a label, a countdown and a fill colour that scripts put
// on it, and its drawing into the map pool.
// Logic-and-draw thread; no lock. The map view's visible-tile task (worker pool) calls
// prepareForView and the covered tests only while no tile changes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/effects/attachableobject.h"
#include "game/values/position.h"
#include "util/color.h"
#include "util/geometry.h"

struct MapPosInfo;
class LightSink;

enum class TileSelectType : uint8_t
{
    None = 0,
    Normal = 1,
    WholeStack = 2,
};

// The summary bits of a tile's stack.
enum TileFlag : uint32_t
{
    TileFullGround = 1u << 0,
    TileNotWalkable = 1u << 1,
    TileNotPathable = 1u << 2,
    TileNotSingleDimension = 1u << 3,
    TileBlockProjectile = 1u << 4,
    TileHasDisplacement = 1u << 5,
    TileHasLight = 1u << 9,
    TileTallerThanOne = 1u << 10,
    TileWiderThanOne = 1u << 11,
    TileTallerThanTwo = 1u << 12,
    TileWiderThanTwo = 1u << 13,
    TileWideAndTallItem = 1u << 14,
    TileHookEast = 1u << 15,
    TileHookSouth = 1u << 16,
    TileHasCreature = 1u << 17,
    TileHasCommonItem = 1u << 18,
    TileHasTopItem = 1u << 19,
    TileHasBottomItem = 1u << 20,
    TileSingleGroundBorder = 1u << 21,
    TileTallGroundBorder = 1u << 22,
    TileElevatedItems = 1u << 23,
    TileIgnoreLook = 1u << 24,
    TileLyingCorpse = 1u << 25,
};

class Tile : public AttachableObject
{
public:
    explicit Tile(const Position& position);
    ~Tile() override;

    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    bool isTile() override { return true; }
    bool isThing() override { return false; }

    // ---- the stack ----
    // -1 (or 255): the place by priority; -2: after all things of equal priority; any other
    // value that index, clamped to the stack size. Effects go to the effect list.
    void addThing(const ThingPtr& thing, int stackPos);
    // False when the thing is not on the tile. The pointer is taken by value: the thing lives
    // through its own removal.
    bool removeThing(ThingPtr thing);
    // Removes the things that stood on the tile when the call began (an "onRemoveThing"
    // handler that adds things cannot make it loop); effects, walking creatures, texts and the
    // fill stay.
    void clean();

    void addWalkingCreature(const CreaturePtr& creature);
    void removeWalkingCreature(const CreaturePtr& creature);
    bool hasWalkingCreatures() const { return !m_walkingCreatures.empty(); }
    const std::vector<CreaturePtr>& getWalkingCreatures() const { return m_walkingCreatures; }

    ThingPtr getThing(int stackPos) const;
    int getThingStackPos(const ThingPtr& thing) const;
    const std::vector<ThingPtr>& getThings() const { return m_things; }
    int getThingCount() const { return int(m_things.size()); }
    // The stack only: effects and walking creatures do not count.
    bool isEmpty() const { return m_things.empty(); }
    // Nothing at all: no things, walking creatures, effects, texts, fill or attachments.
    bool holdsNothing() const;
    std::vector<ItemPtr> getItems() const;
    std::vector<CreaturePtr> getCreatures() const;
    // The creatures from the highest stack index down (the map's spectator searches).
    void appendCreatures(std::vector<CreaturePtr>& out) const;
    ItemPtr getGround() const;
    uint16_t getGroundSpeed() const;
    const Position& getPosition() const { return m_position; }
    const std::vector<EffectPtr>* getEffects() const { return m_effects.get(); }
    // The first effect of the list with that client id.
    EffectPtr getEffectById(uint16_t id) const;

    // ---- what a click, a look or a use hits ----
    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    ThingPtr getTopMoveThing() const;
    ThingPtr getTopMultiUseThing() const;
    // checkAround: a creature that left this tile less than 75 % of a step ago still counts.
    CreaturePtr getTopCreature(bool checkAround = false) const;

    // ---- flags and state ----
    uint32_t getFlags() const { return m_flags; }
    bool isWalkable(bool ignoreCreatures = false) const;
    bool isPathable() const { return !(m_flags & TileNotPathable); }
    bool isLookPossible() const { return !(m_flags & TileBlockProjectile); }
    bool canShoot(int distance) const;
    bool isClickable() const;
    bool isFullGround() const { return m_flags & TileFullGround; }
    bool isFullyOpaque() const;
    bool hasElevation(int elevation = 1) const { return m_elevationCount >= elevation; }
    uint8_t getElevationCount() const { return m_elevationCount; }
    uint8_t getDrawElevation() const { return m_drawElevation; }
    bool hasFloorChange() const;
    bool hasCreatures() const { return m_flags & TileHasCreature; }
    bool isLoading() const;
    bool hasBlockingCreature() const;
    uint8_t getMinimapColor() const;
    bool hidesFloorsAbove(bool anyBottomThing) const;
    bool hasSingleGround() const;
    bool hasTallGround(bool ignoreBorder = false) const;
    bool hasDisplacement() const { return m_flags & TileHasDisplacement; }
    bool hasLight() const { return m_flags & TileHasLight; }
    bool hasThingTallerThanOne() const { return m_flags & TileTallerThanOne; }
    bool hasThingWiderThanOne() const { return m_flags & TileWiderThanOne; }
    bool hasThingTallerThanTwo() const { return m_flags & TileTallerThanTwo; }
    bool hasThingWiderThanTwo() const { return m_flags & TileWiderThanTwo; }
    bool hasCreature() const { return m_flags & TileHasCreature; }
    bool hasOrdinaryItem() const { return m_flags & TileHasCommonItem; }
    bool hasTopItem() const { return m_flags & TileHasTopItem; }
    bool hasBottomItem() const { return m_flags & TileHasBottomItem; }
    bool hasElevatedItems() const { return m_elevationCount != 0 && (m_flags & TileElevatedItems); }
    int firstCreatureIndex() const { return m_firstCreature; }
    int lastCreatureIndex() const { return m_lastCreature; }

    // Cached per first floor; a floor outside 0..max-z, or whose bit would leave the cache
    // word, is computed every time.
    bool isCovered(int8_t firstFloor);
    bool isCompletelyCovered(uint8_t firstFloor, bool resetCache);

    // ---- selection ----
    void select(TileSelectType type);
    void unselect();
    bool isSelected() const { return m_selectType != TileSelectType::None; }
    bool chooseSelectElement(TileSelectType mode);
    void colourSelectElement(const Color& color);
    int getSelectedElement() const { return m_selectedElement; }

    // ---- text, timer and fill ----
    void setText(const std::string& text, const Color& color);
    std::string getText() const;
    // More than 300000 ms is refused with a warning.
    void setTimer(int time, const Color& color);
    int getTimer() const;
    void setFill(const Color& color) { m_fill = color; }
    const Color& getFill() const { return m_fill; }
    // Where drawTexts puts the countdown and the label for a point: each alone at the point,
    // together the countdown 8 pixels above it and the label 8 below.
    struct TextPlacement
    {
        bool hasTimer = false;
        bool hasText = false;
        Point timer;
        Point text;
        std::string timerText; // the seconds left, one decimal
    };
    TextPlacement placeTexts(Point dest) const;
    void drawTexts(Point dest);

    // ---- drawing (map pool) ----
    // mask 2 alone is the light pass; bit 0 is the things' draw switch.
    void draw(const MapPosInfo& info, const Point& dest, uint32_t mask, LightSink* lightView = nullptr);
    void drawLight(const MapPosInfo& info, const Point& dest, LightSink* lightView);
    void drawCreature(const MapPosInfo& info, const Point& dest, uint32_t mask, bool force, uint8_t elevation,
                      LightSink* lightView = nullptr);
    void drawTop(const Point& dest, uint32_t mask, bool force);
    // Draws one thing lifted by `elevation` and grows it by the thing's own elevation.
    void drawThing(const ThingPtr& thing, const Point& dest, uint32_t mask, uint8_t& elevation,
                   LightSink* lightView = nullptr);
    // The culling test: `range` packs the left, top, right and bottom view ranges (left in the
    // lowest byte). A culled tile loses the mask bits it cannot need; false when none is left.
    bool trimDrawFlags(uint32_t& mask, const Position& camera, uint32_t range) const;
    // Called by the map view for each tile it lists: a lying corpse wider or taller than one
    // tile takes over drawing its neighbours' creatures and top items.
    void prepareForView();
    bool isDrawingTopAndCreatures() const { return m_drawTopAndCreature; }
    // One of the tile's things changed its look (a creature's new outfit): the flags cached
    // from the things' types (size, light, displacement) are made again.
    void onThingChange() { rebuildFlags(); }
    const Point& getLastDrawDest() const { return m_lastDrawDest; }

private:
    void addThingFlags(const ThingPtr& thing);
    void rebuildFlags();
    void setStackPositions();
    void recomputeDrawElevation();
    void raiseTileEvent(const char* name, const ThingPtr& thing);
    bool addEffect(const EffectPtr& effect);
    void drawWalkingCreature(const MapPosInfo& info, const CreaturePtr& creature, const Point& dest, uint32_t mask,
                             LightSink* lightView);
    static bool walkDrawnEarly(const CreaturePtr& creature, const Position& tilePos);
    void announceToMapView(bool add);
    uint64_t viewFacts() const;

    // The fields the map view reads of every visible tile come first, so that they share as
    // few cache lines as possible (the view fetches them ahead; see MapView::buildVisibleTiles).
    std::vector<CreaturePtr> m_walkingCreatures;
    std::vector<ThingPtr> m_things;
    std::unique_ptr<std::vector<EffectPtr>> m_effects;
    std::unique_ptr<std::vector<TilePtr>> m_redrawTiles;
    uint32_t m_flags = 0;
    uint32_t m_completelyCoveredCache = 0;
    uint32_t m_coveredCache = 0;
    // What the covered and shade tests ask of the stack (see viewFacts); 0 when unknown.
    mutable std::atomic<uint64_t> m_viewFacts{0};
    Position m_position;
    std::unique_ptr<StaticText> m_timerText;
    std::unique_ptr<StaticText> m_text;
    Color m_fill{0, 0, 0, 0};
    int64_t m_timerEnd = 0;
    Point m_lastDrawDest;
    uint8_t m_drawElevation = 0;
    uint8_t m_elevationCount = 0;
    int16_t m_firstCreature = -1;
    int16_t m_lastCreature = -1;
    int8_t m_selectedElement = -1;
    TileSelectType m_selectType = TileSelectType::None;
    bool m_drawTopAndCreature = true;
};
