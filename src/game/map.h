#pragma once

// Stand-in for the map until it lands: tiles by position and the list of static texts that
// the map view draws. Logic thread; the text list changes only in tasks of g_textDispatcher.

#include <memory>
#include <unordered_map>
#include <vector>

#include "game/position.h"
#include "game/tile.h"

class StaticText;
using StaticTextPtr = std::shared_ptr<StaticText>;

class Map
{
public:
    // The tile at the position, or the null tile.
    const TilePtr& getTile(const Position& pos) const;
    const TilePtr& createTile(const Position& pos);
    void clean();

    // Posts the text's arrival to g_textDispatcher (nothing while texts are not drawn): a
    // static text already standing at the position that accepts the text's last message takes
    // it; otherwise the text is placed there and listed.
    void addStaticText(const StaticTextPtr& text, const Position& pos);
    // Takes the first entry of the text off the list; false when it is not listed.
    bool removeStaticText(const StaticTextPtr& text);
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }

private:
    std::unordered_map<Position, TilePtr> m_tiles;
    std::vector<StaticTextPtr> m_staticTexts;
    TilePtr m_nullTile;
};

extern Map g_map;
