// Runs the real client binary on small work directories written here, under the virtual X
// server the test runner provides, and reads what it prints and writes.

#include <gtest/gtest.h>

// Before Xlib, whose macros (None, Status, ...) would break the server's networking headers.
#include "support/game_testserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clientrun.h"

namespace fs = std::filesystem;
using namespace clientrun;

namespace {

// Lua that records the life-cycle events of g_app in the log.
const std::string kLifecycleHandlers = R"(
function g_app.onRun() g_logger.info('EVENT onRun') end
function g_app.onExit() g_logger.info('EVENT onExit') end
function g_app.onTerminate() g_logger.info('EVENT onTerminate') end
)";

// The top-level windows of the display whose WM_NAME is `title`.
std::vector<Window> windowsNamed(Display* d, const std::string& title)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Whether the window is on screen; `attributes` then gives its size.
bool viewable(Display* d, Window window, XWindowAttributes& attributes)
{
    return XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable;
}

// The window's pixels as shown (null when they cannot be read); the caller destroys the image.
XImage* grabWindow(Display* d, Window window, const XWindowAttributes& attributes)
{
    return XGetImage(d, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
}

// One colour channel of an image pixel, by the image's mask for it.
int channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return int((pixel >> shift) & mask);
}

// What one look at a window found of the shipped greeting: the pixels in its text colour
// (#f0e6c8, within a small tolerance for blending), their centre and extent.
struct GreetingLook
{
    bool found = false;
    int pixels = 0;
    struct
    {
        double x = 0, y = 0;
    } centre;
    struct
    {
        int width = 0, height = 0;
    } extent, size;
};

GreetingLook lookForGreeting(Display* d, Window window)
{
    GreetingLook look;
    XWindowAttributes attributes{};
    if (!viewable(d, window, attributes))
        return look;
    look.found = true;
    look.size = {attributes.width, attributes.height};
    XImage* image = grabWindow(d, window, attributes);
    if (!image)
        return look;
    int left = attributes.width, right = -1, top = attributes.height, bottom = -1;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (std::abs(channel(pixel, image->red_mask) - 0xf0) > 12 ||
                std::abs(channel(pixel, image->green_mask) - 0xe6) > 12 ||
                std::abs(channel(pixel, image->blue_mask) - 0xc8) > 12)
                continue;
            ++look.pixels;
            sumX += x;
            sumY += y;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    XDestroyImage(image);
    if (look.pixels > 0) {
        look.centre = {sumX / look.pixels, sumY / look.pixels};
        look.extent = {right - left + 1, bottom - top + 1};
    }
    return look;
}

// One look at a window's pixels (empty when it is not viewable or cannot be read).
struct WindowShot
{
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;

    // The pixels of a rectangle within a small tolerance of `colour`, and their centre.
    struct Count
    {
        int pixels = 0;
        double x = 0, y = 0;
    };
    Count count(std::array<int, 3> colour, int left, int top, int right, int bottom) const
    {
        Count c;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                const std::array<int, 3>& p = pixels[size_t(y) * size_t(width) + size_t(x)];
                if (std::abs(p[0] - colour[0]) > 3 || std::abs(p[1] - colour[1]) > 3 || std::abs(p[2] - colour[2]) > 3)
                    continue;
                ++c.pixels;
                c.x += x;
                c.y += y;
            }
        if (c.pixels > 0) {
            c.x /= c.pixels;
            c.y /= c.pixels;
        }
        return c;
    }
};

WindowShot shootWindow(Display* d, Window window)
{
    WindowShot shot;
    XWindowAttributes attributes{};
    if (!viewable(d, window, attributes))
        return shot;
    XImage* image = grabWindow(d, window, attributes);
    if (!image)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.reserve(size_t(shot.width) * size_t(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back(
                {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
    XDestroyImage(image);
    return shot;
}

// The shipped sample, copied into a work directory of its own so that nothing is written into
// the repository, and its client run, read from outside through the test's own connection to
// the display. The windows titled Velmora that are there on construction are someone else's; once
// the client's start-up has finished, every poll of its output hands `look` each of the others,
// until `enough` (given the output so far) says so or a minute has gone by, and the client is
// then asked to close as Ctrl+C would. No sound device here: the client plays into OpenAL
// Soft's null output, as a headless run does.
class SampleRun
{
public:
    // A window that goes while it is read is only a failed look: no exit on X errors.
    SampleRun()
        : m_display(XOpenDisplay(nullptr), XCloseDisplay),
          m_previousHandler(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })),
          m_before(m_display ? windowsNamed(m_display.get(), "Velmora") : std::vector<Window>{})
    {
        fs::copy(fs::path(VELMORA_SOURCE_DIR) / "data", m_work.dir(), fs::copy_options::recursive);
    }
    ~SampleRun()
    {
        if (!m_restored)
            XSetErrorHandler(m_previousHandler);
    }
    SampleRun(const SampleRun&) = delete;
    SampleRun& operator=(const SampleRun&) = delete;

    Display* display() const { return m_display.get(); }
    WorkDir& work() { return m_work; }

    RunResult run(const std::function<void(Window)>& look, const std::function<bool(const std::string&)>& enough)
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        Display* d = m_display.get();
        std::chrono::steady_clock::time_point started{};
        bool sent = false;
        auto closeWhenDone = [&](const std::string& out, pid_t pid) {
            if (!enough(out) && std::chrono::steady_clock::now() - started <= std::chrono::seconds(60))
                return false;
            kill(pid, SIGINT);
            sent = true;
            return true;
        };
        const RunResult r = runClient(m_work.dir(), {m_work.userDirArg()}, [&](const std::string& out, pid_t pid) {
            if (sent || out.find("init.lua finished") == std::string::npos)
                return;
            if (started == std::chrono::steady_clock::time_point{})
                started = std::chrono::steady_clock::now();
            if (closeWhenDone(out, pid))
                return;
            for (const Window window : windowsNamed(d, "Velmora"))
                if (std::find(m_before.begin(), m_before.end(), window) == m_before.end())
                    look(window);
            closeWhenDone(out, pid);
        });
        XSetErrorHandler(m_previousHandler);
        m_restored = true;
        return r;
    }

private:
    std::unique_ptr<Display, int (*)(Display*)> m_display;
    XErrorHandler m_previousHandler;
    std::vector<Window> m_before;
    bool m_restored = false;
    WorkDir m_work;
};

} // namespace

TEST(ClientCommandLine, HelpOptionsPrintUsageAndExit)
{
    WorkDir work;
    work.write("init.lua", "g_logger.info('INIT RAN')\ng_app.exit()\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"/?"}, {"first", "--help", "last"}, {"--user-dir=x", "-h"}}) {
        const RunResult r = runClient(work.dir(), args);
        SCOPED_TRACE(args.front());
        ASSERT_TRUE(r.exited) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("Usage: " + kBinary + kOptionsText), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("INIT RAN"), std::string::npos) << "no application may start on the help path";
    }
}

TEST(ClientCommandLine, NearHelpWordsAreNotHelp)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    work.write("init.lua", "g_logger.info('INIT RAN')\ng_app.exit()\n");
    for (const std::string arg : {"--HELP", "-help", "--help=yes", "/h"}) {
        const RunResult r = runClient(work.dir(), {arg, work.userDirArg()});
        SCOPED_TRACE(arg);
        ASSERT_TRUE(r.exited) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("Usage: "), std::string::npos);
        EXPECT_NE(r.output.find("INIT RAN"), std::string::npos) << r.output;
    }
}

TEST(ClientCommandLine, FatalStartFailures)
{
    struct Case
    {
        const char* name;
        const char* initLua; // nullptr: no init.lua at all
        const char* fatalText;
        bool withHelp;
    };
    const Case cases[] = {
        {"no work directory", nullptr, "Unable to find work directory, the application cannot be initialized.", false},
        {"no work directory, help asked", nullptr,
         "Unable to find work directory, the application cannot be initialized.", true},
        {"init.lua does not compile", "this is not lua (", "Unable to run script init.lua!", false},
        {"init.lua raises", "error('boom')", "Unable to run script init.lua!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.initLua && !hasDisplay())
            continue;
        WorkDir work;
        if (c.initLua)
            work.write("init.lua", c.initLua);
        std::vector<std::string> args{work.userDirArg()};
        if (c.withHelp)
            args.push_back("--help");
        const RunResult r = runClient(work.dir(), args, nullptr, std::chrono::seconds(240), false);
        ASSERT_TRUE(r.exited) << r.output;
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(c.fatalText), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Usage: "), std::string::npos);
    }
}

TEST(ClientLifecycle, ExitFromInitLuaShutsDownInOrder)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    work.write("init.lua", kLifecycleHandlers + R"(
g_logger.info('OPTIONS [' .. g_app.getStartupOptions() .. ']')
g_app.setHUDScale(0)
g_app.setHUDScale(0/0)
g_app.setHUDScale(-2)
g_logger.info('SCALED ' .. tostring(g_app.isScaled()))
g_app.exit()
g_logger.info('STOPPING ' .. tostring(g_app.isStopping()))
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg(), "--encrypt", "hunter2", "--db-password=swordfish"});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // The start-up options reach Lua whole, but the log never shows a password's value.
    EXPECT_NE(r.output.find("OPTIONS [ " + work.userDirArg() + " --encrypt hunter2 --db-password=swordfish]"),
              std::string::npos)
        << r.output;
    const size_t optionsLine = r.output.find("Startup options: ");
    ASSERT_NE(optionsLine, std::string::npos) << r.output;
    const std::string logged = r.output.substr(optionsLine, r.output.find('\n', optionsLine) - optionsLine);
    EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("swordfish"), std::string::npos) << logged;
    EXPECT_NE(logged.find("--encrypt ***"), std::string::npos) << logged;

    // Refused HUD scales change nothing.
    EXPECT_EQ(countOf(r.output, "setHUDScale: invalid scale"), 3u) << r.output;
    EXPECT_NE(r.output.find("SCALED false"), std::string::npos);

    // exit() before run: the loop still starts (onRun) and ends at once; onTerminate last.
    EXPECT_NE(r.output.find("STOPPING true"), std::string::npos);
    const size_t onExit = r.output.find("EVENT onExit");
    const size_t onRun = r.output.find("EVENT onRun");
    const size_t onTerminate = r.output.find("EVENT onTerminate");
    ASSERT_NE(onExit, std::string::npos);
    ASSERT_NE(onRun, std::string::npos);
    ASSERT_NE(onTerminate, std::string::npos);
    EXPECT_LT(onExit, onRun);
    EXPECT_LT(onRun, onTerminate);
    EXPECT_EQ(countOf(r.output, "EVENT onTerminate"), 1u);
}

TEST(ClientLifecycle, SigtermClosesOnceThroughLua)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        const char* onClose;
        size_t expectedCloses;
        int signals; // sent in a row once frames run
    };
    const Case cases[] = {
        // One signal: a second one once the close goes ahead would end the process at once
        // (ClientLifecycle.ASignalWhileClosingEndsTheProcessAtOnce).
        {"no handler keeps it", "", 1, 1},
        // A handler that keeps the program running: a second signal is ignored, so the
        // program leaves through its own exit.
        {"handler keeps running",
         "function g_app.onClose() g_logger.info('EVENT onClose') "
         "g_dispatcher.scheduleEvent(function() g_logger.info('EVENT own exit') g_app.exit() end, 500) return true end",
         1, 2},
        {"handler lets it close", "function g_app.onClose() g_logger.info('EVENT onClose') return false end", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir work;
        work.write("init.lua", kLifecycleHandlers + c.onClose +
                                   "\nfunction g_app.onFps(fps) g_logger.info('EVENT onFps ' .. fps) end\n");
        int signalsSent = 0;
        const RunResult r = runClient(work.dir(), {work.userDirArg()}, [&](const std::string& out, pid_t pid) {
            if (signalsSent == 0 && out.find("EVENT onFps") != std::string::npos) {
                for (int i = 0; i < c.signals; ++i)
                    kill(pid, SIGTERM);
                signalsSent = c.signals;
            }
        });
        ASSERT_EQ(signalsSent, c.signals) << r.output;
        ASSERT_TRUE(r.exited) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (*c.onClose) {
            EXPECT_EQ(countOf(r.output, "EVENT onClose"), c.expectedCloses) << r.output;
        }
        EXPECT_EQ(countOf(r.output, "EVENT onExit"), 1u) << r.output;
        EXPECT_EQ(countOf(r.output, "EVENT onTerminate"), 1u) << r.output;
        if (std::string(c.name) == "handler keeps running") {
            EXPECT_LT(r.output.find("EVENT own exit"), r.output.find("EVENT onExit")) << r.output;
        }
    }
}

// A signal while a close is under way (g_app.exit() asked for it, or a first signal did) that
// takes long, here an "onTerminate" that does not return for a minute: the process ends at once,
// killed by that signal. Before, every signal after the first was ignored, and a close that
// hung could only be ended with SIGKILL.
TEST(ClientLifecycle, ASignalWhileClosingEndsTheProcessAtOnce)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        int signal;
        bool closedBySignal; // else by g_app.exit()
    };
    const Case cases[] = {
        {"SIGTERM after g_app.exit()", SIGTERM, false},
        {"SIGINT after g_app.exit()", SIGINT, false},
        {"a second SIGTERM", SIGTERM, true},
        {"SIGINT after SIGTERM", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir work;
        work.write("init.lua", std::string(R"(
function g_app.onTerminate()
  print('CLOSING')
  io.stdout:flush()
  local start = os.time()
  while os.time() - start < 60 do end
end
function g_app.onFps()
  print('RUNNING')
  io.stdout:flush()
)") + (c.closedBySignal ? "" : "  g_app.exit()\n") +
                                   "end\n");
        bool closeAsked = !c.closedBySignal, signalled = false;
        std::chrono::steady_clock::time_point signalledAt{};
        const RunResult r = runClient(work.dir(), {work.userDirArg()}, [&](const std::string& out, pid_t pid) {
            if (!closeAsked && out.find("RUNNING") != std::string::npos) {
                kill(pid, SIGTERM);
                closeAsked = true;
            }
            if (!signalled && out.find("CLOSING") != std::string::npos) {
                kill(pid, c.signal);
                signalled = true;
                signalledAt = std::chrono::steady_clock::now();
            }
            if (signalled && std::chrono::steady_clock::now() - signalledAt > std::chrono::seconds(20))
                kill(pid, SIGKILL);
        });
        const auto endedAfter = std::chrono::steady_clock::now() - signalledAt;
        ASSERT_TRUE(signalled) << r.output;
        EXPECT_EQ(r.killedBy, c.signal) << r.output;
        EXPECT_LT(endedAfter, std::chrono::seconds(10)) << r.output;
    }
}

TEST(ClientLifecycle, FatalLineFromAScriptWhileDrawingEndsWithMinusOne)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // onFps comes on the logic thread while the main thread draws and the pool runs.
    work.write("init.lua", R"(
g_logger.setLogFile('fatal.log')
function g_app.onFps() g_logger.fatal('FATAL FROM SCRIPT') end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_FALSE(fs::exists(work.dir() / "crashreport.log")) << readFile(work.dir() / "crashreport.log");
    EXPECT_EQ(r.output.find("Crash report"), std::string::npos) << r.output;
    EXPECT_EQ(countOf(readFile(work.dir() / "fatal.log"), "FATAL FROM SCRIPT"), 1u) << r.output;
    EXPECT_NE(r.output.find("FATAL FROM SCRIPT"), std::string::npos) << r.output;
}

// os.exit from a script while the main thread draws: the process ends with the script's
// code, its log written out, without static destructors pulling the draw pools and the
// dispatchers from under the other threads.
TEST(ClientLifecycle, OsExitFromAScriptWhileDrawingEndsWithItsCode)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    work.write("init.lua", R"(
g_logger.setLogFile('exit.log')
function g_app.onFps() g_logger.info('LEAVING NOW') os.exit(3) end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_FALSE(fs::exists(work.dir() / "crashreport.log")) << readFile(work.dir() / "crashreport.log");
    EXPECT_EQ(r.output.find("Crash report"), std::string::npos) << r.output;
    EXPECT_EQ(countOf(readFile(work.dir() / "exit.log"), "LEAVING NOW"), 1u) << r.output;
}

TEST(ClientMainLoop, FramesArePacedAndOnFpsArrivesEverySecond)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    work.write("init.lua", R"(
local seen = 0
function g_app.onFps(fps)
  seen = seen + 1
  g_logger.info(string.format('FPS %d %d %d', seen, fps, g_app.getProcessingFps()))
  if seen == 5 then g_app.exit() end
end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;

    std::vector<int> fps;
    for (size_t at = r.output.find("FPS "); at != std::string::npos; at = r.output.find("FPS ", at + 4)) {
        int seen = 0, value = 0, processing = 0;
        if (std::sscanf(r.output.c_str() + at, "FPS %d %d %d", &seen, &value, &processing) == 3)
            fps.push_back(value);
    }
    ASSERT_EQ(fps.size(), 5u) << r.output;
    RecordProperty("fps", testing::PrintToString(fps));
    // The first figure covers the start-up second. The pacing arithmetic itself is proven on
    // a fake clock (FrameCounterTest); here the real loop must be paced by it: no second
    // well above the target of 60, which an unpaced loop exceeds many times over. A counted
    // second lasts a little over 1000 ms, and on a busy machine the loop catches up on the
    // frames a stall delayed, so a few more may fall in one (63 seen under a full parallel
    // suite). Sanitizers and load otherwise only lose frames, so the lower bound just shows
    // the loop keeps running.
    std::vector<int> steady(fps.begin() + 1, fps.end());
    std::sort(steady.begin(), steady.end());
    for (int value : steady)
        EXPECT_LE(value, 65) << r.output;
    EXPECT_GE((steady[1] + steady[2]) / 2.0, 20) << r.output;
}

TEST(ClientMainLoop, ScreenshotWritesTheWindowAsPng)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    work.write("init.lua", R"(
local shot = false
function g_app.onFps()
  if not shot then
    shot = true
    g_app.doScreenshot('')
    g_app.doScreenshot('named.png')
    g_dispatcher.scheduleEvent(function() g_app.exit() end, 700)
  end
end
g_resources.setupUserWriteDir(g_app.getCompactName())
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Can't do screenshot"), std::string::npos) << r.output;

    for (const char* name : {"screenshot.png", "named.png"}) {
        SCOPED_TRACE(name);
        const std::string png = readFile(work.userDir() / name);
        ASSERT_GE(png.size(), 33u) << r.output;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_GT(be32(16), 0u);
        EXPECT_GT(be32(20), 0u);
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = decodeRgbaPng(png, width, height);
        ASSERT_EQ(pixels.size(), size_t(width) * height * 4) << "not an 8-bit RGBA PNG";
        size_t opaque = 0;
        for (size_t i = 3; i < pixels.size(); i += 4)
            opaque += pixels[i] == 255;
        EXPECT_EQ(opaque, size_t(width) * height) << "every pixel of a screenshot is opaque";
    }
}

TEST(ClientSample, ShippedWorkDirectoryGreetsInATitledWindow)
{
    REQUIRE_DISPLAY();
    SampleRun sample;
    ASSERT_TRUE(sample.display());

    // The shipped sample without its game module, whose game screen covers the greeting once
    // its replay has started (the game is the next test's).
    fs::remove_all(sample.work().dir() / "modules" / "game");
    GreetingLook look;
    // Frames come after the start-up: look until the greeting is on screen (or give up).
    const RunResult r = sample.run([&](Window window) { look = lookForGreeting(sample.display(), window); },
                                   [&](const std::string&) { return look.pixels >= 300; });
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("greeting shown: Welcome to Velmora"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("hello module loaded"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("hello module unloaded"), std::string::npos) << r.output;
    EXPECT_LT(r.output.find("hello module loaded"), r.output.find("init.lua finished"));
    // Nothing of the start-up failed: the font, the layout and the modules all load.
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;

    // The window is titled and shows the greeting's glyphs, centred.
    ASSERT_TRUE(look.found) << "no new window titled Velmora\n" << r.output;
    EXPECT_GE(look.pixels, 300) << "too few pixels in the greeting's colour\n" << r.output;
    EXPECT_NEAR(look.centre.x, look.size.width / 2.0, 40);
    EXPECT_NEAR(look.centre.y, look.size.height / 2.0, 40);
    EXPECT_GT(look.extent.width, 200) << "a line of text is wide";
    EXPECT_LT(look.extent.height, 60) << "and one line high";
}

// The shipped sample's game module with no server in its settings: the client replays the
// recorded session, and the window shows the map (earth and the path over most of it), the
// player and the rat walking its ring (the rat's figure seen in two places), and the talk in
// the chat console along the bottom. Read from the window as a person sees it.
TEST(ClientSample, ShippedGameReplaysTheRecordedSessionOnScreen)
{
    REQUIRE_DISPLAY();
    SampleRun sample;
    ASSERT_TRUE(sample.display());

    // The sample's colours: see tests/sample/sampleworld.cpp and data/modules/game/game.lua.
    const std::array<int, 3> earth{92, 70, 52}, path{181, 155, 110}, player{40, 90, 220}, rat{230, 120, 20},
        talk{255, 255, 0};
    constexpr int kConsoleHeight = 112;
    struct Seen
    {
        int width = 0, height = 0;
        WindowShot::Count earth, path, player, rat, talk;
    };
    Seen first, moved;
    bool found = false;
    const RunResult r = sample.run(
        [&](Window window) {
            const WindowShot shot = shootWindow(sample.display(), window);
            if (shot.pixels.empty())
                return;
            const int mapBottom = shot.height - kConsoleHeight;
            Seen now{shot.width,
                     shot.height,
                     shot.count(earth, 0, 0, shot.width, mapBottom),
                     shot.count(path, 0, 0, shot.width, mapBottom),
                     shot.count(player, 0, 0, shot.width, mapBottom),
                     shot.count(rat, 0, 0, shot.width, mapBottom),
                     shot.count(talk, 0, mapBottom, shot.width, shot.height)};
            const bool whole = now.earth.pixels > 0 && now.rat.pixels >= 100 && now.talk.pixels >= 30;
            if (!found && whole) {
                found = true;
                first = now;
            } else if (found && now.rat.pixels >= 100 &&
                       std::hypot(now.rat.x - first.rat.x, now.rat.y - first.rat.y) >= 16) {
                moved = now;
            }
        },
        [&](const std::string&) { return moved.rat.pixels > 0; });
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("game: replaying sample.rec"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("] [warning] "), std::string::npos) << r.output;

    ASSERT_TRUE(found) << "no look showed the map, the rat and a chat line together\n" << r.output;
    const int mapArea = first.width * (first.height - kConsoleHeight);
    EXPECT_GT(first.earth.pixels, mapArea / 3) << "the map view fills the window";
    EXPECT_GT(first.path.pixels, mapArea / 20);
    // The player, in the middle of the map view (the whole window, under the console), which
    // follows it.
    EXPECT_GE(first.player.pixels, 100);
    EXPECT_NEAR(first.player.x, first.width / 2.0, 48);
    EXPECT_NEAR(first.player.y, first.height / 2.0, 64);
    EXPECT_GT(moved.rat.pixels, 0) << "the rat never moved on screen";
}

// Rewrites lines of the shipped game module's settings.lua in the sample's work directory.
static void editSettings(SampleRun& sample, const std::vector<std::pair<std::string, std::string>>& edits)
{
    const fs::path settings = sample.work().dir() / "modules" / "game" / "settings.lua";
    std::string text = readFile(settings);
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in settings.lua";
        text.replace(at, from.size(), to);
    }
    sample.work().write("modules/game/settings.lua", text);
}

// Runs the sample, clicks the login window's button once a frame shows it, and stops once the
// log holds `until` (or after a minute). `clicked` tells whether the button was seen.
static RunResult clickLoginButton(SampleRun& sample, bool& clicked, const std::string& until)
{
    Display* d = sample.display();
    clicked = false;
    return sample.run(
        [&](Window window) {
            if (clicked)
                return;
            // The login window waits until a frame has shown it: its button's colour.
            const WindowShot shot = shootWindow(d, window);
            const WindowShot::Count button = shot.count({0x80, 0x60, 0x40}, 0, 0, shot.width, shot.height);
            if (button.pixels < 500)
                return;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), int(button.x), int(button.y), &x, &y, &child);
            XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            clicked = true;
        },
        [&](const std::string& out) { return out.find(until) != std::string::npos; });
}

// The shipped game module with a game server named in its settings: it shows the login
// window, and a click on its button logs in to that server (the scripted one on loopback)
// with the world's name and the character the settings fill in; the game screen follows.
TEST(ClientSample, ShippedGameLogsInToTheServerItsSettingsName)
{
    REQUIRE_DISPLAY();
    gametest::GameTestServer server({1100, 1100, {1}});
    server.timeout = std::chrono::seconds(120);
    server.run(gametest::enterGame);

    SampleRun sample;
    ASSERT_TRUE(sample.display());
    editSettings(sample, {{"host = '',", "host = '127.0.0.1',"},
                          {"port = 7172,", "port = " + std::to_string(server.port()) + ","},
                          {"character = '',", "character = 'Aya',"}});

    bool clicked = false;
    const RunResult r = clickLoginButton(sample, clicked, "game: Logged in to Velmora");
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(clicked) << "the login window never showed its button\n" << r.output;
    EXPECT_NE(r.output.find("game: Logged in to Velmora"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("game: replaying"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
    const auto login = server.loginPacket();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->characterName, "Aya");
}

// The settings the modules guide has a new user write for a server that encrypts its login
// and asks for a challenge: the features, the server's RSA key, the account. The click logs in.
TEST(ClientSample, ShippedGameLogsInWithTheGuidesSettingsForAnEncryptedLogin)
{
    REQUIRE_DISPLAY();
    const gametest::Profile profile{1100, 1100, {1, 2, 3, 18, 62, 63, 64, 65}};
    gametest::GameTestServer server(profile);
    server.timeout = std::chrono::seconds(120);
    server.run([](gametest::GameTestServer& s) {
        s.send({gametest::msg::challenge(s.profile(), 424242, 7)});
        gametest::enterGame(s);
    });

    SampleRun sample;
    ASSERT_TRUE(sample.display());
    const auto& key = gametest::rsaTestKey();
    editSettings(sample, {{"host = '',", "host = '127.0.0.1',"},
                          {"port = 7172,", "port = " + std::to_string(server.port()) + ","},
                          {"account = '',", "account = 'velmora',"},
                          {"character = '',", "character = 'Aya',"},
                          {"features = { 1, 18 },", "features = { 1, 2, 3, 18, 62, 63, 64, 65 },"},
                          {"rsaModulus = '',", "rsaModulus = '" + key.n + "',"},
                          {"rsaExponent = '65537',", "rsaExponent = '" + key.e + "',"}});

    bool clicked = false;
    const RunResult r = clickLoginButton(sample, clicked, "game: Logged in to Velmora");
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_TRUE(clicked) << "the login window never showed its button\n" << r.output;
    EXPECT_NE(r.output.find("game: Logged in to Velmora"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("go unencrypted"), std::string::npos) << r.output;
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
    const auto login = server.loginPacket();
    ASSERT_TRUE(login.has_value());
    EXPECT_TRUE(login->xteaKey.has_value()) << "the block was not encrypted";
    EXPECT_EQ(login->accountName, "velmora");
    EXPECT_EQ(login->characterName, "Aya");
    EXPECT_EQ(login->challengeTimestamp, 424242u);
    EXPECT_EQ(login->challengeRandom, 7);
}

TEST(ClientLifecycle, RestartStartsANewCopyBeforeExiting)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // The first copy leaves a marker and restarts; the second one sees the marker.
    work.write("init.lua", kLifecycleHandlers + R"(
function g_app.onRestart() g_logger.info('EVENT onRestart') end
local marker = io.open('restarted.txt', 'r')
if marker then
  marker:close()
  local pid = io.open('second-copy.pid', 'w')
  pid:write(g_platform.getProcessId())
  pid:close()
  local done = io.open('second-copy.txt', 'w')
  done:write(g_app.getStartupOptions())
  done:close()
  g_app.exit()
else
  io.open('restarted.txt', 'w'):close()
  g_logger.info('RESTART results ' .. select('#', g_app.restart()))
end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg(), "extra arg"});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("EVENT onRestart"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RESTART results 0"), std::string::npos) << r.output; // no result for Lua

    // The new copy is not our child: it names itself by process id (written before the
    // arguments, so a complete arguments file means the id is there too).
    const fs::path done = work.dir() / "second-copy.txt";
    const fs::path pidFile = work.dir() / "second-copy.pid";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (readFile(done).find("extra arg") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The new copy got the same arguments (and no stray program path among them).
    EXPECT_EQ(readFile(done), " " + work.userDirArg() + " extra arg");

    // It exits by itself; the work directory goes only once it is gone (ended if it hangs).
    const pid_t second = pid_t(std::atoi(readFile(pidFile).c_str()));
    ASSERT_GT(second, 0) << r.output;
    auto alive = [second] {
        // A zombie (the new copy's parent is gone, so init reaps it) counts as gone.
        const std::string stat = readFile("/proc/" + std::to_string(second) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    while (alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (alive()) {
        kill(second, SIGKILL);
        ADD_FAILURE() << "the restarted copy did not exit";
        while (alive())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ClientLifecycle, HeadlessRunClosesTheClientOnCtrlC)
{
    REQUIRE_DISPLAY(); // the headless script needs the virtual X server the test runner has
    WorkDir work;
    fs::copy(fs::path(VELMORA_SOURCE_DIR) / "data", work.dir(), fs::copy_options::recursive);
    const fs::path log = work.dir() / "run-output.txt";
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/scripts/run-client.sh";
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, as a terminal's foreground job, and no display: the
        // script starts its own virtual one.
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        unsetenv("DISPLAY");
        unsetenv("ALSOFT_DRIVERS"); // the script picks the sound output of a headless run
        std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
        setenv("LSAN_OPTIONS", (lsan + (lsan.empty() ? "" : ":") + "exitcode=0").c_str(), 1);
        execl("/bin/bash", "bash", script.c_str(), kBinary.c_str(), work.dir().c_str(), work.userDirArg().c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    setpgid(pid, pid);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    bool interrupted = false, ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (!interrupted && readFile(log).find("init.lua finished") != std::string::npos) {
            kill(-pid, SIGINT); // what Ctrl-C in the terminal does: the whole foreground group
            interrupted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string output = readFile(log);
    ASSERT_TRUE(interrupted) << output;
    ASSERT_TRUE(ended) << output;
    EXPECT_NE(output.find("nothing is shown"), std::string::npos) << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("hello module unloaded"), std::string::npos) << output;
    EXPECT_EQ(output.find("XIO"), std::string::npos) << output;
    // Sound plays into the null output: no device is looked for, so nothing fails.
    for (const char* noise : {"Unable to open audio device", "ALSA lib", "] [error] "})
        EXPECT_EQ(output.find(noise), std::string::npos) << noise << "\n" << output;
}
