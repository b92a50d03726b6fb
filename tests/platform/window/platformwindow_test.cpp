// The platform-neutral window logic (key table, repeats, modifiers, buttons) on a window
// with no native side, driven on a fixed application clock.

#include "app/runtime/clock.h"
#include "platform/window/platformwindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window whose native calls do nothing or just record their arguments. The using declarations
// make the base class's key functions public, so a test plays the part of the native event source.
class FakeWindow : public PlatformWindow
{
public:
    void init() override {}
    void terminate() override {}
    void move(const Point&) override {}
    void resize(const Size&) override {}
    void show() override {}
    void hide() override {}
    void maximize() override {}
    // Repeats come only from here, so a test decides when they can fire by setting the clock and
    // then polling.
    void poll() override { processKeyRepeat(); }
    void swapBuffers() override {}
    void showMouse() override {}
    void hideMouse() override {}
    void setMouseCursor(int) override {}
    void restoreMouseCursor() override {}
    void setTitle(std::string_view) override {}
    void setMinimumSize(const Size&) override {}
    void setFullscreen(bool) override {}
    void setVerticalSync(bool) override {}
    void setIcon(const std::string&) override {}
    void setClipboardText(std::string_view) override {}
    Size getDisplaySize() override { return Size(800, 600); }
    std::string getClipboardText() override { return {}; }
    std::string getPlatformType() override { return "fake"; }
    int internalLoadMouseCursor(const PixelImage& image, const Point&) override
    {
        // The index in this list serves as the cursor id, so the first loaded cursor is 0.
        loadedCursors.push_back(image.size);
        return int(loadedCursors.size()) - 1;
    }
    void applyDisplayDensity(float density) override { densities.push_back(density); }

    using PlatformWindow::processKeyDown;
    using PlatformWindow::processKeyUp;
    using PlatformWindow::releaseAllKeys;
    // Sets the bit in the base class's mask directly, so no input event is sent.
    void pressButton(uint8_t button) { m_mouseButtonStates |= 1u << button; }

    std::vector<Size> loadedCursors;
    std::vector<float> densities;
};

// The parts of an input event that the tests compare, in the order they were delivered.
struct Seen
{
    uint8_t type;
    uint8_t key;
    // Milliseconds since the key went down: a key pressed at 1000 that repeats at 1032 has 32.
    int ticks;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    // Without the casts the uint8_t fields would print as characters in a failed comparison.
    return out << "{" << int(s.type) << ", " << int(s.key) << ", " << s.ticks << "}";
}

// Sets the application clock before the window is made: the window's key-repeat timer
// starts from the clock's time at construction, and the real time an earlier test left there
// (its TearDown updates the clock) would lie beyond the fixed times these tests use.
struct ClockAt
{
    explicit ClockAt(int64_t ms) { g_clock.setMicros(ms * 1000); }
};

class PlatformWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Key presses in the tests happen at 1000 unless the time is moved, so expected ticks are
        // the clock minus 1000.
        setTime(1000);
        window.setOnInputEvent([this](const InputEvent& e) { seen.push_back({e.type, e.keyCode, e.autoRepeatTicks}); });
    }
    // The clock is global; without this the fixed time would stay in force for later tests.
    void TearDown() override { g_clock.update(); }

    void setTime(int64_t ms)
    {
        now = ms;
        g_clock.setMicros(ms * 1000);
    }

    // Members are built in the order they are declared, so this one has to stay above window.
    ClockAt startTime{0}; // before the window: see ClockAt
    FakeWindow window;
    std::vector<Seen> seen;
    int64_t now = 0;
};

TEST_F(PlatformWindowTest, HeldKeyRepeatsAtItsDelay)
{
    window.processKeyDown(Fw::KeyA);
    window.processKeyDown(Fw::KeyA); // the native repeat of a held key: nothing
    // Repeats fire once the delay has passed since the last one, looked at no more often
    // than every 2 ms: at 1030 the last look (1029) is too recent, so 1032 fires.
    for (const int t : {1010, 1029, 1030, 1032, 1045, 1061, 1075, 1100, 1105}) {
        setTime(t);
        window.poll();
    }
    window.processKeyUp(Fw::KeyA);
    window.processKeyUp(Fw::KeyA);
    // The first press is sent together with the down event. After the repeat at 1032, 1061 is only
    // 29 ms later and stays silent, while 1075 is 43 ms later and fires. From there 1100 is 25 ms
    // on and too early, and 1105, exactly 30 ms on, fires. The second release adds nothing.
    const std::vector<Seen> expected = {
        {Fw::KeyDownInputEvent, Fw::KeyA, 0},    {Fw::KeyPressInputEvent, Fw::KeyA, 0},
        {Fw::KeyPressInputEvent, Fw::KeyA, 32},  {Fw::KeyPressInputEvent, Fw::KeyA, 75},
        {Fw::KeyPressInputEvent, Fw::KeyA, 105}, {Fw::KeyUpInputEvent, Fw::KeyA, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(PlatformWindowTest, KeyDelayIsPerKeyAndBounded)
{
    window.setKeyDelay(Fw::KeyB, 100);
    window.setKeyDelay(200, 10); // outside the key table: ignored
    EXPECT_FALSE(window.isKeyPressed(200));
    window.processKeyDown(Fw::KeyB);
    window.processKeyDown(Fw::KeyC);
    // Drops the down and first press events, leaving just the repeats to compare.
    seen.clear();
    setTime(1050);
    window.poll();
    setTime(1100);
    window.poll();
    // At 1050 key C is past its default delay, but B has waited only 50 of its 100 ms. At 1100
    // both are due, and C's ticks still count from its press, not from its last repeat.
    const std::vector<Seen> expected = {
        {Fw::KeyPressInputEvent, Fw::KeyC, 50},
        {Fw::KeyPressInputEvent, Fw::KeyB, 100},
        {Fw::KeyPressInputEvent, Fw::KeyC, 100},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(PlatformWindowTest, ModifierKeysOnlyChangeTheModifierBits)
{
    const struct
    {
        uint8_t key;
        int bits;
    } cases[] = {
        {Fw::KeyShift, Fw::KeyboardShiftModifier},
        {Fw::KeyCtrl, Fw::KeyboardCtrlModifier | Fw::KeyboardCtrlExtraModifier},
        {Fw::KeyAlt, Fw::KeyboardAltModifier},
        {Fw::KeyMeta, Fw::KeyboardMetaModifier},
    };
    // Each key is released before the next one goes down, so the mask must return to 0 every time.
    // Modifiers are not entered in the table of pressed keys and send no events.
    for (const auto& c : cases) {
        window.processKeyDown(c.key);
        EXPECT_EQ(window.getKeyboardModifiers(), c.bits);
        EXPECT_FALSE(window.isKeyPressed(c.key));
        window.processKeyUp(c.key);
        EXPECT_EQ(window.getKeyboardModifiers(), 0);
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(PlatformWindowTest, NumLockReleaseLetsGoOfKeypadKeysFirst)
{
    window.processKeyDown(149);
    window.processKeyDown(Fw::KeyNumLock);
    seen.clear();
    // Key 149 is still held here, so its up event has to come out before NumLock's own; otherwise
    // it would stay pressed.
    window.processKeyUp(Fw::KeyNumLock);
    const std::vector<Seen> expected = {{Fw::KeyUpInputEvent, 149, 0}, {Fw::KeyUpInputEvent, Fw::KeyNumLock, 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(PlatformWindowTest, ReleasingAllKeysClearsModifiersAndButtons)
{
    window.processKeyDown(Fw::KeyA);
    window.processKeyDown(Fw::KeyEnter);
    window.processKeyDown(Fw::KeyShift);
    window.pressButton(Fw::MouseRightButton);
    // Asked with MouseNoButton, the query tells whether some button is down, whichever it is.
    EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseNoButton));
    EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseRightButton));
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseLeftButton));
    seen.clear();
    window.releaseAllKeys();
    // The order is not that of the presses: Enter is let go before A, though A went down first.
    // Shift sends no up event, but its modifier bit is cleared.
    const std::vector<Seen> expected = {{Fw::KeyUpInputEvent, Fw::KeyEnter, 0}, {Fw::KeyUpInputEvent, Fw::KeyA, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(window.getKeyboardModifiers(), 0);
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseNoButton));
}

TEST_F(PlatformWindowTest, WithoutCallbackKeysStillTrackState)
{
    window.setOnInputEvent({});
    window.processKeyDown(Fw::KeyA);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyA));
    // Well past the repeat delay with the key still held, so the repeat path runs without a
    // callback too.
    setTime(1100);
    window.poll();
    window.processKeyUp(Fw::KeyA);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyA));
}

TEST_F(PlatformWindowTest, DensityChangesReachTheNativeSideOnce)
{
    window.setDisplayDensity(1.0f);
    window.setDisplayDensity(2.0f);
    window.setDisplayDensity(2.0f);
    // The first call changes nothing, since a new window already has density 1.0, and the repeated
    // 2.0 is dropped, which leaves one native call.
    EXPECT_EQ(window.densities, std::vector<float>{2.0f});
    EXPECT_EQ(window.getDisplayDensity(), 2.0f);
}

TEST_F(PlatformWindowTest, CursorFilesNeedADecoderAndFourChannels)
{
    // No image loader is set yet, so loading fails before a file name matters.
    EXPECT_EQ(window.loadMouseCursor("/cursors/none", Point(0, 0)), -1);

    // The file name picks the outcome: no image, three channels or four.
    window.setImageLoader([](const std::string& file) -> PixelImagePtr {
        if (file == "/missing")
            return nullptr;
        auto image = std::make_shared<PixelImage>();
        image->size = Size(2, 2);
        image->channels = file == "/rgb" ? 3 : 4;
        // Room for 2 x 2 pixels: 12 bytes with three channels, 16 with four.
        image->pixels.assign(size_t(image->channels) * 4, 0);
        return image;
    });
    EXPECT_EQ(window.loadMouseCursor("/missing", Point(0, 0)), -1);
    EXPECT_EQ(window.loadMouseCursor("/rgb", Point(0, 0)), -1);
    EXPECT_EQ(window.loadMouseCursor("/rgba", Point(1, 1)), 0);
    // Only the accepted image reached the native side; the refused ones used up no cursor id,
    // which is why the good one got 0.
    EXPECT_EQ(window.loadedCursors, std::vector<Size>{Size(2, 2)});
}

} // namespace
