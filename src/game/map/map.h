#pragma once

// g_map, the client's copy of the world around the player: floors of 32 x 32 tile blocks, the
// known creatures, the missiles in flight per floor, the animated and static texts, the
// widgets attached to map objects, the central position
// with its aware range, and the map views it tells of every change. It answers spectator,
// item, sight and cover queries and runs the three path searches.
// Logic-and-draw thread; the text lists change only in tasks of g_textDispatcher, and the
// asynchronous path search runs on the worker pool over copies (see findPathAsync).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include "game/declarations.h"
#include "game/map/mapobserver.h"
#include "game/values/awarerange.h"
#include "game/values/position.h"
#include "game/things/thingtype.h"
#include "game/things/tile.h"
#include "util/color.h"
#include "util/geometry.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
struct InputEvent;


namespace Lmr {

enum PathFindResult : uint8_t
{
    PathFindResultOk = 0,
    PathFindResultSamePosition = 1,
    PathFindResultDifferentFloor = 2,
    PathFindResultTooComplex = 3,
    PathFindResultUnreachable = 4,
};

// findPath's flags: what the search may step on anyway.
enum PathFindFlag : int32_t
{
    PathFindAllowNotSeenTiles = 1,
    PathFindAllowCreatures = 2,
    PathFindAllowNonPathable = 4,
    PathFindAllowNonWalkable = 8,
    PathFindIgnoreCreatures = 16,
};

} // namespace Lmr

// What the asynchronous search hands its callback.
struct PathFindResult
{
    Lmr::PathFindResult status = Lmr::PathFindResultUnreachable;
    std::vector<Lmr::Direction> path;
    int32_t complexity = 0; // nodes taken from the open list; 0 when nothing was searched
    Position start;
    Position destination;
};
using PathFindResultPtr = std::shared_ptr<PathFindResult>;

// One position of a path search.
struct PathNode
{
    float cost = 0;
    float totalCost = 0;
    Position pos;
    PathNode* prev = nullptr;
    int32_t steps = 0;
    int32_t unseenRun = 0;
    Lmr::Direction direction = Lmr::InvalidDirection;
};

class Map
{
public:
    static constexpr int kBlockSize = 32;
    using TileBlock = std::array<TilePtr, kBlockSize * kBlockSize>;
    // findEveryPath's result per position text: cost, steps, direction (-1 at the start) and
    // the previous position's text.
    using PathInfo = std::tuple<int, int, int, std::string>;

    Map();
    ~Map();

    // ---- life ----
    // Sizes the floors to the configuration, resets the aware range and tells the listeners
    // (the view floor then listens to the window's input events for the views, once).
    void init();
    void terminate() { clean(); }
    // resetWorld, then every tile block goes.
    void clean();
    // What a game leaves behind: the views stop following, every known creature leaves its
    // tile and is forgotten, missiles, tiles and texts go; then Lua's garbage is collected.
    void resetWorld();
    // Empties the animated, then the static texts (on the text dispatcher).
    void cleanTexts();

    // ---- views ----
    // The map views, as what the map tells them, in the order they came (a view converts to
    // its observer where it is whole, on the view floor; one given twice is told twice).
    void addMapView(const std::shared_ptr<MapObserver>& view);
    void removeMapView(const std::shared_ptr<MapObserver>& view);
    const std::vector<std::shared_ptr<MapObserver>>& getMapViews() const { return m_mapViews; }
    // The world's other listeners, for all maps of the program: registering twice keeps one
    // entry. Callable before any global is made (a floor's start-up object registers itself).
    static void addObserver(MapObserver* observer);
    static void removeObserver(MapObserver* observer);
    // Operation 0 thing added, 1 removed, 2 tile cleaned: every view in order, then the other
    // listeners (the minimap records items).
    void notifyTileUpdate(const Position& pos, const ThingPtr& thing, int operation);
    void notifyCameraMove(const Point& offset);
    // A tile's first text or timer, or its clean: the listeners (the game map panel's view).
    void notifyTileTextChange(const TilePtr& tile, bool add);
    // What the listeners remember of the position (the minimap); the blank tile when none does.
    MinimapTile recallTile(const Position& pos) const;

    // ---- tiles ----
    // The tile at the position, or the null tile (an empty handle).
    const TilePtr& getTile(const Position& pos) const;
    // The null tile for an invalid position.
    const TilePtr& getOrCreateTile(const Position& pos);
    const TilePtr& createTile(const Position& pos) { return getOrCreateTile(pos); }
    // Cleans the tile's things, drops a tile left holding nothing, and its plain texts.
    void cleanTile(const Position& pos);
    uint8_t getMinimapColor(const Position& pos);

    // ---- things ----
    // Items of id 0 are ignored; an effect needs a ground while floating effects are off.
    void addThing(const ThingPtr& thing, const Position& pos, int16_t stackPos = -1);
    bool removeThing(const ThingPtr& thing);
    bool removeThingByPos(const Position& pos, int16_t stackPos);
    ThingPtr getThing(const Position& pos, int16_t stackPos);
    // Marks an item, or the top thing of a creature's tile, with the colour.
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing);

    // ---- missiles ----
    // The missiles in flight stand at most kMaxMissilesPerTile on one position (the one they
    // were added at, which they are drawn from) and kMaxMissiles on the whole map: a missile
    // added beyond either bound first takes the oldest there (the one added first on its
    // position, or on the map) off its floor's list, and that one's scheduled removal lets go
    // of it. A server's burst of copies of one missile grew its floor's list without end, and
    // every removal searched and shifted it (200,000 on one path stopped the client for 16 s);
    // flights to the far corner of the map live some 45 s each (3,000,000 held 1.5 GB). A
    // flight across the view lasts a second or less, so a view shows far fewer than these.
    static constexpr size_t kMaxMissilesPerTile = 16;
    static constexpr size_t kMaxMissiles = 1000;
    // The floor's missiles in the order they were added (the order they are drawn in). A
    // missile's place in its list is found through an index by missile, so neither adding nor
    // removing one walks the list; a missile added again moves to its new position.
    const std::list<ThingPtr>& getFloorMissiles(uint8_t z) const;
    size_t getMissileCount() const { return m_missilePlaces.size(); }

    // ---- creatures ----
    // Past this many known creatures, those known longest that are not the local player are
    // forgotten, as removeCreatureById forgets: first those that stand on no tile (pushed off a
    // full one, left outside the aware range); when the creatures on tiles alone pass it, the
    // oldest of those too, taken off their tiles first. A server keeps far fewer known to a
    // client; one sending ever new creatures would otherwise grow the index without end, and
    // one that widens the aware range to 255 x 255 tiles and puts new ones on every tile held
    // the client to hundreds of thousands of them.
    static constexpr size_t kMaxKnownCreatures = 8192;
    // Knows the creature by its id (the one known under that id before is forgotten); the
    // same creature again changes nothing.
    void addCreature(const CreaturePtr& creature);
    CreaturePtr getCreatureById(uint32_t id) const;
    // The creature is forgotten, not taken off its tile; id 0 is ignored.
    void removeCreatureById(uint32_t id);
    size_t getKnownCreatureCount() const { return m_knownCreatures.size(); }
    // Ends the step of every known creature, so that none posts another walk update.
    void stopCreatureWalks();

    // ---- centre and aware range ----
    void setCentralPosition(const Position& pos);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void setAwareRange(const AwareRange& range);
    // The configuration's viewport extents on the left and top, one more on the right and bottom.
    void resetAwareRange();
    const AwareRange& getAwareRange() const { return m_awareRange; }
    uint8_t getFirstAwareFloor() const;
    uint8_t getLastAwareFloor() const;
    bool isAwareOfPosition(const Position& pos) const { return isAwareOfPosition(pos, m_awareRange); }
    bool isAwareOfPosition(const Position& pos, const AwareRange& range) const;
    // The same for a given centre and range: text tasks run on another thread and take copies.
    static bool isAwareOfPosition(const Position& pos, const Position& centre, const AwareRange& range,
                                  bool checkFloors);

    // ---- other state ----
    void setLight(const Light& light);
    const Light& getLight() const { return m_light; }
    // The painter's opacity, set on the main thread.
    void beginGhostMode(float opacity);
    void endGhostMode();
    void setFloatingEffect(bool enabled) { m_floatingEffect = enabled; }
    bool isDrawingFloatingEffects() const { return m_floatingEffect; }
    void setWidth(uint16_t width) { m_width = width; }
    void setHeight(uint16_t height) { m_height = height; }
    Size getSize() const { return Size(m_width, m_height); }

    // ---- spectators and searches ----
    std::vector<CreaturePtr> getSpectators(const Position& centre, bool multiFloor);
    std::vector<CreaturePtr> getSpectatorsInRange(const Position& centre, bool multiFloor, int32_t xRange,
                                                  int32_t yRange);
    std::vector<CreaturePtr> getSpectatorsInRangeEx(const Position& centre, bool multiFloor, int32_t minXRange,
                                                    int32_t maxXRange, int32_t minYRange, int32_t maxYRange);
    // Rows of cells ("1"/"+" in, "0"/"-" out, "N", "E", "S", "W" in only for that direction),
    // centred on the position; both sides must be odd.
    std::vector<CreaturePtr> getSpectatorsByPattern(const Position& centre, const std::string& pattern,
                                                    Lmr::Direction direction);
    std::unordered_map<Position, ItemPtr> findItemsById(uint16_t itemId, uint32_t max);
    // A negative floor lists every floor.
    std::vector<TilePtr> getTiles(int8_t floor);
    bool isLookPossible(const Position& pos) const;
    // No wall (projectile-blocking tile) on the line after the start, and no thing on the
    // floors above the target up to the higher of the two floors.
    bool isSightClear(const Position& from, const Position& to) const;
    // Whether the floors above, up to firstFloor, hide the position (wholly: completely).
    // `loading` is set when a thing on the way is still building its textures.
    bool isCovered(const Position& pos, bool& loading, int firstFloor) const;
    bool isCompletelyCovered(const Position& pos, bool& loading, int firstFloor) const;

    // ---- path searches ----
    std::pair<std::vector<Lmr::Direction>, Lmr::PathFindResult> findPath(const Position& start, const Position& goal,
                                                                         int32_t maxComplexity, int32_t flags);
    // Searches on the worker pool; the callback runs once, on g_dispatcher, in every case.
    void findPathAsync(const Position& start, const Position& goal,
                       const std::function<void(const PathFindResultPtr&)>& callback);
    // The worker's search over the logic thread's snapshot: reads only the nodes and minimap
    // copies. goalReachable is the goal test the logic thread made.
    static PathFindResultPtr findPathWithNodes(const Position& start, const Position& goal,
                                               std::vector<PathNode>& nodes, bool goalReachable, double diagonalFactor);
    std::map<std::string, PathInfo> findEveryPath(const Position& start, int32_t maxDistance,
                                                  const std::map<std::string, std::string>& params);

    // ---- texts and attached widgets ----
    // The static texts listed stand at most kMaxStaticTextsPerTile on one position and
    // kMaxStaticTexts on the whole map: a text listed beyond either bound first takes the oldest
    // there (the one listed first on its position, or on the map) off the list. A crowd of
    // speakers, each a bubble of its own, grew the list without end, and with it every line's
    // search for its speaker's bubble, every frame's drawing and the memory they hold (20,000
    // speakers held a gigabyte and froze the client for seconds). A bubble's own lines keep
    // their bound (StaticText::MaxMessages).
    static constexpr size_t kMaxStaticTextsPerTile = 8;
    static constexpr size_t kMaxStaticTexts = 1000;
    // Hands the text's arrival to the text thread (nothing while texts are not drawn): the
    // first static text standing at the position that accepts the text's last message takes
    // it; otherwise the text is placed there and listed (a text listed elsewhere moves), within
    // the bounds above. Only the texts at the position are asked, found through an index by
    // position, so a line costs the same however many texts the map lists. The arrival waits
    // among at most kMaxWaitingTexts others (see there).
    void addStaticText(const StaticTextPtr& text, const Position& pos);
    // Takes the text off the list; false when it is not listed. Text thread.
    bool removeStaticText(const StaticTextPtr& text);
    // The text thread's list, oldest first; the map view's text pass walks a copy.
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }
    // How many listed texts the add tasks have looked at for a text's speaker since the map
    // was made (text thread): at most kMaxStaticTextsPerTile a text, however many are listed.
    uint64_t getStaticTextVisits() const { return m_staticTextVisits; }

    // The animated texts listed stand at most kMaxAnimatedTextsPerTile on one position and
    // kMaxAnimatedTexts on the whole map, the oldest there giving way as for static texts. A
    // server's burst of floating numbers and words, each a text of its own, grew the list
    // without end, and every new text walked all of it (100,000 stopped the client for
    // seconds); a text lives a second, so a view shows far fewer than these.
    static constexpr size_t kMaxAnimatedTextsPerTile = 8;
    static constexpr size_t kMaxAnimatedTexts = 1000;
    // Hands the text's arrival to the text thread (nothing while texts are not drawn): a young
    // number of the same colour at the position takes it in; otherwise it is stacked below
    // the last text there, listed within the bounds above and started (its removal scheduled,
    // and cancelled should it leave the list first); a merged text only takes the position.
    // Only the texts at the position are looked at (an index by position), and a text's place
    // in the list is found through an index by text, so neither adding nor removing a text
    // walks the list. The arrival waits among at most kMaxWaitingTexts others.
    void addAnimatedText(const AnimatedTextPtr& text, const Position& pos);
    // Takes the text off the list; false when it is not listed. Text thread.
    bool removeAnimatedText(const AnimatedTextPtr& text);
    // The text thread's list, oldest first; the map view's text pass walks a copy.
    const std::list<AnimatedTextPtr>& getAnimatedTexts() const { return m_animatedTexts; }
    // How many listed texts the add tasks have looked at for a new animated text since the map
    // was made (text thread): at most kMaxAnimatedTextsPerTile a text.
    uint64_t getAnimatedTextVisits() const { return m_animatedTextVisits; }

    // Arrivals of each kind (animated, static) that wait for the text thread, at most this
    // many: a further one drops the oldest waiting of its kind, which the map's own bound
    // would have taken off the list by the time the newer ones are placed. They wait in the
    // map, in the order they came, and one text task places all that came before the next
    // other text task was posted (a clean, a tile's or the unaware texts' removal), so every
    // text task still runs in the order it was asked for. The text thread runs them at its
    // next poll (see GraphicalApplication::poll for a map not drawn); a shutdown of the text
    // dispatcher drops what waits.
    static constexpr size_t kMaxWaitingTexts = 1000;
    // What waits now (any thread).
    size_t getWaitingAnimatedTextCount() const;
    size_t getWaitingStaticTextCount() const;

    // The widgets attached to map objects, each once, with a weak hold on its owner: an owner
    // let go dies, and its destructor takes its widgets off this list.
    void addAttachedWidgetToObject(const UIWidgetPtr& widget, const std::shared_ptr<AttachableObject>& object);
    bool isWidgetAttached(const UIWidgetPtr& widget) const;
    // Forgets the widget, then destroys it unless it is destroyed already; false when it is
    // not listed.
    bool removeAttachedWidgetFromObject(const UIWidgetPtr& widget);
    size_t getAttachedWidgetCount() const { return m_attachedWidgets.size(); }
    // Each listed widget with its owner; the map views place them over their owners while
    // they draw (MapView::updateAttachedWidgets).
    using AttachedWidgets = absl::flat_hash_map<UIWidgetPtr, std::weak_ptr<AttachableObject>>;
    const AttachedWidgets& getAttachedWidgets() const { return m_attachedWidgets; }

private:
    // An arrival waiting for the text thread (see m_waiting).
    template<typename TextPtr>
    struct WaitingText
    {
        TextPtr text;
        Position pos;
        uint64_t number;
    };

    // Ends the step of every creature walking across a tile, so neither keeps the other.
    void endStepsOnTiles();
    // The known creatures, copied: what walks them may reach Lua, which may add or forget some.
    std::vector<CreaturePtr> knownCreatureList() const;
    // Forgets the creatures known longest that stand on no tile and are not the local player,
    // until the index is well below its limit; then, when the creatures on tiles alone keep it
    // above that, forgetPlacedCreatures.
    void forgetUnplacedCreatures();
    // Forgets the creatures known longest that are not the local player, wherever they stand,
    // until the index is down to `target`; those on a tile are taken off it afterwards, and a
    // tile left holding nothing is dropped.
    void forgetPlacedCreatures(size_t target);
    // The walk of both: the index oldest first, each entry looked at once (forgotten, dropped as
    // stale, or kept at the back) until it is down to `target`. The local player is kept, and
    // so is a creature on a tile unless `forgotten` takes what is forgotten.
    void forgetOldestCreatures(size_t target, std::vector<CreaturePtr>* forgotten);
    // Drops the order entries of creatures forgotten or known anew since.
    void compactKnownOrder();

    struct MapFloor
    {
        // Its entries are found through m_missilePlaces: a floor moves, never copies (a moved
        // list keeps its entries where they were).
        std::list<ThingPtr> missiles;
        // Shared: a walk over the blocks keeps its block alive while handlers change the map.
        absl::flat_hash_map<uint32_t, std::shared_ptr<TileBlock>> tileBlocks;
    };
    // A floor vector that grows moves its floors; a copy would leave the index pointing into
    // the lists of the old floors.
    static_assert(std::is_nothrow_move_constructible_v<MapFloor>);

    static uint32_t blockKey(const Position& pos)
    {
        return uint32_t(pos.y / kBlockSize) * 2048u + uint32_t(pos.x / kBlockSize);
    }
    static size_t slotOf(const Position& pos)
    {
        return size_t(pos.y % kBlockSize) * kBlockSize + size_t(pos.x % kBlockSize);
    }
    bool hasFloor(const Position& pos) const { return pos.isValid() && pos.z < m_floors.size(); }
    void removeUnawareThings();
    // Destroys every attached widget; their owners detach them.
    void destroyAttachedWidgets();
    // Lists a missile on its floor and the indexes within the bounds (see kMaxMissiles).
    void listMissile(const ThingPtr& missile, const Position& pos);
    // Takes a listed missile off its floor's list and both indexes; false when it is not
    // listed. A missile pushed out by the bounds lets go of its scheduled removal (`pushed`).
    bool unlistMissile(const Thing* missile, bool pushed);
    // Unlists every missile (the world's reset), each letting go of its removal.
    void unlistMissiles();
    // The add task of addStaticText, on the text thread.
    void placeStaticText(const StaticTextPtr& text, const Position& pos);
    // The add task of addAnimatedText, on the text thread.
    void placeAnimatedText(const AnimatedTextPtr& text, const Position& pos);
    // Takes a listed animated text off the list and both indexes; false when it is not listed.
    bool unlistAnimatedText(const AnimatedText* text);
    // Queues an arrival among the waiting ones (logic thread), and the text task that places
    // the waiting arrivals when none is posted for them yet.
    template<typename TextPtr>
    void waitForTextThread(std::deque<WaitingText<TextPtr>>& waiting, const TextPtr& text, const Position& pos);
    // The text task: places what waited up to this task's closing (or all, when it has none).
    void placeWaitingTexts();
    // Every text task posted after this one runs after the arrivals waiting now are placed.
    void closeWaitingTexts();
    // Takes a listed text off the list and its position's entry (text thread); false when the
    // text is not listed.
    bool unlistStaticText(const StaticText* text);
    // Takes every listed text the predicate holds for off the list and the index.
    template<typename Pred>
    void unlistStaticTextsIf(Pred&& pred);
    void checkPlayerPosition();
    void appendSpectators(const TilePtr& tile, std::vector<CreaturePtr>& out,
                          absl::flat_hash_set<uint32_t>& seen) const;
    // The creatures of the tiles (x, y, z) for x in [x0, x1], one block lookup per block.
    void collectRow(int64_t y, int64_t x0, int64_t x1, uint8_t z, std::vector<CreaturePtr>& out,
                    absl::flat_hash_set<uint32_t>& seen) const;
    // What notifications walk: a copy (handlers may reach Lua, which may add or remove views),
    // kept off the heap for the usual one or two views.
    using ViewList = absl::InlinedVector<std::shared_ptr<MapObserver>, 4>;
    ViewList viewsSnapshot() const { return ViewList(m_mapViews.begin(), m_mapViews.end()); }
    static std::vector<MapObserver*>& observers();

    // Before the floors: tiles that die with the map still find the registry.
    AttachedWidgets m_attachedWidgets;
    std::vector<MapFloor> m_floors;
    // The listed missiles: each one's entry in its floor's list, the position it was listed at
    // and the number of its arrival, by the missile; and the missiles by position (each
    // position's in the order of arrival).
    struct ListedMissile
    {
        std::list<ThingPtr>::iterator entry;
        Position pos;
        uint64_t arrival = 0;
    };
    absl::flat_hash_map<const Thing*, ListedMissile> m_missilePlaces;
    absl::flat_hash_map<Position, absl::InlinedVector<const Thing*, 2>> m_missilesAt;
    uint64_t m_missileArrivals = 0;
    // Text thread: the listed animated texts oldest first, each one's entry and position by
    // the text, and the texts by position (each position's in the order of the list).
    struct ListedAnimatedText
    {
        std::list<AnimatedTextPtr>::iterator entry;
        Position pos;
    };
    std::list<AnimatedTextPtr> m_animatedTexts;
    absl::flat_hash_map<const AnimatedText*, ListedAnimatedText> m_animatedTextPlaces;
    absl::flat_hash_map<Position, absl::InlinedVector<AnimatedText*, 2>> m_animatedTextsAt;
    uint64_t m_animatedTextVisits = 0;
    // The arrivals waiting for the text thread, in the order they came, each kind in its own
    // queue, under m_waitingMutex. Arrivals are numbered as they come. placingPosted: a text
    // task is posted that will place every arrival that comes before the next
    // closeWaitingTexts, which notes the number of the last of them in `closings`; a placing
    // task takes the first closing (they run in the order they were posted), or everything
    // when there is none.
    struct Waiting
    {
        std::deque<WaitingText<AnimatedTextPtr>> animated;
        std::deque<WaitingText<StaticTextPtr>> statics;
        std::deque<uint64_t> closings;
        uint64_t arrivals = 0;
        bool placingPosted = false;
    };
    mutable std::mutex m_waitingMutex;
    Waiting m_waiting;
    std::vector<StaticTextPtr> m_staticTexts;
    // Text thread: the listed texts by the position they were placed at, each position's in
    // the order of the list. A listed text stands at its entry's position (only the map places
    // texts, and a text is listed once).
    absl::flat_hash_map<Position, absl::InlinedVector<StaticText*, 1>> m_staticTextsAt;
    uint64_t m_staticTextVisits = 0;
    // Logic thread: the positions static texts were posted to since they were last cleaned
    // (a text that expired on its own stays here until then), so cleaning any other position
    // queues no text-thread work.
    absl::flat_hash_set<Position> m_staticTextPositions;
    std::vector<std::shared_ptr<MapObserver>> m_mapViews;
    struct KnownCreature
    {
        CreaturePtr creature;
        uint64_t order = 0; // when it became known (or was last kept by forgetUnplacedCreatures)
    };
    absl::flat_hash_map<uint32_t, KnownCreature> m_knownCreatures;
    // Ids in the order they became known, each with its entry's order number then: an entry
    // whose number no longer matches was forgotten or known anew since.
    std::deque<std::pair<uint32_t, uint64_t>> m_knownOrder;
    uint64_t m_nextKnownOrder = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    Light m_light;
    Position m_centralPosition;
    AwareRange m_awareRange;
    bool m_floatingEffect = true;
};

extern Map g_map;
