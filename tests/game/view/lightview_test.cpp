// The light view on the CPU side of the light pool: the ambient light, how sources and shades
// make the light map, when the map is rebuilt, resizing, and what the queued action may reach.

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "game/values/gameconfig.h"
#include "game/thingtexturetestenv.h"
#include "game/view/lightview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

class LightViewTest : public ThingTextureEnv
{
protected:
    static constexpr int T = 32;

    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        g_gameConfig.reset();
    }
    void TearDown() override
    {
        g_gameConfig.reset();
        ThingTextureEnv::TearDown();
    }

    // An enabled view of w x h tiles of 32 pixels over a black ambient light.
    static std::shared_ptr<LightView> darkView(int w, int h)
    {
        auto view = std::make_shared<LightView>(Size(-1, -1));
        view->resize(Size(w, h), T);
        view->setGlobalLight(Light{0, 0}, 0.0f);
        return view;
    }
    static Point tileCentre(int x, int y) { return Point(x * T + T / 2, y * T + T / 2); }

    // One fill of the light pool: clear, then the body, then draw over the whole map.
    static void lightFrame(LightView& view, const std::function<void()>& body, Point srcCorner = Point(0, 0))
    {
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            view.clear();
            body();
            const Size px(view.getMapSize().width() * T, view.getMapSize().height() * T);
            view.draw(Rect(Point(0, 0), px), Rect(srcCorner, px));
        });
    }

    static std::array<int, 3> texel(const LightView& view, int x, int y)
    {
        const auto& p = view.getReadyPixels();
        const size_t i = (size_t(y) * size_t(view.getReadySize().width()) + size_t(x)) * 4;
        return {p[i], p[i + 1], p[i + 2]};
    }
};

} // namespace

TEST_F(LightViewTest, GlobalLightLevelAndColour)
{
    struct Case
    {
        Light light;
        float minimum;
        bool enabled;
        Color colour;
    };
    const Case cases[] = {
        {{255, 215}, 0.0f, false, Color(255, 255, 255, 255)}, // full daylight: no light map
        {{0, 215}, 0.5f, true, Color(127, 127, 127, 255)},    // underground with half ambient
        {{100, 215}, 0.0f, true, Color(100, 100, 100, 255)},  // the world light wins
        {{100, 215}, 0.6f, true, Color(153, 153, 153, 255)},  // the minimum wins
        {{249, 215}, 0.0f, true, Color(249, 249, 249, 255)},  // the last dark level
        {{250, 215}, 0.0f, false, Color(250, 250, 250, 255)},
        {{0, 215}, 0.99f, false, Color(252, 252, 252, 255)},
        {{0, 180}, 1.0f, false, Color(255, 0, 0, 255)}, // red cube corner at full level
        {{100, 14}, 0.0f, true, Color(0, 40, 40, 255)}, // (0, 2, 2) of the cube at 100
        {{0, 0}, 0.5f, true, Color(0, 0, 0, 0)},        // no cube colour: transparent black
        {{0, 216}, 0.5f, true, Color(0, 0, 0, 0)},
        {{40, 215}, std::nanf(""), true, Color(40, 40, 40, 255)}, // a script's nonsense counts as 0
        {{40, 215}, -3.0f, true, Color(40, 40, 40, 255)},
        {{40, 215}, 7.0f, false, Color(255, 255, 255, 255)}, // ... or as 1 above it
    };
    for (const Case& c : cases) {
        LightView view(Size(3, 3));
        view.setGlobalLight(c.light, c.minimum);
        EXPECT_EQ(view.isEnabled(), c.enabled) << int(c.light.intensity) << " " << c.minimum;
        EXPECT_EQ(view.getGlobalColor().rgba(), c.colour.rgba()) << int(c.light.intensity) << " " << c.minimum;
    }
}

TEST_F(LightViewTest, SourceFallsOffOverTilesAndChannelsTakeTheMaximum)
{
    auto view = darkView(9, 3);
    lightFrame(*view, [&] { view->addLightSource(tileCentre(4, 1), Light{3, 215}, 1.0f); });
    ASSERT_EQ(view->getReadySize(), Size(9, 3));
    struct Expect
    {
        int x, y, value;
    };
    // f = (3 - distance) x 0.2 of white: 0.6 on the tile, 0.4 one tile off, 0.2 two tiles off,
    // nothing three tiles off.
    for (const Expect e : {Expect{4, 1, 153}, {5, 1, 102}, {6, 1, 51}, {7, 1, 0}, {1, 1, 0}, {2, 1, 51}, {4, 0, 102}}) {
        const auto t = texel(*view, e.x, e.y);
        EXPECT_NEAR(t[0], e.value, 1) << e.x << "," << e.y;
        EXPECT_EQ(t[0], t[1]);
        EXPECT_EQ(t[1], t[2]);
    }
    EXPECT_EQ(view->getReadyPixels()[3], 255);

    // Two white sources one tile either side of a tile: 0.4 each, the brighter, never the sum;
    // a red and a blue source mix by channel.
    lightFrame(*view, [&] {
        view->addLightSource(tileCentre(1, 1), Light{3, 215}, 1.0f);
        view->addLightSource(tileCentre(3, 1), Light{3, 215}, 1.0f);
        view->addLightSource(tileCentre(7, 0), Light{2, 180}, 1.0f); // red
        view->addLightSource(tileCentre(7, 2), Light{2, 5}, 1.0f);   // blue
    });
    EXPECT_NEAR(texel(*view, 2, 1)[0], 102, 1);
    const auto mixed = texel(*view, 7, 1);
    EXPECT_NEAR(mixed[0], 51, 1);
    EXPECT_EQ(mixed[1], 0);
    EXPECT_NEAR(mixed[2], 51, 1);
}

TEST_F(LightViewTest, AmbientFillsEveryTexelAndSourcesOnlyRaiseIt)
{
    auto view = darkView(6, 2);
    view->setGlobalLight(Light{0, 215}, 0.5f);
    lightFrame(*view, [&] {
        view->addLightSource(tileCentre(0, 0), Light{5, 215}, 1.0f);
        view->addLightSource(tileCentre(5, 1), Light{8, 0}, 1.0f); // no cube colour: no light
    });
    // 1.0, 0.8, 0.6 and 0.4 of white along the row; 0.4 (102) is below the grey.
    const int row[6] = {255, 204, 153, 127, 127, 127};
    for (int x = 0; x < 6; ++x)
        EXPECT_NEAR(texel(*view, x, 0)[0], row[x], 1) << x;
    EXPECT_EQ(texel(*view, 5, 1), (std::array<int, 3>{127, 127, 127}));
    EXPECT_EQ(texel(*view, 4, 1), (std::array<int, 3>{127, 127, 127}));
}

TEST_F(LightViewTest, ShadeHidesTheSourcesAddedBeforeIt)
{
    auto view = darkView(5, 1);
    lightFrame(*view, [&] {
        view->addLightSource(tileCentre(0, 0), Light{3, 215}, 1.0f);
        view->addLightSource(tileCentre(1, 0), Light{3, 180}, 1.0f);
        view->setShade(tileCentre(1, 0));
        view->addLightSource(tileCentre(2, 0), Light{3, 5}, 1.0f);
    });
    EXPECT_EQ(view->getShades()[1], 2u);
    // Tile 1 sees only the blue source one tile away; tile 0 sees all three.
    const auto shaded = texel(*view, 1, 0);
    EXPECT_EQ(shaded[0], 0);
    EXPECT_EQ(shaded[1], 0);
    EXPECT_NEAR(shaded[2], 102, 1);
    const auto open = texel(*view, 0, 0);
    EXPECT_NEAR(open[0], 153, 1);
    EXPECT_NEAR(open[1], 153, 1);
    EXPECT_NEAR(open[2], 153, 1);
}

TEST_F(LightViewTest, ShadesOutsideTheMapAreIgnored)
{
    auto view = darkView(3, 3);
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        view->clear();
        view->addLightSource(tileCentre(1, 1), Light{2, 215}, 1.0f);
        // A point right of the last column would land on the next row's first tile, one left
        // of the first column on the first tile of its row, below the map past the array.
        for (const Point p : {Point(3 * T, 0), Point(3 * T + 5, T + 3), Point(-1, T), Point(-T, -T), Point(0, 3 * T),
                              Point(5 * T, 5 * T)})
            view->setShade(p);
    });
    for (const uint64_t s : view->getShades())
        EXPECT_EQ(s, 0u);

    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        view->clear();
        view->addLightSource(tileCentre(1, 1), Light{2, 215}, 1.0f);
        view->setShade(Point(2 * T + 31, 2 * T + 31));
    });
    EXPECT_EQ(view->getShades()[8], 1u);
}

TEST_F(LightViewTest, SourcesNeedTheDarkAndMergeOrDropRepeats)
{
    auto view = std::make_shared<LightView>(Size(-1, -1));
    view->resize(Size(4, 4), T);
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        view->setGlobalLight(Light{255, 215}, 0.0f);
        view->addLightSource(tileCentre(0, 0), Light{3, 215}, 1.0f);
        EXPECT_TRUE(view->getSources().empty()) << "daylight records nothing";

        view->setGlobalLight(Light{0, 215}, 0.0f);
        view->addLightSource(tileCentre(0, 0), Light{0, 215}, 1.0f);
        EXPECT_TRUE(view->getSources().empty()) << "intensity 0";

        view->addLightSource(tileCentre(0, 0), Light{2, 215}, 1.0f);
        view->addLightSource(tileCentre(0, 0), Light{5, 215}, 0.3f); // merged: the larger intensity
        view->addLightSource(tileCentre(0, 0), Light{1, 215}, 1.0f); // merged, stays 5
        ASSERT_EQ(view->getSources().size(), 1u);
        EXPECT_EQ(view->getSources()[0].intensity, 5);

        view->addLightSource(tileCentre(0, 0), Light{2, 180}, 1.0f); // another colour
        view->addLightSource(tileCentre(1, 0), Light{2, 215}, 1.0f);
        view->addLightSource(tileCentre(0, 0), Light{2, 180}, 1.0f); // a repeat, but not the last
        EXPECT_EQ(view->getSources().size(), 4u);
    });
}

TEST_F(LightViewTest, IdenticalFramesBuildTheMapOnce)
{
    auto view = darkView(6, 6);
    const auto lights = [&] {
        view->addLightSource(tileCentre(1, 1), Light{3, 215}, 1.0f);
        view->addLightSource(tileCentre(4, 4), Light{2, 180}, 1.0f);
    };
    for (int i = 0; i < 100; ++i)
        lightFrame(*view, lights);
    EXPECT_EQ(view->getBuildCount(), 1u);

    // A new roof under unchanged lights, a moved source rectangle, another ambient colour and
    // another size each change the map.
    lightFrame(*view, [&] {
        lights();
        view->setShade(tileCentre(2, 2));
    });
    EXPECT_EQ(view->getBuildCount(), 2u);
    lightFrame(*view, [&] {
        lights();
        view->setShade(tileCentre(2, 2));
    });
    EXPECT_EQ(view->getBuildCount(), 2u);
    lightFrame(*view, lights, Point(T, 0));
    EXPECT_EQ(view->getBuildCount(), 3u);
    view->setGlobalLight(Light{0, 215}, 0.2f);
    lightFrame(*view, lights, Point(T, 0));
    EXPECT_EQ(view->getBuildCount(), 4u);
    view->resize(Size(7, 6), T);
    lightFrame(*view, lights, Point(T, 0));
    EXPECT_EQ(view->getBuildCount(), 5u);
    EXPECT_EQ(view->getReadySize(), Size(7, 6));
    EXPECT_EQ(view->getReadyPixels().size(), size_t(7 * 6 * 4));
}

TEST_F(LightViewTest, ResizeSetsThePoolScaleAndTheLogicSideOnly)
{
    auto view = darkView(5, 4);
    lightFrame(*view, [&] { view->addLightSource(tileCentre(1, 1), Light{3, 215}, 1.0f); });
    ASSERT_TRUE(view->hasPixelsReady());
    const std::vector<uint8_t> published = view->getReadyPixels();

    DrawPool* light = g_drawPool.get(DrawPoolType::Light);
    struct Case
    {
        Size size;
        uint16_t tile;
        float scale;
    };
    for (const Case c : {Case{Size(11, 9), 16, 0.5f}, Case{Size(11, 9), 64, 2.0f}, Case{Size(3, 3), 40, 1.25f}}) {
        view->resize(c.size, c.tile);
        EXPECT_FLOAT_EQ(light->getScale(), c.scale) << c.tile;
        EXPECT_EQ(view->getShades().size(), size_t(c.size.area()));
        EXPECT_EQ(view->getMapSize(), c.size);
        EXPECT_EQ(view->getTileSize(), c.tile);
        // What waits for the main thread keeps its size until the next build.
        EXPECT_EQ(view->getReadySize(), Size(5, 4));
        EXPECT_EQ(view->getReadyPixels(), published);
    }

    // A tile size of 0 is refused; a map without tiles builds nothing and queues nothing.
    view->resize(Size(4, 4), 0);
    EXPECT_EQ(view->getTileSize(), 40);
    view->resize(Size(-1, -1), 32);
    const uint64_t builds = view->getBuildCount();
    lightFrame(*view, [&] { view->addLightSource(tileCentre(0, 0), Light{3, 215}, 1.0f); });
    EXPECT_EQ(view->getBuildCount(), builds);
    EXPECT_TRUE(light->getReadyList().empty());
    view->resize(Size(0, 5), 32);
    lightFrame(*view, [] {});
    EXPECT_EQ(view->getBuildCount(), builds);
}

TEST_F(LightViewTest, FastBuildEqualsTheTileByTileScan)
{
    std::mt19937 random(54);
    for (const uint16_t tile : {uint16_t(32), uint16_t(16), uint16_t(7)}) {
        const Size size(23, 17);
        std::vector<LightSource> sources;
        for (int i = 0; i < 300; ++i) {
            LightSource s;
            s.center = Point(int(random() % uint32_t(size.width() * tile + 200)) - 100,
                             int(random() % uint32_t(size.height() * tile + 200)) - 100);
            s.intensity = uint8_t(random() % 9);
            s.color = uint8_t(random() % 230);
            sources.push_back(s);
        }
        sources.push_back({Point(INT32_MAX, INT32_MIN), 255, 215}); // far away, huge
        sources.push_back({Point(5, 5), 255, 215});
        std::vector<uint64_t> shades(size_t(size.area()));
        for (uint64_t& s : shades)
            s = random() % 3 == 0 ? random() % (sources.size() + 1) : 0;
        const Color ambient(30, 60, 90, 255);

        std::vector<uint8_t> fast, scan;
        LightView::buildLightMap(size, tile, ambient, sources, shades, fast);
        LightView::scanLightMap(size, tile, ambient, sources, shades, scan);
        ASSERT_EQ(fast.size(), size_t(size.area()) * 4);
        EXPECT_EQ(fast, scan) << "tile " << tile;
    }
}

TEST_F(LightViewTest, QueuedActionDoesNotKeepADestroyedView)
{
    auto view = darkView(4, 4);
    lightFrame(*view, [&] { view->addLightSource(tileCentre(1, 1), Light{3, 215}, 1.0f); });
    DrawPool* light = g_drawPool.get(DrawPoolType::Light);
    ASSERT_FALSE(light->getReadyList().empty());
    const std::weak_ptr<LightView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired()) << "the queued action holds no owning reference";
    // Replaying the list afterwards reaches nothing (no GL call, no freed memory).
    ASSERT_TRUE(light->takeReadyList());
    for (const DrawObject& object : light->getReplayList())
        if (object.action)
            object.action();
}
