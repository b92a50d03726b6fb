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

namespace {

using recordfields::set;

} // namespace

int luavalue_push(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, 7);
    set("killsDay", points.killsDay);
    set("killsDayRemaining", points.killsDayRemaining);
    set("killsWeek", points.killsWeek);
    set("killsWeekRemaining", points.killsWeekRemaining);
    set("killsMonth", points.killsMonth);
    set("killsMonthRemaining", points.killsMonthRemaining);
    set("skullTime", points.skullTime);
    return 1;
}

bool luavalue_cast(int index, UnjustifiedPoints& points)
{
    if (!g_lua.isTable(index))
        return false;
    points.killsDay = static_cast<uint8_t>(recordfields::integer(index, "killsDay"));
    points.killsDayRemaining = static_cast<uint8_t>(recordfields::integer(index, "killsDayRemaining"));
    points.killsWeek = static_cast<uint8_t>(recordfields::integer(index, "killsWeek"));
    points.killsWeekRemaining = static_cast<uint8_t>(recordfields::integer(index, "killsWeekRemaining"));
    points.killsMonth = static_cast<uint8_t>(recordfields::integer(index, "killsMonth"));
    points.killsMonthRemaining = static_cast<uint8_t>(recordfields::integer(index, "killsMonthRemaining"));
    points.skullTime = static_cast<uint8_t>(recordfields::integer(index, "skullTime"));
    return true;
}

int luavalue_push(const MarketData& data)
{
    g_lua.createTable(0, 6);
    set("category", data.category);
    set("name", data.name);
    set("requiredLevel", data.requiredLevel);
    set("restrictVocation", data.restrictVocation);
    set("showAs", data.showAs);
    set("tradeAs", data.tradeAs);
    return 1;
}

bool luavalue_cast(int index, MarketData& data)
{
    if (!g_lua.isTable(index))
        return false;
    data.category = static_cast<uint8_t>(recordfields::integer(index, "category"));
    data.name = recordfields::text(index, "name");
    data.requiredLevel = static_cast<uint16_t>(recordfields::integer(index, "requiredLevel"));
    data.restrictVocation = static_cast<uint16_t>(recordfields::integer(index, "restrictVocation"));
    data.showAs = static_cast<uint16_t>(recordfields::integer(index, "showAs"));
    data.tradeAs = static_cast<uint16_t>(recordfields::integer(index, "tradeAs"));
    return true;
}

int luavalue_push(const NPCData& data)
{
    g_lua.createTable(0, 6);
    set("name", data.name);
    set("location", data.location);
    set("salePrice", data.salePrice);
    set("buyPrice", data.buyPrice);
    set("currencyObjectTypeId", data.currencyObjectTypeId);
    set("currencyQuestFlagDisplayName", data.currencyQuestFlagDisplayName);
    return 1;
}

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
            data.name = recordfields::text(-1, "name");
            data.location = recordfields::text(-1, "location");
            data.salePrice = static_cast<uint32_t>(recordfields::integer(-1, "salePrice"));
            data.buyPrice = static_cast<uint32_t>(recordfields::integer(-1, "buyPrice"));
            data.currencyObjectTypeId = static_cast<uint32_t>(recordfields::integer(-1, "currencyObjectTypeId"));
            data.currencyQuestFlagDisplayName = recordfields::text(-1, "currencyQuestFlagDisplayName");
            list.push_back(std::move(data));
        }
        g_lua.pop(1);
    }
    return true;
}
