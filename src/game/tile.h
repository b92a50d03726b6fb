#pragma once

// Stand-in for the map tile until tiles land: a tile knows only its position. Logic thread.

#include <memory>

#include "game/attachableobject.h"
#include "game/position.h"

class Tile : public AttachableObject
{
public:
    explicit Tile(const Position& position) : m_position(position) {}

    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    bool isTile() override { return true; }
    const Position& getPosition() const { return m_position; }

private:
    Position m_position;
};

using TilePtr = std::shared_ptr<Tile>;
