#include "game/state/gamecasts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "game/state/game.h"
#include "game/state/recordfields.h"
#include "luml/lumlexception.h"
#include "luml/lumlnode.h"

// The lists of the records declared in the session's and the world's headers (which stay free
// of the layout). MarketData's keys come in the order of its table, not of its members.
RECORD_LAYOUT(UnjustifiedPoints, killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
              killsMonthRemaining, skullTime)
RECORD_LAYOUT(MarketData, category, name, requiredLevel, restrictVocation, showAs, tradeAs)
RECORD_LAYOUT(NPCData, name, location, salePrice, buyPrice, currencyObjectTypeId, currencyQuestFlagDisplayName)

int luavalue_push(const UnjustifiedPoints& points) { return recordfields::push(points); }
bool luavalue_cast(int index, UnjustifiedPoints& points) { return recordfields::readIntegers(index, points); }

int luavalue_push(const MarketData& data) { return recordfields::push(data); }
bool luavalue_cast(int index, MarketData& data) { return recordfields::readIntegers(index, data); }

int luavalue_push(const NPCData& data) { return recordfields::push(data); }

bool luavalue_cast(int index, std::vector<NPCData>& list)
{
    if (!g_lua.isTable(index))
        return false;
    list.clear();
    // The traversal key sits above the table while the entries are read.
    const int table = index < 0 ? index - 1 : index;
    g_lua.pushNil();
    while (g_lua.next(table)) {
        if (g_lua.isTable(-1)) {
            NPCData data;
            recordfields::readIntegers(-1, data);
            list.push_back(std::move(data));
        }
        g_lua.pop(1);
    }
    return true;
}
