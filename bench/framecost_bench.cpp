// What a frame costs on Mesa's software renderer against the same pixels drawn at once
// (RawFrame: the frame's geometry recorded from the painter and replayed in one buffer object,
// a draw call per run of equal target, blending, program and texture, through the programs
// and the texture filters and wrap modes the client used for each draw). Three scenes:
// - map: a 15 x 11 view of one floor (a ground and two items on every tile), 40 creatures in a
//   two-layer outfit with its four colour masks, their names and health bars, and light;
// - floors: the same view over eight full floors (floor view mode Always), 20 missiles and 40
//   lights;
// - ui: 1,000 widgets (background, nine-slice image, 1-pixel border, 20-character text) drawn
//   from the foreground atlas.
// The client's frame is measured in two parts: the building (the pools filled from the map
// view or the widgets) and the render side (every pool replayed, then glFinish); the whole
// frame is both. The raw replay's building is its list of quads, made once when it records,
// so its frame is its render side alone. The client's frame is drawn with the painter's
// shortcuts off ("before": the textured program on every textured draw, solid fills through
// the solid program, the frame buffers' pictures filtered) and on ("after"), and the raw
// replay of the same frame, alternated in every iteration. Figures: the medians of the CPU
// time of the whole process (Mesa's rasterizer threads do most of the work) and the ratios to
// the raw replay, render side alone (before_ratio, after_ratio) and whole frame
// (before_frame_ratio, frame_ratio); the same raw replay timed a second time at the other end
// of each round, against the first (control_ratio: what the machine alone moves a ratio by); the
// heap allocations of the building of the frame with the shortcuts, mean and largest
// (build_allocs, build_allocs_max: 0 in a steady frame); the picture of both client variants
// is read back and compared (pixels_differ must be 0), and so is the after picture with the
// pictures of each shortcut alone left off (differ_without_plain, _solids, _join, _runs,
// _copies).
//
// The window has an alpha channel, as the client's own window asks for. Run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1. Thing types, sprites, the font and the skin come from our own writers.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "benchworld.h"
#include "dressedwidgets.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/attachableobject.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/missile.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "game/values/gameconfig.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/mapframe.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"
#include "support/ttf_writer.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

// Last: the GL headers bring X11 macros.
#include "rawframe.h"
#include "support/glcontext.h"

namespace {

constexpr uint16_t kGround = 100, kItemA = 101, kItemB = 102, kLamp = 103;
constexpr uint16_t kOutfit = 1;
const Size kWindow(1024, 768);
const Rect kViewRect(0, 0, 480, 352);
// The one-floor scene and the eight floors lie far apart on the map.
const Position kMapCamera(1000, 1000, 7);
const Position kFloorsCamera(2000, 1000, 7);

using spritefile::Pixels;

// A figure on a transparent sprite (a round head over a body) in one colour.
Pixels figure(uint8_t r, uint8_t g, uint8_t b)
{
    Pixels p(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 9;
            if (dx * dx + dy * dy > 25 && !(x >= 10 && x <= 21 && y >= 14 && y <= 29))
                continue;
            uint8_t* at = &p[size_t(y * 32 + x) * 4];
            at[0] = r, at[1] = g, at[2] = b, at[3] = 255;
        }
    return p;
}

// The sprites of mapThingTypes(): the ground, two figures, the lamp, the missile, the colour
// mask.
std::vector<spritefile::Sprite> sprites()
{
    return {{spritefile::solid(32, 56, 142, 60), std::nullopt},
            {figure(200, 60, 40), std::nullopt},
            {figure(60, 60, 200), std::nullopt},
            {figure(250, 230, 120), std::nullopt},
            {figure(240, 240, 40), std::nullopt},
            {spritefile::maskBands(), std::nullopt}};
}

// The world of the three scenes, made once per program: the files in a scratch folder, the
// thing types and sprites, the creature and widget fonts, both map areas and their views, and
// 1,000 dressed widgets under the root.
class FrameCostWorld
{
public:
    static FrameCostWorld& get()
    {
        static FrameCostWorld world;
        return world;
    }

    bool gl = false;
    MapViewPtr mapView;
    MapViewPtr floorsView;

    void mapFrame(const MapViewPtr& view) { support::buildMapFrame(*view, kViewRect); }
    void uiFrame()
    {
        g_drawPool.get(DrawPoolType::Foreground)->repaint();
        g_ui.render(DrawPoolType::Foreground);
    }

    // Only the pools of one scene are replayed: the others keep lists of the last scene.
    static void enablePools(std::initializer_list<DrawPoolType> types)
    {
        for (int i = 0; i <= int(DrawPoolType::Foreground); ++i)
            g_drawPool.get(DrawPoolType(i))
                ->setEnable(std::find(types.begin(), types.end(), DrawPoolType(i)) != types.end());
    }

private:
    FrameCostWorld() : m_world("velmora-framecost", mapThingTypes(), sprites())
    {
        const std::filesystem::path& root = m_world.root();
        ttfwriter::FontSpec font;
        for (uint32_t c = 32; c < 127; ++c)
            font.glyphs.push_back({c, 600, 50, 0, 550, 700});
        writeNative(root / "box.ttf", ttfwriter::makeFont(font));
        std::filesystem::create_directories(root / "data");
        writeNative(root / "data/setup.luml", "font\n  creature-text: /box.ttf|11\n");
        writeLookFiles(root);

        gl = gltest::makeHiddenGlContext(kWindow.width(), kWindow.height(), 8);
        g_graphics.resize(kWindow);
        g_gameConfig.setSpriteSize(32);
        g_mainDispatcher.init();
        g_lua.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        registerUIWidgetClass();
        g_fonts.init();
        g_gameConfig.init();
        g_gameConfig.loadFonts();
        g_clock.setMicros(Clock::realMillis() * 1000);
        g_drawPool.init();
        g_map.init();

        buildMap();
        buildWidgets();
    }

    void buildMap()
    {
        // One floor at the map camera, eight full floors at the other.
        for (int y = -16; y <= 16; ++y)
            for (int x = -16; x <= 16; ++x) {
                const Position pos(uint16_t(kMapCamera.x + x), uint16_t(kMapCamera.y + y), 7);
                for (uint16_t id : {kGround, kItemA, kItemB})
                    g_map.addThing(Item::create(id), pos);
                for (int z = 0; z <= 7; ++z) {
                    const Position at(uint16_t(kFloorsCamera.x + x), uint16_t(kFloorsCamera.y + y), uint8_t(z));
                    for (uint16_t id : {kGround, kItemA, kItemB})
                        g_map.addThing(Item::create(id), at);
                }
            }
        for (const Position& camera : {kMapCamera, kFloorsCamera})
            for (int i = 0; i < 40; ++i)
                g_map.addThing(Item::create(kLamp), Position(uint16_t(camera.x - 7 + (i * 3) % 15),
                                                             uint16_t(camera.y - 5 + (i * 7) % 11), 7));
        for (int i = 0; i < 40; ++i) {
            const auto creature = crowdCreature(i, kOutfit, 0, uint8_t(1 + i * 2));
            g_map.addThing(creature,
                           Position(uint16_t(kMapCamera.x - 7 + i % 15), uint16_t(kMapCamera.y - 5 + (i * 3) % 11), 7));
            m_creatures.push_back(creature);
        }
        addMissiles(kFloorsCamera);
        g_map.setLight(Light{0, 215});

        mapView = makeView(kMapCamera, Lmr::FloorViewNormal);
        floorsView = makeView(kFloorsCamera, Lmr::FloorViewAlways);
        g_mainDispatcher.poll(); // frame-buffer sizes
    }

    static MapViewPtr makeView(const Position& camera, Lmr::FloorViewMode mode)
    {
        auto view = std::make_shared<MapView>();
        g_map.addMapView(view);
        view->setFloorViewMode(mode);
        view->setCameraPosition(camera);
        view->setDrawLights(true);
        view->setMinimumAmbientLight(0.2f);
        view->updateRect(kViewRect);
        view->preLoad();
        return view;
    }

    // A 32 x 32 skin and a font descriptor over a glyph sheet of 16 x 14 cells of 6 x 12.
    static void writeLookFiles(const std::filesystem::path& root)
    {
        Pixels skin(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = skin.data() + (size_t(y) * 32 + x) * 4;
                p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 90, p[3] = 255;
            }
        writeNative(root / "skin.png", spritefile::png(32, 32, skin));
        Pixels sheet(96 * 168 * 4, 0);
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 96; ++x)
                if (x % 6 != 5 && y % 12 < 10)
                    std::fill_n(sheet.data() + (size_t(y) * 96 + x) * 4, 4, uint8_t(255));
        writeNative(root / "bench-font.png", spritefile::png(96, 168, sheet));
        writeNative(root / "bench.lufont", "Font\n  name: bench\n  texture: bench-font.png\n  glyph-size: 6 12\n"
                                           "  height: 12\n  fixed-glyph-width: 6\n");
    }

    void buildWidgets()
    {
        g_ui.init();
        g_ui.resize(kWindow);
        g_dispatcher.poll();
        if (!g_fonts.importFont("/bench.lufont"))
            std::abort();
        g_fonts.setDefaultWidgetFont(g_fonts.getFont("bench"));
        g_drawPool.get(DrawPoolType::Foreground)->resize(kWindow);
        const UIWidgetPtr root = g_ui.getRootWidget();
        addDressedWidgets(root, "/skin.png", 1000);
        g_dispatcher.poll();
    }

    BenchThingWorld m_world;
    std::vector<CreaturePtr> m_creatures;
};

// The client's frame either way: the shortcuts are settings of the painter (its plain
// textured program) and of the pools (fills from the atlas's white texels, draws joined to an
// earlier command, runs of commands that differ in colour drawn at once, frame buffers drawn
// texel for texel sampled unfiltered), applied before the picture is filled. `except` names
// one left off (an index of kShortcutNames), -1 none.
constexpr const char* kShortcutNames[] = {"plain", "solids", "join", "runs", "copies"};
void useShortcuts(bool on, int except = -1)
{
    const auto is = [&](int i) { return on && i != except; };
    g_painter->setPlainPrograms(is(0));
    DrawPool::setShortcuts({is(1), is(2), is(3), is(4)});
}

struct Cost
{
    double cpu = 0, wall = 0; // microseconds
};

double nowMicros(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

template<typename F>
Cost timeFrame(F&& draw)
{
    const double cpu = nowMicros(CLOCK_PROCESS_CPUTIME_ID), wall = nowMicros(CLOCK_MONOTONIC);
    draw();
    glFinish();
    return {nowMicros(CLOCK_PROCESS_CPUTIME_ID) - cpu, nowMicros(CLOCK_MONOTONIC) - wall};
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The window's pixels of the last frame drawn.
std::vector<uint8_t> readWindow()
{
    std::vector<uint8_t> pixels(size_t(kWindow.width()) * size_t(kWindow.height()) * 4);
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindow.width(), kWindow.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint64_t drawCallsOf(const std::function<void()>& frame)
{
    const uint64_t before = g_painter->getDrawCallCount();
    frame();
    return g_painter->getDrawCallCount() - before;
}

// The three frames each in a function of its own, so that a run under callgrind
// (--toggle-collect='*FrameCost*') counts their instructions apart: a measure the load of a
// shared machine does not move.
[[gnu::noinline]] Cost beforeFrameCost()
{
    return timeFrame([] { g_drawPool.draw(); });
}
[[gnu::noinline]] Cost afterFrameCost()
{
    return timeFrame([] { g_drawPool.draw(); });
}
[[gnu::noinline]] Cost rawFrameCost(RawFrame& raw)
{
    return timeFrame([&] { raw.draw(); });
}
// The same raw replay timed a second time in each round, at the round's other end: its ratio to
// the first is what the machine alone moves a ratio by.
[[gnu::noinline]] Cost controlFrameCost(RawFrame& raw)
{
    return timeFrame([&] { raw.draw(); });
}
// The client's building: the scene's pools filled, with the heap allocations it makes.
[[gnu::noinline]] Cost buildFrameCost(const std::function<void()>& fill, uint64_t& allocations)
{
    g_allocations.store(0);
    g_countAllocations.store(true);
    const double cpu = nowMicros(CLOCK_PROCESS_CPUTIME_ID), wall = nowMicros(CLOCK_MONOTONIC);
    fill();
    const Cost cost{nowMicros(CLOCK_PROCESS_CPUTIME_ID) - cpu, nowMicros(CLOCK_MONOTONIC) - wall};
    g_countAllocations.store(false);
    allocations = g_allocations.load();
    return cost;
}
// The building of the measured frames with the shortcuts, apart from the warm-up's and the
// frames without them: a callgrind run toggled on this alone counts a steady frame's.
[[gnu::noinline]] Cost steadyBuildFrameCost(const std::function<void()>& fill, uint64_t& allocations)
{
    return buildFrameCost(fill, allocations);
}

// A client frame: its building and its render side.
struct ClientCost
{
    Cost build, render;
    uint64_t buildAllocations = 0;
    double cpu() const { return build.cpu + render.cpu; }
    double wall() const { return build.wall + render.wall; }
};

// The measuring loop shared by the scenes: `fill` makes the scene's picture.
void measure(benchmark::State& state, const std::function<void()>& fill)
{
    FrameCostWorld& w = FrameCostWorld::get();
    if (!w.gl)
        return state.SkipWithError("needs an X display with GLX (run under xvfb-run)");
    const auto clientFrame = [&](bool shortcuts, bool measured = false) {
        useShortcuts(shortcuts);
        ClientCost c;
        c.build = measured && shortcuts ? steadyBuildFrameCost(fill, c.buildAllocations)
                                        : buildFrameCost(fill, c.buildAllocations);
        c.render = shortcuts ? afterFrameCost() : beforeFrameCost();
        return c;
    };
    // The textures enter the atlases over the first frames.
    for (int warm = 0; warm < 5; ++warm)
        for (bool shortcuts : {false, true})
            clientFrame(shortcuts);

    clientFrame(false);
    const std::vector<uint8_t> before = readWindow();
    useShortcuts(false);
    fill();
    const uint64_t drawsBefore = drawCallsOf([] { g_drawPool.draw(); });
    clientFrame(true);
    const std::vector<uint8_t> after = readWindow();
    const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += !std::equal(a.begin() + long(i), a.begin() + long(i) + 4, b.begin() + long(i));
        return n;
    };
    const size_t differ = differing(before, after);
    // Each shortcut alone left off, against the picture of all of them.
    std::vector<size_t> differWithout;
    for (int except = 0; except < int(std::size(kShortcutNames)); ++except) {
        for (int frame = 0; frame < 2; ++frame) {
            useShortcuts(true, except);
            fill();
            g_drawPool.draw();
        }
        differWithout.push_back(differing(after, readWindow()));
    }

    useShortcuts(true);
    fill();
    RawFrame raw;
    raw.record([] { g_drawPool.draw(); }, true);
    for (int warm = 0; warm < 3; ++warm)
        rawFrameCost(raw);

    std::vector<double> beforeCpu, afterCpu, buildCpu, rawCpu, beforeRatio, afterRatio, beforeFrameRatio, frameRatio,
        frameWall, rawWall, controlRatio;
    uint64_t buildAllocations = 0, buildAllocationsMax = 0, frames = 0;
    bool flip = false;
    for (auto _ : state) {
        ClientCost b, a;
        Cost r, c;
        flip = !flip;
        if (flip) {
            b = clientFrame(false, true);
            a = clientFrame(true, true);
            r = rawFrameCost(raw);
            c = controlFrameCost(raw);
        } else {
            c = controlFrameCost(raw);
            r = rawFrameCost(raw);
            a = clientFrame(true, true);
            b = clientFrame(false, true);
        }
        state.SetIterationTime(a.wall() / 1e6);
        beforeCpu.push_back(b.render.cpu), afterCpu.push_back(a.render.cpu), buildCpu.push_back(a.build.cpu);
        buildAllocations += a.buildAllocations, ++frames;
        buildAllocationsMax = std::max(buildAllocationsMax, a.buildAllocations);
        rawCpu.push_back(r.cpu);
        beforeRatio.push_back(b.render.cpu / r.cpu), afterRatio.push_back(a.render.cpu / r.cpu);
        beforeFrameRatio.push_back(b.cpu() / r.cpu), frameRatio.push_back(a.cpu() / r.cpu);
        frameWall.push_back(a.wall()), rawWall.push_back(r.wall);
        controlRatio.push_back(c.cpu / r.cpu);
    }
    useShortcuts(true);
    state.counters["before_us"] = median(beforeCpu);
    state.counters["after_us"] = median(afterCpu);
    state.counters["build_us"] = median(buildCpu);
    state.counters["build_allocs"] = double(buildAllocations) / double(std::max<uint64_t>(frames, 1));
    state.counters["build_allocs_max"] = double(buildAllocationsMax);
    state.counters["raw_us"] = median(rawCpu);
    state.counters["before_ratio"] = median(beforeRatio);
    state.counters["after_ratio"] = median(afterRatio);
    state.counters["before_frame_ratio"] = median(beforeFrameRatio);
    state.counters["frame_ratio"] = median(frameRatio);
    state.counters["frame_wall_ratio"] = median(frameWall) / median(rawWall);
    state.counters["control_ratio"] = median(controlRatio);
    const double vertices = double(std::max<size_t>(raw.vertexCount(), 1));
    state.counters["plain_share"] = double(raw.verticesOf(RawFrame::Plain)) / vertices;
    state.counters["draws_before"] = double(drawsBefore);
    state.counters["draws_after"] = double(raw.recordedDraws());
    state.counters["raw_batches"] = double(raw.batchCount());
    state.counters["pixels_differ"] = double(differ);
    for (size_t i = 0; i < differWithout.size(); ++i)
        state.counters[std::string("differ_without_") + kShortcutNames[i]] = double(differWithout[i]);
}

void BM_FrameCostMap(benchmark::State& state)
{
    FrameCostWorld& w = FrameCostWorld::get();
    FrameCostWorld::enablePools(
        {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light, DrawPoolType::ForegroundMap});
    measure(state, [&] { w.mapFrame(w.mapView); });
}
BENCHMARK(BM_FrameCostMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FrameCostEightFloors(benchmark::State& state)
{
    FrameCostWorld& w = FrameCostWorld::get();
    FrameCostWorld::enablePools(
        {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light, DrawPoolType::ForegroundMap});
    measure(state, [&] { w.mapFrame(w.floorsView); });
    state.counters["floors"] = w.floorsView->getFloorMax() - w.floorsView->getFloorMin() + 1;
}
BENCHMARK(BM_FrameCostEightFloors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FrameCostUi1000Widgets(benchmark::State& state)
{
    FrameCostWorld& w = FrameCostWorld::get();
    FrameCostWorld::enablePools({DrawPoolType::Foreground});
    measure(state, [&] { w.uiFrame(); });
}
BENCHMARK(BM_FrameCostUi1000Widgets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
