#pragma once

// How a failing check shows a record: the table its push gives Lua, in Lua's own syntax, walked
// from the record's field list ({gemID = 70, locked = 1, ...}; a key the record does not show
// is not printed). GoogleTest finds this PrintTo for every record type.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "game/state/recordlayout.h"
#include "game/things/item.h"
#include "game/things/outfit.h"

template<recordfields::Record R>
void PrintTo(const R& record, std::ostream* os);

namespace records {

template<typename T>
void printValue(const T& value, std::ostream& os);

template<typename T>
void printValue(const std::vector<T>& list, std::ostream& os)
{
    os << '{';
    for (size_t i = 0; i < list.size(); ++i) {
        os << (i ? ", " : "");
        printValue(list[i], os);
    }
    os << '}';
}

// offset 1 prints a map the way its indexed form shows it (key k at k + 1).
template<typename K, typename V>
void printMap(const std::map<K, V>& map, int offset, std::ostream& os)
{
    os << '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        os << (first ? "[" : ", [") << static_cast<int64_t>(key) + offset << "] = ";
        printValue(value, os);
        first = false;
    }
    os << '}';
}

template<typename K, typename V>
void printValue(const std::map<K, V>& map, std::ostream& os)
{
    printMap(map, 0, os);
}

template<typename T>
void printValue(const T& value, std::ostream& os)
{
    if constexpr (recordfields::Record<T>)
        PrintTo(value, &os);
    else if constexpr (std::is_same_v<T, bool>)
        os << (value ? "true" : "false");
    else if constexpr (std::is_enum_v<T>)
        os << static_cast<int64_t>(value);
    else if constexpr (std::is_integral_v<T>) // bytes as numbers, not characters
        os << +value;
    else if constexpr (std::is_floating_point_v<T>)
        os << value;
    else if constexpr (std::is_same_v<T, std::string>)
        os << testing::PrintToString(value);
    else if constexpr (std::is_same_v<T, ItemPtr>)
        value ? os << "item " << value->getId() : os << "nil";
    else if constexpr (std::is_same_v<T, Outfit>)
        os << "outfit " << value.getId();
    else
        os << testing::PrintToString(value);
}

} // namespace records

template<recordfields::Record R>
void PrintTo(const R& record, std::ostream* os)
{
    *os << '{';
    bool first = true;
    recordfields::walk(record, [&](const char* key, const auto& value, auto form) {
        *os << (first ? "" : ", ") << key << " = ";
        if constexpr (decltype(form)::value == recordfields::Form::Indexed)
            records::printMap(value, 1, *os);
        else
            records::printValue(value, *os);
        first = false;
    });
    *os << '}';
}
