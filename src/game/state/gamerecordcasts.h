#pragma once

// The Lua tables of the wheel, forge, imbuement, race and sound-effect records (each push
// leaves one fresh table, keys set in the order of the record's field list) and the reading of
// a wheel gem back from Lua. Game code raises its events with these; the binding templates pick
// them by argument type. Thread: the Lua thread.
//  - ForgeData leaves out "convergenceDustFusion" and "convergenceDustTransfer" without
//    convergence.
//  - ImbuementTrackerItem's "slots" is an array with the slot of index k at k + 1 (holes where
//    a slot is not imbued).
//  - 64-bit fields arrive as Lua numbers (rounded above 2^53, never negative).

#include "game/state/gamerecords.h"
#include "lua/luavaluecasts.h"

struct RaceType;
struct NumericSoundEffectEntry;

int luavalue_push(const WheelGem& gem);
// Reads "gemID", "locked", "gemDomain", "gemType", "lesserBonus", "regularBonus" and
// "supremeBonus"; absent or non-numeric keys give 0. False (record untouched) for a non-table.
bool luavalue_cast(int index, WheelGem& gem);

int luavalue_push(const ForgeItem& item);
int luavalue_push(const ForgeTransfer& transfer);
int luavalue_push(const ForgeOpenData& data);
int luavalue_push(const ForgeTierPrice& price);
int luavalue_push(const ForgeClassPrices& prices);
int luavalue_push(const ForgeFusionGrade& grade);
int luavalue_push(const ForgeData& data);
int luavalue_push(const ForgeResultData& result);
int luavalue_push(const ForgeHistoryEntry& entry);

int luavalue_push(const ImbuementSource& source);
int luavalue_push(const Imbuement& imbuement);
int luavalue_push(const ImbuementSlot& slot);
int luavalue_push(const ImbuementTrackerItem& item);

int luavalue_push(const RaceType& race);
// A catalogue sound effect: {clientId, type, randomPitch = {min, max}, randomVolume = {min,
// max}, soundId, randomSoundId}.
int luavalue_push(const NumericSoundEffectEntry& effect);
