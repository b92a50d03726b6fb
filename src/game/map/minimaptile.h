#pragma once

// What the client remembers of one map position (the minimap keeps these for every tile it has
// seen): whether it was seen, blocks paths or walking, its colour and its ground speed. The map
// asks the remembered tile of a position it holds no tile for (path finding beyond the screen,
// minimap colours). A plain value.

#include <cstdint>

enum MinimapTileFlag : uint8_t
{
    MinimapFlagSeen = 1,
    MinimapFlagUnpathable = 2,
    MinimapFlagUnwalkable = 4,
};

struct MinimapTile
{
    uint8_t flags = 0;
    uint8_t color = 255;
    uint8_t speed = 10;

    bool operator==(const MinimapTile&) const = default;
};
static_assert(sizeof(MinimapTile) == 3, "a block's tiles are saved as one packed array");
