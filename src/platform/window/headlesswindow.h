#pragma once

// A window that opens nothing: what g_window answers with until the application installs its
// native window, and in programs that install none (library tests, tools). Sizes and flags
// are kept as they are set, the clipboard is a string of its own, and cursors and icons are
// refused. Thread: as PlatformWindow.

#include <mutex>
#include <string>

#include "platform/window/platformwindow.h"

class HeadlessWindow : public PlatformWindow
{
public:
    void init() override {}
    void terminate() override { m_visible = false; }
    void move(const Point& pos) override { m_position = pos; }
    void resize(const Size& size) override { m_size = size; }
    void show() override { m_visible = true; }
    void hide() override { m_visible = false; }
    void maximize() override { m_maximized = true; }
    void poll() override {}
    void swapBuffers() override {}
    void showMouse() override {}
    void hideMouse() override {}
    void setMouseCursor(int /*cursorId*/) override {}
    void restoreMouseCursor() override {}
    void setTitle(std::string_view /*title*/) override {}
    void setMinimumSize(const Size& minimumSize) override { m_minimumSize = minimumSize; }
    void setFullscreen(bool fullscreen) override { m_fullscreen = fullscreen; }
    void setVerticalSync(bool enable) override { m_verticalSync = enable; }
    void setIcon(const std::string& /*file*/) override {}
    void setClipboardText(std::string_view text) override;
    Size getDisplaySize() override { return getSize(); }
    std::string getClipboardText() override;
    std::string getPlatformType() override { return "headless"; }
    int internalLoadMouseCursor(const PixelImage& /*image*/, const Point& /*hotSpot*/) override { return -1; }

private:
    std::mutex m_clipboardMutex;
    std::string m_clipboard;
};
