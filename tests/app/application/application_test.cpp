// The application object's own logic: the frame counter's pacing and publication, the
// command-line helpers, the masked start-up options, the Lua life-cycle calls and the
// signal-to-close hand-over.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "app/application/graphicalapplication.h"
#include "lua/luainterface.h"
#include "platform/window/platformwindow.h"
#include "util/thread.h"

namespace {

// A fake time line: sleeps and yields advance it; nothing really waits.
struct FakeTime
{
    static inline int64_t now = 0;
    static inline int64_t slept = 0;
    static int64_t micros() { return now; }
    static int64_t millis() { return now / 1000; }
    static void microsleep(int64_t us)
    {
        slept += us;
        now += us;
    }
    static FrameCounter::Clock clock() { return {&micros, &millis, &microsleep}; }
    static void reset()
    {
        now = 1'000'000;
        slept = 0;
    }
};

class FrameCounterTest : public ::testing::Test
{
protected:
    void SetUp() override { FakeTime::reset(); }
};

} // namespace

TEST_F(FrameCounterTest, PacesToTheLimit)
{
    struct Case
    {
        uint16_t target, max;
        int64_t work;        // microseconds spent between two updates
        int64_t framePeriod; // expected distance between frame ends (0: not paced)
    };
    const Case cases[] = {
        {60, 0, 2000, 16666},  // target 60
        {0, 0, 2000, 0},       // no limit: no sleep at all
        {0, 100, 1000, 10000}, // maxFps when the target is 0
        {120, 30, 1000, 8333}, // target wins even when larger
        {60, 0, 20000, 0},     // slower than the period: never sleeps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << "/" << c.max << " work " << c.work);
        FakeTime::reset();
        FrameCounter counter(FakeTime::clock());
        counter.setTargetFps(c.target);
        counter.setMaxFps(c.max);
        counter.start();
        int64_t lastEnd = FakeTime::now;
        for (int frame = 0; frame < 5; ++frame) {
            FakeTime::now += c.work;
            const int64_t sleptBefore = FakeTime::slept;
            counter.update();
            const int64_t period = FakeTime::now - lastEnd;
            if (c.framePeriod == 0) {
                EXPECT_EQ(FakeTime::slept, sleptBefore);
                EXPECT_EQ(period, c.work);
            } else {
                // The sleep stops 1 ms early and the rest is slept too: the frame lasts
                // the whole period.
                EXPECT_EQ(FakeTime::slept - sleptBefore, c.framePeriod - c.work);
                EXPECT_EQ(period, c.framePeriod);
            }
            lastEnd = FakeTime::now;
        }
    }
}

TEST_F(FrameCounterTest, SleepIsCappedAtOneSecond)
{
    FrameCounter counter(FakeTime::clock());
    counter.setTargetFps(0);
    counter.setMaxFps(1);
    counter.start();
    FakeTime::now -= 500000; // the clock reads earlier than the last frame's end
    counter.update();
    EXPECT_EQ(FakeTime::slept, 1000000);
}

TEST_F(FrameCounterTest, PublishesOncePerSecond)
{
    FrameCounter counter(FakeTime::clock());
    counter.setTargetFps(0); // unpaced: time moves only by our steps
    int published = 0;
    // 10 ms frames: the first publication comes once more than 1000 ms have passed.
    for (int frame = 1; frame <= 101; ++frame) {
        FakeTime::now += 10000;
        if (counter.update()) {
            ++published;
            EXPECT_EQ(frame, 101);
        }
    }
    EXPECT_EQ(published, 1);
    EXPECT_EQ(counter.getFps(), 101);
}

TEST_F(FrameCounterTest, FrameCountEqualToLastFpsSkipsTheSecondCheck)
{
    FrameCounter counter(FakeTime::clock());
    counter.setTargetFps(0);
    // Publish 2 frames per second: two 600 ms frames.
    FakeTime::now += 600000;
    EXPECT_FALSE(counter.update());
    FakeTime::now += 600000;
    EXPECT_TRUE(counter.update());
    ASSERT_EQ(counter.getFps(), 2);
    // Second frame of the next period lands after the second boundary, but its count equals
    // the last fps: the check waits for the next frame.
    FakeTime::now += 500000;
    EXPECT_FALSE(counter.update());
    FakeTime::now += 600000;
    EXPECT_FALSE(counter.update());
    FakeTime::now += 1000;
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 3);
}

// A loop that slept while its picture stood still: the frame periods of its limit that passed
// count as frames, so the published figure stays the screen's rate; the next publication is due
// once more than a second has passed.
TEST_F(FrameCounterTest, IdleSleepCountsTheFramePeriodsItSpanned)
{
    FrameCounter counter(FakeTime::clock()); // target 60
    EXPECT_EQ(counter.millisToPublication(), 1001);
    counter.update(); // one frame of ~16.7 ms
    FakeTime::now += 400000;
    EXPECT_EQ(counter.millisToPublication(), 1001 - 416);
    counter.countIdleFrames(400000); // 24 periods of 16,666 us
    FakeTime::now += 600000;
    EXPECT_EQ(counter.millisToPublication(), 0);
    counter.countIdleFrames(600000); // 36 more
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 1 + 24 + 36 + 1);

    // Without a limit there is no period to count.
    FrameCounter unpaced(FakeTime::clock());
    unpaced.setTargetFps(0);
    unpaced.countIdleFrames(2000000);
    FakeTime::now += 1100000;
    EXPECT_TRUE(unpaced.update());
    EXPECT_EQ(unpaced.getFps(), 1);
}

TEST(CommandLine, UserDirAndHelpOptions)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string userDir;
        bool help;
    };
    const std::vector<Case> cases = {
        {{"prog"}, "", false},
        {{"prog", "--user-dir=/tmp/a b"}, "/tmp/a b", false},
        {{"prog", "--user-dir=/first", "--user-dir=/second"}, "/first", false},
        {{"prog", "--user-dir", "/separate"}, "", false},
        {{"prog", "--user-dir="}, "", false},
        {{"prog", "--USER-DIR=/x"}, "", false},
        {{"--user-dir=/in-path"}, "/in-path", false},
        {{"prog", "--help"}, "", true},
        {{"prog", "a", "-h", "b"}, "", true},
        {{"prog", "/?"}, "", true},
        {{"-h"}, "", true},
        {{"prog", "--HELP", "-help", "--help=1", "-H", "/h"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(parseUserDir(c.args), c.userDir);
        EXPECT_EQ(hasHelpOption(c.args), c.help);
    }
}

TEST(CommandLine, UsageTextAndStartTime)
{
    testing::internal::CaptureStdout();
    printUsage("/opt/velmora");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Usage: /opt/velmora" + std::string(kUsageOptionsText));
    EXPECT_TRUE(kUsageOptionsText.starts_with(" [options]\n\nGeneral options:\n"));
    EXPECT_TRUE(kUsageOptionsText.ends_with("Emit compact (single-line) JSON\n"));

    const std::string stamp = stdext::startup_time_string();
    // "Dec 16 2026 19:47:17"
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[14], ':');
}

TEST(StartupOptions, PasswordValuesAreMasked)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {{"prog"}, ""},
        {{"prog", "a", "b"}, " a b"},
        {{"prog", "--encrypt", "hunter2", "x"}, " --encrypt *** x"},
        {{"prog", "--encrypt=hunter2"}, " --encrypt=***"},
        {{"prog", "--password=abc", "--Api-Token=t", "--user-dir=/u"}, " --password=*** --Api-Token=*** --user-dir=/u"},
        {{"prog", "-mobile", "--encrypt"}, " -mobile --encrypt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Application::maskedStartupOptions(c.args), c.logged);
    }
}

namespace {

class TestApplication : public Application
{
public:
    void run() override {}
    using Application::handleSignalRequest;
    void reset() { m_stopping.store(false); }
};

class LuaFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        setLuaThreadId(-1);
        run("g_app = {} calls = 0");
    }
    void TearDown() override
    {
        setLuaThreadId(-1);
        g_lua.terminate();
    }
    static void run(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.safeCall(0, 0);
    }
    static int calls()
    {
        g_lua.getGlobal("calls");
        const int n = int(g_lua.popInteger());
        return n;
    }
};

} // namespace

TEST_F(LuaFieldTest, BooleanAnswerIsTheLastValueAndTheStackStaysClean)
{
    struct Case
    {
        const char* handler;
        bool answer;
    };
    const Case cases[] = {
        {"", false},
        {"function g_app.onClose() calls = calls + 1 end", false},
        {"function g_app.onClose() calls = calls + 1 return true end", true},
        {"function g_app.onClose() calls = calls + 1 return true, false end", false},
        {"function g_app.onClose() calls = calls + 1 return false, 0 end", true},
        {"function g_app.onClose() calls = calls + 1 return nil end", false},
        {"function g_app.onClose() calls = calls + 1 error('handler failed') end", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        run(std::string("g_app.onClose = nil calls = 0 ") + c.handler);
        const int before = g_lua.stackSize();
        TestApplication app;
        EXPECT_EQ(app.callLuaField("onClose"), c.answer);
        EXPECT_EQ(g_lua.stackSize(), before);
        EXPECT_EQ(calls(), *c.handler ? 1 : 0);
    }
}

TEST_F(LuaFieldTest, CloseKeepsRunningOnlyWhenTheHandlerSaysSo)
{
    struct Case
    {
        const char* onClose;
        bool keeps;
    };
    const Case cases[] = {
        {"return true", true},
        {"return false", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onClose);
        run(std::string("exits = 0 function g_app.onExit() exits = exits + 1 return true end "
                        "function g_app.onClose() ") +
            c.onClose + " end");
        TestApplication app;
        EXPECT_TRUE(app.close()); // onClose's true, or else exit's answer: onExit's true
        EXPECT_EQ(app.isStopping(), !c.keeps);
        g_lua.getGlobal("exits");
        EXPECT_EQ(g_lua.popInteger(), c.keeps ? 0 : 1); // onExit answering true does not stop the exit
    }
}

TEST_F(LuaFieldTest, OffTheLuaThreadNothingIsCalled)
{
    run("function g_app.onTerminate() calls = calls + 1 return true end");
    setLuaThreadId(int(getThreadId()) + 1);
    TestApplication app;
    EXPECT_FALSE(app.callLuaField("onTerminate"));
    setLuaThreadId(-1);
    EXPECT_EQ(calls(), 0);
    EXPECT_TRUE(app.callLuaField("onTerminate"));
    EXPECT_EQ(calls(), 1);
}

TEST_F(LuaFieldTest, NumericArgumentReachesTheHandler)
{
    run("function g_app.onFps(fps) got = fps end");
    TestApplication app;
    app.callLuaField("onFps", 60);
    g_lua.getGlobal("got");
    EXPECT_EQ(g_lua.popInteger(), 60);
}

// The signal handler only raises a flag; the logic poll makes the close request, once.
TEST_F(LuaFieldTest, SignalBecomesOneCloseRequestOnTheLogicThread)
{
    run("closes = 0 function g_app.onClose() closes = closes + 1 return true end");
    TestApplication app;
    auto previousTerm = std::signal(SIGTERM, &Application::exitSignalHandler);
    auto previousInt = std::signal(SIGINT, &Application::exitSignalHandler);
    std::raise(SIGTERM);
    EXPECT_TRUE(Application::isCloseRequestPending());
    g_lua.getGlobal("closes");
    EXPECT_EQ(g_lua.popInteger(), 0) << "nothing may run inside the handler";

    app.handleSignalRequest();
    EXPECT_FALSE(Application::isCloseRequestPending());
    std::raise(SIGTERM); // a second signal is ignored
    std::raise(SIGINT);
    app.handleSignalRequest();
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGINT, previousInt);

    g_lua.getGlobal("closes");
    EXPECT_EQ(g_lua.popInteger(), 1);
    EXPECT_FALSE(app.isStopping()); // onClose kept it running
}

TEST(HudScale, RefusesScalesThatAreNotPositive)
{
    const float before = g_window->getDisplayDensity();
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        g_app.setHUDScale(scale);
        EXPECT_EQ(g_window->getDisplayDensity(), before) << scale;
    }
    EXPECT_FALSE(g_app.isScaled());
}

#include "sound/reverbpresets.h"
#include "web/client/htmlaliases.h"
#include "web/html/htmlconstants.h"

TEST(ConstantTables, Lookups)
{
    static_assert(std::size(constants::kReverbPresets) == 95);
    EXPECT_EQ(constants::imageAttributeAlias("src"), "image-source");
    EXPECT_EQ(constants::imageAttributeAlias("*src"), "*image-source");
    EXPECT_FALSE(constants::imageAttributeAlias("alt"));

    EXPECT_TRUE(constants::isVoidElement("source"));
    EXPECT_FALSE(constants::isVoidElement("p"));
    EXPECT_TRUE(constants::isParagraphClosingTag("p"));
    EXPECT_FALSE(constants::isParagraphClosingTag("span"));

    EXPECT_TRUE(constants::isInheritedCssProperty("color"));
    EXPECT_TRUE(constants::isInheritedCssProperty("*color"));
    EXPECT_FALSE(constants::isInheritedCssProperty("**color"));
    EXPECT_FALSE(constants::isInheritedCssProperty("background-color"));

    const EFXEAXREVERBPROPERTIES* generic = constants::findReverbPreset("generic");
    ASSERT_NE(generic, nullptr);
    EXPECT_FLOAT_EQ(generic->flGain, 0.3162f);
    EXPECT_FLOAT_EQ(generic->flDecayTime, 1.49f);
    EXPECT_EQ(generic->iDecayHFLimit, 1);
    EXPECT_NE(constants::findReverbPreset("domedSaintPauls"), nullptr);
    EXPECT_NE(constants::findReverbPreset("sportsStadiumTannoy"), nullptr);
    EXPECT_EQ(constants::findReverbPreset("castleShortPassage"), nullptr);
    EXPECT_EQ(constants::findReverbPreset("Generic"), nullptr);
}

#include "core/resources/resourcemanager.h"

// The old behaviour exited even when no new copy came up, leaving the player with nothing.
TEST(Restart, AFailedStartKeepsTheProgramRunning)
{
    const auto saved = g_resources.getExecutablePath();
    g_resources.setExecutablePath("/nonexistent/velmora-missing");
    TestApplication app;
    EXPECT_FALSE(app.restart());
    EXPECT_FALSE(app.isStopping());
    g_resources.setExecutablePath(saved);
}

#include <future>
#include <stdexcept>

// A dead logic-and-draw task must end the main loop instead of leaving a window that can no
// longer be closed (closing goes through the logic thread).
TEST(LogicTask, FailureIsReportedOnlyWhenItEndsUnasked)
{
    std::promise<void> running;
    std::future<void> stillRunning = running.get_future();
    EXPECT_FALSE(GraphicalApplication::taskFailure(stillRunning, false));

    std::promise<void> thrown;
    thrown.set_exception(std::make_exception_ptr(std::runtime_error("lost the game state")));
    std::future<void> failed = thrown.get_future();
    EXPECT_EQ(GraphicalApplication::taskFailure(failed, false), "lost the game state");

    std::promise<void> asked;
    asked.set_value();
    std::future<void> stopped = asked.get_future();
    EXPECT_FALSE(GraphicalApplication::taskFailure(stopped, true));

    std::promise<void> returned;
    returned.set_value();
    std::future<void> quiet = returned.get_future();
    EXPECT_TRUE(GraphicalApplication::taskFailure(quiet, false));

    std::future<void> none;
    EXPECT_FALSE(GraphicalApplication::taskFailure(none, false));
}
