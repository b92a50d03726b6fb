#pragma once

// The cursor service of the graphical client, g_mouse (also the Lua global "g_mouse").
// Thread: the logic thread (scripts and widgets); no lock. It holds no window resources:
// the window creates and shows every cursor and hands back integer ids, which this keeps
// under names and on the stack of cursors pushed by the interface.

#include "platform/window/keys.h"
#include "util/geometry.h"

#include <absl/container/flat_hash_map.h>

#include <deque>
#include <string>

struct PixelImage;

class Mouse
{
public:
    // Reads a LUML cursor file ("Cursors" with one child per cursor: "image" and "hot-spot"),
    // adds every cursor and then shows "default" when there is one. Errors are logged.
    void loadCursors(const std::string& file);
    // Asks the window for a cursor from the image file; stores name -> id on success.
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);
    // The same from decoded 4-channel pixels.
    void addCursor(const std::string& name, const PixelImage& image, const Point& hotSpot);

    // Shows the named cursor and pushes it; false for a name no cursor has.
    bool pushCursor(const std::string& name);
    // Removes the topmost entry of the named cursor (nothing when it is not on the stack), or
    // the top entry when the name is empty or unknown; then shows the new top, else "default",
    // else the window's standard cursor.
    void popCursor(const std::string& name);
    // Shows "default", else the window's standard cursor; the stack stays as it is.
    void showDefaultCursor() const;
    bool isCursorChanged() const { return !m_cursorStack.empty(); }
    // The id stored for the name, -1 when there is none.
    int getCursorId(const std::string& name) const;

    void setUseNativeCursor(bool use) { m_useNativeCursor = use; }
    bool isUsingNativeCursor() const { return m_useNativeCursor; }

    // Button 0: whether any button is held; otherwise whether that button is held.
    bool isPressed(uint8_t button) const;

    // At termination: forgets the cursor table (the stack and the flag stay).
    void clearCursors() { m_cursors.clear(); }
    const std::deque<int>& getCursorStack() const { return m_cursorStack; }

private:
    absl::flat_hash_map<std::string, int> m_cursors;
    std::deque<int> m_cursorStack;
    bool m_useNativeCursor = false;
};

extern Mouse g_mouse;
