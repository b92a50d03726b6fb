#include "game/state/gamecasts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "game/state/game.h"
#include "luml/lumlexception.h"
#include "luml/lumlnode.h"

namespace {

// The integer under key of the table at index (0 for a missing or non-numeric value).
int64_t integerField(int index, const char* key)
{
    g_lua.getField(key, index);
    int64_t v = 0;
    if (!luavalue_cast_integer(-1, v))
        v = 0;
    g_lua.pop(1);
    return v;
}

// The text under key (empty for a missing value; a number gives its decimal form).
std::string textField(int index, const char* key)
{
    g_lua.getField(key, index);
    std::string v = g_lua.isString(-1) || g_lua.isNumber(-1) ? g_lua.toString(-1) : std::string();
    g_lua.pop(1);
    return v;
}

template<typename T>
void setField(const char* key, const T& value)
{
    luavalue_push(value);
    g_lua.setField(key, -2);
}

} // namespace

int luavalue_push(const Position& pos)
{
    if (!pos.isDefined()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setField("x", pos.x);
    setField("y", pos.y);
    setField("z", pos.z);
    return 1;
}

bool luavalue_cast(int index, Position& pos)
{
    if (!g_lua.isTable(index))
        return false;
    const int64_t x = integerField(index, "x");
    const int64_t y = integerField(index, "y");
    const int64_t z = integerField(index, "z");
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi || z < 0 || z > 255)
        return false;
    pos = Position(int32_t(x), int32_t(y), uint8_t(z));
    return true;
}

int luavalue_push(const Outfit& outfit)
{
    g_lua.createTable(0, 14);
    setField("type", outfit.getId());
    setField("auxType", outfit.getAuxId());
    if (g_game.getFeature(Lmr::GamePlayerAddons))
        setField("addons", outfit.getAddons());
    setField("head", outfit.getHead());
    setField("body", outfit.getBody());
    setField("legs", outfit.getLegs());
    setField("feet", outfit.getFeet());
    if (g_game.getFeature(Lmr::GamePlayerMounts))
        setField("mount", outfit.getMount());
    if (g_game.getFeature(Lmr::GamePlayerFamiliars))
        setField("familiar", outfit.getFamiliar());
    if (g_game.getFeature(Lmr::GameWingsAurasEffectsShader)) {
        setField("wings", outfit.getWings());
        setField("effects", outfit.getEffect());
        setField("auras", outfit.getAura());
        setField("shaders", outfit.getShader());
    }
    return 1;
}

bool luavalue_cast(int index, Outfit& outfit)
{
    if (!g_lua.isTable(index))
        return false;
    outfit.setId(uint16_t(integerField(index, "type")));
    outfit.setAuxId(uint16_t(integerField(index, "auxType")));
    if (g_game.getFeature(Lmr::GamePlayerAddons))
        outfit.setAddons(uint8_t(integerField(index, "addons")));
    outfit.setHead(int(integerField(index, "head")));
    outfit.setBody(int(integerField(index, "body")));
    outfit.setLegs(int(integerField(index, "legs")));
    outfit.setFeet(int(integerField(index, "feet")));
    if (g_game.getFeature(Lmr::GamePlayerMounts))
        outfit.setMount(uint16_t(integerField(index, "mount")));
    if (g_game.getFeature(Lmr::GamePlayerFamiliars))
        outfit.setFamiliar(uint16_t(integerField(index, "familiar")));
    if (g_game.getFeature(Lmr::GameWingsAurasEffectsShader)) {
        outfit.setWings(uint16_t(integerField(index, "wings")));
        outfit.setEffect(uint16_t(integerField(index, "effects")));
        outfit.setAura(uint16_t(integerField(index, "auras")));
        outfit.setShader(textField(index, "shaders"));
    }
    return true;
}

int luavalue_push(const Light& light)
{
    g_lua.createTable(0, 2);
    setField("color", light.color);
    setField("intensity", light.intensity);
    return 1;
}

bool luavalue_cast(int index, Light& light)
{
    if (!g_lua.isTable(index))
        return false;
    light.color = static_cast<uint8_t>(integerField(index, "color"));
    light.intensity = static_cast<uint8_t>(integerField(index, "intensity"));
    return true;
}

int luavalue_push(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, 7);
    setField("killsDay", points.killsDay);
    setField("killsDayRemaining", points.killsDayRemaining);
    setField("killsWeek", points.killsWeek);
    setField("killsWeekRemaining", points.killsWeekRemaining);
    setField("killsMonth", points.killsMonth);
    setField("killsMonthRemaining", points.killsMonthRemaining);
    setField("skullTime", points.skullTime);
    return 1;
}

bool luavalue_cast(int index, UnjustifiedPoints& points)
{
    if (!g_lua.isTable(index))
        return false;
    points.killsDay = static_cast<uint8_t>(integerField(index, "killsDay"));
    points.killsDayRemaining = static_cast<uint8_t>(integerField(index, "killsDayRemaining"));
    points.killsWeek = static_cast<uint8_t>(integerField(index, "killsWeek"));
    points.killsWeekRemaining = static_cast<uint8_t>(integerField(index, "killsWeekRemaining"));
    points.killsMonth = static_cast<uint8_t>(integerField(index, "killsMonth"));
    points.killsMonthRemaining = static_cast<uint8_t>(integerField(index, "killsMonthRemaining"));
    points.skullTime = static_cast<uint8_t>(integerField(index, "skullTime"));
    return true;
}

int luavalue_push(const MarketData& data)
{
    g_lua.createTable(0, 6);
    setField("category", data.category);
    setField("name", data.name);
    setField("requiredLevel", data.requiredLevel);
    setField("restrictVocation", data.restrictVocation);
    setField("showAs", data.showAs);
    setField("tradeAs", data.tradeAs);
    return 1;
}

bool luavalue_cast(int index, MarketData& data)
{
    if (!g_lua.isTable(index))
        return false;
    data.category = static_cast<uint8_t>(integerField(index, "category"));
    data.name = textField(index, "name");
    data.requiredLevel = static_cast<uint16_t>(integerField(index, "requiredLevel"));
    data.restrictVocation = static_cast<uint16_t>(integerField(index, "restrictVocation"));
    data.showAs = static_cast<uint16_t>(integerField(index, "showAs"));
    data.tradeAs = static_cast<uint16_t>(integerField(index, "tradeAs"));
    return true;
}

int luavalue_push(const NPCData& data)
{
    g_lua.createTable(0, 6);
    setField("name", data.name);
    setField("location", data.location);
    setField("salePrice", data.salePrice);
    setField("buyPrice", data.buyPrice);
    setField("currencyObjectTypeId", data.currencyObjectTypeId);
    setField("currencyQuestFlagDisplayName", data.currencyQuestFlagDisplayName);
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
            data.name = textField(-1, "name");
            data.location = textField(-1, "location");
            data.salePrice = static_cast<uint32_t>(integerField(-1, "salePrice"));
            data.buyPrice = static_cast<uint32_t>(integerField(-1, "buyPrice"));
            data.currencyObjectTypeId = static_cast<uint32_t>(integerField(-1, "currencyObjectTypeId"));
            data.currencyQuestFlagDisplayName = textField(-1, "currencyQuestFlagDisplayName");
            list.push_back(std::move(data));
        }
        g_lua.pop(1);
    }
    return true;
}

bool parseRealNumber(std::string_view text, double& out)
{
    if (text.empty()) {
        out = 0.0;
        return true;
    }
    if (text.find_first_not_of("-0123456789.") != std::string_view::npos)
        return false;
    const size_t minus = text.rfind('-');
    if (minus != std::string_view::npos && minus != 0)
        return false;
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos &&
        (text.find('.', dot + 1) != std::string_view::npos || dot == 0 || dot == text.size() - 1))
        return false;
    if (text == "-")
        return false;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

double readRealNumber(const LUMLNode& node)
{
    double value = 0.0;
    if (!parseRealNumber(node.rawValue(), value))
        throw LUMLException(node, fmt::format("failed to cast node value '{}' to type 'double'", node.rawValue()));
    return value;
}
