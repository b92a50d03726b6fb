#pragma once

// The Lua tables of the wheel, forge, imbuement, race and sound-effect records (each push, the
// one push of recordfields.h for those RECORD makes, leaves one fresh table, keys set in the
// order of the record's field list) and the reading of a wheel gem back from Lua. Game code
// raises its events with these; the binding templates pick them by argument type. Thread: the
// Lua thread.
//  - ForgeData leaves out "convergenceDustFusion" and "convergenceDustTransfer" without
//    convergence.
//  - ImbuementTrackerItem's "slots" is an array with the slot of index k at k + 1 (holes where
//    a slot is not imbued).
//  - 64-bit fields arrive as Lua numbers (rounded above 2^53, never negative).

// The fields' own conversions (items, outfits, positions) come with the records' push.
#include "game/state/gamecasts.h"
#include "game/state/gamerecords.h"
#include "game/state/recordfields.h"
#include "game/things/item.h"

struct RaceType;
struct NumericSoundEffectEntry;

// Reads "gemID", "locked", "gemDomain", "gemType", "lesserBonus", "regularBonus" and
// "supremeBonus"; absent or non-numeric keys give 0. False (record untouched) for a non-table.
bool luavalue_cast(int index, WheelGem& gem);

int luavalue_push(const RaceType& race);
// A catalogue sound effect: {clientId, type, randomPitch = {min, max}, randomVolume = {min,
// max}, soundId, randomSoundId}.
int luavalue_push(const NumericSoundEffectEntry& effect);
