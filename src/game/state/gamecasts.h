#pragma once

// The Lua forms of the game's value records.
//  - Position: the table {x, y, z}; the off-map marker (65535, 65535, 255) is pushed as nil.
//    Read back from a table, a missing or non-numeric key counts as 0; an x or y outside the
//    signed 32-bit range or a z outside 0..255 is refused rather than wrapped.
//  - Light {color, intensity}, MarketData {category, name, requiredLevel, restrictVocation,
//    showAs, tradeAs}, NPCData {name, location, salePrice, buyPrice, currencyObjectTypeId,
//    currencyQuestFlagDisplayName}: tables with those keys, in that order. MarketData and lists
//    of NPCData are read back as well.
// Tuples and vectors of these (and of the basic types) take the generic array forms.
// Thread: the Lua thread.

#include <vector>

#include "game/things/outfit.h"
#include "game/values/position.h"
#include "game/things/thingtype.h"
#include "game/values/realnumber.h"
#include "lua/luavaluecasts.h"

class LUMLNode;
struct UnjustifiedPoints;

int luavalue_push(const Position& pos);
bool luavalue_cast(int index, Position& pos);
// Outfit: {type, auxType, addons (feature 44), head, body, legs, feet, mount (feature 12),
// familiar (feature 123), wings, effects, auras, shaders (feature 118)}; keys whose feature is
// off are neither written nor read.
int luavalue_push(const Outfit& outfit);
bool luavalue_cast(int index, Outfit& outfit);
int luavalue_push(const Light& light);
bool luavalue_cast(int index, Light& light);
int luavalue_push(const MarketData& data);
// Reads the six MarketData keys; absent or non-numeric keys give 0 or the empty name.
bool luavalue_cast(int index, MarketData& data);
int luavalue_push(const NPCData& data);
// A list of NPCData from the table's entries in traversal order: each entry that is a table
// gives one record (absent keys give 0 or empty text), other entries are skipped.
bool luavalue_cast(int index, std::vector<NPCData>& list);

// UnjustifiedPoints: {killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining, skullTime}; read back, a missing key counts as 0.
int luavalue_push(const UnjustifiedPoints& points);
bool luavalue_cast(int index, UnjustifiedPoints& points);

