#pragma once

// The Linux window: an Xlib window with a GLX OpenGL context, the input pump, cursors and
// the CLIPBOARD selection. Thread: the main thread owns the X connection, the context and the
// pump; operations called from other threads are posted to g_mainDispatcher (they run at once
// on the main thread). Cursor creation and clipboard reads may run on any thread: cursor
// pixels are queued under a lock and turned into X cursors on the main thread, and clipboard
// reads use a second X connection of their own.

#include "platform/window/platformwindow.h"

#include <absl/container/flat_hash_map.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct _XDisplay;
struct __GLXcontextRec;
union _XEvent;

class X11Window : public PlatformWindow
{
public:
    X11Window();

    void init() override;
    void terminate() override;
    void move(const Point& pos) override;
    void resize(const Size& size) override;
    void show() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    bool prepareToSleep(int& fd) override;
    void swapBuffers() override;
    void showMouse() override;
    void hideMouse() override;
    void displayFatalError(std::string_view message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    void setSystemCursor(const std::string& name) override;
    void setTitle(std::string_view title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const std::string& file) override;
    void setClipboardText(std::string_view text) override;
    void setTitleBarColor(const Color& color) override;
    Size getDisplaySize() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override { return "X11-GLX"; }
    int internalLoadMouseCursor(const PixelImage& image, const Point& hotSpot) override;
    void internalSetIcon(const PixelImage& image) override;

    using PlatformWindow::setTitleBarColor;

    // Keysym (as X reports it, unshifted) to key code; 0 for keys that make no key event.
    uint8_t retranslateKeySym(unsigned long keySym, unsigned long lookedUpKeySym) const;

    // Native handles, for graphics start-up and tests. Main thread.
    _XDisplay* getNativeDisplay() const { return m_display; }
    unsigned long getNativeWindow() const { return m_window; }
    bool hasGLContext() const { return m_glContext != nullptr; }
    bool isHidden() const { return m_hidden; }
    // The cursor shown over the client area (0: the default arrow), the loaded cursor shown
    // (-1: none) and its frame.
    unsigned long getShownCursor() const { return m_cursor; }
    unsigned long getDefaultCursor() const { return m_defaultCursor; }
    int getCurrentCursorId() const { return m_currentCursor; }
    int getCursorFrame() const { return m_cursorFrame; }
    int getCursorDisplayCount() const { return m_cursorDisplayCount; }
    int getCursorCount();
    bool isExtensionSupported(std::string_view name) const;

private:
    struct CursorEntry
    {
        // ARGB (premultiplied) pixels of each frame until the main thread builds the X cursors.
        struct Frame
        {
            Size size;
            std::vector<uint32_t> argb;
        };
        std::vector<Frame> pending;
        Point hotSpot;
        std::vector<unsigned long> frames; // X cursors, built on first use
        std::vector<int> delays;
        bool failed = false;
    };

    void internalCreateWindow();
    void internalCreateGLContext();
    void internalActivateGLContext();
    void internalDestroyGLContext();
    void handleEvent(_XEvent& event);
    void handleKey(_XEvent& event, bool press);
    void handleSelectionRequest(_XEvent& event);
    void updateModifiers(unsigned int state);
    void handleResize(int width, int height, bool forced);
    void updateWmState();
    void setWmStateProperty();
    void sendWmState(bool add, unsigned long atom1, unsigned long atom2);
    void updateSizeHints();
    bool buildCursorFrames(CursorEntry& entry);
    void applyCursor();
    void updateCursorAnimation();
    void postTask(std::function<void()> task);
    unsigned long atom(int index) const { return m_atoms[index]; }

    absl::flat_hash_map<unsigned long, uint8_t> m_keyMap;

    _XDisplay* m_display = nullptr;
    int m_screen = 0;
    unsigned long m_rootWindow = 0;
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    void* m_fbConfig = nullptr;
    __GLXcontextRec* m_glContext = nullptr;
    std::vector<unsigned long> m_atoms;

    bool m_hidden = true;
    Size m_nativeSize; // the client size X last reported, clamped; becomes m_size while visible

    // Cursors: the list is appended from any thread under the lock; everything else is
    // main-thread state.
    std::mutex m_cursorMutex;
    std::vector<CursorEntry> m_cursors;
    unsigned long m_cursor = 0;
    unsigned long m_defaultCursor = 0;
    unsigned long m_blankCursor = 0;
    absl::flat_hash_map<unsigned int, unsigned long> m_systemCursors;
    int m_currentCursor = -1;
    int m_cursorFrame = 0;
    std::vector<unsigned long> m_animationFrames;
    std::vector<int> m_animationDelays;
    Timer m_cursorTimer;
    int m_cursorDisplayCount = 0;

    // Clipboard: the text we offer while we own CLIPBOARD (main thread writes, readers lock),
    // and the private connection that reads someone else's selection.
    std::mutex m_clipboardMutex; // the offered text
    std::string m_clipboardLatin1;
    std::string m_clipboardUtf8;
    // The reader's connection; held while a read waits for the owner's answer, which must not
    // stop the main thread from answering requests for our own offer.
    std::mutex m_clipboardReaderMutex;
    _XDisplay* m_clipboardDisplay = nullptr;
    unsigned long m_clipboardWindow = 0;

    using SwapIntervalExt = void (*)(_XDisplay*, unsigned long, int);
    using SwapIntervalMesa = int (*)(unsigned int);
    SwapIntervalExt m_swapIntervalExt = nullptr;
    SwapIntervalMesa m_swapIntervalMesa = nullptr;
};

// The global window object, as its X11 type.
extern X11Window g_x11Window;
