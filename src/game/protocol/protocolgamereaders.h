#pragma once

// The readers of the records several server messages carry (positions, things, items,
// creatures, outfits, icons, paperdolls, imbuements, prey monsters), the tile and floor
// descriptions the map messages share, and the readers of one area another area uses. Each
// message area's own readers are functions of its file
// (protocolgame<area>.cpp), which its row function puts in the reader table
// (serverreadertable.h). Logic-and-draw thread.
//
// Each consumes exactly its record, even when the thing it names is missing, so the next field
// starts where the server put it; a read past the end throws "InputMessage eof reached". The
// readers that take the protocol read in its session: a creature record naming the session's
// local player gives that player back.

#include <cstdint>
#include <vector>

#include "game/declarations.h"
#include "game/state/gamerecords.h"
#include "game/things/outfit.h"
#include "game/values/position.h"
#include "net/declarations.h"

class Paperdoll;
class ProtocolGame;
using PaperdollPtr = std::shared_ptr<Paperdoll>;

namespace protocolreaders {

// ---- records ----
Position getPosition(const InputMessagePtr& msg);
// Throws for thing id 0; 97-99 are creature records, anything else an item.
ThingPtr getThing(ProtocolGame& protocol, const InputMessagePtr& msg);
// With id 0 the id is read first; throws for an id that is not an item type.
ItemPtr getItem(const InputMessagePtr& msg, int id = 0);
// With kind 0 the kind word is read first: 0x61 a new creature, 0x62 a known one, 0x63 a
// turn; any other kind throws. Null when no creature could be held.
CreaturePtr getCreature(ProtocolGame& protocol, const InputMessagePtr& msg, int kind = 0);
// withExtras: creature records carry mount, wings, aura, effect and shader; prey monsters not.
Outfit getOutfit(const InputMessagePtr& msg, bool withExtras = true);
// A creature by id (x 0xFFFF) or the thing at a position and stack position; null when missing.
ThingPtr getMappedThing(const InputMessagePtr& msg);
void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId);
void setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId);
// A copy of the registered paperdoll the record names, dressed as the record says; null
// when none is registered under its id.
PaperdollPtr getPaperdoll(const InputMessagePtr& msg);
Imbuement getImbuementInfo(const InputMessagePtr& msg);
PreyMonster getPreyMonster(const InputMessagePtr& msg);
std::vector<PreyMonster> getPreyMonsters(const InputMessagePtr& msg);
// Whole days until the end time stamp (seconds), rounded up and capped at 255; 0 when the
// stamp is 0 or not in the future.
uint8_t getDaysLeft(uint32_t endTime, int64_t nowSeconds);
uint8_t getDaysLeft(uint32_t endTime);
// Number of item-detail entries of a market item for the client version.
int getMarketDetailCount(uint16_t clientVersion);

// ---- map descriptions (protocolgamemap.cpp) ----
// Every floor the client keeps for the area whose top-left corner on floor z is (x, y).
void setMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height);
// One floor, shifted by offset; the skip count carried in and the one left over.
int setFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height,
                        int offset, int skip);
// The skip count that ended the tile.
int setTileDescription(ProtocolGame& protocol, const InputMessagePtr& msg, const Position& position);

// ---- readers of one area that another area uses (an opcode older clients read otherwise, a
// balance older store pages carry) ----
void parseCreatureMark(ProtocolGame& protocol, const InputMessagePtr& msg); // protocolgamecreatures.cpp
void parseTrappers(ProtocolGame& protocol, const InputMessagePtr& msg);     // protocolgamecreatures.cpp
void parseHighscores(ProtocolGame& protocol, const InputMessagePtr& msg);   // protocolgamebestiary.cpp
void parseCoinBalance(ProtocolGame& protocol, const InputMessagePtr& msg);  // protocolgameplayer.cpp

} // namespace protocolreaders
