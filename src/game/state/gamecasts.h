#pragma once

// The Lua forms of the game's value records (those of Position, Outfit and Light come with the
// world, game/things/thingcasts.h).
//  - MarketData {category, name, requiredLevel, restrictVocation, showAs, tradeAs}, NPCData
//    {name, location, salePrice, buyPrice, currencyObjectTypeId, currencyQuestFlagDisplayName}:
//    tables with those keys, in that order. MarketData and lists of NPCData are read back as well.
// Tuples and vectors of these (and of the basic types) take the generic array forms.
// Thread: the Lua thread.

#include <vector>

#include "game/things/outfit.h"
#include "game/things/thingcasts.h"
#include "game/things/thingtype.h"
#include "game/values/position.h"
#include "game/values/realnumber.h"
#include "lua/luavaluecasts.h"

class LUMLNode;
struct UnjustifiedPoints;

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
