#include "game/state/gamerecordcasts.h"

#include "game/state/gamecasts.h"
#include "game/state/recordfields.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "sound/soundcatalog.h"

// The lists of the records declared outside game/state (their headers stay free of the
// layout); a Record<T> check of them must come after these.
// The key order of RaceType is that of the table, not of the members.
RECORD_LAYOUT(RaceType, raceId, name, outfit, category, hasCategory, boss)
RECORD_LAYOUT(FloatRange, min, max)
RECORD_LAYOUT(NumericSoundEffectEntry, clientId, type, randomPitch, randomVolume, soundId, randomSoundId)

bool luavalue_cast(int index, WheelGem& gem) { return recordfields::readIntegers(index, gem); }

int luavalue_push(const RaceType& race) { return recordfields::push(race); }
int luavalue_push(const NumericSoundEffectEntry& effect) { return recordfields::push(effect); }
