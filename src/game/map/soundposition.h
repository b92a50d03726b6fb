#pragma once

// A map position as the sound system takes it (sound includes nothing of the game): positions
// off the 16-bit map, or invalid ones, become the sound system's invalid position.

#include "game/values/position.h"
#include "sound/sounddebug.h"

inline SoundPosition toSoundPosition(const Position& pos)
{
    SoundPosition out;
    if (pos.isValid()) {
        out.x = uint16_t(pos.x);
        out.y = uint16_t(pos.y);
        out.z = pos.z;
    }
    return out;
}
