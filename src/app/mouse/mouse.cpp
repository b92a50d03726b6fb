/*
 * Maps cursor names to the ids the window returns and keeps a stack of pushed ids. Loading fills
 * the map; pushing and popping look names up there and tell the window which id to show. Once the
 * stack runs empty, the default cursor takes over.
 */
#include "app/mouse/mouse.h"

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumldocument.h"
#include "platform/window/platformwindow.h"
#include "util/exception.h"
#include "util/path.h"

Mouse g_mouse;

void Mouse::loadCursors(const std::string& file)
{
    try {
        const std::string path = g_resources.guessFilePath(file, "luml");
        const LUMLDocumentPtr doc = LUMLDocument::parse(path);
        const LUMLNodePtr cursors = doc->at("Cursors");
        // A bad node throws out of the loop: cursors added before it stay, later ones are skipped,
        // and the default is not shown.
        for (const LUMLNodePtr& node : cursors->children()) {
            const auto hotSpot = node->at("hot-spot")->value<Point>();
            const auto image = stdext::resolve_path(node->at("image")->value<std::string>(), node->source());
            addCursor(node->tag(), image, hotSpot);
        }
        if (const auto it = m_cursors.find("default"); it != m_cursors.end())
            g_window->setMouseCursor(it->second);
    } catch (const std::exception& e) {
        g_logger.error("Unable to load cursors file: {}", e.what());
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    const int id = g_window->loadMouseCursor(file, hotSpot);
    if (id < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    // Adding a name again replaces its id here, while stack entries keep the id they were pushed
    // with.
    m_cursors[name] = id;
}

void Mouse::addCursor(const std::string& name, const PixelImage& image, const Point& hotSpot)
{
    const int id = g_window->internalLoadMouseCursor(image, hotSpot);
    if (id < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    m_cursors[name] = id;
}

bool Mouse::pushCursor(const std::string& name)
{
    const auto it = m_cursors.find(name);
    if (it == m_cursors.end())
        return false;
    g_window->setMouseCursor(it->second);
    // The same cursor may be pushed more than once, and each push needs its own pop.
    m_cursorStack.push_back(it->second);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if (m_cursorStack.empty())
        return;

    const auto it = name.empty() ? m_cursors.end() : m_cursors.find(name);
    if (it != m_cursors.end()) {
        // The topmost entry of that cursor; entries above it keep their order.
        auto found = m_cursorStack.end();
        // Scanning to the end keeps the last match: with ids 1, 2, 1, 3 on the stack, popping the
        // cursor with id 1 leaves 1, 2, 3, and 3 stays shown.
        for (auto entry = m_cursorStack.begin(); entry != m_cursorStack.end(); ++entry) {
            if (*entry == it->second)
                found = entry;
        }
        if (found == m_cursorStack.end())
            return;
        m_cursorStack.erase(found);
    } else {
        m_cursorStack.pop_back();
    }

    if (!m_cursorStack.empty())
        g_window->setMouseCursor(m_cursorStack.back());
    else
        showDefaultCursor();
}

void Mouse::showDefaultCursor() const
{
    // The lookup fails when no default was loaded or after clearCursors has emptied the table.
    if (const auto def = m_cursors.find("default"); def != m_cursors.end())
        g_window->setMouseCursor(def->second);
    else
        g_window->restoreMouseCursor();
}

int Mouse::getCursorId(const std::string& name) const
{
    // addCursor stores no negative id, so -1 can only mean an unknown name.
    const auto it = m_cursors.find(name);
    return it == m_cursors.end() ? -1 : it->second;
}

bool Mouse::isPressed(uint8_t button) const { return g_window->isMouseButtonPressed(button); }
