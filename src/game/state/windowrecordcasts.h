#pragma once

// The Lua tables of the game-window records of windowrecords.h: each push (the one push of
// recordfields.h every RECORD has) leaves one fresh table with the record's keys, in the order
// of its field list, and returns 1. Lists of records go through the generic list push.
// Thread: the Lua thread.
//  - StoreOffer and StoreSubOffer take their shape from the game's client version at the
//    time of the push (1310 and later, or older).
//  - StoreOffersData holds StoreHomeOffer entries and banners only on the page named exactly
//    "Home"; "Search" adds "tooManyResults".
//  - A StoreCategory with a parent name has "parent" and an empty "subCategories".
//  - BestiaryMonsterData adds its level-2 fields from level 2 and "combat" (element k at
//    index k + 1) and "location" from level 3.
//  - BosstiarySlotsData leaves out a slot's key when the slot holds nothing.
//  - Keys keep the spellings Lua modules read ("xperiencee", "diffculty", "ocorrence",
//    "asignedStatus", "critChanceEquipament", "AnimusMasteryPoints").

// The fields' own conversions (items, outfits, positions) come with the records' push.
#include "game/state/gamecasts.h"
#include "game/state/recordfields.h"
#include "game/state/windowrecords.h"
#include "game/things/item.h"
