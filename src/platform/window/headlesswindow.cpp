/*
 * Serves the clipboard string under one mutex and points g_window at the headless instance from
 * constant initialisation on.
 */
#include "platform/window/headlesswindow.h"

void HeadlessWindow::setClipboardText(std::string_view text)
{
    std::lock_guard lock(m_clipboardMutex);
    m_clipboard = text;
}

std::string HeadlessWindow::getClipboardText()
{
    std::lock_guard lock(m_clipboardMutex);
    return m_clipboard;
}

namespace {
HeadlessWindow s_headlessWindow;
}

constinit WindowService g_window{s_headlessWindow};
