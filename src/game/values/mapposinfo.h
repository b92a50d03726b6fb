#pragma once

// What the map view tells the things it draws about the visible area: the screen rectangle it
// fills, the part of the map frame shown there, the scroll offset, the stretch factors, the map
// pool's scale, and the frame's camera with the view's range. Creature information (names,
// bars) is placed with it. A plain value.

#include "game/values/awarerange.h"
#include "game/values/position.h"
#include "util/geometry.h"

struct MapPosInfo
{
    Rect rect;
    Rect srcRect;
    Point drawOffset;
    float horizontalStretchFactor = 1.0f;
    float verticalStretchFactor = 1.0f;
    // Frame-buffer pixels per sprite pixel (tile size / sprite size).
    float scaleFactor = 1.0f;
    Position camera;
    AwareRange range;
};
