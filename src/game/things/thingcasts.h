#pragma once

// The Lua forms of the world's values, which the things hand to their Lua fields.
//  - Position: the table {x, y, z}; the off-map marker (65535, 65535, 255) is pushed as nil.
//    Read back from a table, a missing or non-numeric key counts as 0; an x or y outside the
//    signed 32-bit range or a z outside 0..255 is refused rather than wrapped.
//  - Light: the table {color, intensity}.
// Thread: the Lua thread.

#include "game/things/outfit.h"
#include "game/things/thingtype.h"
#include "game/values/position.h"
#include "lua/luavaluecasts.h"

int luavalue_push(const Position& pos);
bool luavalue_cast(int index, Position& pos);
// Outfit: {type, auxType, addons (feature 44), head, body, legs, feet, mount (feature 12),
// familiar (feature 123), wings, effects, auras, shaders (feature 118)}; keys whose feature is
// off are neither written nor read.
int luavalue_push(const Outfit& outfit);
bool luavalue_cast(int index, Outfit& outfit);
int luavalue_push(const Light& light);
bool luavalue_cast(int index, Light& light);
