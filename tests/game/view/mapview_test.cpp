// The map view's geometry, camera, floors, visible-tile cache, conversions, spectators and
// its answers to the map's notifications, on a real map with the draw pools' CPU side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "game/view/minimap.h"
#include "game/worldtestenv.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

// Runs map views against the global map and reads back their geometry, floor caches, conversions
// and pending requests. makeView() registers a view with the map and places its camera; prepare()
// then does what a frame does before drawing, which rebuilds the tile lists if a refresh was asked
// for. Tests call clearRequests() before an action to see what that action alone asks for, and
// onMapCenterChange() with an unchanged camera to force a rebuild in place. The map, the draw
// pools, the minimap and the logger are shared by all tests, so TearDown() puts them back.
class MapViewTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        world::WorldTest::SetUp();
        registerWorldClasses();
        // A static local is initialised once per process, so the dispatcher's init() runs for the
        // first test only, while the calls below it run for each test. The comma expression
        // discards the result of init() and yields true.
        static const bool textReady = (g_textDispatcher.init(), true);
        (void)textReady;
        g_drawPool.init();
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition(kCamera);
        drain();
    }

    void TearDown() override
    {
        // The loop walks a copy of the list, because removeMapView() takes entries out of the
        // map's own list and would break an iteration over it.
        for (const auto& view : std::vector(g_map.getMapViews()))
            g_map.removeMapView(view);
        // Tasks of a large view may use the shared objects, so the pool is waited for before the
        // draw pools and the minimap are taken down. The pointer can be null when no pool was
        // made.
        if (g_workerPool)
            g_workerPool->wait();
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_minimap.clean();
        g_textDispatcher.poll();
        // Tests change the world light and the aware range on the global map; without these resets
        // the next test would start with the values of this one.
        g_map.setLight(Light{});
        world::WorldTest::TearDown();
        g_map.resetAwareRange();
    }

    static constexpr Position kCamera{100, 100, 7};

    // The view is registered before its camera is set, so it already hears the map's
    // notifications. It stays registered until removeMapView() or TearDown(), even after the test
    // drops its pointer.
    static MapViewPtr makeView(const Position& camera = kCamera)
    {
        auto view = std::make_shared<MapView>();
        g_map.addMapView(view);
        view->setCameraPosition(camera);
        return view;
    }

    // One frame's preparation: the rect at the view's unscaled size, then the refresh.
    static void prepare(MapView& view)
    {
        // At this size one map pixel is one widget pixel: 15 x 11 tiles of 32 give 480 x 352. The
        // rect has to come first, as preLoad() works with the geometry set by then.
        const Size& visible = view.getVisibleDimension();
        view.updateRect(Rect(0, 0, visible.width() * view.getTileSize(), visible.height() * view.getTileSize()));
        view.preLoad();
    }

    static void groundAt(const Position& pos, uint16_t id = world::Ground) { g_map.addThing(item(id), pos); }

    // Ground on every cell of the view's drawn area on the camera floor.
    static void fillDrawnArea(const MapView& view, const Position& camera)
    {
        // Cell (ix, iy) of the drawn area lies at the camera plus (ix - offset.x, iy - offset.y).
        // For the default view, 18 x 14 cells with offset (8, 6) around (100, 100), this covers x
        // from 92 to 109 and y from 94 to 107.
        const Point& offset = view.getVirtualCenterOffset();
        const Size& draw = view.getDrawDimension();
        for (int iy = 0; iy < draw.height(); ++iy)
            for (int ix = 0; ix < draw.width(); ++ix)
                groundAt(camera.translated(ix - offset.x, iy - offset.y));
    }

    template<typename F>
    static std::vector<std::string> errorLines(F&& run)
    {
        // The history is emptied first, so the returned lines come from run() alone. Only lines at
        // the error level are kept; a warning does not count.
        g_logger.clearHistory();
        run();
        std::vector<std::string> lines;
        for (const auto& line : g_logger.getHistory())
            if (line.level == Fw::LogError)
                lines.push_back(line.message);
        return lines;
    }

    static bool mentions(const std::vector<std::string>& lines, const std::string& text)
    {
        // An empty list gives false, so a test that expects a message also fails when nothing was
        // logged at all.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // The floor-7 list must hold every cell of the drawn area exactly once, diagonal by
    // diagonal from the top-left corner, each diagonal from its lower-left end up.
    static void expectDiagonalOrder(const MapView& view, const Position& camera)
    {
        const Point& offset = view.getVirtualCenterOffset();
        const Size& draw = view.getDrawDimension();
        const auto& tiles = view.getFloorCache(camera.z).tiles;
        // The right count, together with the bounds and the strict order checked below, means no
        // cell is missing. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(tiles.size(), size_t(draw.width()) * size_t(draw.height()));
        std::tuple<int, int> previous{-1, -1};
        std::set<std::pair<int, int>> seen;
        for (const TilePtr& tile : tiles) {
            const int ix = tile->getPosition().x - camera.x + offset.x;
            const int iy = tile->getPosition().y - camera.y + offset.y;
            ASSERT_TRUE(ix >= 0 && ix < draw.width() && iy >= 0 && iy < draw.height()) << ix << "," << iy;
            // Sorting by ix + iy and then by ix gives the wanted order: cell (0, 1) has the key
            // (1, 0) and comes before cell (1, 0) with the key (1, 1). The comparison is strict,
            // so a cell listed twice fails as well. The start value (-1, -1) lies below the first
            // key (0, 0).
            const std::tuple<int, int> key{ix + iy, ix};
            ASSERT_LT(previous, key) << "cell " << ix << "," << iy << " out of order";
            previous = key;
            seen.insert({ix, iy});
        }
        EXPECT_EQ(seen.size(), tiles.size());
    }
};

// ---- geometry ----

TEST_F(MapViewTest, GeometryFollowsTheVisibleDimensionAndTheAntialiasingMode)
{
    struct Case
    {
        Lmr::AntialiasingMode mode;
        Size visible;
        uint16_t tile;
        Size draw;
        Point centre;
        Size frame;
        float scale;
        bool large;
    };
    // The numbers hang together: the drawn area is the visible one plus 3 each way, the centre is
    // half the visible size rounded down plus 1, the frame is the drawn area times the tile, and
    // the scale is the tile over 32. So 101 x 3 at 16 pixels draws 104 x 6 cells, centred at (51,
    // 2), in a frame of 1664 x 96. Supersampling doubles the tile: 201 tiles wide gives 32 instead
    // of 16.
    const Case cases[] = {
        {Lmr::AntialiasingDisabled, Size(15, 11), 32, Size(18, 14), Point(8, 6), Size(576, 448), 1.0f, false},
        {Lmr::AntialiasingEnabled, Size(15, 11), 32, Size(18, 14), Point(8, 6), Size(576, 448), 1.0f, false},
        {Lmr::AntialiasingSupersample, Size(15, 11), 64, Size(18, 14), Point(8, 6), Size(1152, 896), 2.0f, false},
        {Lmr::AntialiasingDisabled, Size(101, 3), 16, Size(104, 6), Point(51, 2), Size(1664, 96), 0.5f, false},
        {Lmr::AntialiasingDisabled, Size(117, 11), 16, Size(120, 14), Point(59, 6), Size(1920, 224), 0.5f, true},
        {Lmr::AntialiasingDisabled, Size(201, 201), 16, Size(204, 204), Point(101, 101), Size(3264, 3264), 0.5f, true},
        {Lmr::AntialiasingDisabled, Size(403, 3), 8, Size(406, 6), Point(202, 2), Size(3248, 48), 0.25f, true},
        {Lmr::AntialiasingSupersample, Size(201, 9), 32, Size(204, 12), Point(101, 5), Size(6528, 384), 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.visible.width() << "x" << c.visible.height() << " mode " << c.mode);
        const MapViewPtr view = makeView();
        // With the limit on, the sizes beyond the map's aware range would be turned down and the
        // rows would test the old geometry.
        view->setLimitVisibleDimension(false);
        view->setAntiAliasingMode(c.mode);
        view->setVisibleDimension(c.visible);
        EXPECT_EQ(view->getVisibleDimension(), c.visible);
        EXPECT_EQ(view->getTileSize(), c.tile);
        EXPECT_EQ(view->getDrawDimension(), c.draw);
        EXPECT_EQ(view->getVirtualCenterOffset(), c.centre);
        EXPECT_EQ(view->getFrameRect(), Rect(Point(0, 0), c.frame));
        EXPECT_EQ(view->isLargeMap(), c.large);
        EXPECT_FLOAT_EQ(view->getScreenInfo().scaleFactor, c.scale);
        // There is one Map pool for all views, and it carries the scale and the grouping of the
        // view that set its geometry last.
        const DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
        EXPECT_FLOAT_EQ(pool->getScale(), c.scale);
        EXPECT_EQ(pool->isGroupByState(), c.large);
        g_map.removeMapView(view);
    }
}

TEST_F(MapViewTest, TheDefaultViewHasItsRangesAndIsInRangeWithinThem)
{
    const MapViewPtr view = makeView();
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
    // Left, top, right, bottom, counted from the camera cell: with 18 x 14 cells drawn and the
    // camera at (8, 6), 9 columns remain to the right and 7 rows below. The viewport is one tile
    // wider on each side.
    EXPECT_EQ(view->getRange(), (AwareRange{8, 6, 9, 7}));
    EXPECT_EQ(view->getScreenInfo().range, view->getRange());
    EXPECT_EQ(view->getViewport(), (AwareRange{9, 7, 10, 8}));

    // In range means the visible 15 x 11 tiles, 7 to each side and 5 up and down, not the larger
    // range above. With ignoreZ the position is first moved along the diagonal: (109, 101, 6)
    // becomes (108, 100) on floor 7, one column too far, while (106, 104, 6) becomes (105, 103)
    // and is inside.
    const struct
    {
        Position pos;
        bool ignoreZ;
        bool inRange;
    } cases[] = {
        {Position(107, 100, 7), false, true},
        {Position(108, 100, 7), false, false},
        {Position(93, 100, 7), false, true},
        {Position(92, 100, 7), false, false},
        {Position(100, 105, 7), false, true},
        {Position(100, 106, 7), false, false},
        {Position(100, 95, 7), false, true},
        {Position(100, 94, 7), false, false},
        {Position(107, 105, 7), false, true},
        {Position(100, 100, 6), false, false},
        // Another floor moves onto the camera floor along the covering diagonal.
        {Position(99, 99, 8), true, true},
        {Position(100, 100, 6), true, true},
        {Position(109, 101, 6), true, false},
        {Position(106, 104, 6), true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->isInRange(c.pos, c.ignoreZ), c.inRange)
            << c.pos.x << "," << c.pos.y << "," << int(c.pos.z) << " ignoreZ " << c.ignoreZ;
}

TEST_F(MapViewTest, BadDimensionsAreRefusedAndTheViewKeepsItsGeometry)
{
    // A negative size is turned down with the same message as an even one. The smallest side
    // accepted elsewhere in these tests is 3, and a single short side is enough for a refusal, as
    // 15 x 1 shows.
    const struct
    {
        Size size;
        const char* error;
    } cases[] = {
        {Size(14, 11), "visible dimension must be odd"},
        {Size(15, 10), "visible dimension must be odd"},
        {Size(-3, 11), "visible dimension must be odd"},
        {Size(11, -3), "visible dimension must be odd"},
        {Size(1, 1), "reach max zoom in"},
        {Size(15, 1), "reach max zoom in"},
        // 64 halvings of the scale would give tiles of 0 pixels.
        {Size(6401, 3), "reached max zoom out"},
    };
    const MapViewPtr view = makeView();
    // The limit is off so that a refusal comes from the check of the dimension itself; the aware
    // range turns sizes down without logging an error.
    view->setLimitVisibleDimension(false);
    const DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height());
        // Requests left from making the view would hide the point of the last check, that a
        // refused dimension does not ask for a refresh.
        view->clearRequests();
        const auto errors = errorLines([&] { view->setVisibleDimension(c.size); });
        EXPECT_TRUE(mentions(errors, c.error));
        EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
        EXPECT_EQ(view->getTileSize(), 32);
        EXPECT_EQ(view->getDrawDimension(), Size(18, 14));
        EXPECT_EQ(view->getFrameRect(), Rect(0, 0, 576, 448));
        EXPECT_FLOAT_EQ(pool->getScale(), 1.0f);
        EXPECT_FALSE(pool->isGroupByState());
        EXPECT_FALSE(view->mustRefreshVisibleTiles());
    }
}

TEST_F(MapViewTest, TheAwareRangeLimitsTheDimensionUnlessTheLimitIsOff)
{
    // This range covers 8 + 1 + 9 columns and 6 + 1 + 7 rows, exactly the 18 x 14 cells drawn by a
    // view of 15 x 11. A view of 17 x 11 would need 20 columns and one of 15 x 13 would need 16
    // rows, so both are refused below.
    g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    const MapViewPtr view = makeView();

    // The same dimension again changes nothing and asks for nothing.
    view->clearRequests();
    view->setVisibleDimension(Size(15, 11));
    EXPECT_FALSE(view->mustRefreshVisibleTiles());
    EXPECT_FALSE(view->isRectDirty());

    // Unlike an even or too small size, one beyond the aware range is ignored silently: no error,
    // and the old dimension stays.
    const auto errors = errorLines([&] { view->setVisibleDimension(Size(17, 11)); });
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
    EXPECT_FALSE(view->isSkippingRenderCheck());
    view->setVisibleDimension(Size(15, 13));
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));

    view->setLimitVisibleDimension(false);
    view->setVisibleDimension(Size(17, 11));
    EXPECT_EQ(view->getVisibleDimension(), Size(17, 11));
    EXPECT_TRUE(view->isSkippingRenderCheck());
    EXPECT_TRUE(view->mustRefreshVisibleTiles());

    // Back inside the range the tiles are asked again; drawing the viewport edge skips them.
    view->setVisibleDimension(Size(15, 11));
    EXPECT_FALSE(view->isSkippingRenderCheck());
    // The size passed next is the one the view already has, yet the skipping of the render check
    // has to follow the switch.
    view->setDrawViewportEdge(true);
    view->setVisibleDimension(Size(15, 11));
    EXPECT_TRUE(view->isSkippingRenderCheck());

    // A dimension refused right after the switch leaves the view with the one it had.
    view->setDrawViewportEdge(false);
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
    view->setLimitVisibleDimension(true);
    view->setVisibleDimension(Size(17, 11));
    EXPECT_EQ(view->getVisibleDimension(), Size(15, 11));
    EXPECT_EQ(view->getDrawDimension(), Size(18, 14));
    view->setVisibleDimension(Size(15, 11));
    EXPECT_FALSE(view->isSkippingRenderCheck());
}

// ---- camera ----

TEST_F(MapViewTest, FollowingACreatureMarksItAndLettingGoKeepsTheCameraThere)
{
    const CreaturePtr first = creature(0x40000001);
    const CreaturePtr second = creature(0x40000002);
    g_map.addCreature(first);
    g_map.addThing(first, Position(120, 130, 7));
    g_map.addCreature(second);
    g_map.addThing(second, Position(140, 150, 7));

    const MapViewPtr view = makeView();
    // One prepared frame gives the view a last camera position, so that its loss on following a
    // creature can be seen.
    prepare(*view);
    EXPECT_EQ(view->getLastCameraPosition(), kCamera);
    view->clearRequests();

    view->followCreature(first);
    EXPECT_TRUE(first->isCameraFollowing());
    EXPECT_TRUE(view->isFollowingCreature());
    EXPECT_TRUE(view->mustRefreshVisibleTiles());
    // Following makes the view forget where the camera was, along with asking for a refresh.
    EXPECT_FALSE(view->getLastCameraPosition().isDefined());
    EXPECT_EQ(view->getCameraPosition(), Position(120, 130, 7));

    view->followCreature(second);
    EXPECT_FALSE(first->isCameraFollowing());
    EXPECT_TRUE(second->isCameraFollowing());

    // Following the creature already followed has to be a no-op, or a repeated call would rebuild
    // the tile lists for nothing.
    view->clearRequests();
    view->followCreature(second);
    EXPECT_FALSE(view->mustRefreshVisibleTiles());

    // Letting go freezes the camera where the creature stands, at (140, 150, 7), rather than
    // returning to the position set before.
    view->followCreature(nullptr);
    EXPECT_FALSE(second->isCameraFollowing());
    EXPECT_FALSE(view->isFollowingCreature());
    EXPECT_EQ(view->getCameraPosition(), Position(140, 150, 7));
}

TEST_F(MapViewTest, MovingByPixelsMovesTheCameraByWholeTiles)
{
    const MapViewPtr view = makeView();
    // The steps add up on one view. From a remainder of (5, 5), the move (30, -80) gives (35,
    // -75): one tile east with 3 pixels over, and two tiles north with -11 over, as the division
    // rounds toward zero. The next move cancels the remainder without crossing a tile, so the rect
    // is marked dirty but no refresh is asked.
    const struct
    {
        Point move;
        Position camera;
        Point remainder;
        bool refresh;
    } steps[] = {
        {Point(5, 5), Position(100, 100, 7), Point(5, 5), false},
        {Point(30, -80), Position(101, 98, 7), Point(3, -11), true},
        {Point(-3, 11), Position(101, 98, 7), Point(0, 0), false},
        {Point(-64, 0), Position(99, 98, 7), Point(0, 0), true},
    };
    for (const auto& s : steps) {
        view->clearRequests();
        view->movePixels(s.move.x, s.move.y);
        EXPECT_EQ(view->getCameraPosition(), s.camera);
        EXPECT_EQ(view->getMoveOffset(), s.remainder);
        EXPECT_EQ(view->mustRefreshVisibleTiles(), s.refresh);
        EXPECT_TRUE(view->isRectDirty());
    }
}

// ---- conversions ----

TEST_F(MapViewTest, ScreenPointsBecomeMapPositionsInsideTheWidget)
{
    const MapViewPtr view = makeView();
    view->updateRect(Rect(10, 20, 480, 352));
    // The shown part starts one 32-pixel tile inside the frame of 576 x 448. That leaves a hidden
    // border of one tile at the left and top and of two at the right and bottom.
    EXPECT_EQ(view->getScreenInfo().srcRect, Rect(32, 32, 480, 352));
    EXPECT_EQ(view->getScreenInfo().drawOffset, Point(32, 32));
    EXPECT_FLOAT_EQ(view->getScreenInfo().horizontalStretchFactor, 1.0f);

    // Points are taken relative to the widget's corner and divided by the tile size: offset (31,
    // 32) is column 0, row 1, hence (93, 96). The last two points lie one pixel left of the widget
    // and one pixel below it, and give an undefined position.
    const struct
    {
        Point mouse;
        Position pos;
    } cases[] = {
        {Point(10 + 240, 20 + 176), kCamera},
        {Point(10, 20), Position(93, 95, 7)},
        {Point(10 + 479, 20 + 351), Position(107, 105, 7)},
        {Point(10 + 31, 20 + 32), Position(93, 96, 7)},
        {Point(10 + 32, 20 + 31), Position(94, 95, 7)},
        {Point(9, 100), Position()},
        {Point(100, 20 + 352), Position()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->getPosition(c.mouse), c.pos) << c.mouse.x << "," << c.mouse.y;

    // A widget twice as large shows the same tiles stretched.
    view->updateRect(Rect(0, 0, 960, 704));
    EXPECT_FLOAT_EQ(view->getScreenInfo().horizontalStretchFactor, 2.0f);
    // The stretch is undone before the division: (480, 352) halves to (240, 176), which is column
    // 7, row 5 of the shown tiles, the camera's own.
    EXPECT_EQ(view->getPosition(Point(480, 352)), kCamera);
    EXPECT_EQ(view->getPosition(Point(0, 0)), Position(93, 95, 7));
}

TEST_F(MapViewTest, APositionWithEitherCoordinateBelowZeroIsInvalid)
{
    // The top-left tile lies 7 columns and 5 rows from the camera, so a camera at x = 3 gives -4
    // and one at y = 2 gives -3. One bad coordinate must spoil the whole position, even when the
    // other is fine.
    const struct
    {
        Position camera;
        Point point;
    } cases[] = {
        {Position(3, 100, 7), Point(0, 176)}, // x = -4
        {Position(100, 2, 7), Point(240, 0)}, // y = -3
        {Position(3, 2, 7), Point(0, 0)},     // both
    };
    for (const auto& c : cases) {
        const MapViewPtr view = makeView(c.camera);
        // This overload takes the point relative to the widget together with the widget's size, so
        // no updateRect() is needed before it.
        EXPECT_EQ(view->getPosition(c.point, Size(480, 352)), Position()) << c.camera.x << "," << c.camera.y;
        // The other corner of the same view is a real position.
        EXPECT_TRUE(view->getPosition(Point(479, 351), Size(480, 352)).isValid());
    }
}

TEST_F(MapViewTest, TransformedPointsAreRelativeToTheShownPartOfTheFrame)
{
    const MapViewPtr view = makeView();
    view->updateRect(Rect(10, 20, 480, 352));
    // The camera is cell (8, 6), at (256, 192) in the frame; less the draw offset of (32, 32) that
    // is (224, 160). Other floors shift by one tile per floor: (101, 101, 6) falls on the camera's
    // cell, while (100, 100, 6) falls one cell left and up of it, at (192, 128).
    const struct
    {
        Position pos;
        Point point;
    } cases[] = {
        {kCamera, Point(224, 160)},
        {Position(93, 95, 7), Point(0, 0)},
        {Position(101, 101, 6), Point(224, 160)}, // one floor up, one tile right and down
        {Position(99, 99, 8), Point(224, 160)},
        {Position(100, 100, 6), Point(192, 128)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->transformPositionTo2D(c.pos), c.point) << c.pos.x << "," << c.pos.y << "," << int(c.pos.z);
    // Stretched by the screen info and moved to the widget, the camera tile's top-left lies half
    // a tile left and up of the widget's centre.
    const Point p = view->transformPositionTo2D(kCamera);
    EXPECT_EQ(Point(int(float(p.x) * view->getScreenInfo().horizontalStretchFactor) + 10,
                    int(float(p.y) * view->getScreenInfo().verticalStretchFactor) + 20),
              Point(10 + 240 - 16, 20 + 176 - 16));
}

// ---- visible tiles ----

TEST_F(MapViewTest, VisibleTilesAreListedDiagonalByDiagonal)
{
    const MapViewPtr view = makeView();
    fillDrawnArea(*view, kCamera);
    prepare(*view);
    EXPECT_FALSE(view->mustRefreshVisibleTiles());
    EXPECT_EQ(view->getFloorMin(), 7);
    EXPECT_EQ(view->getFloorMax(), 7);
    expectDiagonalOrder(*view, kCamera);
    // Cells outside the drawn area are not listed.
    groundAt(kCamera.translated(10, 0));
    // The new ground at x = 110 would be column 18, and the drawn columns are 0 to 17. Passing the
    // same camera twice asks for a refresh without a move; otherwise prepare() would keep the old
    // list and prove nothing.
    view->onMapCenterChange(kCamera, kCamera);
    prepare(*view);
    expectDiagonalOrder(*view, kCamera);
}

TEST_F(MapViewTest, AnEmptyMapLeavesTheCachesEmpty)
{
    const MapViewPtr view = makeView();
    prepare(*view);
    for (size_t z = 0; z < view->getFloorCount(); ++z)
        EXPECT_TRUE(view->getFloorCache(uint8_t(z)).tiles.empty());
    // A camera change keeps the camera floor in the range; a refresh in place empties it.
    EXPECT_EQ(view->getFloorMin(), 7);
    EXPECT_EQ(view->getFloorMax(), 7);
    view->onMapCenterChange(kCamera, kCamera);
    prepare(*view);
    // A minimum above the maximum is how a range without floors is expressed, so code that loops
    // from one to the other does nothing.
    EXPECT_GT(view->getFloorMin(), view->getFloorMax());

    // Without a camera nothing is built and the request stays.
    const MapViewPtr lost = makeView(Position());
    prepare(*lost);
    EXPECT_TRUE(lost->mustRefreshVisibleTiles());
}

TEST_F(MapViewTest, ShadeTilesAreListedWhileLightsAreDrawn)
{
    const MapViewPtr view = makeView();
    // Only the full ground is expected among the shade tiles, while both kinds belong in the
    // ordinary list.
    groundAt(kCamera, world::FullGround);
    groundAt(kCamera.translated(1, 0));
    prepare(*view);
    // The shade list is filled only while lights are drawn, so this has to hold before the list
    // below means anything.
    ASSERT_TRUE(view->isDrawingLights());
    const auto& shades = view->getFloorCache(7).shadeTiles;
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(shades[0]->getPosition(), kCamera);

    view->setDrawLights(false);
    view->onMapCenterChange(kCamera, kCamera);
    prepare(*view);
    EXPECT_TRUE(view->getFloorCache(7).shadeTiles.empty());
    EXPECT_EQ(view->getFloorCache(7).tiles.size(), 2u);
}

TEST_F(MapViewTest, ALargeViewIsBuiltOnTheWorkerPoolInTheOrderOfOneThread)
{
    // With a single thread the build could not be split, and the comparison with the one-thread
    // order would show nothing.
    ASSERT_TRUE(g_workerPool && g_workerPool->getThreadCount() > 1);
    // The drawn area reaches 101 tiles left and up of the camera. From (100, 100) it would start
    // at -1; from (200, 200) it starts at 99.
    const Position camera(200, 200, 7);
    const MapViewPtr view = makeView(camera);
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension(Size(201, 201));
    ASSERT_TRUE(view->isLargeMap());
    EXPECT_FLOAT_EQ(view->getScreenInfo().scaleFactor, 0.5f);
    fillDrawnArea(*view, camera);
    // A thing a floor up near the top-left corner (cell 9, 9), on the diagonals of the first task.
    g_map.addThing(item(world::Ordinary), Position(109, 109, 6));
    prepare(*view);
    expectDiagonalOrder(*view, camera);
    // The thing on floor 6 is found by one task only, but the range of floors has to include it
    // once the tasks' results are joined.
    EXPECT_EQ(view->getFloorMin(), 6);
    EXPECT_EQ(view->getFloorMax(), 7);
    ASSERT_EQ(view->getFloorCache(6).tiles.size(), 1u);

    // A second refresh starts from empty lists.
    view->onMapCenterChange(camera, camera);
    prepare(*view);
    expectDiagonalOrder(*view, camera);
    EXPECT_EQ(view->getFloorCache(6).tiles.size(), 1u);

    // Wide and tall views: the tasks' runs of diagonals differ in length, the order does not.
    for (const Size& dimension : {Size(201, 9), Size(9, 201), Size(117, 3)}) {
        view->setVisibleDimension(dimension);
        ASSERT_TRUE(view->isLargeMap());
        fillDrawnArea(*view, camera);
        prepare(*view);
        SCOPED_TRACE(dimension.width());
        expectDiagonalOrder(*view, camera);
    }
}

TEST_F(MapViewTest, ALargeViewFollowsItsTilesFromRefreshToRefresh)
{
    ASSERT_TRUE(g_workerPool && g_workerPool->getThreadCount() > 1);
    // Not const, because two steps below move it; the lambdas hold it by reference and so see the
    // current value.
    Position camera(200, 200, 7);
    const MapViewPtr view = makeView(camera);
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension(Size(201, 201));
    ASSERT_TRUE(view->isLargeMap());
    fillDrawnArea(*view, camera);

    // The camera floor's list as one thread walks the map now.
    const auto expected = [&] {
        const Point& offset = view->getVirtualCenterOffset();
        const Size& draw = view->getDrawDimension();
        std::vector<TilePtr> tiles;
        // Cells with the same d = ix + iy form one diagonal, and there are width + height - 1 of
        // them, 407 here. The inner loop starts at the first ix whose iy still fits: for d = 205
        // and a height of 204 that is ix = 2, iy = 203. Missing and empty tiles are left out, as
        // the view must leave them out.
        for (int d = 0; d < draw.width() + draw.height() - 1; ++d)
            for (int ix = std::max(0, d - draw.height() + 1), iy = d - ix; ix < draw.width() && iy >= 0; ++ix, --iy)
                if (const TilePtr& tile = g_map.getTile(camera.translated(ix - offset.x, iy - offset.y));
                    tile && !tile->isEmpty())
                    tiles.push_back(tile);
        return tiles;
    };
    // In the drawn area of 204 x 204 these are cells (1, 1), (104, 99) and (203, 203). They are
    // worked out once, so they stay the same map positions while the camera moves.
    const Position corner = camera.translated(-100, -100), middle = camera.translated(3, -2),
                   last = camera.translated(102, 102);
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    // Each step builds on the ones before it. Moving the camera east brings in the column x = 303,
    // where no ground was laid, and moving back brings in the left column again.
    const std::vector<Step> steps = {
        {"nothing changed", [] {}},
        {"the first cell emptied", [&] { g_map.cleanTile(corner); }},
        {"a middle cell and the last emptied", [&] { g_map.cleanTile(middle), g_map.cleanTile(last); }},
        {"the cells filled again", [&] { groundAt(corner), groundAt(middle), groundAt(last); }},
        {"the camera a tile east", [&] { view->setCameraPosition(camera = camera.translated(1, 0)); }},
        {"the camera back", [&] { view->setCameraPosition(camera = camera.translated(-1, 0)); }},
    };
    prepare(*view);
    for (const Step& step : steps) {
        step.change();
        // Asks for a refresh even after the step that changes nothing, so every row checks a newly
        // built list.
        view->onMapCenterChange(camera, camera);
        prepare(*view);
        // Tile pointers are compared, not positions: a list that kept the old tile of an emptied
        // and refilled cell would fail here.
        EXPECT_EQ(view->getFloorCache(7).tiles, expected()) << step.what;
    }

    // A tile taken off the map is held by nothing of the view once it refreshed.
    std::weak_ptr<Tile> gone = g_map.getTile(middle);
    ASSERT_FALSE(gone.expired());
    g_map.cleanTile(middle);
    view->onMapCenterChange(camera, camera);
    prepare(*view);
    // The weak pointer does not keep the tile alive, so it expires only when neither the floor
    // lists nor anything the tasks left behind still owns the tile.
    EXPECT_TRUE(gone.expired());
}

// ---- floors ----

TEST_F(MapViewTest, TheFirstVisibleFloorDependsOnRoofsAndTheMode)
{
    // A roof hides everything from its own floor up: at (103, 103, 4), three floors up the
    // diagonal, it makes 5 the first visible floor. The neighbour at (101, 100) counts only if it
    // has a tile one can look over, and diagonal neighbours do not count. Underground the view
    // spans two floors each way, so 9 gives 7 to 11, and 14 gives 12 to 15 because 15 is the last
    // floor.
    const struct
    {
        const char* name;
        Lmr::FloorViewMode mode;
        std::vector<std::pair<Position, uint16_t>> things;
        Position camera;
        uint8_t first;
        uint8_t last;
    } cases[] = {
        {"open sky", Lmr::FloorViewNormal, {}, kCamera, 0, 7},
        {"roof above", Lmr::FloorViewNormal, {{Position(101, 101, 6), world::Ground}}, kCamera, 7, 7},
        {"high roof", Lmr::FloorViewNormal, {{Position(103, 103, 4), world::Ground}}, kCamera, 5, 7},
        {"roof straight above", Lmr::FloorViewNormal, {{Position(100, 100, 6), world::Ground}}, kCamera, 7, 7},
        {"roof beside",
         Lmr::FloorViewNormal,
         {{Position(101, 100, 7), world::Ground}, {Position(102, 101, 6), world::Ground}},
         kCamera,
         7,
         7},
        // A neighbour one cannot look over, or no tile at all, is not examined.
        {"roof beyond a wall",
         Lmr::FloorViewNormal,
         {{Position(101, 100, 7), world::Wall}, {Position(102, 101, 6), world::Ground}},
         kCamera,
         0,
         7},
        {"roof beside nothing", Lmr::FloorViewNormal, {{Position(102, 101, 6), world::Ground}}, kCamera, 0, 7},
        {"roof diagonal",
         Lmr::FloorViewNormal,
         {{Position(101, 101, 7), world::Ground}, {Position(102, 102, 6), world::Ground}},
         kCamera,
         0,
         7},
        {"always", Lmr::FloorViewAlways, {{Position(101, 101, 6), world::Ground}}, kCamera, 0, 7},
        {"locked", Lmr::FloorViewLocked, {}, kCamera, 7, 7},
        {"underground", Lmr::FloorViewNormal, {}, Position(100, 100, 9), 7, 11},
        {"deep", Lmr::FloorViewNormal, {}, Position(100, 100, 14), 12, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Roofs of the row before would still cover the camera, so each row starts with an empty
        // map.
        g_map.clean();
        for (const auto& [pos, id] : c.things)
            groundAt(pos, id);
        const MapViewPtr view = makeView(c.camera);
        view->setFloorViewMode(c.mode);
        prepare(*view);
        EXPECT_EQ(view->getCachedFirstVisibleFloor(), c.first);
        EXPECT_EQ(view->getCachedLastVisibleFloor(), c.last);
        g_map.removeMapView(view);
    }
}

TEST_F(MapViewTest, OnlyTheLockedModeKeepsAFloorLocked)
{
    const MapViewPtr view = makeView();
    view->lockVisibleFloor(5);
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 5);
    EXPECT_EQ(view->calcFirstVisibleFloor(true), 5);
    EXPECT_TRUE(view->mustRefreshVisibleTiles());
    // Outside the locked mode the lock lasts only until the next refresh; 255 is the value for no
    // lock.
    prepare(*view);
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 255);
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 0);

    view->setFloorViewMode(Lmr::FloorViewLocked);
    view->unlockVisibleFloor();
    // In the locked mode the refresh sets the lock itself when there is none, to the camera's
    // floor.
    prepare(*view);
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 7);

    // A floor off the map cannot be locked.
    view->lockVisibleFloor(1000);
    // A plain cast to a byte would turn 1000 into 232, so the number has to be checked before it
    // is narrowed.
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 255);
    view->lockVisibleFloor(-1);
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 255);
}

TEST_F(MapViewTest, FloorsFadeFromWhereTheyStandAndATeleportShowsThemAtOnce)
{
    // A roof over the camera only: one step east leaves it.
    groundAt(Position(101, 101, 6));
    const MapViewPtr view = makeView();
    view->setFloorViewMode(Lmr::FloorViewFade);
    view->setFloorFading(500);
    prepare(*view);
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 7);
    // 0 means no fading, 1 that floors appear and 2 that they disappear.
    EXPECT_EQ(view->getFadeDirection(), 0);
    EXPECT_FLOAT_EQ(view->getFadeLevel(7), 1.0f);
    EXPECT_FLOAT_EQ(view->getFadeLevel(6), 0.0f); // hidden above the first floor

    // Out from under the roof: the floors above appear from 0.
    view->setCameraPosition(Position(102, 100, 7));
    prepare(*view);
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 0);
    EXPECT_EQ(view->getFadeDirection(), 1);
    EXPECT_FALSE(view->isFadeFinished());
    EXPECT_FLOAT_EQ(view->getFadeLevel(6), 0.0f);
    advance(200);
    // 200 of the 500 milliseconds have passed, hence 0.4.
    EXPECT_FLOAT_EQ(view->getFadeLevel(6), 0.4f);

    // Back under it half-way: they disappear from where they stood, not from full.
    view->setCameraPosition(kCamera);
    prepare(*view);
    EXPECT_EQ(view->getFadeDirection(), 2);
    EXPECT_FLOAT_EQ(view->getFadeLevel(6), 0.4f);
    advance(100);
    // The way back runs at the same rate: 100 of 500 milliseconds take 0.2 off the 0.4 it started
    // from.
    EXPECT_FLOAT_EQ(view->getFadeLevel(6), 0.2f);

    // Out again and wait: when the appearing floors are whole, one more refresh is asked.
    view->setCameraPosition(Position(102, 100, 7));
    prepare(*view);
    EXPECT_FLOAT_EQ(view->getFadeLevel(0), 0.2f);
    // From 0.2 the remaining 0.8 takes 400 milliseconds, so the fade ends exactly here. The
    // requests are cleared after the wait, so the one seen below comes from preLoad().
    advance(400);
    view->clearRequests();
    view->preLoad();
    EXPECT_TRUE(view->isFadeFinished());
    EXPECT_TRUE(view->mustRefreshVisibleTiles());

    // A jump of three tiles or more: every floor at once.
    view->setCameraPosition(kCamera);
    // This frame starts the floors fading out again. The jump of ten tiles that follows comes in
    // the middle of that fade and has to end it.
    prepare(*view);
    view->setCameraPosition(Position(110, 100, 7));
    prepare(*view);
    EXPECT_EQ(view->getFadeDirection(), 0);
    for (int z = 0; z <= 7; ++z)
        EXPECT_FLOAT_EQ(view->getFadeLevel(uint8_t(z)), 1.0f) << z;

    // Without fading every level is whole.
    view->setFloorFading(0);
    EXPECT_FLOAT_EQ(view->getFadeLevel(3), 1.0f);
}

TEST_F(MapViewTest, AClickMeansTheTopmostClickableTile)
{
    // Both tiles share one place on the screen, since (101, 101, 6) covers (100, 100, 7) along the
    // diagonal.
    groundAt(kCamera);
    groundAt(Position(101, 101, 6));
    const MapViewPtr view = makeView();
    view->setFloorViewMode(Lmr::FloorViewAlways);
    prepare(*view);
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 0);
    const TilePtr top = view->getTile(kCamera);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->getPosition(), Position(101, 101, 6));
    // Neither (99, 100, 7) nor any floor above it on the diagonal has a tile, so the answer is
    // null.
    ASSERT_TRUE(view->getTile(Position(99, 100, 7)) == nullptr);
    EXPECT_EQ(view->getTile(Position()), nullptr);

    // Around the player of a translucent view the camera floor answers.
    view->setFloorViewMode(Lmr::FloorViewAlwaysWithTransparency);
    prepare(*view);
    ASSERT_TRUE(view->getTile(kCamera));
    EXPECT_EQ(view->getTile(kCamera)->getPosition(), kCamera);
}

// ---- notifications ----

TEST_F(MapViewTest, TileNotificationsResetTheCoverCacheOrDropTheHighlight)
{
    const MapViewPtr view = makeView();
    groundAt(kCamera);
    groundAt(kCamera.translated(1, 0));
    const ThingPtr monster = creature(0x40000009);
    const ThingPtr ground = item(world::Ground);
    // Operation 0 is an addition, 1 a removal and 2 a cleaning, which comes without a thing; any
    // other number has no effect. A removal asks for a refresh wherever it happens, but drops the
    // highlight only when it concerns the highlighted tile.
    const struct
    {
        const char* name;
        ThingPtr thing;
        int operation;
        Position pos;
        bool resetCovered;
        bool refresh;
        bool highlightKept;
    } cases[] = {
        {"creature added", monster, 0, kCamera, true, false, true},
        {"item added", ground, 0, kCamera, false, false, true},
        {"removed", ground, 1, kCamera, false, true, false},
        {"cleaned", nullptr, 2, kCamera, false, true, false},
        {"removed elsewhere", ground, 1, kCamera.translated(1, 0), false, true, true},
        {"unknown operation", ground, 3, kCamera, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, because a removal or cleaning in an earlier row has dropped it.
        // The notification is sent by hand, and the map's tiles do not change.
        view->setHighlightTile(g_map.getTile(kCamera));
        view->clearRequests();
        view->onTileUpdate(c.pos, c.thing, c.operation);
        EXPECT_EQ(view->mustResetCoveredCache(), c.resetCovered);
        EXPECT_EQ(view->mustRefreshVisibleTiles(), c.refresh);
        EXPECT_EQ(view->getHighlightTile() != nullptr, c.highlightKept);
    }
}

TEST_F(MapViewTest, ACameraMoveTakesTheViewportOfTheWalkDirection)
{
    const MapViewPtr view = makeView();
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension(Size(21, 11));
    // 21 x 11 tiles draw 24 x 14 cells with the camera at (11, 6), so the range is 11, 6, 12, 7
    // and the viewport is one more on each side.
    EXPECT_EQ(view->getViewport(), (AwareRange{12, 7, 13, 8}));
    view->clearRequests();
    // A zero move has no walk direction, so the viewport keeps its size, but the rect is still to
    // be worked out again.
    view->onCameraMove(Point(0, 0));
    EXPECT_TRUE(view->isRectDirty());
    EXPECT_EQ(view->getViewport(), (AwareRange{12, 7, 13, 8}));
}

// ---- spectators ----

TEST_F(MapViewTest, SpectatorsAreTheCreaturesInTheViewRangeSightSpectatorsTheVisibleOnes)
{
    // Spectators come from the whole range, x from 92 to 109 and y from 94 to 107. Sight
    // spectators come from the visible tiles only, 93 to 107 and 95 to 105, so a creature at x =
    // 108 is in the first list but not in the second.
    const struct
    {
        Position pos;
        bool spectator;
        bool sight;
    } cases[] = {
        {Position(100, 100, 7), true, true},   {Position(92, 100, 7), true, false},
        {Position(93, 100, 7), true, true},    {Position(107, 100, 7), true, true},
        {Position(108, 100, 7), true, false},  {Position(109, 100, 7), true, false},
        {Position(110, 100, 7), false, false}, {Position(100, 94, 7), true, false},
        {Position(100, 105, 7), true, true},   {Position(100, 107, 7), true, false},
        {Position(100, 108, 7), false, false},
    };
    std::vector<CreaturePtr> placed;
    for (const auto& c : cases) {
        const CreaturePtr monster = creature(uint32_t(0x40000100 + placed.size()));
        g_map.addCreature(monster);
        g_map.addThing(monster, c.pos);
        placed.push_back(monster);
    }
    const MapViewPtr view = makeView();
    const auto spectators = view->getSpectators(false);
    const auto sight = view->getSightSpectators(false);
    const auto has = [](const std::vector<CreaturePtr>& list, const CreaturePtr& c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    // The creatures were placed in the order of the table, so the index i names both the creature
    // and its row.
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(has(spectators, placed[i]), cases[i].spectator) << cases[i].pos.x << "," << cases[i].pos.y;
        EXPECT_EQ(has(sight, placed[i]), cases[i].sight) << cases[i].pos.x << "," << cases[i].pos.y;
    }
}

// ---- light ----

TEST_F(MapViewTest, TheAmbientLightComesFromTheWorldTheFloorAndTheMinimum)
{
    // The brighter of the world light and the minimum wins: 0.5 of 255 is 127, above a world light
    // of 40. Below the surface the world light does not count, so a full day still gives 127 on
    // floor 8.
    const struct
    {
        const char* name;
        Position camera;
        Light world;
        float minimum;
        bool enabled;
        std::array<int, 3> colour;
    } cases[] = {
        {"bright day", kCamera, Light{255, 215}, 0.0f, false, {255, 255, 255}},
        {"dusk", kCamera, Light{100, 215}, 0.0f, true, {100, 100, 100}},
        {"underground", Position(100, 100, 8), Light{255, 215}, 0.5f, true, {127, 127, 127}},
        {"minimum over dark", kCamera, Light{40, 215}, 0.5f, true, {127, 127, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.setLight(c.world);
        const MapViewPtr view = makeView(c.camera);
        view->setMinimumAmbientLight(c.minimum);
        EXPECT_EQ(view->isDrawingLights(), c.enabled);
        EXPECT_EQ(g_drawPool.get(DrawPoolType::Light)->isEnabled(), c.enabled);
        const Color& colour = view->getLightView()->getGlobalColor();
        EXPECT_EQ((std::array<int, 3>{colour.r(), colour.g(), colour.b()}), c.colour);
        view->setDrawLights(false);
        EXPECT_FALSE(view->isDrawingLights());
        EXPECT_FALSE(g_drawPool.get(DrawPoolType::Light)->isEnabled());
        // A view left on the map would be told of the next row's world light too, and could switch
        // the one shared Light pool.
        g_map.removeMapView(view);
    }
}

TEST_F(MapViewTest, TheWorldLightReachesTheView)
{
    const MapViewPtr view = makeView();
    // Nothing is called on the view itself: setLight() on the map has to tell the registered
    // views.
    g_map.setLight(Light{40, 215});
    EXPECT_TRUE(view->isDrawingLights());
    g_map.setLight(Light{255, 215});
    EXPECT_FALSE(view->isDrawingLights());
}

// ---- bad input ----

TEST_F(MapViewTest, UnknownModesAreRefused)
{
    const MapViewPtr view = makeView();
    EXPECT_TRUE(mentions(errorLines([&] { view->setFloorViewMode(Lmr::FloorViewMode(9)); }), "floor view mode"));
    EXPECT_EQ(view->getFloorViewMode(), Lmr::FloorViewNormal);
    EXPECT_TRUE(
        mentions(errorLines([&] { view->setAntiAliasingMode(Lmr::AntialiasingMode(-1)); }), "antialiasing mode"));
    EXPECT_EQ(view->getAntiAliasingMode(), Lmr::AntialiasingDisabled);
    EXPECT_EQ(view->getTileSize(), 32);
    // The fading time is clamped to 0 to 65535. Cut to 16 bits instead, 1 << 20 would become 0 and
    // turn fading off.
    view->setFloorFading(-5);
    EXPECT_EQ(view->getFloorFading(), 0);
    view->setFloorFading(1 << 20);
    EXPECT_EQ(view->getFloorFading(), 65535);
}

} // namespace
