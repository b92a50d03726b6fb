/*
 * Drives one X11 window with its GLX context, input, cursors and clipboard. init() creates the
 * connection and window, then the GL context, then makes it current, since each stage uses handles
 * stored by the one before. poll() drains the X queue on the main thread and handleEvent turns
 * events into m_inputEvent, size and state changes. Calls such as show(), setTitle() and
 * setMouseCursor() post tasks to g_mainDispatcher and check m_display when the task runs.
 * Clipboard text is shared under m_clipboardMutex between the task that sets it, the pump that
 * serves other clients, and getClipboardText.
 */
#include "platform/x11/x11window.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "util/color.h"
#include "util/encoding.h"
#include "util/stats.h"
#include "util/thread.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <GL/glx.h>

#include <poll.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>

// Constructed during static initialisation, so the constructor only fills members; contact with
// the X server waits for init().
X11Window g_x11Window;

namespace {

// Positions in m_atoms, which is filled from kAtomNames in a single call. The two lists must keep
// the same order: AtomClipboard is 10 and kAtomNames[10] is "CLIPBOARD". An entry added to one
// list but not at the same place in the other shifts the atoms after it without a compile error.
enum AtomIndex
{
    AtomWmProtocols,
    AtomWmDeleteWindow,
    AtomNetWmName,
    AtomUtf8String,
    AtomNetWmIcon,
    AtomNetWmState,
    AtomNetWmStateMaximizedVert,
    AtomNetWmStateMaximizedHorz,
    AtomNetWmStateFullscreen,
    AtomNetWmStateAbove,
    AtomClipboard,
    AtomTargets,
    // The property on our own reader window into which another client writes the text we asked
    // for; it is not a selection or a text format.
    AtomClipboardProperty,
    AtomIncr,
    AtomText,
    AtomCount
};

// The array is sized by AtomCount, so a name left out leaves a null pointer at the end instead of
// failing to compile.
const char* const kAtomNames[AtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_ICON",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_ABOVE",
    "CLIPBOARD",
    "TARGETS",
    "VELMORA_CLIPBOARD",
    "INCR",
    "TEXT",
};

// Sent as both the instance and the class part of WM_CLASS, which window managers use to group
// windows and to match their rules.
constexpr const char* kWindowClass = "BASED_ON_VELMORA_GAME_ENGINE";

// Client sizes X may report are held to what the renderer and the UI can take.
constexpr int kMinClientWidth = 32;
constexpr int kMaxClientWidth = 7680;
constexpr int kMinClientHeight = 32;
constexpr int kMaxClientHeight = 4320;

// How long a clipboard read waits for the selection owner to answer.
constexpr int kClipboardTimeoutMs = 1000;

// Xlib's default error handler ends the process. A failed request (a cursor the server
// refuses, a window that went away) must only be logged.
int onXError(Display* display, XErrorEvent* error)
{
    // Xlib forbids sending requests from inside an error handler, so this only looks up a string
    // and logs. Errors arrive asynchronously, often while a later call reads the connection, so
    // the request code tells more about the cause than the call stack does.
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    g_logger.error("X error: {} (request {}, minor {})", text, int(error->request_code), int(error->minor_code));
    // Xlib ignores the value; what matters is that the handler returns at all, which lets the
    // process go on.
    return 0;
}

// Both ends are included, so this covers keypad digits, operators, Enter and the navigation forms
// such as XK_KP_Home. XK_Num_Lock lies just below the range and XK_F1 just above it.
bool isKeypadKeySym(KeySym sym) { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }

// Key text comes only from keys that type a character; Delete and the control combinations
// also map to bytes below 32 or 127 and must not become text.
bool typesText(KeySym sym) { return sym < 0x100 || isKeypadKeySym(sym); }

// Pairs a name with a glyph of the X cursor font. Several names may share a shape, and
// setSystemCursor caches by shape, so "hand" and "link" end up using one server cursor.
struct SystemCursorName
{
    const char* name;
    unsigned int shape;
};

// Names of the operating system's cursors; any name not listed is the arrow.
constexpr SystemCursorName kSystemCursors[] = {
    {"arrow", XC_left_ptr},
    {"default", XC_left_ptr},
    {"horizontal", XC_sb_h_double_arrow},
    {"sizewe", XC_sb_h_double_arrow},
    {"vertical", XC_sb_v_double_arrow},
    {"sizens", XC_sb_v_double_arrow},
    {"diagonal1", XC_bottom_right_corner},
    {"sizenwse", XC_bottom_right_corner},
    {"diagonal2", XC_bottom_left_corner},
    {"sizenesw", XC_bottom_left_corner},
    {"move", XC_fleur},
    {"sizeall", XC_fleur},
    {"text", XC_xterm},
    {"ibeam", XC_xterm},
    {"textselect", XC_xterm},
    {"hand", XC_hand2},
    {"pointer", XC_hand2},
    {"link", XC_hand2},
    {"linkselect", XC_hand2},
    {"cross", XC_crosshair},
    {"precision", XC_crosshair},
    {"precisionselect", XC_crosshair},
    {"wait", XC_watch},
    {"hourglass", XC_watch},
    {"no", XC_X_cursor},
    {"forbidden", XC_X_cursor},
    {"unavailable", XC_X_cursor},
    {"help", XC_question_arrow},
    {"appstarting", XC_watch},
    {"uparrow", XC_sb_up_arrow},
};

// The comparison is exact and case-sensitive: "hand" gives XC_hand2, while "Hand" or an empty name
// falls through to the arrow.
unsigned int systemCursorShape(std::string_view name)
{
    for (const auto& entry : kSystemCursors) {
        if (name == entry.name)
            return entry.shape;
    }
    return XC_left_ptr;
}

// RGBA bytes to the premultiplied ARGB words Xcursor takes.
std::vector<uint32_t> toPremultipliedArgb(const uint8_t* rgba, size_t pixelCount)
{
    std::vector<uint32_t> out(pixelCount);
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint32_t r = rgba[i * 4 + 0], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
        // Each colour is scaled by alpha and rounded down, so it can't exceed alpha, as
        // premultiplied data requires. RGBA (200, 0, 0, 128) gives 200 * 128 / 255 = 100, packed
        // as 0x80640000. The largest product, 255 * 255, fits easily in 32 bits.
        out[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
    return out;
}

Display* dpy(_XDisplay* display) { return reinterpret_cast<Display*>(display); }

// Whole-token match in a space-separated extension list.
bool hasToken(const char* list, std::string_view name)
{
    // GLX may return a null extension string, which counts as an empty list. An empty name matches
    // nothing.
    if (!list || name.empty())
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const size_t end = rest.find(' ');
        // For the last token end is npos and substr takes all that is left. Comparing whole tokens
        // matters because names are prefixes of each other: a list with only
        // GLX_ARB_create_context_profile must not report GLX_ARB_create_context.
        if (rest.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end);
    }
    return false;
}

} // namespace

X11Window::X11Window()
{
    m_size = Size(600, 480);
    m_minimumSize = Size(600, 480);
    // m_nativeSize follows the size X reports even while the window is not visible, whereas m_size
    // changes only while it is. Both start equal.
    m_nativeSize = m_size.load();

    // Several keysyms lead to one key code, left and right Ctrl for example, so the mapping can't
    // be reversed. Keysyms absent from the finished map are reported as KeyUnknown by
    // retranslateKeySym.
    const std::pair<unsigned long, uint8_t> table[] = {
        {XK_Escape, Fw::KeyEscape},
        {XK_Tab, Fw::KeyTab},
        {XK_ISO_Left_Tab, Fw::KeyTab},
        {XK_BackSpace, Fw::KeyBackspace},
        {XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, Fw::KeyEnter},
        {XK_Insert, Fw::KeyInsert},
        {XK_Delete, Fw::KeyDelete},
        {XK_KP_Delete, Fw::KeyDelete},
        {XK_Pause, Fw::KeyPause},
        {XK_Print, Fw::KeyPrintScreen},
        {XK_Home, Fw::KeyHome},
        {XK_End, Fw::KeyEnd},
        {XK_Prior, Fw::KeyPageUp},
        {XK_Next, Fw::KeyPageDown},
        {XK_Up, Fw::KeyUp},
        {XK_Down, Fw::KeyDown},
        {XK_Left, Fw::KeyLeft},
        {XK_Right, Fw::KeyRight},
        {XK_Num_Lock, Fw::KeyNumLock},
        {XK_Scroll_Lock, Fw::KeyScrollLock},
        {XK_Caps_Lock, Fw::KeyCapsLock},
        {XK_Control_L, Fw::KeyCtrl},
        {XK_Control_R, Fw::KeyCtrl},
        {XK_Shift_L, Fw::KeyShift},
        {XK_Shift_R, Fw::KeyShift},
        {XK_Alt_L, Fw::KeyAlt},
        {XK_Alt_R, Fw::KeyAlt},
        {XK_Meta_L, Fw::KeyAlt},
        {XK_Meta_R, Fw::KeyAlt},
        {XK_Super_L, Fw::KeyMeta},
        {XK_Super_R, Fw::KeyMeta},
        {XK_Menu, Fw::KeyMenu},
        {XK_space, Fw::KeySpace},
        {XK_apostrophe, Fw::KeyApostrophe},
        {XK_comma, Fw::KeyComma},
        {XK_minus, Fw::KeyMinus},
        {XK_period, Fw::KeyPeriod},
        {XK_slash, Fw::KeySlash},
        {XK_semicolon, Fw::KeySemicolon},
        {XK_equal, Fw::KeyEqual},
        {XK_bracketleft, Fw::KeyLeftBracket},
        {XK_backslash, Fw::KeyBackslash},
        {XK_bracketright, Fw::KeyRightBracket},
        {XK_grave, Fw::KeyGrave},
        {XK_F1, Fw::KeyF1},
        {XK_F2, Fw::KeyF2},
        {XK_F3, Fw::KeyF3},
        {XK_F4, Fw::KeyF4},
        {XK_F5, Fw::KeyF5},
        {XK_F6, Fw::KeyF6},
        {XK_F7, Fw::KeyF7},
        {XK_F8, Fw::KeyF8},
        {XK_F9, Fw::KeyF9},
        {XK_F10, Fw::KeyF10},
        {XK_F11, Fw::KeyF11},
        {XK_F12, Fw::KeyF12},
        // Keypad with Num Lock off.
        {XK_KP_Insert, Fw::KeyNumpad0},
        {XK_KP_End, Fw::KeyNumpad1},
        {XK_KP_Down, Fw::KeyNumpad2},
        {XK_KP_Next, Fw::KeyNumpad3},
        {XK_KP_Left, Fw::KeyNumpad4},
        {XK_KP_Begin, Fw::KeyNumpad5},
        {XK_KP_Right, Fw::KeyNumpad6},
        {XK_KP_Home, Fw::KeyNumpad7},
        {XK_KP_Up, Fw::KeyNumpad8},
        {XK_KP_Prior, Fw::KeyNumpad9},
    };
    // emplace keeps the first entry for a keysym that is already present, so a later duplicate
    // would be ignored rather than replace it.
    for (const auto& [sym, key] : table)
        m_keyMap.emplace(sym, key);
    // The ranges below rely on the Fw codes for digits and for letters being consecutive, as the
    // keysyms are. XK_c - XK_a is 2, so XK_c becomes Fw::KeyA + 2.
    for (unsigned long c = XK_0; c <= XK_9; ++c)
        m_keyMap.emplace(c, uint8_t(Fw::Key0 + (c - XK_0)));
    for (unsigned long c = XK_a; c <= XK_z; ++c)
        m_keyMap.emplace(c, uint8_t(Fw::KeyA + (c - XK_a)));
    // Capital keysyms map to the same codes as the small ones, so a key code never tells the
    // letter case; only key text does.
    for (unsigned long c = XK_A; c <= XK_Z; ++c)
        m_keyMap.emplace(c, uint8_t(Fw::KeyA + (c - XK_A)));
}

// Takes the unshifted keysym and the one XLookupString made with the modifiers applied. Keypad 7
// with Num Lock on arrives as XK_KP_Home and XK_KP_7 and yields KeyUnknown, leaving only the text
// "7"; with Num Lock off both are XK_KP_Home and the result is KeyNumpad7.
uint8_t X11Window::retranslateKeySym(unsigned long keySym, unsigned long lookedUpKeySym) const
{
    // A keypad key means what Num Lock makes of it: the looked-up keysym carries that. Its
    // digits and separators reach the program only as key text.
    if (isKeypadKeySym(keySym) || isKeypadKeySym(lookedUpKeySym)) {
        if ((lookedUpKeySym >= XK_KP_0 && lookedUpKeySym <= XK_KP_9) || lookedUpKeySym == XK_KP_Separator ||
            lookedUpKeySym == XK_KP_Decimal)
            return Fw::KeyUnknown;
        // From here the keypad key is looked up like any other. XK_KP_Enter becomes KeyEnter,
        // while operators such as XK_KP_Add are not in the map and end as KeyUnknown.
        keySym = lookedUpKeySym;
    }
    const auto it = m_keyMap.find(keySym);
    if (it == m_keyMap.end())
        return Fw::KeyUnknown;
    // Modifier keys never become key events: they only change the modifier bits.
    switch (it->second) {
        case Fw::KeyCtrl:
        case Fw::KeyShift:
        case Fw::KeyAlt:
        case Fw::KeyMeta: return Fw::KeyUnknown;
        default: return it->second;
    }
}

// The task runs later, so it must own what it captures: setTitle and setClipboardText copy their
// string_view into a std::string because the caller's buffer may be gone by then. Tasks run in the
// order they were posted only as far as the dispatcher keeps it, so each one checks the state it
// needs by itself.
void X11Window::postTask(std::function<void()> task) { g_mainDispatcher.addEvent(std::move(task)); }

// ---------------------------------------------------------------------------------------
// Creation and teardown

void X11Window::init()
{
    // The order is fixed: the context needs the pixel format chosen with the window, and
    // activation needs both the window and the context. The later two stages return quietly when
    // the handles they need are absent.
    internalCreateWindow();
    internalCreateGLContext();
    internalActivateGLContext();
}

void X11Window::internalCreateWindow()
{
    // Installed before the connection is opened so that even the first failing request is only
    // logged. The handler is process-wide and therefore also covers the separate clipboard
    // connection.
    XSetErrorHandler(onXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        g_logger.fatal("Unable to open the X display");
        return;
    }
    m_display = reinterpret_cast<_XDisplay*>(display);
    m_screen = DefaultScreen(display);
    m_rootWindow = RootWindow(display, m_screen);

    // Where the server can, it sends a held key's repeats as presses only; elsewhere the
    // release/press pairs are recognised in handleKey.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);

    // One call interns all the names in one batch instead of one round trip each. False means
    // atoms the server does not know yet are created. Atom values belong to the server, not to a
    // connection, so getClipboardText can use the same numbers on its own connection.
    m_atoms.resize(AtomCount);
    XInternAtoms(display, const_cast<char**>(kAtomNames), AtomCount, False, m_atoms.data());

    // The pixel format: double-buffered RGBA, 8 bits a channel, no depth or stencil.
    int alphaBits = 8;
    GLXFBConfig* configs = nullptr;
    int count = 0;
    // At most two passes: the first asks for 8 alpha bits, the second for 0. A hit sets count and
    // ends the loop although alphaBits is still lowered once more, so its value afterwards does
    // not tell which pass succeeded.
    for (; alphaBits >= 0 && count == 0; alphaBits -= 8) {
        const int attributes[] = {GLX_X_RENDERABLE,
                                  True,
                                  GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_X_VISUAL_TYPE,
                                  GLX_TRUE_COLOR,
                                  GLX_DOUBLEBUFFER,
                                  True,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_ALPHA_SIZE,
                                  alphaBits,
                                  None};
        // A pass can return an allocated but empty list; it is freed before the pointer is
        // overwritten by the next pass.
        if (configs)
            XFree(configs);
        configs = glXChooseFBConfig(display, m_screen, attributes, &count);
    }
    if (!configs || count == 0) {
        g_logger.fatal("Could not find a suitable pixel format");
        return;
    }
    // glXChooseFBConfig sorts its result with the best match first. XFree releases only the list:
    // the config handle copied out of it stays valid and is kept for creating the context.
    GLXFBConfig config = configs[0];
    XFree(configs);
    m_fbConfig = config;

    // The window must be created with the visual and depth that belong to the config, otherwise
    // the GL context can't be made current on it.
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) {
        g_logger.fatal("Could not find a suitable pixel format");
        return;
    }

    // Centred on the screen.
    const Size displaySize(DisplayWidth(display, m_screen), DisplayHeight(display, m_screen));
    const Size size = m_size.load();
    // On a 1920x1080 screen the initial 600x480 window is placed at (660, 300). The X screen can
    // span several monitors, in which case this is the centre of the whole area.
    m_position = Point(int((displaySize.width() - size.width()) * 0.5),
                       int((displaySize.height() - size.height()) * 0.5));
    updateUnmaximizedCoords();

    // A window whose visual differs from its parent's can't inherit the parent's colormap or
    // border. Passing a colormap for this visual and an explicit border pixel avoids a BadMatch
    // error in XCreateWindow.
    m_colormap = XCreateColormap(display, m_rootWindow, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = m_colormap;
    attributes.background_pixel = WhitePixel(display, m_screen);
    attributes.border_pixel = 0;
    // The server sends only the event types selected here, so a new case in handleEvent may need
    // its mask added. ClientMessage and the selection events need no mask and arrive anyway.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask | PropertyChangeMask | ExposureMask;
    const Point position = m_position.load();
    m_window = XCreateWindow(display, m_rootWindow, position.x, position.y, unsigned(size.width()),
                             unsigned(size.height()), 0, visual->depth, InputOutput, visual->visual,
                             CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    if (!m_window) {
        g_logger.fatal("Unable to create window");
        return;
    }

    XClassHint classHint;
    // XClassHint wants non-const strings, but XSetClassHint only reads them, so casting away const
    // on the literal is harmless.
    classHint.res_name = const_cast<char*>(kWindowClass);
    classHint.res_class = const_cast<char*>(kWindowClass);
    XSetClassHint(display, m_window, &classHint);

    // Announcing WM_DELETE_WINDOW makes the window manager send a ClientMessage when the user
    // closes the window. Without it the manager would typically cut the X connection, and
    // m_onClose would never be called.
    Atom deleteWindow = atom(AtomWmDeleteWindow);
    XSetWMProtocols(display, m_window, &deleteWindow, 1);
    updateSizeHints();

    m_defaultCursor = XCreateFontCursor(display, XC_left_ptr);

    // Created unmapped: the window stays hidden until show().
    m_hidden = true;
    XFlush(display);
}

void X11Window::internalCreateGLContext()
{
    if (!m_display)
        return;
    Display* display = dpy(m_display);
    auto config = static_cast<GLXFBConfig>(m_fbConfig);

    // A compatibility-profile context: later code uses client-side arrays and classic GLSL.
    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const char* extensions = glXQueryExtensionsString(display, m_screen);
    // The extension list is checked first because glXGetProcAddressARB may return a non-null
    // pointer even for a function the driver does not support.
    if (hasToken(extensions, "GLX_ARB_create_context") && hasToken(extensions, "GLX_ARB_create_context_profile")) {
        auto create = reinterpret_cast<CreateContextAttribs>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (create) {
            const int attributes[] = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
            m_glContext = reinterpret_cast<__GLXcontextRec*>(create(display, config, nullptr, True, attributes));
        }
    }
    // Reached when the extension is absent and also when the attribute-based call returned null.
    // An X error raised by that call is logged by onXError, which lets this older way of creating
    // a context still be tried.
    if (!m_glContext)
        m_glContext =
            reinterpret_cast<__GLXcontextRec*>(glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True));
    if (!m_glContext) {
        g_logger.fatal("Unable to create GL context");
        return;
    }

    // Both pointers may end up set; setVerticalSync then prefers the EXT one. If neither is set,
    // changing vertical sync has no effect.
    if (hasToken(extensions, "GLX_EXT_swap_control"))
        m_swapIntervalExt = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    if (hasToken(extensions, "GLX_MESA_swap_control"))
        m_swapIntervalMesa = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
}

void X11Window::internalActivateGLContext()
{
    if (!m_display || !m_glContext)
        return;
    // A GL context is current for one thread, so this binds it to the caller. It also runs again
    // on MapNotify.
    if (!glXMakeCurrent(dpy(m_display), m_window, reinterpret_cast<GLXContext>(m_glContext)))
        g_logger.fatal("Unable to make current GLX context");
}

void X11Window::internalDestroyGLContext()
{
    if (!m_glContext)
        return;
    Display* display = dpy(m_display);
    // The context is released first: destroying a context that is still current only marks it, and
    // it would live on until it is released.
    if (!glXMakeCurrent(display, None, nullptr))
        g_logger.error("Release of dc and rc failed.");
    glXDestroyContext(display, reinterpret_cast<GLXContext>(m_glContext));
    m_glContext = nullptr;
}

bool X11Window::isExtensionSupported(std::string_view name) const
{
    if (!m_display)
        return false;
    return hasToken(glXQueryExtensionsString(dpy(m_display), m_screen), name);
}

void X11Window::terminate()
{
    // Makes a second call, or a call without a successful init(), do nothing.
    if (!m_display)
        return;
    Display* display = dpy(m_display);

    // m_cursor and m_animationFrames hold ids of cursors that are freed below, so they are dropped
    // before those ids become invalid.
    m_cursor = 0;
    m_currentCursor = -1;
    m_animationFrames.clear();
    m_animationDelays.clear();
    if (m_window)
        XUndefineCursor(display, m_window);
    {
        std::lock_guard lock(m_cursorMutex);
        // Entries that were loaded but never shown have only pending pixels and no frames, so
        // there is nothing to free on the server for them.
        for (auto& entry : m_cursors) {
            for (unsigned long frame : entry.frames)
                XFreeCursor(display, frame);
        }
        m_cursors.clear();
    }
    // The map has one entry per shape, so a cursor reached through several names is still freed
    // once.
    for (const auto& [shape, cursor] : m_systemCursors)
        XFreeCursor(display, cursor);
    m_systemCursors.clear();
    if (m_defaultCursor)
        XFreeCursor(display, m_defaultCursor);
    m_defaultCursor = 0;
    if (m_blankCursor)
        XFreeCursor(display, m_blankCursor);
    m_blankCursor = 0;

    // The context must let go of the window it draws to before that window is destroyed.
    internalDestroyGLContext();

    if (m_window)
        XDestroyWindow(display, m_window);
    m_window = 0;
    if (m_colormap)
        XFreeColormap(display, m_colormap);
    m_colormap = 0;

    {
        // getClipboardText holds this mutex for its whole run, so teardown may wait here until a
        // read in progress gets its answer or reaches kClipboardTimeoutMs.
        std::lock_guard lock(m_clipboardReaderMutex);
        if (m_clipboardDisplay) {
            XDestroyWindow(dpy(m_clipboardDisplay), m_clipboardWindow);
            XCloseDisplay(dpy(m_clipboardDisplay));
        }
        m_clipboardDisplay = nullptr;
        m_clipboardWindow = 0;
    }
    {
        std::lock_guard lock(m_clipboardMutex);
        m_clipboardLatin1.clear();
        m_clipboardUtf8.clear();
    }

    // Closed last because every release above that frees a cursor, the window or the colormap is a
    // request on this connection. A null m_display is what the other methods test to learn that
    // there is no window.
    XCloseDisplay(display);
    m_display = nullptr;
    m_visible = false;
    m_hidden = true;
}

// ---------------------------------------------------------------------------------------
// The message pump

void X11Window::poll()
{
    assert(getThreadId() == g_mainThreadId);
    StatsTimer timer(2, "PollWindow");

    // Runs even without a display and before new events are read, so repeats due for a held key
    // are handled before a release that is still waiting in the queue.
    processKeyRepeat();
    if (m_display) {
        Display* display = dpy(m_display);
        XEvent event;
        // XPending also flushes our buffered requests. The check is needed because XNextEvent
        // blocks on an empty queue. Events that arrive while others are being handled are picked
        // up in the same loop.
        while (XPending(display)) {
            XNextEvent(display, &event);
            handleEvent(event);
        }
    }
    updateUnmaximizedCoords();
    updateCursorAnimation();
}

bool X11Window::prepareToSleep(int& fd)
{
    // A false result tells the caller not to sleep. With true, fd is the descriptor to wait on, or
    // what the base class left there when there is no display.
    fd = -1;
    if (!PlatformWindow::prepareToSleep(fd))
        return false;
    // An animated cursor advances only through poll(), so a sleep that waits for X events would
    // freeze it.
    if (m_currentCursor >= 0 && m_animationFrames.size() >= 2)
        return false;
    if (!m_display)
        return true;
    Display* display = dpy(m_display);
    // Flushes our requests and reads what already arrived; events read while swapping or
    // answering a request wait in Xlib's queue, where the descriptor would not show them.
    if (XEventsQueued(display, QueuedAfterFlush) > 0)
        return false;
    fd = ConnectionNumber(display);
    return true;
}

void X11Window::swapBuffers()
{
    if (m_display && m_window)
        glXSwapBuffers(dpy(m_display), m_window);
}

void X11Window::updateModifiers(unsigned int state)
{
    // Builds the modifiers afresh from X's state, so a bit left over from an earlier event can't
    // stick. A state of 5, Shift (1) plus Control (4), sets those two bits; Caps Lock and Num Lock
    // are ignored. Mod1 and Mod4 are by convention Alt and Super.
    int modifiers = 0;
    if (state & ControlMask)
        modifiers |= Fw::KeyboardCtrlBits;
    if (state & ShiftMask)
        modifiers |= Fw::KeyboardShiftModifier;
    if (state & Mod1Mask)
        modifiers |= Fw::KeyboardAltModifier;
    if (state & Mod4Mask)
        modifiers |= Fw::KeyboardMetaModifier;
    m_inputEvent.keyboardModifiers = modifiers;
    publishInputState();
}

void X11Window::handleEvent(XEvent& event)
{
    // In a SelectionRequest the owner field sits where xany.window is, so requests for our
    // clipboard pass this test as well.
    if (event.xany.window != m_window)
        return;

    bool keyEvent = false;
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            keyEvent = true;
            handleKey(event, event.type == KeyPress);
            break;

        case ButtonPress:
        case ButtonRelease: {
            updateModifiers(event.xbutton.state);
            const bool press = event.type == ButtonPress;
            const unsigned int xbutton = event.xbutton.button;
            if (xbutton == Button4 || xbutton == Button5) {
                // The wheel: one event per notch, on the press; the position is not changed.
                if (press) {
                    m_inputEvent.reset(Fw::MouseWheelInputEvent);
                    m_inputEvent.wheelDirection = xbutton == Button4 ? Fw::MouseWheelUp : Fw::MouseWheelDown;
                    m_inputEvent.mouseButton = Fw::MouseMidButton;
                    callInputEvent();
                }
                break;
            }
            // Buttons 8 and 9, the usual back and forward buttons, have no named constants in
            // Xlib.
            uint8_t button;
            switch (xbutton) {
                case Button1: button = Fw::MouseLeftButton; break;
                case Button2: button = Fw::MouseMidButton; break;
                case Button3: button = Fw::MouseRightButton; break;
                case 8: button = Fw::MouseXButton1; break;
                case 9: button = Fw::MouseXButton2; break;
                default: button = Fw::MouseNoButton; break; // horizontal wheel and the rest
            }
            if (button == Fw::MouseNoButton)
                break;
            if (press) {
                // X grabs the pointer for us while a button is down, as a capture would.
                m_inputEvent.reset(Fw::MousePressInputEvent);
                m_inputEvent.mouseButton = button;
                // Set before callInputEvent, so a handler of the press already sees the button as
                // held in the mask.
                m_mouseButtonStates.fetch_or(1u << button, std::memory_order_relaxed);
            } else {
                // Scripts read the button mask on the logic thread: the bit is cleared there,
                // after the release event it will see.
                g_dispatcher.addEvent(
                    [this, button] { m_mouseButtonStates.fetch_and(~(1u << button), std::memory_order_relaxed); });
                m_inputEvent.reset(Fw::MouseReleaseInputEvent);
                m_inputEvent.mouseButton = button;
            }
            callInputEvent();
            break;
        }

        case MotionNotify: {
            updateModifiers(event.xmotion.state);
            m_inputEvent.reset(Fw::MouseMoveInputEvent);
            // While a button is held the pointer is grabbed and may report positions outside
            // the window: left of or above it gives 0, beyond it the window's extent.
            const Size size = m_size.load();
            // Clamping is done in pixels, the division by density afterwards. In a 600 pixel wide
            // window at density 2, an x of 750 is held to 600 and reported as 300, and an x of -20
            // is reported as 0.
            const float density = m_displayDensity.load();
            const int x = std::clamp(event.xmotion.x, 0, std::max(size.width(), 0));
            const int y = std::clamp(event.xmotion.y, 0, std::max(size.height(), 0));
            const Point newPosition(int(x / density), int(y / density));
            // The movement must be computed before mousePosition is overwritten, or it would
            // always be zero. Because both positions are clamped, dragging further outside the
            // window along one axis reports no movement on that axis.
            m_inputEvent.mouseMoved = newPosition - m_inputEvent.mousePosition;
            m_inputEvent.mousePosition = newPosition;
            publishInputState();
            callInputEvent();
            break;
        }

        case ConfigureNotify: {
            // Event coordinates are relative to the parent (a window manager's frame):
            // ask where the client area is on the screen.
            int rootX = 0, rootY = 0;
            // Not used, but XTranslateCoordinates requires a place to store it.
            Window child;
            XTranslateCoordinates(dpy(m_display), m_window, m_rootWindow, 0, 0, &rootX, &rootY, &child);
            m_position = Point(rootX, rootY);
            // Moving a window also sends ConfigureNotify. Passing false keeps a pure move from
            // calling m_onResize, as the size is unchanged.
            handleResize(event.xconfigure.width, event.xconfigure.height, false);
            m_repaintRequested = true;
            break;
        }

        case Expose:
            // Part of the window was uncovered: its content is gone until the next swap.
            m_repaintRequested = true;
            break;

        case MapNotify:
            m_repaintRequested = true;
            // Must be true before handleResize below, which otherwise stores only m_nativeSize and
            // returns. The forced call then brings m_size up to date with sizes received while
            // unmapped and calls m_onResize even if the size is the same.
            m_visible = true;
            updateWmState();
            internalActivateGLContext();
            handleResize(m_nativeSize.width(), m_nativeSize.height(), true);
            break;

        case UnmapNotify: m_visible = false; break;

        case FocusIn:
        case FocusOut:
            // Keyboard grabs, such as a window manager's shortcut, send focus events although the
            // focus really stays, and NotifyPointer only reflects where the pointer is. Acting on
            // them would release the keys the user is holding.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
                event.xfocus.detail == NotifyPointer)
                break;
            m_focused = event.type == FocusIn;
            // After a focus change the release of a held key may go to another window and never
            // reach this one, so no key may stay marked as down.
            releaseAllKeys();
            break;

        case PropertyNotify:
            if (event.xproperty.atom == atom(AtomNetWmState))
                updateWmState();
            break;

        case ClientMessage:
            // WM_PROTOCOLS is shared by several messages; the first data word says which one it
            // is. Only the delete request is acted on, and the window is not destroyed here: that
            // decision belongs to m_onClose.
            if (event.xclient.message_type == atom(AtomWmProtocols) &&
                Atom(event.xclient.data.l[0]) == atom(AtomWmDeleteWindow)) {
                if (m_onClose)
                    m_onClose();
            }
            break;

        case SelectionRequest: handleSelectionRequest(event); break;

        case SelectionClear:
            if (event.xselectionclear.selection == atom(AtomClipboard)) {
                // Another client now owns the clipboard, so our copy is out of date. The lock is
                // needed because getClipboardText may read it on another thread.
                std::lock_guard lock(m_clipboardMutex);
                m_clipboardLatin1.clear();
                m_clipboardUtf8.clear();
            }
            break;

        default: break;
    }

    // m_inputEvent keeps its modifiers between events, so the listeners run after every key event
    // but after other events only while a modifier is held. A mouse move with Ctrl down calls
    // them, a plain mouse move does not.
    if (keyEvent || m_inputEvent.keyboardModifiers != 0)
        callInputListeners();
}

void X11Window::handleKey(XEvent& event, bool press)
{
    Display* display = dpy(m_display);
    XKeyEvent& key = event.xkey;

    // X auto-repeat sends a release and a press with the same time for a held key. The
    // release is dropped so the key stays held; our own repeat makes the key presses.
    if (!press && XEventsQueued(display, QueuedAfterReading)) {
        XEvent next;
        // XPeekEvent blocks on an empty queue, which the count tested above rules out. The event
        // is only looked at, so the main loop still handles the press. A release followed by
        // another key, or by the same key with a later time, is a real release.
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.window == key.window && next.xkey.keycode == key.keycode &&
            next.xkey.time == key.time)
            return;
    }

    // Index 0 gives the keysym without modifiers, so Shift+1 is still XK_1 and keeps its key code.
    // The shifted meaning goes into lookedUp and text, which serve key text and the keypad.
    const KeySym keySym = XLookupKeysym(&key, 0);
    char text[32];
    KeySym lookedUp = NoSymbol;
    // The return value is the number of bytes written; the buffer is not null-terminated.
    const int textLength = XLookupString(&key, text, sizeof(text), &lookedUp, nullptr);

    // The event's state is from before this key: apply the key's own modifier change.
    updateModifiers(key.state);
    // On pressing Ctrl the state has no ControlMask yet, so the bit is added below; on releasing
    // it the state still has the mask, so the bit is removed. Other keys leave this at 0 and
    // change nothing.
    int modifierBit = 0;
    switch (keySym) {
        case XK_Control_L:
        case XK_Control_R: modifierBit = Fw::KeyboardCtrlBits; break;
        case XK_Shift_L:
        case XK_Shift_R: modifierBit = Fw::KeyboardShiftModifier; break;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: modifierBit = Fw::KeyboardAltModifier; break;
        case XK_Super_L:
        case XK_Super_R: modifierBit = Fw::KeyboardMetaModifier; break;
        default: break;
    }
    if (press)
        m_inputEvent.keyboardModifiers |= modifierBit;
    else
        m_inputEvent.keyboardModifiers &= ~modifierBit;
    publishInputState();

    // Modifier keys and unmapped keys arrive here as KeyUnknown, and that value is what
    // processKeyDown and processKeyUp are given for them.
    const uint8_t keyCode = retranslateKeySym(keySym, lookedUp);
    if (!press) {
        processKeyUp(keyCode);
        return;
    }

    // Alt+F4 closes the window as the desktop's own shortcut does where no window manager
    // takes it first.
    if (keyCode == Fw::KeyF4 && (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)) {
        if (m_onClose)
            m_onClose();
        // Returning here keeps the shortcut from also being reported as a key press or as text,
        // whether or not a close callback is set.
        return;
    }

    // The key press is reported before its text, so a handler sees the key event first and the
    // characters after it.
    processKeyDown(keyCode);

    // XLookupString gives Latin-1, the internal text: one key-text event per typed byte.
    if (textLength > 0 && typesText(lookedUp)) {
        for (int i = 0; i < textLength; ++i) {
            // Read as unsigned because plain char may be signed: a Latin-1 byte such as 0xE9 would
            // then be negative and be dropped by the test for values below 32. Ctrl+A yields byte
            // 1 and is skipped.
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 32 || byte == 127)
                continue;
            m_inputEvent.reset(Fw::KeyTextInputEvent);
            m_inputEvent.keyText.assign(1, char(byte));
            callInputEvent();
        }
    }
}

void X11Window::handleResize(int width, int height, bool forced)
{
    // Each side is limited by itself: a report of 10000x20 becomes 7680x32. The result is what the
    // program works with; the X window itself is not resized here.
    const Size newSize(std::clamp(width, kMinClientWidth, kMaxClientWidth),
                       std::clamp(height, kMinClientHeight, kMaxClientHeight));
    m_nativeSize = newSize;
    if (!m_visible)
        return;
    if (forced || newSize != m_size.load()) {
        // Stored before the callback runs, so code called from m_onResize already reads the new
        // size.
        m_size = newSize;
        if (m_onResize)
            m_onResize(newSize);
    }
}

void X11Window::updateWmState()
{
    if (!m_display || !m_window)
        return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool maximizedVert = false, maximizedHorz = false;
    // Reads up to 64 atoms. If the request fails, m_maximized keeps its old value; if the property
    // is missing, the request succeeds with no atoms and the window counts as not maximised.
    if (XGetWindowProperty(dpy(m_display), m_window, atom(AtomNetWmState), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) != Success)
        return;
    if (data) {
        // Xlib hands out format-32 properties as an array of longs even where a long has 64 bits.
        // Atom is an unsigned long, so the cast matches; reading the data as 32-bit integers would
        // not.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // Both directions are needed for m_maximized: a window stretched only vertically has
            // just the first atom and is not treated as maximised.
            maximizedVert |= atoms[i] == atom(AtomNetWmStateMaximizedVert);
            maximizedHorz |= atoms[i] == atom(AtomNetWmStateMaximizedHorz);
        }
        XFree(data);
    }
    // A deleted or emptied property means the window is in its normal state.
    m_maximized = maximizedVert && maximizedHorz;
}

// ---------------------------------------------------------------------------------------
// Placement

void X11Window::updateSizeHints()
{
    if (!m_display || !m_window)
        return;
    // Each call replaces the whole property, so the position and gravity are written again even
    // when only the minimum size has changed.
    XSizeHints* hints = XAllocSizeHints();
    // Static gravity: positions name the client area itself, not a window manager's frame.
    hints->flags = PMinSize | PWinGravity | PPosition;
    const Size minimumSize = m_minimumSize.load();
    hints->min_width = std::max(minimumSize.width(), 1);
    hints->min_height = std::max(minimumSize.height(), 1);
    hints->win_gravity = StaticGravity;
    const Point position = m_position.load();
    hints->x = position.x;
    hints->y = position.y;
    XSetWMNormalHints(dpy(m_display), m_window, hints);
    XFree(hints);
}

void X11Window::setWmStateProperty()
{
    // Before the window is mapped the window manager reads the initial state from the property.
    Atom states[3];
    // At most two maximise atoms and one fullscreen atom are added, which is the size of the
    // array. With none set, an empty property is written, which removes a state stored by an
    // earlier call.
    int count = 0;
    if (m_maximized) {
        states[count++] = atom(AtomNetWmStateMaximizedVert);
        states[count++] = atom(AtomNetWmStateMaximizedHorz);
    }
    if (m_fullscreen)
        states[count++] = atom(AtomNetWmStateFullscreen);
    XChangeProperty(dpy(m_display), m_window, atom(AtomNetWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), count);
}

void X11Window::sendWmState(bool add, unsigned long atom1, unsigned long atom2)
{
    // For a mapped window the state belongs to the window manager, so it is asked instead of the
    // property being written. The message names our window but is sent to the root with the
    // substructure masks, because that is where the manager listens.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = atom(AtomNetWmState);
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = long(atom1);
    // One message can change two states, so both maximise directions are switched together. Zero
    // means there is no second state, as in setFullscreen.
    event.xclient.data.l[2] = long(atom2);
    event.xclient.data.l[3] = 1; // a normal application asks
    XSendEvent(dpy(m_display), m_rootWindow, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Window::show()
{
    postTask([this] {
        m_hidden = false;
        if (!m_display)
            return;
        // Must come before the map request, since the window manager looks at the property when
        // the window is mapped. m_visible is not set here but when MapNotify arrives.
        if (m_maximized || m_fullscreen)
            setWmStateProperty();
        XMapRaised(dpy(m_display), m_window);
        XFlush(dpy(m_display));
    });
}

void X11Window::hide()
{
    postTask([this] {
        m_hidden = true;
        if (!m_display)
            return;
        // Beyond unmapping, this sends the root a notice that makes the window manager let go of
        // the window even if it is currently minimised. m_visible turns false when UnmapNotify
        // arrives.
        XWithdrawWindow(dpy(m_display), m_window, m_screen);
        XFlush(dpy(m_display));
    });
}

void X11Window::maximize()
{
    postTask([this] {
        if (m_hidden) {
            // Remembered: show() maps the window with the maximised state.
            m_maximized = true;
            return;
        }
        if (!m_display)
            return;
        // m_maximized is left alone here: it changes through updateWmState once the window manager
        // has updated the property, so a refused request leaves it correct.
        sendWmState(true, atom(AtomNetWmStateMaximizedVert), atom(AtomNetWmStateMaximizedHorz));
        XFlush(dpy(m_display));
    });
}

void X11Window::move(const Point& pos)
{
    // m_position is not written here. The window manager may adjust or refuse the move, and the
    // ConfigureNotify case stores the place where the client area really is.
    postTask([this, pos] {
        if (!m_display)
            return;
        // An unmapped window stays unmapped: moving does not show it.
        XMoveWindow(dpy(m_display), m_window, pos.x, pos.y);
        XFlush(dpy(m_display));
    });
}

void X11Window::resize(const Size& size)
{
    postTask([this, size] {
        // Read when the task runs, so a minimum changed in the meantime is respected. A size too
        // small on either side is ignored, not enlarged: with a minimum of 600x480, a request for
        // 500x700 does nothing.
        const Size minimumSize = m_minimumSize.load();
        if (size.width() < minimumSize.width() || size.height() < minimumSize.height())
            return;
        if (!m_display)
            return;
        // Only a request. m_size and m_onResize follow when ConfigureNotify reports the size that
        // was granted.
        XResizeWindow(dpy(m_display), m_window, unsigned(size.width()), unsigned(size.height()));
        XFlush(dpy(m_display));
    });
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    // Updates the limit and the hint for the window manager; a window that is already smaller is
    // not resized by this call.
    postTask([this, minimumSize] {
        m_minimumSize = minimumSize;
        updateSizeHints();
    });
}

void X11Window::setFullscreen(bool fullscreen)
{
    if (m_fullscreen == fullscreen)
        return;
    // Changed at once rather than in the task, so a repeated call with the same value returns
    // early even before the first task has run. While hidden, setWmStateProperty reads this member
    // instead of the captured value.
    m_fullscreen = fullscreen;
    postTask([this, fullscreen] {
        if (!m_display)
            return;
        // The window manager saves the windowed placement and puts it back when we leave.
        if (m_hidden)
            setWmStateProperty();
        else
            sendWmState(fullscreen, atom(AtomNetWmStateFullscreen), 0);
        XFlush(dpy(m_display));
    });
}

Size X11Window::getDisplaySize()
{
    // Screen dimensions are fields of the connection: reading them sends no request, so any
    // thread may ask.
    if (m_display)
        return Size(DisplayWidth(dpy(m_display), m_screen), DisplayHeight(dpy(m_display), m_screen));
    // Without a window a short-lived connection is opened just to read the size. If no X server
    // can be reached, the result is 0x0, which callers must expect.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Size(0, 0);
    const Size size(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return size;
}

// ---------------------------------------------------------------------------------------
// Presentation

void X11Window::setTitle(std::string_view title)
{
    postTask([this, title = std::string(title)] {
        if (!m_display)
            return;
        Display* display = dpy(m_display);
        const std::string utf8 = stdext::latin1_to_utf8(title);
        // _NET_WM_NAME carries UTF-8 and is preferred by current window managers; WM_NAME serves
        // those that do not read it. With format 8 the length is in bytes, so it is the size of
        // the encoded text and not its number of characters.
        XChangeProperty(display, m_window, atom(AtomNetWmName), atom(AtomUtf8String), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
        // WM_NAME of type STRING is Latin-1: the internal text as it is.
        XChangeProperty(display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XFlush(display);
    });
}

void X11Window::setIcon(const std::string& file)
{
    PixelImagePtr image;
    if (m_imageLoader)
        image = m_imageLoader(file);
    else
        g_logger.error("Cannot decode icon image '{}': no image decoder is installed", file);
    if (!image) {
        g_logger.traceError("unable to load icon file {}", file);
        return;
    }
    if (image->channels != 4) {
        g_logger.error("The app icon must have 4 channels");
        return;
    }
    internalSetIcon(*image);
}

void X11Window::internalSetIcon(const PixelImage& image)
{
    // The buffer must hold exactly four bytes a pixel, 16384 for a 64x64 icon, because the loop
    // below reads that many without further checks. The product is computed in size_t so large
    // dimensions do not overflow int.
    const int width = image.size.width(), height = image.size.height();
    if (image.channels != 4 || width <= 0 || height <= 0 || image.pixels.size() != size_t(width) * size_t(height) * 4) {
        g_logger.error("The app icon must have 4 channels");
        return;
    }
    // _NET_WM_ICON: width, height, then one non-premultiplied ARGB word a pixel; format-32
    // properties travel as longs.
    std::vector<long> data;
    // Two words for the size plus one a pixel: a 2x1 opaque red icon becomes 2, 1, 0xFFFF0000,
    // 0xFFFF0000. The conversion happens in the caller; the task receives the finished data and
    // does not refer to the image.
    data.reserve(2 + size_t(width) * size_t(height));
    data.push_back(width);
    data.push_back(height);
    const uint8_t* p = image.pixels.data();
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i, p += 4)
        data.push_back(long((uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2])));
    postTask([this, data = std::move(data)] {
        if (!m_display)
            return;
        XChangeProperty(dpy(m_display), m_window, atom(AtomNetWmIcon), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        XFlush(dpy(m_display));
    });
}

void X11Window::setTitleBarColor(const Color& color)
{
    // X has no common way to colour a window manager's title bar; kept as a call so the
    // start-up sequence reads the same on every platform.
    postTask([this, color] {
        if (!m_display) {
            g_logger.warning("Window not created yet, cannot set title bar color");
            return;
        }
        g_logger.debug("Title bar color RGB({}, {}, {}) is left to the window manager", color.r(), color.g(),
                       color.b());
    });
}

void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync = enable;
    postTask([this, enable] {
        if (!m_display || !m_glContext)
            return;
        // The EXT function names the drawable, whereas the MESA one acts on the context current in
        // the calling thread. The task therefore has to run on the thread where
        // internalActivateGLContext was called.
        if (m_swapIntervalExt)
            m_swapIntervalExt(m_display, m_window, enable ? 1 : 0);
        else if (m_swapIntervalMesa)
            m_swapIntervalMesa(enable ? 1 : 0);
    });
}

void X11Window::displayFatalError(std::string_view message)
{
    // Needs neither a display nor the dispatcher, so it works even when window creation has
    // failed. The converted std::string also supplies the terminating null that fprintf needs and
    // a string_view does not promise.
    const std::string text = stdext::latin1_to_utf8(message);
    std::fprintf(stderr, "FATAL ERROR: %s\n", text.c_str());
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------------------
// Cursors

int X11Window::internalLoadMouseCursor(const PixelImage& image, const Point& hotSpot)
{
    // Only pixels are checked and converted here, without any X call, so an image can be loaded
    // before the display exists. The server cursors are made by buildCursorFrames the first time
    // setMouseCursor selects the entry.
    CursorEntry entry;
    auto addFrame = [&](const Size& size, const std::vector<uint8_t>& pixels, int delay) {
        if (size.width() <= 0 || size.height() <= 0 ||
            pixels.size() != size_t(size.width()) * size_t(size.height()) * 4)
            return false;
        entry.pending.push_back(
            {size, toPremultipliedArgb(pixels.data(), size_t(size.width()) * size_t(size.height()))});
        // Pushed together with the pending frame so that both lists have the same order;
        // updateCursorAnimation uses one index for frames and delays.
        entry.delays.push_back(delay);
        return true;
    };

    bool ok = image.channels == 4;
    if (ok && image.frames.empty())
        ok = addFrame(image.size, image.pixels, 0);
    else if (ok) {
        // One bad frame rejects the whole cursor. entry is still local at that point, so nothing
        // half loaded reaches m_cursors.
        for (const auto& frame : image.frames) {
            if (!(ok = addFrame(frame.size, frame.pixels, frame.delay)))
                break;
        }
    }
    if (!ok) {
        g_logger.error("Failed to create colored cursor");
        return -1;
    }
    entry.hotSpot = hotSpot;

    std::lock_guard lock(m_cursorMutex);
    m_cursors.push_back(std::move(entry));
    // The id is the index in m_cursors. Entries are only appended, and all are dropped together in
    // terminate(), so an id stays valid until then.
    return int(m_cursors.size()) - 1;
}

int X11Window::getCursorCount()
{
    std::lock_guard lock(m_cursorMutex);
    return int(m_cursors.size());
}

bool X11Window::buildCursorFrames(CursorEntry& entry)
{
    // Expects the caller to hold m_cursorMutex and to have checked m_display. A failed entry keeps
    // its place so that other ids do not shift, and it is neither retried nor logged again.
    if (entry.failed)
        return false;
    // No pending pixels means the frames were built by an earlier call and can be reused.
    if (entry.pending.empty())
        return !entry.frames.empty();
    Display* display = dpy(m_display);
    for (const auto& frame : entry.pending) {
        XcursorImage* image = XcursorImageCreate(frame.size.width(), frame.size.height());
        if (!image) {
            entry.failed = true;
            break;
        }
        // A hot spot outside the image is refused by the server: keep it on the image.
        image->xhot = XcursorDim(std::clamp(entry.hotSpot.x, 0, frame.size.width() - 1));
        // For a 32x32 image, a hot spot coordinate of 40 becomes 31 and one of -5 becomes 0.
        image->yhot = XcursorDim(std::clamp(entry.hotSpot.y, 0, frame.size.height() - 1));
        // Each frame is loaded as a still cursor; the timing is done by updateCursorAnimation with
        // the entry's own delays.
        image->delay = 0;
        // The length fits the Xcursor image because addFrame accepted only frames whose pixel
        // count matches their size.
        std::memcpy(image->pixels, frame.argb.data(), frame.argb.size() * sizeof(uint32_t));
        const Cursor cursor = XcursorImageLoadCursor(display, image);
        XcursorImageDestroy(image);
        if (!cursor) {
            entry.failed = true;
            break;
        }
        entry.frames.push_back(cursor);
    }
    entry.pending.clear();
    entry.pending.shrink_to_fit();
    if (entry.failed) {
        g_logger.error("Failed to create colored cursor");
        // Frames built before the failing one exist on the server and must be freed, so that an
        // entry has either all its frames or none.
        for (unsigned long cursor : entry.frames)
            XFreeCursor(display, cursor);
        entry.frames.clear();
        return false;
    }
    return true;
}

void X11Window::applyCursor()
{
    if (!m_display || !m_window)
        return;
    Display* display = dpy(m_display);
    // A value of 0 in m_cursor means no cursor was chosen, and the default arrow is shown. The
    // choice is kept while the mouse is hidden, so it comes back when the count reaches 0.
    unsigned long shown = m_cursor ? m_cursor : m_defaultCursor;
    if (m_cursorDisplayCount < 0) {
        if (!m_blankCursor) {
            // An empty 1x1 bitmap cursor stands for a hidden mouse.
            const char bits[1] = {0};
            const Pixmap pixmap = XCreateBitmapFromData(display, m_window, bits, 1, 1);
            XColor black{};
            // The same bitmap serves as shape and mask. Its mask bits are all 0, so no pixel is
            // drawn and the colours do not matter. The cursor is created once and kept until
            // terminate(); the pixmap is no longer needed after this call.
            m_blankCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
            XFreePixmap(display, pixmap);
        }
        shown = m_blankCursor;
    }
    XDefineCursor(display, m_window, shown);
    XFlush(display);
}

// Setting a cursor shows a hidden mouse, as it does on the desktop; the count stays at 0 so
// that a later hideMouse still hides it.
static void showMouseForCursor(int& count) { count = std::min(count + 1, 0); }

void X11Window::setMouseCursor(int cursorId)
{
    postTask([this, cursorId] {
        if (!m_display)
            return;
        // Held for the whole task: loading another cursor may make the vector reallocate, which
        // would leave the reference to the entry dangling.
        std::lock_guard lock(m_cursorMutex);
        if (cursorId < 0 || cursorId >= int(m_cursors.size()))
            return;
        CursorEntry& entry = m_cursors[size_t(cursorId)];
        if (!buildCursorFrames(entry))
            return;
        m_currentCursor = cursorId;
        m_cursorFrame = 0;
        m_cursor = entry.frames.front();
        // Copied so that updateCursorAnimation can step through the frames without taking the
        // mutex. The ids stay valid because built frames are freed only in terminate().
        m_animationFrames = entry.frames;
        m_animationDelays = entry.delays;
        if (entry.frames.size() > 1)
            m_cursorTimer.restart();
        // A count of -1 becomes 0 and the mouse shows; -3 becomes -2 and it stays hidden; 2 drops
        // to 0, so the next hideMouse takes effect at once.
        showMouseForCursor(m_cursorDisplayCount);
        applyCursor();
    });
}

void X11Window::restoreMouseCursor()
{
    postTask([this] {
        // With no cursor set there is nothing to undo, and the display count is left alone, so a
        // hidden mouse stays hidden.
        if (!m_cursor)
            return;
        m_cursor = 0;
        m_currentCursor = -1;
        m_animationFrames.clear();
        m_animationDelays.clear();
        showMouseForCursor(m_cursorDisplayCount);
        applyCursor();
    });
}

void X11Window::setSystemCursor(const std::string& name)
{
    postTask([this, name] {
        if (!m_display)
            return;
        const unsigned int shape = systemCursorShape(name);
        // A shape is created on the server at first use and then reused. If creation fails, the
        // task leaves before changing anything and the current cursor stays.
        auto it = m_systemCursors.find(shape);
        if (it == m_systemCursors.end()) {
            const Cursor cursor = XCreateFontCursor(dpy(m_display), shape);
            if (!cursor)
                return;
            it = m_systemCursors.emplace(shape, cursor).first;
        }
        m_cursor = it->second;
        // Marks that no loaded cursor is active, which stops updateCursorAnimation from replacing
        // the system cursor with an old frame.
        m_currentCursor = -1;
        m_animationFrames.clear();
        m_animationDelays.clear();
        showMouseForCursor(m_cursorDisplayCount);
        applyCursor();
    });
}

void X11Window::showMouse()
{
    postTask([this] {
        // The count works like nested calls: the mouse is hidden only below 0. After one extra
        // showMouse the count is 1, and two hideMouse calls are needed to hide it.
        ++m_cursorDisplayCount;
        applyCursor();
    });
}

void X11Window::hideMouse()
{
    postTask([this] {
        --m_cursorDisplayCount;
        applyCursor();
    });
}

void X11Window::updateCursorAnimation()
{
    if (m_currentCursor < 0 || m_animationFrames.size() < 2)
        return;
    // m_cursorFrame is the frame now on screen, so this is how long that frame stays. At most one
    // frame is advanced per poll(), and the timer restarts from now, so a long pause does not make
    // the animation run through the missed frames.
    if (m_cursorTimer.ticksElapsed() < m_animationDelays[size_t(m_cursorFrame)])
        return;
    m_cursorTimer.restart();
    // Wraps to the start: with three frames, index 2 is followed by 0.
    m_cursorFrame = (m_cursorFrame + 1) % int(m_animationFrames.size());
    m_cursor = m_animationFrames[size_t(m_cursorFrame)];
    applyCursor();
}

// ---------------------------------------------------------------------------------------
// Clipboard

void X11Window::setClipboardText(std::string_view text)
{
    postTask([this, text = std::string(text)] {
        if (!m_display)
            return;
        {
            // The texts are stored before ownership is claimed, so a request that follows the
            // claim already finds the new text. Both forms change under one lock, so a reader
            // can't get one old and one new.
            std::lock_guard lock(m_clipboardMutex);
            // What a reader of UTF8_STRING gets back as Latin-1 is the text with the bytes
            // that have no place in window text dropped: offer exactly that.
            m_clipboardUtf8 = stdext::latin1_to_utf8(text);
            m_clipboardLatin1 = stdext::utf8_to_latin1(m_clipboardUtf8);
        }
        // CurrentTime: the time of our last input event may be older than the selection's
        // last change by another client, and the server would ignore the request.
        XSetSelectionOwner(dpy(m_display), atom(AtomClipboard), m_window, CurrentTime);
        // XSetSelectionOwner reports nothing back, so the owner is asked for. The query waits for
        // the server's answer and thereby also pushes the claim out of Xlib's buffer.
        if (XGetSelectionOwner(dpy(m_display), atom(AtomClipboard)) != m_window)
            g_logger.warning("Unable to take ownership of the clipboard");
    });
}

void X11Window::handleSelectionRequest(XEvent& event)
{
    Display* display = dpy(m_display);
    const XSelectionRequestEvent& request = event.xselectionrequest;

    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the request was refused. It is replaced only after the data
    // has been written, so other selections, unknown formats and texts that are too large all end
    // as a refusal.
    reply.xselection.property = None;

    // Obsolete requestors name no property: the target's name is used instead.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == atom(AtomClipboard)) {
        std::lock_guard lock(m_clipboardMutex);
        // Large transfers would need the INCR protocol; clipboard texts here stay far below
        // the request size, and bigger ones are refused rather than cut.
        const size_t maxBytes = size_t(XMaxRequestSize(display)) * 4 - 64;
        // TARGETS asks which formats are on offer, so this list must agree with the branches
        // below. The limit above counts in bytes, while XMaxRequestSize gives four-byte units:
        // 65535 units make 262140 bytes, less 64 for the request's own fields.
        if (request.target == atom(AtomTargets)) {
            const Atom targets[] = {atom(AtomTargets), atom(AtomUtf8String), XA_STRING, atom(AtomText)};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 4);
            reply.xselection.property = property;
        } else if ((request.target == atom(AtomUtf8String) || request.target == atom(AtomText)) &&
                   m_clipboardUtf8.size() <= maxBytes) {
            XChangeProperty(display, request.requestor, property, atom(AtomUtf8String), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_clipboardUtf8.data()),
                            int(m_clipboardUtf8.size()));
            reply.xselection.property = property;
        } else if (request.target == XA_STRING && m_clipboardLatin1.size() <= maxBytes) {
            XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_clipboardLatin1.data()),
                            int(m_clipboardLatin1.size()));
            reply.xselection.property = property;
        }
    }
    // The answer is sent in every case, since a requestor without one would wait until its own
    // timeout. It follows the property write because the requestor reads the property as soon as
    // it is notified. With no event mask it goes to the client that created the window.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

std::string X11Window::getClipboardText()
{
    // Held throughout, so readers take turns: they share one connection, one window and one
    // property, and two transfers at a time would mix up their answers.
    std::lock_guard readerLock(m_clipboardReaderMutex);
    if (!m_display)
        return {};

    // The reader has its own connection, so any thread can wait for the owner's answer
    // without touching the main thread's event queue.
    if (!m_clipboardDisplay) {
        // Opened on the first read and kept for later ones. Using the main connection's display
        // name makes sure both talk to the same server, where the atoms and m_window mean the
        // same.
        Display* display = XOpenDisplay(DisplayString(dpy(m_display)));
        if (!display)
            return {};
        m_clipboardDisplay = reinterpret_cast<_XDisplay*>(display);
        // Never mapped; it exists only to receive the property and the notification.
        m_clipboardWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    Display* display = dpy(m_clipboardDisplay);

    const Window owner = XGetSelectionOwner(display, atom(AtomClipboard));
    if (owner == None)
        return {};
    // We own it: the main thread would have to answer our own request, so read the offer.
    if (owner == m_window) {
        // Taken while the reader mutex is held. Code that needs both must keep this order;
        // terminate() takes them one after the other, not nested.
        std::lock_guard lock(m_clipboardMutex);
        return m_clipboardLatin1;
    }

    // Asks the owner to write its text as UTF-8 into our property and then to send
    // SelectionNotify. Nothing is returned here, so the loop below waits for that event.
    XConvertSelection(display, atom(AtomClipboard), atom(AtomUtf8String), atom(AtomClipboardProperty),
                      m_clipboardWindow, CurrentTime);
    XFlush(display);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClipboardTimeoutMs);
    XEvent event;
    for (;;) {
        // Checked before sleeping because the answer may already sit in Xlib's own queue, where
        // poll() on the descriptor would not see it.
        if (XCheckTypedWindowEvent(display, m_clipboardWindow, SelectionNotify, &event))
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        // Any traffic or a signal can end the wait early, so the loop looks again with the time
        // that is left: woken after 300 ms, it waits at most another 700 ms.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
    // The owner answered but can't supply UTF8_STRING; the caller gets an empty text, the same as
    // for an empty clipboard or a timeout.
    if (event.xselection.property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string result;
    // The length is given in four-byte units, so this limit asks for the whole property in one
    // read. True deletes the property once it has been read completely, leaving it empty for the
    // next transfer.
    if (XGetWindowProperty(display, m_clipboardWindow, atom(AtomClipboardProperty), 0, 0x7fffffff / 4, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        data) {
        // An owner may store another type, for example INCR to announce a transfer in pieces. That
        // is not text and gives an empty result, but the data still has to be freed.
        if (type == atom(AtomUtf8String) && format == 8)
            result = stdext::utf8_to_latin1(std::string_view(reinterpret_cast<const char*>(data), count));
        XFree(data);
    }
    return result;
}
