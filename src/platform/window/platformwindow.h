#pragma once

// The operating-system-independent half of the program's one native window (g_window).
// Thread: the main thread owns it. poll() runs there and writes the key table, the flags and
// the current event. Everything scripts and the draw loop read from other threads (sizes,
// positions, flags, pressed keys, key delays, mouse position and modifiers) is held in
// atomics, so a read is never torn and may only be one poll old. The current event itself
// is the main thread's. The mouse-button mask is atomic because the main thread sets bits
// while the logic thread clears released ones.

#include "platform/window/inputevent.h"
#include "app/runtime/timer.h"
#include "platform/window/keys.h"
#include "util/geometry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Color;

// Decoded pixels for a cursor or the window icon: rows of bytes, `channels` bytes per pixel
// (4 = RGBA). An animated image also lists its frames, each RGBA with its delay in ms.
struct PixelImage
{
    struct Frame
    {
        Size size;
        std::vector<uint8_t> pixels;
        int delay = 0;
    };

    Size size;
    int channels = 4;
    std::vector<uint8_t> pixels;
    std::vector<Frame> frames;
};
using PixelImagePtr = std::shared_ptr<PixelImage>;

class PlatformWindow
{
public:
    struct KeyState
    {
        int64_t firstPressTicks = 0; // main thread only
        int64_t lastRepeatTicks = 0; // main thread only
        std::atomic<bool> pressed{false};
        std::atomic<uint8_t> delay{30}; // ms between repeated key presses
    };

    using CloseCallback = std::function<void()>;
    using ResizeCallback = std::function<void(const Size&)>;
    using InputEventCallback = std::function<void(const InputEvent&)>;
    // Decodes an image file (a virtual path, default extension "png") for cursors and the
    // icon; returns null when the file cannot be read or decoded. Installed by graphics
    // start-up; until then cursor and icon files cannot be loaded.
    using ImageLoader = std::function<PixelImagePtr(const std::string& file)>;

    PlatformWindow();
    virtual ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& pos) = 0;
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void maximize() = 0;
    virtual void poll() = 0;
    virtual void swapBuffers() = 0;
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(std::string_view /*message*/) {}
    // Loads the image through the image loader and hands it to internalLoadMouseCursor.
    // Runs on the calling thread. Returns the new cursor id or -1.
    virtual int loadMouseCursor(const std::string& file, const Point& hotSpot);
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setSystemCursor(const std::string& /*name*/) {}
    virtual void setTitle(std::string_view title) = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setVerticalSync(bool enable) = 0;
    virtual void setIcon(const std::string& file) = 0;
    virtual void setClipboardText(std::string_view text) = 0;
    virtual void setTitleBarColor(const Color& /*color*/) {}
    virtual Size getDisplaySize() = 0;
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    // Builds a cursor from 4-channel pixels (an image-less entry: callers may build the
    // pixels themselves). Returns the new cursor id or -1.
    virtual int internalLoadMouseCursor(const PixelImage& image, const Point& hotSpot) = 0;
    // Sets the window icon from 4-channel pixels (the image-less half of setIcon).
    virtual void internalSetIcon(const PixelImage& /*image*/) {}
    virtual void applyDisplayDensity(float /*density*/) {}

    // Script-visible reads from any thread (see the note at the top).
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }
    Size getUnmaximizedSize() const { return m_unmaximizedSize; }
    Size getSize() const { return m_size; }
    Size getMinimumSize() const { return m_minimumSize; }
    int getWidth() const { return getSize().width(); }
    int getHeight() const { return getSize().height(); }
    Point getUnmaximizedPos() const { return m_unmaximizedPosition; }
    Point getPosition() const { return m_position; }
    int getX() const { return getPosition().x; }
    int getY() const { return getPosition().y; }
    Point getMousePosition() const { return m_mousePosition.load(std::memory_order_relaxed); }
    int getKeyboardModifiers() const { return m_keyboardModifiers.load(std::memory_order_relaxed); }
    float getDisplayDensity() const { return m_displayDensity; }
    bool isVisible() const { return m_visible; }
    bool hasFocus() const { return m_focused; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isMaximized() const { return m_maximized; }
    bool isVerticalSync() const { return m_verticalSync; }
    // Codes outside the key table answer false.
    bool isKeyPressed(uint8_t key) const { return key < Fw::KeyCount && m_keys[key].pressed; }
    bool isMouseButtonPressed(uint8_t button) const;
    uint32_t getMouseButtonStates() const { return m_mouseButtonStates.load(std::memory_order_relaxed); }
    const KeyState& getKeyState(uint8_t key) const { return m_keys[key < Fw::KeyCount ? key : 0]; }
    // Main thread only.
    const InputEvent& getInputEvent() const { return m_inputEvent; }

    // A key code outside the key table is ignored.
    void setKeyDelay(uint8_t key, uint8_t delay);

    // Native side: the application and the native window.
    void setDisplayDensity(float density);
    void setOnClose(CloseCallback callback) { m_onClose = std::move(callback); }
    void setOnResize(ResizeCallback callback) { m_onResize = std::move(callback); }
    void setOnInputEvent(InputEventCallback callback) { m_onInputEvent = std::move(callback); }
    void setImageLoader(ImageLoader loader) { m_imageLoader = std::move(loader); }
    // Title-bar colour from three channels: 0..255 as int or byte, or 0..1 as float; alpha 1.
    void setTitleBarColor(int r, int g, int b);
    void setTitleBarColor(uint8_t r, uint8_t g, uint8_t b);
    void setTitleBarColor(float r, float g, float b);

    // Whether the window's picture was lost or moved (shown, exposed, resized) since the last
    // call: the next frame must be drawn even if nothing in it changed. Main thread.
    bool takeRepaintRequest() { return m_repaintRequested.exchange(false); }
    bool isRepaintRequested() const { return m_repaintRequested.load(); }

    // Before the main thread sleeps until there is work: sends what is queued for the window
    // system and answers the descriptor that becomes readable when it has new events (-1 when
    // there is none to watch). Answers false when the window must be polled again soon instead
    // (events already read and waiting, a key held down for auto-repeat, an animated cursor).
    // Main thread.
    virtual bool prepareToSleep(int& fd)
    {
        fd = -1;
        return !isAnyKeyPressed();
    }

    // Extra listeners that see the current event after the native window handled a message
    // (the map watches Shift through one). Appended during start-up, then read on the main thread.
    std::vector<InputEventCallback>& inputListeners() { return m_inputListeners; }

protected:
    void processKeyDown(uint8_t key);
    void processKeyUp(uint8_t key);
    void processKeyRepeat();
    bool isAnyKeyPressed() const;
    void releaseAllKeys();
    void updateUnmaximizedCoords();

    void callInputEvent();
    void callInputListeners();
    // Copies the current event's mouse position and modifiers to the values other threads
    // read; called wherever the main thread changes them.
    void publishInputState()
    {
        m_mousePosition.store(m_inputEvent.mousePosition, std::memory_order_relaxed);
        m_keyboardModifiers.store(m_inputEvent.keyboardModifiers, std::memory_order_relaxed);
    }

    std::array<KeyState, Fw::KeyCount> m_keys{};
    Timer m_keyPressTimer;

    std::atomic<Size> m_size{Size()};
    std::atomic<Size> m_minimumSize{Size()};
    std::atomic<Point> m_position{Point()};
    std::atomic<Size> m_unmaximizedSize{Size()};
    std::atomic<Point> m_unmaximizedPosition{Point()};

    InputEvent m_inputEvent;
    std::atomic<Point> m_mousePosition{Point()};
    std::atomic<int> m_keyboardModifiers{0};
    std::atomic<uint32_t> m_mouseButtonStates{0};

    std::atomic<bool> m_visible{false};
    std::atomic<bool> m_focused{false};
    std::atomic<bool> m_fullscreen{false};
    std::atomic<bool> m_maximized{false};
    std::atomic<bool> m_verticalSync{false};
    std::atomic<bool> m_repaintRequested{true};
    std::atomic<float> m_displayDensity{1.0f};

    CloseCallback m_onClose;
    ResizeCallback m_onResize;
    InputEventCallback m_onInputEvent;
    std::vector<InputEventCallback> m_inputListeners;
    ImageLoader m_imageLoader;
};

// g_window, the handle of the process's one window. This floor owns the handle; the
// application installs its native window (the X11 window on Linux) when it is constructed,
// before anything opens or reads the window. Until then, and in programs that install none,
// calls reach a headless window that opens nothing (see headlesswindow.h). The handle is
// constant-initialised, so it may be used during static initialisation. Installing is
// main-thread work done before other threads start; reads are plain.
class WindowService
{
public:
    constexpr explicit WindowService(PlatformWindow& fallback) noexcept : m_window(&fallback) {}
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    PlatformWindow* operator->() const noexcept { return m_window; }
    PlatformWindow& operator*() const noexcept { return *m_window; }
    PlatformWindow* get() const noexcept { return m_window; }
    void install(PlatformWindow& window) noexcept { m_window = &window; }

private:
    PlatformWindow* m_window;
};

extern WindowService g_window;
