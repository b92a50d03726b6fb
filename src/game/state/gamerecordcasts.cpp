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

int luavalue_push(const WheelGem& gem) { return recordfields::push(gem); }
bool luavalue_cast(int index, WheelGem& gem) { return recordfields::readIntegers(index, gem); }

int luavalue_push(const ForgeItem& item) { return recordfields::push(item); }
int luavalue_push(const ForgeTransfer& transfer) { return recordfields::push(transfer); }
int luavalue_push(const ForgeOpenData& data) { return recordfields::push(data); }
int luavalue_push(const ForgeTierPrice& price) { return recordfields::push(price); }
int luavalue_push(const ForgeClassPrices& prices) { return recordfields::push(prices); }
int luavalue_push(const ForgeFusionGrade& grade) { return recordfields::push(grade); }
int luavalue_push(const ForgeData& data) { return recordfields::push(data); }
int luavalue_push(const ForgeResultData& result) { return recordfields::push(result); }
int luavalue_push(const ForgeHistoryEntry& entry) { return recordfields::push(entry); }

int luavalue_push(const ImbuementSource& source) { return recordfields::push(source); }
int luavalue_push(const Imbuement& imbuement) { return recordfields::push(imbuement); }
int luavalue_push(const ImbuementSlot& slot) { return recordfields::push(slot); }
int luavalue_push(const ImbuementTrackerItem& item) { return recordfields::push(item); }

int luavalue_push(const RaceType& race) { return recordfields::push(race); }
int luavalue_push(const NumericSoundEffectEntry& effect) { return recordfields::push(effect); }
