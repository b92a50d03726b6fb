#pragma once

// The graphical application, the class of g_app (also the Lua table "g_app"): brings up and
// tears down the window, the UI root, graphics, the draw pools and sound around the
// application part, runs the main loop (main thread) and the logic-and-draw task (one long
// worker-pool task, the Lua thread), turns window callbacks into logic-thread work, keeps the
// drawing settings other subsystems read and takes screenshots.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "app/application/application.h"
#include "app/runtime/timer.h"
#include "util/geometry.h"

struct InputEvent;

// Frame-rate counter and limiter of one loop. The limit is targetFps when it is not 0, else
// maxFps; 0 means no limit. Owned by one thread (its loop); the Lua setters write the 16-bit
// fields from the logic thread and the loop reads them once per frame.
class FrameCounter
{
public:
    // Time sources: replaceable so the pacing can be checked without real sleeps.
    struct Clock
    {
        int64_t (*micros)();
        int64_t (*millis)();
        void (*microsleep)(int64_t);
    };

    FrameCounter();
    explicit FrameCounter(const Clock& clock);

    // Sleeps towards the frame period (the sleep ends 1 ms early and is never longer than
    // 1 s; a Linux sleep does not overshoot the way that margin expects, so a second short
    // sleep tops the frame up to its period), counts the frame and answers true when a new
    // fps figure was published.
    bool update();
    void start();

    uint16_t getFps() const { return m_fps.load(std::memory_order_relaxed); }
    uint16_t getMaxFps() const { return m_maxFps.load(std::memory_order_relaxed); }
    uint16_t getTargetFps() const { return m_targetFps.load(std::memory_order_relaxed); }
    void setMaxFps(uint16_t fps) { m_maxFps.store(fps, std::memory_order_relaxed); }
    void setTargetFps(uint16_t fps)
    {
        if (getTargetFps() != fps)
            m_targetFps.store(fps, std::memory_order_relaxed);
    }
    void resetTargetFps() { m_targetFps.store(0, std::memory_order_relaxed); }
    static uint32_t framePeriodMicros(uint16_t fps) { return fps ? 1000000u / fps : 0; }
    // The rate frames are paced to: the target when one is set, else the maximum (0: unpaced).
    uint16_t frameLimit() const
    {
        const uint16_t target = getTargetFps();
        return target != 0 ? target : getMaxFps();
    }

    // Milliseconds until update would publish a new fps figure (0 when it is due already).
    int64_t millisToPublication() const;
    // The loop slept `idleMicros` with nothing to do, its picture standing: the frame periods
    // of its limit that passed meanwhile count as frames, so the fps figure (and what reads
    // it) does not fall while the screen is idle. Without a limit nothing is counted.
    void countIdleFrames(int64_t idleMicros);

private:
    Clock m_clock;
    std::atomic<uint16_t> m_maxFps{0};
    std::atomic<uint16_t> m_targetFps{60};
    std::atomic<uint16_t> m_fps{0};
    uint16_t m_frames = 0;
    uint32_t m_lastSecond;
    uint64_t m_lastFrame;
};

class GraphicalApplication : public Application
{
public:
    GraphicalApplication();
    ~GraphicalApplication() override;

    void init(std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context) override;
    void deinit() override;
    void terminate() override;
    void run() override;
    void poll() override;
    bool close() override;

    // Main thread.
    void mainPoll();
    // Logic thread (or the main thread before the loop runs).
    void resize(const Size& size);
    void inputEvent(const InputEvent& event);

    bool isOnInputEvent() const { return m_onInputEvent; }
    void optimize(bool optimize) { m_optimize = optimize; }
    bool isOptimized() const { return m_optimize; }
    // Work may be shortened or skipped: optimisation is on and the frame rate, not above the
    // maximum-rate setting, is below 58.
    bool shouldOptimize() const { return m_optimize && getMaxFps() >= getFps() && getFps() < 58; }
    void forceEffectOptimization(bool force) { m_forceEffectOptimization = force; }
    bool isForcedEffectOptimization() const { return m_forceEffectOptimization; }
    void setDrawEffectOnTop(bool onTop) { m_drawEffectOnTop = onTop; }
    bool isDrawingEffectsOnTop() const { return m_drawEffectOnTop; }
    void setDrawTexts(bool draw) { m_drawTexts = draw; }
    bool isDrawingTexts() const { return m_drawTexts; }
    void setCreatureInformationScale(float scale) { m_creatureInformationScale = scale; }
    float getCreatureInformationScale() const { return m_creatureInformationScale; }
    void setAnimatedTextScale(float scale) { m_animatedTextScale = scale; }
    float getAnimatedTextScale() const { return m_animatedTextScale; }
    void setStaticTextScale(float scale) { m_staticTextScale = scale; }
    float getStaticTextScale() const { return m_staticTextScale; }

    uint16_t getFps() const { return m_graphicFrameCounter.getFps(); }
    uint16_t getGraphicsFps() const { return m_graphicFrameCounter.getFps(); }
    uint16_t getProcessingFps() const { return m_processingFrameCounter.getFps(); }
    uint16_t getMaxFps() const { return m_graphicFrameCounter.getMaxFps(); }
    void setMaxFps(uint16_t fps) { m_graphicFrameCounter.setMaxFps(fps); }
    uint16_t getTargetFps() const { return m_graphicFrameCounter.getTargetFps(); }
    void setTargetFps(uint16_t fps) { m_graphicFrameCounter.setTargetFps(fps); }
    void resetTargetFps() { m_graphicFrameCounter.resetTargetFps(); }
    FrameCounter& getGraphicFrameCounter() { return m_graphicFrameCounter; }
    FrameCounter& getProcessingFrameCounter() { return m_processingFrameCounter; }

    // The window's display density. A scale that is not a positive number is refused.
    float getHUDScale() const;
    void setHUDScale(float scale);
    bool isScaled() const;
    bool isEncrypted() const { return false; }

    void setLoadingAsyncTexture(bool enabled);
    bool isLoadingAsyncTexture() const;

    // Any thread; the pixels are read on the main thread and written on a worker.
    void doScreenshot(std::string fileName);
    void doMapScreenshot(std::string fileName);

    bool canDrawMap() const;
    const ApplicationDrawEventsPtr& getDrawEvents() const { return m_drawEvents; }

    // The reason the logic-and-draw task ended on its own (an escaped exception, or a return
    // without the stopping flag); empty while it runs or when it ended because it was asked.
    static std::optional<std::string> taskFailure(std::future<void>& task, bool stopping);

private:
    void drawThreadLoop();
    void drawForegroundUITask();
    void drawPoolTask(DrawPoolType type);
    void runGarbageCollection();
    // Main thread: ends the loop when the logic-and-draw task has died.
    bool logicTaskFailed();
    // Each loop, after its paced turn: when nothing is left to do, sleeps until work is handed
    // to it (an event, input, a window event, a pool frame, a repaint request) or until its
    // next timed work is due.
    void waitForMainWork();
    void waitForLogicWork();

    // Drawing switches and scales: set by scripts on the logic thread, read by the draw
    // tasks on pool threads and by the main thread.
    std::atomic<bool> m_onInputEvent{false};
    std::atomic<bool> m_optimize{true};
    std::atomic<bool> m_forceEffectOptimization{true};
    std::atomic<bool> m_drawEffectOnTop{false};
    std::atomic<bool> m_drawTexts{true};
    std::atomic<bool> m_loadingAsyncTexture{false};
    std::atomic<float> m_creatureInformationScale{1.0f};
    std::atomic<float> m_animatedTextScale{1.0f};
    std::atomic<float> m_staticTextScale{1.0f};
    FrameCounter m_processingFrameCounter;
    FrameCounter m_graphicFrameCounter;
    ApplicationDrawEventsPtr m_drawEvents;

    std::future<void> m_logicTask;
    Timer m_thingTextureTimer;
    Timer m_textureCacheTimer;
    Timer m_luaCollectTimer;
    Timer m_heapTrimTimer;
    Timer m_heapLookTimer;
    int64_t m_heapTrimDelay = 5000; // the first trim; later ones come a minute apart
    // stdext::heapReleaseCount as the last look saw it (logic thread).
    uint64_t m_heapReleasesSeen = 0;
    // g_textDispatcher's poll count as poll() last saw it (logic thread).
    uint64_t m_textPollsSeen = 0;
};

extern GraphicalApplication g_app;
