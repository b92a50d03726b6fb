#pragma once

// The steps the record conversions share beyond the field steps of luafields.h: the array form
// of a map keyed by a small integer, and the push and read-back of a whole record by walking its
// field list (recordlayout.h), and the one Lua push of every record RECORD makes. The record
// conversion headers of game/state include it. Thread: the Lua thread.

#include <cstdint>
#include <string>
#include <type_traits>

#include "game/state/recordlayout.h"
#include "game/things/luafields.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace recordfields {

// A map keyed by a small unsigned integer as an array with the value of key k at index k + 1
// (absent keys leave holes).
template<typename M>
int pushIndexed(const M& map)
{
    const int size = map.empty() ? 0 : static_cast<int>(map.rbegin()->first) + 1;
    g_lua.createTable(size, 0);
    for (const auto& [key, value] : map) {
        luavalue_push(value);
        g_lua.rawSeti(static_cast<int>(key) + 1, -2);
    }
    return 1;
}

template<Record R>
int push(const R& record);

// A nested record is walked in place; anything else (lists of records included, which reach
// the records' own luavalue_push overloads) takes its own conversion.
template<typename T>
void pushValue(const T& value)
{
    if constexpr (Record<T>)
        push(value);
    else
        luavalue_push(value);
}

// One fresh table with the keys the record shows, sized for exactly those keys.
template<Record R>
int push(const R& record)
{
    g_lua.createTable(0, shownCount(record));
    walk(record, [](const char* key, const auto& value, auto form) {
        if constexpr (decltype(form)::value == Form::Indexed)
            pushIndexed(value);
        else
            pushValue(value);
        g_lua.setField(key, -2);
    });
    return 1;
}

// Fills a record of integer fields (and text fields) from the table at index, key by key with
// integer() and text() of luafields.h, so a missing or unfit key gives 0 or empty text; false
// (record untouched) for a non-table.
template<Record R>
bool readIntegers(int index, R& record)
{
    if (!g_lua.isTable(index))
        return false;
    Layout<R>::fields().each([&](const auto& entry) {
        using Value = std::remove_cvref_t<decltype(record.*entry.get)>;
        if constexpr (std::is_same_v<Value, std::string>)
            record.*entry.get = text(index, entry.key);
        else
            record.*entry.get = static_cast<Value>(integer(index, entry.key));
    });
    return true;
}

} // namespace recordfields

// Every record RECORD makes pushes as one fresh table with the keys it shows, in the order of its
// field list, wherever this header is seen. A record listed by RECORD_LAYOUT keeps an overload
// of its own, defined beside its list: only there is the list known, and the test below does
// not look for one.
template<typename R>
    requires requires { R::fields(); }
int luavalue_push(const R& record) { return recordfields::push(record); }
