// The X11 window under a virtual X server (Xvfb) with Mesa's software OpenGL. Input is
// driven through XTest from a second X connection, the way a user's devices would.

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "platform/x11/x11window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

bool g_haveDisplay = false;

class WindowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        g_window.install(g_x11Window);
        const char* display = std::getenv("DISPLAY");
        g_haveDisplay = display && *display;
        g_dispatcher.init(1);
        g_mainDispatcher.init(1);
        g_clock.update();
        if (g_haveDisplay)
            g_window->init();
    }
    void TearDown() override
    {
        if (g_haveDisplay)
            g_window->terminate();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// Runs the frame's window work until `done` holds or the time is up. The limit only ends a
// failing wait: a busy machine may take seconds to map a window or deliver an event.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        g_clock.update();
        g_window->poll();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

std::string readProperty(Display* display, Window window, const char* name, Atom* typeOut = nullptr)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string result;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) == Success &&
        data) {
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        result.assign(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
    }
    if (typeOut)
        *typeOut = type;
    return result;
}

std::vector<long> readLongProperty(Display* display, Window window, const char* name)
{
    const std::string bytes = readProperty(display, window, name);
    std::vector<long> values(bytes.size() / sizeof(long));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(long));
    return values;
}

// A second client of the same server: the test's hands on keyboard, mouse and selections.
class X11WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_haveDisplay)
            GTEST_SKIP() << "no X display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_window = g_x11Window.getNativeWindow();
        releaseFakeInput();
        g_window->setOnInputEvent([this](const InputEvent& event) { m_events.push_back(event); });
        g_window->setOnResize([this](const Size& size) { m_resizes.push_back(size); });
        g_window->setOnClose([this] { ++m_closes; });
    }

    void TearDown() override
    {
        if (m_display)
            releaseFakeInput();
        g_window->setOnInputEvent({});
        g_window->setOnResize({});
        g_window->setOnClose({});
        if (m_display)
            XCloseDisplay(m_display);
    }

    // XTest keys and buttons stay down on the server when a test stops half-way: let go of
    // everything the tests press so the next test starts clean.
    void releaseFakeInput()
    {
        for (const KeySym sym : {XK_a, XK_b, XK_Shift_L, XK_Control_L, XK_Alt_L, XK_F4})
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), False, CurrentTime);
        for (unsigned int button = 1; button <= 5; ++button)
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }

    void showAndFocus()
    {
        g_window->show();
        ASSERT_TRUE(pumpUntil([] { return g_window->isVisible(); }));
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        ASSERT_TRUE(pumpUntil([] { return g_window->hasFocus(); }));
        m_events.clear();
    }

    void fakeKey(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), press, CurrentTime);
        XSync(m_display, False);
    }

    void fakeButton(unsigned int button, bool press)
    {
        XTestFakeButtonEvent(m_display, button, press, CurrentTime);
        XSync(m_display, False);
    }

    // Moves the pointer to window coordinates.
    void fakeMotion(int x, int y)
    {
        const Point pos = g_window->getPosition();
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), pos.x + x, pos.y + y, CurrentTime);
        XSync(m_display, False);
    }

    std::string describe() const
    {
        std::string out;
        for (const auto& e : m_events)
            out += fmt::format("[{} key {} text '{}' ticks {}] ", int(e.type), int(e.keyCode), e.keyText,
                               e.autoRepeatTicks);
        return out;
    }

    std::vector<InputEvent> eventsOfType(uint8_t type) const
    {
        std::vector<InputEvent> out;
        for (const auto& e : m_events) {
            if (e.type == type)
                out.push_back(e);
        }
        return out;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    std::vector<InputEvent> m_events;
    std::vector<Size> m_resizes;
    int m_closes = 0;
};

// ---------------------------------------------------------------------------------------

TEST_F(X11WindowTest, OpensHiddenCentredWithContextThenShowsAndSwaps)
{
    // The screen the server has, whatever size it was started with (a runner's virtual
    // screen, xvfb-run's, a developer's desktop).
    const int screen = DefaultScreen(m_display);
    const Size screenSize(DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));

    // Until the first show the window exists but is not mapped.
    if (!g_window->isVisible()) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(m_display, m_window, &attributes));
        EXPECT_EQ(attributes.map_state, IsUnmapped);
        EXPECT_EQ(g_window->getPosition(), Point((screenSize.width() - 600) / 2, (screenSize.height() - 480) / 2));
    }
    EXPECT_EQ(g_window->getPlatformType(), "X11-GLX");
    EXPECT_EQ(g_window->getDisplaySize(), screenSize);

    XClassHint hint;
    ASSERT_TRUE(XGetClassHint(m_display, m_window, &hint));
    EXPECT_STREQ(hint.res_class, "BASED_ON_VELMORA_GAME_ENGINE");
    XFree(hint.res_name);
    XFree(hint.res_class);

    ASSERT_TRUE(g_x11Window.hasGLContext());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(std::strlen(renderer), 0u);

    g_window->hide();
    ASSERT_TRUE(pumpUntil([] { return !g_window->isVisible(); }));
    m_resizes.clear();
    g_window->show();
    ASSERT_TRUE(pumpUntil([] { return g_window->isVisible(); }));
    // Showing forces a resize notice with the current size.
    ASSERT_TRUE(pumpUntil([this] { return !m_resizes.empty(); }));
    EXPECT_EQ(m_resizes.back(), g_window->getSize());

    // Swap control goes through the GLX extension where the driver has one.
    g_window->setVerticalSync(true);
    EXPECT_TRUE(g_window->isVerticalSync());
    g_window->setVerticalSync(false);

    // What is drawn reaches the window on the swap. The swapped image goes to the server on
    // the window's own connection, not the test's: it may still wait in that connection's
    // output buffer (Mesa's software renderer syncs only when it draws through shared memory),
    // and the server serves the two connections in whatever order their requests arrive. So
    // the test waits until its own connection sees the pixel, pumping the window's connection
    // (which flushes it), instead of reading once right after the swap.
    glViewport(0, 0, g_window->getWidth(), g_window->getHeight());
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    g_window->swapBuffers();
    glFinish();
    unsigned long pixel = 0;
    const auto readPixel = [&] {
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, m_window, 10, 10, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel == 0xff0000u;
    };
    EXPECT_TRUE(pumpUntil(readPixel)) << fmt::format("pixel {:06x}", pixel);
}

TEST_F(X11WindowTest, HeldLetterRepeatsNoFasterThanItsDelay)
{
    showAndFocus();
    for (const uint8_t delay : {uint8_t(30), uint8_t(100)}) {
        SCOPED_TRACE(int(delay));
        g_window->setKeyDelay(Fw::KeyA, delay);
        m_events.clear();
        fakeKey(XK_a, true);
        // Held until two repeats came (the first press is one key-press event too), however
        // long a busy machine takes to deliver them.
        ASSERT_TRUE(pumpUntil([this] { return eventsOfType(Fw::KeyPressInputEvent).size() >= 3; })) << describe();
        fakeKey(XK_a, false);
        ASSERT_TRUE(pumpUntil([this] { return !eventsOfType(Fw::KeyUpInputEvent).empty(); })) << describe();

        std::vector<InputEvent> keyEvents;
        for (const auto& e : m_events) {
            if (e.type != Fw::KeyTextInputEvent)
                keyEvents.push_back(e);
        }
        ASSERT_GE(keyEvents.size(), 4u);
        EXPECT_EQ(keyEvents.front().type, Fw::KeyDownInputEvent);
        EXPECT_EQ(keyEvents[1].type, Fw::KeyPressInputEvent);
        EXPECT_EQ(keyEvents[1].autoRepeatTicks, 0);
        EXPECT_EQ(keyEvents.back().type, Fw::KeyUpInputEvent);
        // X's own auto-repeat must not show up as extra downs and ups.
        EXPECT_EQ(eventsOfType(Fw::KeyDownInputEvent).size(), 1u);
        EXPECT_EQ(eventsOfType(Fw::KeyUpInputEvent).size(), 1u);

        int previous = 0;
        int repeats = 0;
        for (size_t i = 2; i + 1 < keyEvents.size(); ++i) {
            const InputEvent& e = keyEvents[i];
            EXPECT_EQ(e.type, Fw::KeyPressInputEvent);
            EXPECT_EQ(e.keyCode, Fw::KeyA);
            EXPECT_GE(e.autoRepeatTicks - previous, int(delay));
            previous = e.autoRepeatTicks;
            ++repeats;
        }
        EXPECT_GE(repeats, 2);
        // No more repeats than the time the key was held allows (by the ticks it reported).
        EXPECT_LE(repeats, previous / delay);
        const auto texts = eventsOfType(Fw::KeyTextInputEvent);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front().keyText, "a");
    }
    g_window->setKeyDelay(Fw::KeyA, 30);
}

TEST_F(X11WindowTest, AutoRepeatReleaseAndPressPairKeepsTheKeyHeld)
{
    showAndFocus();
    const KeyCode keycode = XKeysymToKeycode(m_display, XK_b);
    auto send = [&](int type, Time time) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = m_display;
        event.xkey.window = m_window;
        event.xkey.root = DefaultRootWindow(m_display);
        event.xkey.time = time;
        event.xkey.keycode = keycode;
        event.xkey.same_screen = True;
        XSendEvent(m_display, m_window, False, 0, &event);
    };
    send(KeyPress, 1000);
    send(KeyRelease, 1500); // what auto-repeat sends: release and press at the same time
    send(KeyPress, 1500);
    XSync(m_display, False);
    pumpFor(50);
    EXPECT_TRUE(g_window->isKeyPressed(Fw::KeyB));
    EXPECT_TRUE(eventsOfType(Fw::KeyUpInputEvent).empty());
    EXPECT_EQ(eventsOfType(Fw::KeyDownInputEvent).size(), 1u);
    EXPECT_EQ(eventsOfType(Fw::KeyTextInputEvent).size(), 2u); // the repeat still types

    send(KeyRelease, 1600);
    XSync(m_display, False);
    ASSERT_TRUE(pumpUntil([] { return !g_window->isKeyPressed(Fw::KeyB); }));
    EXPECT_EQ(eventsOfType(Fw::KeyUpInputEvent).size(), 1u);
}

TEST_F(X11WindowTest, ModifiersAloneMakeNoKeyEventButMarkOtherEvents)
{
    showAndFocus();
    struct Case
    {
        KeySym modifier;
        int bits;
        const char* text;
    };
    const Case cases[] = {
        {XK_Shift_L, Fw::KeyboardShiftModifier, "A"},
        {XK_Control_L, Fw::KeyboardCtrlModifier | Fw::KeyboardCtrlExtraModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        m_events.clear();
        fakeKey(c.modifier, true);
        pumpFor(80);
        EXPECT_TRUE(m_events.empty());
        EXPECT_EQ(g_window->getKeyboardModifiers(), c.bits);

        fakeKey(XK_a, true);
        fakeKey(XK_a, false);
        fakeMotion(20, 20);
        ASSERT_TRUE(pumpUntil([this] {
            return !eventsOfType(Fw::KeyUpInputEvent).empty() && !eventsOfType(Fw::MouseMoveInputEvent).empty();
        }));
        for (const auto& e : m_events)
            EXPECT_EQ(e.keyboardModifiers, c.bits) << int(e.type);
        const auto texts = eventsOfType(Fw::KeyTextInputEvent);
        if (c.text) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].keyText, c.text);
        } else {
            EXPECT_TRUE(texts.empty()); // Ctrl+A types a control byte, which is no text
        }

        fakeKey(c.modifier, false);
        pumpFor(30);
        EXPECT_EQ(g_window->getKeyboardModifiers(), 0);
    }
}

TEST_F(X11WindowTest, MouseButtonsWheelAndMotionArriveWithPositions)
{
    showAndFocus();
    fakeMotion(100, 50);
    ASSERT_TRUE(pumpUntil([] { return g_window->getMousePosition() == Point(100, 50); }));

    struct Case
    {
        unsigned int xbutton;
        uint8_t button;
    };
    for (const Case c : {Case{1, Fw::MouseLeftButton}, Case{3, Fw::MouseRightButton}, Case{2, Fw::MouseMidButton}}) {
        SCOPED_TRACE(int(c.button));
        m_events.clear();
        fakeButton(c.xbutton, true);
        ASSERT_TRUE(pumpUntil([this] { return !m_events.empty(); }));
        EXPECT_EQ(m_events.back().type, Fw::MousePressInputEvent);
        EXPECT_EQ(m_events.back().mouseButton, c.button);
        EXPECT_EQ(m_events.back().mousePosition, Point(100, 50));
        EXPECT_TRUE(g_window->isMouseButtonPressed(c.button));
        EXPECT_TRUE(g_window->isMouseButtonPressed(Fw::MouseNoButton));

        fakeButton(c.xbutton, false);
        ASSERT_TRUE(pumpUntil([this] { return m_events.size() >= 2; }));
        EXPECT_EQ(m_events.back().type, Fw::MouseReleaseInputEvent);
        EXPECT_EQ(m_events.back().mouseButton, c.button);
        // The bit is cleared on the logic thread, after the release event it sees.
        EXPECT_TRUE(g_window->isMouseButtonPressed(c.button));
        g_dispatcher.poll();
        EXPECT_FALSE(g_window->isMouseButtonPressed(c.button));
        EXPECT_FALSE(g_window->isMouseButtonPressed(Fw::MouseNoButton));
    }

    for (const auto& [xbutton, direction] : {std::pair{4u, Fw::MouseWheelUp}, std::pair{5u, Fw::MouseWheelDown}}) {
        m_events.clear();
        fakeButton(xbutton, true);
        fakeButton(xbutton, false);
        ASSERT_TRUE(pumpUntil([this] { return !m_events.empty(); }));
        pumpFor(20);
        ASSERT_EQ(m_events.size(), 1u);
        EXPECT_EQ(m_events[0].type, Fw::MouseWheelInputEvent);
        EXPECT_EQ(m_events[0].wheelDirection, direction);
        EXPECT_EQ(m_events[0].mouseButton, Fw::MouseMidButton);
        EXPECT_EQ(m_events[0].mousePosition, Point(100, 50));
    }

    // Movement is reported in window units and relative to the previous position.
    g_window->setDisplayDensity(2.0f);
    m_events.clear();
    fakeMotion(140, 90);
    ASSERT_TRUE(pumpUntil([this] { return !m_events.empty(); }));
    EXPECT_EQ(m_events.back().type, Fw::MouseMoveInputEvent);
    EXPECT_EQ(m_events.back().mousePosition, Point(70, 45));
    EXPECT_EQ(m_events.back().mouseMoved, Point(70, 45) - Point(100, 50));
    g_window->setDisplayDensity(1.0f);

    // Dragged outside the window, the position stays on its edges.
    fakeMotion(100, 50);
    fakeButton(1, true);
    fakeMotion(-30, g_window->getHeight() + 40);
    ASSERT_TRUE(pumpUntil([] { return g_window->getMousePosition().x == 0; }));
    EXPECT_EQ(g_window->getMousePosition(), Point(0, g_window->getHeight()));
    fakeButton(1, false);
    pumpFor(20);
    g_dispatcher.poll();
}

TEST_F(X11WindowTest, NativeSizesAreClampedAndResizeHonoursTheMinimum)
{
    showAndFocus();
    const struct
    {
        Size native;
        Size expected;
    } cases[] = {
        {Size(10, 10), Size(32, 32)},
        {Size(8000, 5000), Size(7680, 4320)},
        {Size(640, 500), Size(640, 500)},
    };
    for (const auto& c : cases) {
        XResizeWindow(m_display, m_window, unsigned(c.native.width()), unsigned(c.native.height()));
        XSync(m_display, False);
        EXPECT_TRUE(pumpUntil([&] { return g_window->getSize() == c.expected; })) << c.native.width();
        ASSERT_FALSE(m_resizes.empty());
        EXPECT_EQ(m_resizes.back(), c.expected);
    }

    // Below the minimum (600 x 480 by default) in either dimension: ignored.
    g_window->resize(Size(500, 500));
    pumpFor(50);
    EXPECT_EQ(g_window->getSize(), Size(640, 500));
    g_window->resize(Size(700, 520));
    EXPECT_TRUE(pumpUntil([] { return g_window->getSize() == Size(700, 520); }));

    // Without callbacks installed, size changes and close requests are harmless.
    g_window->setOnResize({});
    g_window->setOnClose({});
    g_window->resize(Size(600, 480));
    pumpUntil([] { return g_window->getSize() == Size(600, 480); });
    EXPECT_EQ(g_window->getSize(), Size(600, 480));
}

TEST_F(X11WindowTest, CloseRequestCallsOnClose)
{
    showAndFocus();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    XSendEvent(m_display, m_window, False, 0, &event);
    XSync(m_display, False);
    ASSERT_TRUE(pumpUntil([this] { return m_closes == 1; }));
    EXPECT_TRUE(g_window->isVisible()); // the window is not destroyed

    // Alt+F4 asks the same way and types nothing.
    m_events.clear();
    fakeKey(XK_Alt_L, true);
    fakeKey(XK_F4, true);
    fakeKey(XK_F4, false);
    fakeKey(XK_Alt_L, false);
    ASSERT_TRUE(pumpUntil([this] { return m_closes == 2; }));
    EXPECT_TRUE(eventsOfType(Fw::KeyDownInputEvent).empty());
}

TEST_F(X11WindowTest, TitleIconAndHiddenMaximiseAreSetAsProperties)
{
    // The window's property changes travel on its own connection: once that connection has
    // been synchronised the server has carried them out, and this test's connection reads
    // them, however busy the server is.
    const auto syncWindow = [] { XSync(g_x11Window.getNativeDisplay(), False); };
    g_window->setTitle("Caf\xE9");
    syncWindow();
    Atom type = None;
    EXPECT_EQ(readProperty(m_display, m_window, "_NET_WM_NAME", &type), "Caf\xC3\xA9");
    EXPECT_EQ(type, XInternAtom(m_display, "UTF8_STRING", False));
    EXPECT_EQ(readProperty(m_display, m_window, "WM_NAME", &type), "Caf\xE9");
    EXPECT_EQ(type, XA_STRING);

    PixelImage icon;
    icon.size = Size(2, 1);
    icon.pixels = {255, 0, 0, 255, 0, 0, 255, 128};
    g_window->internalSetIcon(icon);
    syncWindow();
    // Format-32 data comes back as longs, sign-extended: compare the 32-bit words.
    std::vector<uint32_t> words;
    for (const long value : readLongProperty(m_display, m_window, "_NET_WM_ICON"))
        words.push_back(uint32_t(value));
    const std::vector<uint32_t> expected = {2, 1, 0xffff0000u, 0x800000ffu};
    EXPECT_EQ(words, expected);

    // Placement changes keep a hidden window hidden; full screen is asked for once.
    g_window->hide();
    ASSERT_TRUE(pumpUntil([] { return !g_window->isVisible(); }));
    g_window->move(Point(10, 20));
    EXPECT_TRUE(pumpUntil([] { return g_window->getPosition() == Point(10, 20); }));
    syncWindow();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_display, m_window, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    const long fullscreen = long(XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False));
    g_window->setFullscreen(true);
    g_window->setFullscreen(true);
    EXPECT_TRUE(g_window->isFullscreen());
    syncWindow();
    std::vector<long> states = readLongProperty(m_display, m_window, "_NET_WM_STATE");
    EXPECT_EQ(std::count(states.begin(), states.end(), fullscreen), 1);
    g_window->setFullscreen(false);
    EXPECT_FALSE(g_window->isFullscreen());
    syncWindow();
    states = readLongProperty(m_display, m_window, "_NET_WM_STATE");
    EXPECT_EQ(std::count(states.begin(), states.end(), fullscreen), 0);

    // Maximise asked while hidden is carried out by the next show.
    g_window->maximize();
    EXPECT_TRUE(g_window->isMaximized());
    g_window->show();
    ASSERT_TRUE(pumpUntil([] { return g_window->isVisible(); }));
    states = readLongProperty(m_display, m_window, "_NET_WM_STATE");
    const long vert = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horz = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    EXPECT_NE(std::find(states.begin(), states.end(), vert), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), horz), states.end());
    EXPECT_TRUE(g_window->isMaximized());

    // The state follows the property (a window manager restoring the window).
    XDeleteProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_STATE", False));
    XSync(m_display, False);
    EXPECT_TRUE(pumpUntil([] { return !g_window->isMaximized(); }));
}

// ---------------------------------------------------------------------------------------
// Clipboard

// A plain Xlib client that owns CLIPBOARD with UTF-8 text and answers requests on its own
// thread, as another program would.
class ForeignClipboardOwner
{
public:
    explicit ForeignClipboardOwner(std::string utf8) : m_text(std::move(utf8))
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~ForeignClipboardOwner()
    {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool owns() const { return m_owned; }

private:
    void serve()
    {
        while (!m_stop) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionClear)
                    m_owned = false;
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.target == m_utf8) {
                    XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(m_text.data()), int(m_text.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(m_display, request.requestor, False, 0, &reply);
                XFlush(m_display);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string m_text;
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = None;
    Atom m_utf8 = None;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_owned{true};
    std::thread m_thread;
};

TEST_F(X11WindowTest, ClipboardReadsForeignUtf8AsInternalText)
{
    const struct
    {
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
        // Code points above 255 and in 128..159 have no place in the internal text.
        {"a\xE2\x82\xAC"
         "b\xC2\x85"
         "c",
         "abc"},
        {"", ""},
    };
    for (const auto& c : cases) {
        ForeignClipboardOwner owner(c.utf8);
        EXPECT_EQ(g_window->getClipboardText(), c.expected);
    }
}

TEST_F(X11WindowTest, ClipboardServesLatin1TextAsUtf8)
{
    g_window->setClipboardText("caf\xE9 \xFF");
    // While we own the selection our own reads need no round trip.
    EXPECT_EQ(g_window->getClipboardText(), "caf\xE9 \xFF");

    // A raw requestor on another connection, answered by the window's pump.
    const Window requestor = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    const Atom property = XInternAtom(m_display, "TEST_CLIP", False);
    auto request = [&](const char* target) {
        XConvertSelection(m_display, clipboard, XInternAtom(m_display, target, False), property, requestor,
                          CurrentTime);
        XSync(m_display, False);
        XEvent event{};
        const bool answered =
            pumpUntil([&] { return XCheckTypedWindowEvent(m_display, requestor, SelectionNotify, &event) == True; });
        EXPECT_TRUE(answered) << target;
        EXPECT_NE(event.xselection.property, None) << target;
        return readProperty(m_display, requestor, "TEST_CLIP");
    };
    EXPECT_EQ(request("UTF8_STRING"), "caf\xC3\xA9 \xC3\xBF");
    EXPECT_EQ(request("STRING"), "caf\xE9 \xFF");

    const std::string targets = request("TARGETS");
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    bool offersUtf8 = false;
    for (size_t i = 0; i + sizeof(long) <= targets.size(); i += sizeof(long)) {
        long value;
        std::memcpy(&value, targets.data() + i, sizeof(long));
        offersUtf8 |= Atom(value) == utf8;
    }
    EXPECT_TRUE(offersUtf8);
    XDestroyWindow(m_display, requestor);
}

// ---------------------------------------------------------------------------------------
// Cursors

PixelImage solidCursor(int width, int height, uint8_t red)
{
    PixelImage image;
    image.size = Size(width, height);
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {red, 0, 0, 255});
    return image;
}

TEST_F(X11WindowTest, CursorsAreShownRestoredAndAnimated)
{
    const int still = g_window->internalLoadMouseCursor(solidCursor(4, 4, 10), Point(1, 1));
    ASSERT_GE(still, 0);

    // Pixels that do not match the size make no cursor.
    PixelImage broken = solidCursor(4, 4, 10);
    broken.pixels.pop_back();
    EXPECT_EQ(g_window->internalLoadMouseCursor(broken, Point(0, 0)), -1);

    g_window->setMouseCursor(still);
    EXPECT_EQ(g_x11Window.getCurrentCursorId(), still);
    const unsigned long shown = g_x11Window.getShownCursor();
    EXPECT_NE(shown, 0u);
    for (const int bad : {-1, g_x11Window.getCursorCount()}) {
        g_window->setMouseCursor(bad);
        EXPECT_EQ(g_x11Window.getCurrentCursorId(), still);
        EXPECT_EQ(g_x11Window.getShownCursor(), shown);
    }

    g_window->restoreMouseCursor();
    EXPECT_EQ(g_x11Window.getCurrentCursorId(), -1);
    EXPECT_EQ(g_x11Window.getShownCursor(), 0u);

    // Three frames of 100, 100 and 200 ms on the application clock.
    PixelImage animated = solidCursor(2, 2, 0);
    for (const int delay : {100, 100, 200})
        animated.frames.push_back({Size(2, 2), solidCursor(2, 2, uint8_t(delay)).pixels, delay});
    const int animation = g_window->internalLoadMouseCursor(animated, Point(0, 0));
    ASSERT_GE(animation, 0);

    int64_t now = 1'000'000'000;
    g_clock.setMicros(now);
    g_window->setMouseCursor(animation);
    const struct
    {
        int advanceMs;
        int frame;
    } steps[] = {{50, 0}, {50, 1}, {100, 2}, {150, 2}, {50, 0}, {100, 1}};
    for (const auto& step : steps) {
        now += step.advanceMs * 1000;
        g_clock.setMicros(now);
        g_window->poll();
        EXPECT_EQ(g_x11Window.getCursorFrame(), step.frame) << step.advanceMs;
    }
    g_window->restoreMouseCursor();
    const int frame = g_x11Window.getCursorFrame();
    now += 1000 * 1000;
    g_clock.setMicros(now);
    g_window->poll();
    EXPECT_EQ(g_x11Window.getCursorFrame(), frame);
    EXPECT_EQ(g_x11Window.getShownCursor(), 0u);
    g_clock.update();
}

TEST_F(X11WindowTest, SystemCursorNamesAreCaseSensitive)
{
    auto shownFor = [](const std::string& name) {
        g_window->setSystemCursor(name);
        EXPECT_EQ(g_x11Window.getCurrentCursorId(), -1);
        return g_x11Window.getShownCursor();
    };
    EXPECT_EQ(shownFor("pointer"), shownFor("hand"));
    EXPECT_EQ(shownFor("Pointer"), shownFor("arrow"));
    EXPECT_EQ(shownFor("no-such-cursor"), shownFor("arrow"));
    EXPECT_NE(shownFor("pointer"), shownFor("arrow"));
    EXPECT_NE(shownFor("text"), shownFor("arrow"));
    g_window->restoreMouseCursor();
    EXPECT_EQ(g_x11Window.getShownCursor(), 0u);
}

TEST_F(X11WindowTest, HiddenMouseIsShownAgainBySettingACursor)
{
    g_window->hideMouse();
    EXPECT_LT(g_x11Window.getCursorDisplayCount(), 0);
    g_window->setSystemCursor("text");
    EXPECT_EQ(g_x11Window.getCursorDisplayCount(), 0);
    // A later hide still hides: setting cursors does not pile up the count.
    g_window->setSystemCursor("arrow");
    g_window->hideMouse();
    EXPECT_LT(g_x11Window.getCursorDisplayCount(), 0);
    g_window->showMouse();
    EXPECT_EQ(g_x11Window.getCursorDisplayCount(), 0);
    g_window->restoreMouseCursor();
}

// ---------------------------------------------------------------------------------------
// Key translation

TEST(X11KeyTranslation, KeySymsBecomeFrameworkKeys)
{
    const struct
    {
        unsigned long sym;
        unsigned long lookedUp;
        uint8_t key;
    } cases[] = {
        {XK_a, XK_a, Fw::KeyA},
        {XK_a, XK_A, Fw::KeyA},
        {XK_z, XK_z, Fw::KeyZ},
        {XK_5, XK_percent, Fw::Key5},
        {XK_Escape, XK_Escape, Fw::KeyEscape},
        {XK_Return, XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, XK_KP_Enter, Fw::KeyEnter},
        {XK_Up, XK_Up, Fw::KeyUp},
        {XK_Right, XK_Right, Fw::KeyRight},
        {XK_F5, XK_F5, Fw::KeyF5},
        {XK_F6, XK_F6, 134},
        {XK_F12, XK_F12, 140},
        {XK_grave, XK_grave, Fw::KeyGrave},
        {XK_bracketright, XK_bracketright, 93},
        {XK_space, XK_space, Fw::KeySpace},
        // Keypad: Num Lock off gives the keypad codes, on gives only text.
        {XK_KP_Home, XK_KP_Home, 148},
        {XK_KP_Up, XK_KP_Up, 149},
        {XK_KP_Insert, XK_KP_Insert, 141},
        {XK_KP_Begin, XK_KP_Begin, 146},
        {XK_KP_Prior, XK_KP_Prior, 150},
        {XK_KP_Home, XK_KP_7, Fw::KeyUnknown},
        {XK_KP_Insert, XK_KP_0, Fw::KeyUnknown},
        {XK_KP_Delete, XK_KP_Decimal, Fw::KeyUnknown},
        {XK_KP_Delete, XK_KP_Delete, Fw::KeyDelete},
        {XK_KP_Add, XK_KP_Add, Fw::KeyUnknown},
        // Modifier keys only change the modifier bits.
        {XK_Shift_L, XK_Shift_L, Fw::KeyUnknown},
        {XK_Control_R, XK_Control_R, Fw::KeyUnknown},
        {XK_Alt_L, XK_Alt_L, Fw::KeyUnknown},
        {XK_Super_L, XK_Super_L, Fw::KeyUnknown},
        {XK_Num_Lock, XK_Num_Lock, Fw::KeyNumLock},
        {XK_eacute, XK_eacute, Fw::KeyUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_x11Window.retranslateKeySym(c.sym, c.lookedUp), c.key) << std::hex << c.sym << " " << c.lookedUp;
}

} // namespace
