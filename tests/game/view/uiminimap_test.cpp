// The minimap widget: zoom and scale, the camera and floors, the separator opacity, its tile
// geometry through the minimap, and the map anchor layout that pins widgets to positions,
// made before the first draw and refused when a style gave the widget another layout.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "game/view/uimapanchorlayout.h"
#include "game/view/uiminimap.h"
#include "ui/uiboxlayout.h"

namespace {

// Records the events the widget raises.
class RecordingMinimap : public UIMinimap
{
public:
    // The pairs hold the new value first and the old one second, in the order of the event's
    // parameters; the expectations below rely on it.
    std::vector<std::pair<int, int>> zooms;
    std::vector<std::pair<Position, Position>> cameras;

protected:
    void onZoomChange(int zoom, int oldZoom) override
    {
        zooms.emplace_back(zoom, oldZoom);
        // The base handler still runs, so recording does not change how the widget behaves.
        UIMinimap::onZoomChange(zoom, oldZoom);
    }
    void onCameraPositionChange(const Position& position, const Position& oldPosition) override
    {
        cameras.emplace_back(position, oldPosition);
        UIMinimap::onCameraPositionChange(position, oldPosition);
    }
};

// Fixture with a 100 x 100 minimap at the origin. The dispatcher and the configuration are global,
// so they are set up before the widget and put back after it is gone, which keeps one test's
// settings from the next.
class MinimapWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_dispatcher.init(1);
        g_gameConfig.reset();
        minimap = std::make_shared<RecordingMinimap>();
        minimap->setRect(Rect(0, 0, 100, 100));
    }
    void TearDown() override
    {
        // The widget is destroyed while the dispatcher is still running; shutting the dispatcher
        // down comes after the last reference is dropped.
        minimap->destroy();
        minimap.reset();
        g_dispatcher.shutdown();
        g_gameConfig.reset();
    }
    std::shared_ptr<RecordingMinimap> minimap;
};

TEST_F(MinimapWidgetTest, ZoomSetsTheScaleWithinTheLimits)
{
    // The steps run in order on one widget, since a refused zoom must leave the scale of the step
    // before: 6 after -5 keeps 1/32. The scale is 2 to the power of the zoom, so 2 gives 4 and -1
    // gives 0.5.
    const struct
    {
        int zoom;
        bool accepted;
        float scale;
    } steps[] = {{2, true, 4.0f},       {2, true, 4.0f},        {-5, true, 1.0f / 32},
                 {6, false, 1.0f / 32}, {-6, false, 1.0f / 32}, {5, true, 32.0f},
                 {0, true, 1.0f},       {1000, false, 1.0f},    {-1, true, 0.5f}};
    for (const auto& s : steps) {
        EXPECT_EQ(minimap->setZoom(s.zoom), s.accepted) << s.zoom;
        // Comparing floats exactly is fine here because powers of two have no rounding error.
        EXPECT_EQ(minimap->getScale(), s.scale) << s.zoom;
    }
    // Nine steps raise five events: the three refused zooms raise none, and neither does the
    // repeated 2, although it is accepted.
    EXPECT_EQ(minimap->zooms, (std::vector<std::pair<int, int>>{{2, 0}, {-5, 2}, {5, -5}, {0, 5}, {-1, 0}}))
        << "the same zoom again raises nothing";

    // The steps ended at zoom -1, which the new range of -2 to -1 still holds. Zooming in would
    // give 0 and is refused; zooming out works once, to -2, and then stops.
    minimap->setMixZoom(-2);
    minimap->setMaxZoom(-1);
    EXPECT_EQ(minimap->getZoom(), -1) << "the limits leave the zoom";
    EXPECT_FALSE(minimap->zoomIn());
    EXPECT_TRUE(minimap->zoomOut());
    EXPECT_FALSE(minimap->zoomOut());
    EXPECT_EQ(minimap->getZoom(), -2);
}

TEST_F(MinimapWidgetTest, CameraAndFloors)
{
    const Position start(1000, 1000, 0);
    minimap->setCameraPosition(start);
    minimap->setCameraPosition(start);
    ASSERT_EQ(minimap->cameras.size(), 1u) << "the same position raises nothing";
    EXPECT_EQ(minimap->cameras[0].second, Position()) << "from the invalid position";

    // Floors count downwards, so floor 0 has none above it: the call answers false and the camera
    // stays. Going down adds 1 to z.
    EXPECT_FALSE(minimap->floorUp());
    EXPECT_EQ(minimap->getCameraPosition(), start);
    EXPECT_TRUE(minimap->floorDown());
    EXPECT_EQ(minimap->getCameraPosition(), Position(1000, 1000, 1));

    // The lower limit is read from the configuration, so with a highest z of 7 a camera on floor 7
    // can only go up.
    g_gameConfig.setMapMaxZ(7);
    minimap->setCameraPosition(Position(5, 6, 7));
    EXPECT_FALSE(minimap->floorDown()) << "past the highest floor";
    EXPECT_EQ(minimap->getCameraPosition(), Position(5, 6, 7));
    EXPECT_TRUE(minimap->floorUp());
    EXPECT_EQ(minimap->cameras.back(), std::make_pair(Position(5, 6, 6), Position(5, 6, 7)));
}

TEST_F(MinimapWidgetTest, SeparatorOpacityIsClamped)
{
    // NaN compares false with every number, so a plain range check would let it through; it has to
    // end up as 0. Infinity is clamped to 1 like any value that is too large.
    const std::pair<float, float> cases[] = {
        {2.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}, {INFINITY, 1.0f}};
    for (const auto& [given, stored] : cases) {
        // Starting from 0.5, which is no case's result, makes the first set of each case a real
        // change.
        minimap->setFloorSeparatorOpacity(0.5f);
        const uint32_t refreshes = minimap->getRefreshCount();
        minimap->setFloorSeparatorOpacity(given);
        EXPECT_EQ(minimap->getFloorSeparatorOpacity(), stored) << given;
        // The repeat must be judged by the clamped value. Compared as given, 2 would differ from
        // the stored 1, and NaN from anything, and each would refresh again.
        minimap->setFloorSeparatorOpacity(given);
        EXPECT_EQ(minimap->getRefreshCount(), refreshes + 1) << "only a change refreshes: " << given;
    }
}

// The tile geometry of a 100 x 100 minimap at (0, 0) around (1000, 1000, 7).
TEST_F(MinimapWidgetTest, TileGeometry)
{
    minimap->setCameraPosition(Position(1000, 1000, 7));
    const Position centre(1000, 1000, 7);
    EXPECT_EQ(minimap->getTilePoint(centre), Point(49, 49));
    // The 32 pixel square is centred on the point above: 34 + (32 - 1) / 2 is 49 in whole numbers.
    EXPECT_EQ(minimap->getTileRect(centre), Rect(34, 34, 32, 32));
    EXPECT_FALSE(minimap->getTileRect(Position(1000, 1000, 6)).isValid()) << "another floor";
    ASSERT_TRUE(minimap->setZoom(2));
    // At scale 4 the centre of the tile falls on another pixel than at scale 1, and
    // getTilePosition leads back from it to the same tile.
    EXPECT_EQ(minimap->getTilePoint(centre), Point(50, 50));
    EXPECT_EQ(minimap->getTilePosition(Point(50, 50)), centre);
}

// The reference's entries of the tile geometry: the point is the tile's centre and the rectangle
// a sprite's square at the scale around it, not the tile's own square.
TEST_F(MinimapWidgetTest, TheReferenceGivesTheTileGeometry)
{
    const Position pos(1001, 1000, 7);
    minimap->setCameraPosition(Position(1000, 1000, 7));
    ASSERT_TRUE(minimap->setZoom(3));
    const int scale = int(minimap->getScale());
    ASSERT_EQ(scale, 8);
    // The tile's own square: the columns of the widget that show it.
    const Point point = minimap->getTilePoint(pos);
    // Walks the pixel row of the point and notes the first and last column that map back to the
    // tile. If none did, both would stay -1, the width would come out as 1, and the check against
    // the scale of 8 would stop the test.
    int left = -1, right = -1;
    for (int x = 0; x < 100; ++x)
        if (minimap->getTilePosition(Point(x, point.y)) == pos) {
            left = left < 0 ? x : left;
            right = x;
        }
    ASSERT_EQ(right - left + 1, scale);
    EXPECT_EQ(point.x, left + scale / 2) << "the centre of the tile";
    const Rect square = minimap->getTileRect(pos);
    const int sprite = g_gameConfig.getSpriteSize();
    EXPECT_EQ(square.width(), sprite * scale);
    // The width is even, so the halving rounds down and the point is the left one of the two
    // middle pixels.
    EXPECT_EQ(square.left() + (square.width() - 1) / 2, point.x) << "centred on the point";
    EXPECT_EQ(minimap->getTilePoint(Position(1001, 1000, 6)), Point(-1, -1));
    EXPECT_FALSE(minimap->getTileRect(Position(1001, 1000, 6)).isValid());
    ASSERT_TRUE(minimap->setZoom(0));
    // Measured at scale 1 for the description check below, which quotes the sizes at both scales.
    const int atOne = minimap->getTileRect(pos).width();

    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/lua-api.descriptions", std::ios::binary);
    std::map<std::string, std::string> entries;
    // The name lies between the 10 characters of the prefix and the bracket: in a line starting
    // with UIMinimap.getTilePoint( the bracket is at 22, so 12 characters are taken. Other lines
    // are skipped.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("UIMinimap.", 0) == 0)
            entries[line.substr(10, line.find('(') - 10)] = line;
    const auto size = [](int n) { return std::to_string(n) + " x " + std::to_string(n); };
    // The sizes are filled in from the rectangles measured above, so the description has to change
    // whenever the geometry does.
    const std::vector<std::pair<std::string, std::string>> phrases = {
        {"getTilePoint", "at the centre of a map position's tile"},
        {"getTilePoint", "(-1, -1) for a position on another floor"},
        {"getTileRect", "g_gameConfig.getSpriteSize() times the scale (" + size(atOne) + " at scale 1, " +
                            size(square.width()) + " at scale " + std::to_string(scale) + ")"},
        {"getTileRect", "not the tile's own square"},
        {"fillPosition", "the square getTileRect gives"},
        {"anchorPosition", "the square getTileRect gives"},
        {"centerInPosition", "the centre of the square getTileRect gives"},
    };
    for (const auto& [function, phrase] : phrases)
        EXPECT_NE(entries[function].find(phrase), std::string::npos) << function << ": " << phrase;
}

// A widget anchored before the minimap is drawn (before it even has a camera) sits on its tile
// once the camera is set, and follows the camera and the zoom.
TEST_F(MinimapWidgetTest, AnchoredWidgetsFollowTheCamera)
{
    const auto flag = std::make_shared<UIWidget>();
    minimap->addChild(flag);
    ASSERT_TRUE(dynamic_cast<UIMapAnchorLayout*>(minimap->getLayout().get())) << "children get the map anchor layout";
    flag->setSize(Size(8, 8));
    const Position pos(1001, 1000, 7);
    minimap->centerInPosition(flag, pos);
    const auto box = std::make_shared<UIWidget>();
    minimap->addChild(box);
    // The box starts with an ordinary anchor to its parent, so that fillPosition has something to
    // replace. If the old left anchor stayed, the box would not match the tile's rectangle below.
    box->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    minimap->fillPosition(box, Position(1000, 1002, 7));

    // Halves the distance between the edges in whole numbers, the same way for the flag and the
    // tile, so both centres round alike.
    const auto centreOf = [](const Rect& r) {
        return Point(r.left() + (r.right() - r.left()) / 2, r.top() + (r.bottom() - r.top()) / 2);
    };
    // The camera starts one column west of the flag's tile, then moves by 10 columns and -5 rows,
    // then the zoom changes alone. This shows that either change by itself moves the anchored
    // widgets.
    for (const auto& [camera, zoom] : {std::pair{Position(1000, 1000, 7), 0}, std::pair{Position(1010, 995, 7), 0},
                                       std::pair{Position(1010, 995, 7), 1}}) {
        minimap->setCameraPosition(camera);
        minimap->setZoom(zoom);
        const Rect tile = minimap->getTileRect(pos);
        ASSERT_TRUE(tile.isValid());
        EXPECT_EQ(centreOf(flag->getRect()), centreOf(tile)) << camera.x << "," << camera.y << " zoom " << zoom;
        EXPECT_EQ(flag->getRect().size(), Size(8, 8));
        EXPECT_EQ(box->getRect(), minimap->getTileRect(Position(1000, 1002, 7))) << "the left anchor replaced";
    }

    // Anchoring on a minimap without children makes the layout too.
    const auto bare = std::make_shared<UIMinimap>();
    // Even a null widget makes the layout, so it does not depend on a child having been added.
    bare->centerInPosition(nullptr, pos);
    EXPECT_TRUE(dynamic_cast<UIMapAnchorLayout*>(bare->getLayout().get()));
    // TearDown only destroys the fixture's minimap, so this one is destroyed here.
    bare->destroy();
}

TEST_F(MinimapWidgetTest, AnotherLayoutClassWarnsOnceAndAnchorsNothing)
{
    // The history is shared by the process; without clearing it, warnings from earlier tests would
    // be counted too.
    g_logger.clearHistory();
    // The layout is set before the first child is added, since adding a child to a minimap without
    // a layout gives it the map anchor layout.
    minimap->setLayout(std::make_shared<UIVerticalLayout>(minimap));
    const auto child = std::make_shared<UIWidget>();
    minimap->addChild(child);
    minimap->centerInPosition(child, Position(1000, 1000, 7));
    minimap->fillPosition(child, Position(1000, 1000, 7));
    minimap->anchorPosition(child, Fw::AnchorTop, Position(1000, 1000, 7), Fw::AnchorTop);
    std::vector<std::string> warnings;
    for (const auto& entry : g_logger.getHistory())
        if (entry.level == Fw::LogWarning)
            warnings.push_back(entry.message);
    // Three different anchoring calls lead to one warning for the widget, and none of them
    // replaces the layout it was given.
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(dynamic_cast<UIVerticalLayout*>(minimap->getLayout().get()));
}

} // namespace
