#include "app/application/graphicalapplication.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <GL/gl.h>

#include "app/application/client.h"
#include "game/state/game.h"
#include "game/things/thingtypemanager.h"
#include "game/values/appview.h"
#include "graphics/particlemanager.h"
#include "graphics/texturemanager.h"
#include "sound/soundmanager.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/client/htmlmanager.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/mouse/mouse.h"
#include "app/runtime/workerpool.h"
#include "game/things/assetloading.h"
#include "core/logging/logger.h"
#include "core/modules/modulemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "platform/window/platformwindow.h"
#include "platform/x11/x11window.h"
#include "util/color.h"
#include "util/heap.h"
#include "util/stats.h"
#include "util/thread.h"
#include "util/time.h"

GraphicalApplication g_app;

namespace {

constexpr int64_t kThingTextureCollectMs = 2000;
constexpr int64_t kTextureCacheCollectMs = 1800000;
constexpr int64_t kLuaCollectMs = 900000;
// The heap is handed back to the system a little after start-up (loading peaks: images,
// thing types, the renderer's shader compiles) and then now and then: freed memory otherwise
// stays counted to the process.
constexpr int64_t kHeapTrimMs = 60000;
// And this long after code noted that it let much memory go (stdext::noteHeapRelease: a crowd's
// bubbles gone, a game's texts let go): what they held is freed by then, in pieces in the
// middle of the heaps that a heap's top trim does not reach.
constexpr int64_t kHeapTrimAfterReleaseMs = 3000;
// While the loop runs anyway (online it runs every pass), the heaps are looked at this often
// and trimmed when they hold more than kHeapTrimFreeBytes free: what a crowd's texts, widgets
// and events left when they went, freed by a garbage collection at any time. Seldom enough that
// work that builds and drops much (documents parsed, events posted) reuses its pages between
// trims; a trim gives back only what the heaps hold free, at the cost of faulting it in again.
constexpr int64_t kHeapLookMs = 2000;
constexpr size_t kHeapTrimFreeBytes = size_t(8) << 20;

// Screenshots asked for and not yet taken (main thread only). The pixels are read right
// after the pools were replayed and before the buffers are swapped: after a swap the back
// buffer's content is undefined.
std::vector<std::string> s_pendingScreenshots;

// For each layer the frame shows, the clock milliseconds of the fill its picture comes from
// (-1: no picture yet): a picture is drawn on the logic thread and shown frames later, so a
// script that compares a screenshot with the time (an animation's progress, what has changed
// since) reads them here.
std::map<int, int64_t> shownFillMillis()
{
    std::map<int, int64_t> fills;
    for (uint8_t type = 0; type < uint8_t(DrawPoolType::Last); ++type) {
        const DrawPool* pool = g_drawPool.get(DrawPoolType(type));
        if (pool && pool->isEnabled())
            fills.emplace(type, pool->getReplayFillMillis());
    }
    return fills;
}

void takePendingScreenshots()
{
    if (s_pendingScreenshots.empty())
        return;
    const Size size = g_graphics.getViewportSize();
    const int w = size.width();
    const int h = size.height();
    std::vector<std::string> names;
    names.swap(s_pendingScreenshots);
    if (w <= 0 || h <= 0) {
        g_logger.error("Can't do screenshot: the window has no size");
        return;
    }
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    if (!g_workerPool)
        return;
    const auto fills = std::make_shared<const std::map<int, int64_t>>(shownFillMillis());
    for (std::string& name : names) {
        g_workerPool->detach_task([w, h, pixels, fills, name = std::move(name)] {
            try {
                Image image(Size(w, h), 4, pixels->data());
                image.flipVertically(); // OpenGL rows run bottom-up
                image.fillAlpha(255);
                image.savePNG(name);
            } catch (const std::exception& e) {
                g_logger.error("Can't do screenshot: {}", e.what());
                return;
            }
            g_dispatcher.addEvent([name, fills] {
                if (g_lua.isInitialized())
                    g_lua.callGlobalField("g_app", "onScreenshot", name, *fills);
            });
        });
    }
}

bool poolHoldsUntakenFrame(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    return pool && pool->isEnabled() && pool->isFrameReady();
}

} // namespace

// ---- FrameCounter ----

FrameCounter::FrameCounter() : FrameCounter(Clock{&stdext::micros, &stdext::millis, &stdext::microsleep}) {}

FrameCounter::FrameCounter(const Clock& clock)
    : m_clock(clock), m_lastSecond(uint32_t(clock.millis())), m_lastFrame(uint64_t(clock.micros()))
{}

void FrameCounter::start() { m_lastFrame = uint64_t(m_clock.micros()); }

bool FrameCounter::update()
{
    const uint16_t limit = frameLimit();
    if (limit != 0) {
        // Low 32 bits, signed difference: correct across the wrap of the microsecond count.
        const uint32_t period = 1000000u / limit;
        const uint32_t deadline = period + uint32_t(m_lastFrame);
        const int32_t remaining = int32_t(deadline - uint32_t(m_clock.micros()) - 1000u);
        if (remaining > 0) {
            m_clock.microsleep(std::min<int32_t>(remaining, 1000000));
            // Without this the frame rate lands about 6% above its target at 60 fps.
            const int32_t rest = int32_t(deadline - uint32_t(m_clock.micros()));
            if (rest > 0 && rest <= 1000)
                m_clock.microsleep(rest);
        }
    }
    m_lastFrame = uint64_t(m_clock.micros());

    ++m_frames;
    if (m_frames == getFps())
        return false;
    const uint32_t now = uint32_t(m_clock.millis());
    if (now - m_lastSecond > 1000) {
        m_fps.store(m_frames, std::memory_order_relaxed);
        m_lastSecond = now;
        m_frames = 0;
        return true;
    }
    return false;
}

int64_t FrameCounter::millisToPublication() const
{
    const uint32_t elapsed = uint32_t(m_clock.millis()) - m_lastSecond;
    return elapsed > 1000 ? 0 : int64_t(1001 - elapsed);
}

void FrameCounter::countIdleFrames(int64_t idleMicros)
{
    const uint16_t limit = frameLimit();
    if (limit == 0 || idleMicros <= 0)
        return;
    const int64_t frames = idleMicros / int64_t(framePeriodMicros(limit));
    m_frames = uint16_t(std::min<int64_t>(int64_t(m_frames) + frames, UINT16_MAX - 1));
}

// ---- GraphicalApplication ----

GraphicalApplication::GraphicalApplication()
{
    // The native window is ours to choose: the window floor answers with a headless one until
    // it is installed.
    g_window.install(g_x11Window);
    // The game model, a floor below, reads these through its view of the application.
    g_appView.shouldOptimize = [] { return g_app.shouldOptimize(); };
    g_appView.isForcedEffectOptimization = [] { return g_app.isForcedEffectOptimization(); };
    g_appView.isDrawingEffectsOnTop = [] { return g_app.isDrawingEffectsOnTop(); };
    g_appView.isDrawingTexts = [] { return g_app.isDrawingTexts(); };
    g_appView.getStaticTextScale = [] { return g_app.getStaticTextScale(); };
    g_appView.getAnimatedTextScale = [] { return g_app.getAnimatedTextScale(); };
    g_appView.getCreatureInformationScale = [] { return g_app.getCreatureInformationScale(); };
    g_appView.getTargetFps = [] { return g_app.getTargetFps(); };
    g_appView.setTargetFps = [](uint16_t fps) { g_app.setTargetFps(fps); };
    g_appView.resetTargetFps = [] { g_app.resetTargetFps(); };
    g_appView.getOs = [] { return Application::getOs(); };
}

GraphicalApplication::~GraphicalApplication() { m_drawEvents.reset(); }

void GraphicalApplication::init(std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context)
{
    Application::init(args, std::move(context));

    uint8_t spriteSize = 32;
    if (const auto* graphical = dynamic_cast<const GraphicalApplicationContext*>(getContext())) {
        m_drawEvents = graphical->getDrawEvents();
        spriteSize = graphical->getSpriteSize();
    }

    g_window->init();
    g_window->hide();
    g_window->setTitleBarColor(Color::black);

    // Window callbacks run on the main thread inside g_window.poll(). While the loop runs
    // the work belongs to the logic thread; before that the main thread is the only one.
    g_window->setOnResize([this](const Size& size) {
        if (isRunning())
            g_dispatcher.addEvent([this, size] { resize(size); });
        else
            resize(size);
    });
    g_window->setOnInputEvent([this](const InputEvent& event) {
        if (isRunning())
            g_dispatcher.addEvent([this, event] { inputEvent(event); });
        else
            inputEvent(event);
    });
    g_window->setOnClose([this] { g_dispatcher.addEvent([this] { close(); }); });

    g_modules.setHooks(
        {[this] { return getName(); },
         [](const std::string& title) { g_mainDispatcher.addEvent([title] { g_window->setTitle(title); }); }});

    g_ui.setMousePositionSource([] { return g_window->getMousePosition(); });
    assetloading::setAsyncTextureQuery([] { return g_app.isLoadingAsyncTexture(); });
    g_ui.init();
    g_graphics.init();
    g_drawPool.init(spriteSize);
    resize(g_window->getSize());
    g_sounds.init();
    // Widgets play their click and display sounds by catalogue id.
    UIWidget::setSoundPlayer([](int soundId) { g_sounds.playClientSound(soundId); });

    m_processingFrameCounter.start();
    m_graphicFrameCounter.start();
}

void GraphicalApplication::deinit()
{
    g_window->hide();
    Application::deinit();
}

void GraphicalApplication::terminate()
{
    g_particles.terminate();
    g_html.clearDocuments();
    g_ui.terminate();

    // Sound and graphics go before the application part closes the file system: their
    // shut-down may still release file streams and resources.
    g_sounds.terminate();
    g_mouse.clearCursors();
    g_drawPool.terminate();
    g_graphics.terminate();

    Application::terminate();

    g_window->terminate();
    m_terminated.store(true, std::memory_order_release);
}

bool GraphicalApplication::close()
{
    m_onInputEvent = true;
    const bool answer = Application::close();
    m_onInputEvent = false;
    return answer;
}

void GraphicalApplication::resize(const Size& size)
{
    const float scale = g_window->getDisplayDensity();
    g_graphics.resize(size);

    const Size uiSize(int(float(size.width()) / scale), int(float(size.height()) / scale));
    m_onInputEvent = true;
    g_ui.resize(uiSize);
    m_onInputEvent = false;

    // The pool's frame buffer is an OpenGL object: sized on the main thread.
    g_mainDispatcher.addEvent([uiSize] {
        if (DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground))
            pool->resize(uiSize);
    });
}

void GraphicalApplication::inputEvent(const InputEvent& event)
{
    m_onInputEvent = true;
    g_ui.inputEvent(event);
    m_onInputEvent = false;
}

float GraphicalApplication::getHUDScale() const { return g_window->getDisplayDensity(); }

void GraphicalApplication::setHUDScale(float scale)
{
    // A zero, negative or NaN scale would divide the UI size into nonsense (or by zero).
    if (!std::isfinite(scale) || scale <= 0.0f) {
        g_logger.warning("setHUDScale: invalid scale {}", scale);
        return;
    }
    g_window->setDisplayDensity(scale);
    resize(g_graphics.getViewportSize());
}

bool GraphicalApplication::isScaled() const { return g_window->getDisplayDensity() != 1.0f; }

void GraphicalApplication::setLoadingAsyncTexture(bool enabled)
{
    if (m_drawEvents && m_drawEvents->isUsingProtobuf())
        enabled = true;
    m_loadingAsyncTexture = enabled;
    if (m_drawEvents)
        m_drawEvents->onLoadingAsyncTextureChanged(enabled);
}

bool GraphicalApplication::isLoadingAsyncTexture() const
{
    if (m_loadingAsyncTexture)
        return true;
    return m_drawEvents && m_drawEvents->isLoadingAsyncTexture();
}

void GraphicalApplication::doScreenshot(std::string fileName)
{
    if (fileName.empty())
        fileName = "screenshot.png";
    g_mainDispatcher.addEvent([fileName = std::move(fileName)] { s_pendingScreenshots.push_back(fileName); });
}

void GraphicalApplication::doMapScreenshot(std::string fileName)
{
    if (m_drawEvents)
        m_drawEvents->doMapScreenshot(std::move(fileName));
}

// ---- main loop ----

void GraphicalApplication::run()
{
    mainPoll();
    poll();
    g_window->show();
    mainPoll();
    poll();

    callLuaField("onRun");

    m_logicTask = g_workerPool->submit_task([this] {
        // However the task ends, the main loop may be asleep and must see it.
        struct WakeMain
        {
            ~WakeMain() { g_mainDispatcher.wake(); }
        } wakeMain;
        drawThreadLoop();
    });
    m_running.store(true, std::memory_order_release);

    while (!isStopping()) {
        mainPoll();
        if (logicTaskFailed())
            break;

        if (!g_window->isVisible()) {
            stdext::millisleep(10);
            continue;
        }

        // A frame where nothing changed leaves the picture on screen as it is: composing the
        // pools and swapping again would show the same pixels at the full cost of a frame.
        const bool repaint = g_window->takeRepaintRequest();
        if (repaint || !s_pendingScreenshots.empty() || g_drawPool.needsDraw()) {
            {
                StatsTimer timer(2, "DrawPool");
                g_drawPool.draw();
            }
            takePendingScreenshots();
            {
                StatsTimer timer(2, "SwapBuffers");
                g_window->swapBuffers();
            }
        }

        if (m_graphicFrameCounter.update()) {
            const bool paced = g_window->isVerticalSync() || getMaxFps() != 0 || getTargetFps() != 0;
            m_processingFrameCounter.setTargetFps(paced ? 500 : 0);
            const uint16_t fps = m_graphicFrameCounter.getFps();
            g_dispatcher.addEvent([this, fps] { callLuaField("onFps", fps); });
        }

        if (!isStopping())
            waitForMainWork();
    }

    if (m_logicTask.valid())
        m_logicTask.wait();

    m_running.store(false, std::memory_order_release);
    m_stopping.store(false, std::memory_order_release);
    setLuaThreadId(-1);
}

std::optional<std::string> GraphicalApplication::taskFailure(std::future<void>& task, bool stopping)
{
    if (!task.valid() || task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    if (stopping)
        return std::nullopt; // it ended because it was asked to
    try {
        task.get();
        return "it returned while the application was running";
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return "unknown exception";
    }
}

bool GraphicalApplication::logicTaskFailed()
{
    // The task raises the stopping flag before it returns: the flag is read only once the task
    // is seen ended, or a close that lands between the two reads would look like a failure.
    if (!m_logicTask.valid() || m_logicTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    const std::optional<std::string> failure = taskFailure(m_logicTask, isStopping());
    if (!failure)
        return false;
    // Nothing would ever set the stopping flag again (it is set on the logic thread), so
    // the loop ends here. The main thread becomes the one the logger writes on, and the
    // fatal line ends the process.
    m_stopping.store(true, std::memory_order_release);
    setLuaThreadId(-1);
    g_logger.fatal("The logic-and-draw task has stopped: {}", *failure);
    return true;
}

void GraphicalApplication::waitForMainWork()
{
    if (!s_pendingScreenshots.empty() || g_window->isRepaintRequested() || g_drawPool.needsDraw())
        return;
    int fd = -1;
    if (!g_window->prepareToSleep(fd))
        return;
    // The clock's cached time is from the start of the turn, before the frame and its pacing.
    const int64_t now = stdext::millis();
    int64_t due = std::min(g_mainDispatcher.nextDueMillis(), g_textures.nextPollMillis());
    due = std::min(due, now + m_graphicFrameCounter.millisToPublication());
    if (due <= now)
        return;
    const int64_t start = stdext::micros();
    g_mainDispatcher.wakeSignal().wait((due - now) * 1000, fd);
    m_graphicFrameCounter.countIdleFrames(stdext::micros() - start);
}

void GraphicalApplication::waitForLogicWork()
{
    // Online the map is filled on every pass; sounds, particles and the network have work on
    // every pass or come without a wake-up of their own.
    if (g_game.isOnline() || !g_particles.getEffects().empty() || Connection::hasPendingWork() ||
        isCloseRequestPending())
        return;
    const DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    if (ui && ui->isRepaintPending())
        return;

    const int64_t now = stdext::millis();
    int64_t due = std::min(g_dispatcher.nextDueMillis(), g_sounds.nextUpdateMillis());
    if (ui)
        due = std::min(due, ui->nextShaderRefreshMillis());
    due = std::min(due, m_thingTextureTimer.startTicks() + kThingTextureCollectMs);
    due = std::min(due, m_textureCacheTimer.startTicks() + kTextureCacheCollectMs);
    due = std::min(due, m_luaCollectTimer.startTicks() + kLuaCollectMs);
    due = std::min(due, m_heapTrimTimer.startTicks() + m_heapTrimDelay);
    if (due <= now)
        return;
    const int64_t start = stdext::micros();
    g_dispatcher.wakeSignal().wait((due - now) * 1000);
    m_processingFrameCounter.countIdleFrames(stdext::micros() - start);
}

void GraphicalApplication::mainPoll()
{
    StatsTimer mainPoll(1, "MainPoll");
    {
        StatsTimer timer(1, "ClockUpdate");
        g_clock.update();
    }
    {
        StatsTimer timer(1, "DispatcherPoll");
        g_mainDispatcher.poll();
    }
    {
        StatsTimer timer(1, "WindowPoll");
        g_window->poll();
    }
    {
        StatsTimer timer(1, "TexturePoll");
        g_textures.poll();
    }
}

void GraphicalApplication::poll()
{
    runGarbageCollection();
    Application::poll();
    g_sounds.poll();
    g_particles.poll();
    // The text tasks run where the foreground map pool is filled, before the map view draws
    // the texts. When no pass polled them since this poll last looked (no map is drawn, the
    // window is hidden, or the pool was not due) they run here, between passes, when no pool
    // task runs: left waiting for a map that may never be drawn, a server's texts piled up
    // for the whole session (240,000 floating numbers held 356 MB) and the exit ran them all.
    if (!g_window->isVisible() || g_textDispatcher.getPollCount() == m_textPollsSeen)
        g_textDispatcher.poll();
    m_textPollsSeen = g_textDispatcher.getPollCount();
}

void GraphicalApplication::runGarbageCollection()
{
    if (m_thingTextureTimer.ticksElapsed() >= kThingTextureCollectMs) {
        g_things.collectUnusedTextures();
        m_thingTextureTimer.restart();
    }
    if (m_textureCacheTimer.ticksElapsed() >= kTextureCacheCollectMs) {
        g_textures.sweepCache();
        m_textureCacheTimer.restart();
    }
    if (m_luaCollectTimer.ticksElapsed() >= kLuaCollectMs) {
        g_lua.collectGarbage();
        m_luaCollectTimer.restart();
    }
    if (const uint64_t releases = stdext::heapReleaseCount(); releases != m_heapReleasesSeen) {
        m_heapReleasesSeen = releases;
        if (m_heapTrimDelay - m_heapTrimTimer.ticksElapsed() > kHeapTrimAfterReleaseMs) {
            m_heapTrimTimer.restart();
            m_heapTrimDelay = kHeapTrimAfterReleaseMs;
        }
    }
    if (m_heapLookTimer.ticksElapsed() >= kHeapLookMs) {
        m_heapLookTimer.restart();
        if (stdext::heapFreeBytes() > kHeapTrimFreeBytes) {
            m_heapTrimTimer.restart();
            m_heapTrimDelay = 0;
        }
    }
    if (m_heapTrimTimer.ticksElapsed() >= m_heapTrimDelay) {
        stdext::trimHeaps();
        m_heapTrimTimer.restart();
        m_heapTrimDelay = kHeapTrimMs;
    }
}

bool GraphicalApplication::canDrawMap() const
{
    if (!m_drawEvents || !m_drawEvents->canDraw(DrawPoolType::Map))
        return false;
    for (DrawPoolType type : {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::ForegroundMap,
                              DrawPoolType::CreatureInformation, DrawPoolType::Foreground})
        if (poolHoldsUntakenFrame(type))
            return false;
    return true;
}

void GraphicalApplication::drawThreadLoop()
{
    setLuaThreadId(getThreadId());

    std::vector<std::future<void>> tasks;
    tasks.reserve(3);
    while (!isStopping()) {
        poll();

        if (!g_window->isVisible() || !m_drawEvents) {
            stdext::millisleep(10);
            continue;
        }

        // Before any fill, online or not (the client's map part only runs online).
        const bool online = g_game.isOnline();
        {
            StatsTimer timer(2, "DrawPreload");
            m_drawEvents->preLoad();
        }

        const bool canDrawUI = !poolHoldsUntakenFrame(DrawPoolType::Foreground) &&
                               m_drawEvents->canDraw(DrawPoolType::Foreground);

        if (!online && canDrawUI) {
            StatsTimer timer(2, "DrawForegroundUI");
            g_ui.render(DrawPoolType::Foreground);
        } else if (canDrawMap()) {
            if (canDrawUI)
                tasks.emplace_back(g_workerPool->submit_task([this] { drawForegroundUITask(); }));
            for (DrawPoolType type : {DrawPoolType::Light, DrawPoolType::ForegroundMap})
                if (m_drawEvents->canDraw(type))
                    tasks.emplace_back(g_workerPool->submit_task([this, type] { drawPoolTask(type); }));
            {
                StatsTimer timer(2, "DrawMap");
                m_drawEvents->draw(DrawPoolType::Map);
            }
            for (auto& task : tasks)
                task.wait();
            tasks.clear();
        }

        m_processingFrameCounter.update();
        if (!isStopping())
            waitForLogicWork();
    }
}

void GraphicalApplication::drawForegroundUITask()
{
    StatsTimer timer(2, "DrawForegroundUI");
    g_ui.render(DrawPoolType::Foreground);
}

void GraphicalApplication::drawPoolTask(DrawPoolType type)
{
    StatsTimer timer(2, type == DrawPoolType::Light ? "DrawLight" : "DrawForegroundMap");
    m_drawEvents->draw(type);
}
