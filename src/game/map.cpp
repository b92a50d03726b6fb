/*
 * Keeps tiles in a hash map filled on demand and static texts in arrival order; a posted task
 * later merges or lists each new text.
 */
#include "game/map.h"

#include <algorithm>

#include "app/eventdispatcher.h"
#include "game/appview.h"
#include "game/statictext.h"

Map g_map;

const TilePtr& Map::getTile(const Position& pos) const
{
    const auto it = m_tiles.find(pos);
    return it == m_tiles.end() ? m_nullTile : it->second;
}

const TilePtr& Map::createTile(const Position& pos)
{
    // A new position gets an empty handle here, filled below; the returned reference survives
    // later insertions but not clean().
    TilePtr& tile = m_tiles[pos];
    if (!tile)
        tile = std::make_shared<Tile>(pos);
    return tile;
}

void Map::clean()
{
    m_tiles.clear();
    m_staticTexts.clear();
}

void Map::addStaticText(const StaticTextPtr& text, const Position& pos)
{
    if (!text || !g_appView.isDrawingTexts())
        return;
    g_textDispatcher.addEvent([this, text, pos] {
        const std::string message = text->getLastMessage();
        for (const StaticTextPtr& other : m_staticTexts) {
            if (other->getPosition() == pos && other->addMessage(text->getName(), text->getMessageMode(), message))
                return;
        }
        // Reached only when no text here took the message, so a merged one is neither moved nor
        // listed.
        text->setPosition(pos);
        m_staticTexts.push_back(text);
    });
}

bool Map::removeStaticText(const StaticTextPtr& text)
{
    // Matches the same object, not equal wording.
    const auto it = std::find(m_staticTexts.begin(), m_staticTexts.end(), text);
    if (it == m_staticTexts.end())
        return false;
    m_staticTexts.erase(it);
    return true;
}
