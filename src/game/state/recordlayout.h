#pragma once

// The field lists of the plain records (gamerecords.h, windowrecords.h). A record names each of
// its fields once, in a RECORD(...) at the top of its struct, which writes both the data members
// and the static fields() list that gives each one's Lua key; the Lua push and read-back
// (recordfields.h) and the tests' printer all walk that list, so a field added to the RECORD
// reaches every one of them. Holds no Lua on purpose: the records headers are included by the
// whole protocol. Thread: any (the lists are constants).
//
// Adding a field is one line, where it belongs in the member order:
//
//     struct ForgeItem
//     {
//         RECORD(ForgeItem,
//             field(uint16_t, id),
//             field(uint8_t, tier),      // the added field: member, key "tier", push and print
//             field(uint16_t, count))
//     };
//
// The entries of RECORD(Record, entries...):
//  - field(Type, name): a member, value-initialised (0, false, empty), shown under its name;
//  - field(Type, name, "key"): the same, shown under another key;
//  - indexed(Key, Value, name): a std::map<Key, Value> member shown as an array (indexed below);
//  - computed("key", function): no member; function(record) gives the value shown;
//  - when(condition, entries...): the entries' members as usual, shown only while
//    condition(record) holds (groups nest).
// Members come in the order of the entries, so aggregate initialisation follows it. Member
// functions and nested types of a record are written by hand after the RECORD. A Type with a
// comma outside parentheses needs a `using` alias first (indexed writes its map itself); a
// condition or function with a comma outside parentheses goes in parentheses. A RECORD takes up
// to 85 entries, counting those inside groups (the rescans of RECORDFIELDS_EXPAND below); past
// that the compiler says "'field' has not been declared".
//
// Underneath, fields() returns a list (list(...)) of
//  - field(key, get): get is a member pointer, or a function of the record that gives the
//    value (for a value the table shows in place of a member);
//  - indexed(key, get): a map keyed by a small unsigned integer, shown as an array with the
//    value of key k at index k + 1;
//  - when(condition, entries...): entries shown only while condition(record) holds.
// An empty std::optional is shown as no key at all. A record declared where RECORD cannot
// reach (a lower floor's header) gets its list from a Layout specialisation instead, beside its
// conversions: RECORD_LAYOUT(Record, a, b, ...) lists members a, b, ... under their own names,
// in the order given; RECORD_FIELDS(Record, a, b, ...) writes field("a", &Record::a),
// field("b", &Record::b), ... inside a list of one's own.

#include <cstddef>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace recordfields {

// How a field's value becomes a table value.
enum class Form
{
    Value,
    Indexed
};

template<typename Get, Form F>
struct Field
{
    const char* key;
    Get get;
};

// The entries of a list, each in a base of its own. Not std::tuple: its constructors cost
// seconds of compile time per file at the length of the widest records, and every file of the
// protocol sees these lists.
template<size_t I, typename Entry>
struct Slot
{
    Entry entry;
};

template<typename Indices, typename... Entries>
struct ListOf;

template<size_t... I, typename... Entries>
struct ListOf<std::index_sequence<I...>, Entries...> : Slot<I, Entries>...
{
    template<typename F>
    constexpr void each(F&& f) const
    {
        (f(static_cast<const Slot<I, Entries>&>(*this).entry), ...);
    }
};

template<typename... Entries>
using List = ListOf<std::index_sequence_for<Entries...>, Entries...>;

template<typename... Entries>
constexpr List<Entries...> list(Entries... entries)
{
    return {{entries}...};
}

template<typename When, typename... Entries>
struct Group
{
    When condition;
    List<Entries...> entries;
};

template<typename Get>
constexpr Field<Get, Form::Value> field(const char* key, Get get)
{
    return {key, get};
}

template<typename Get>
constexpr Field<Get, Form::Indexed> indexed(const char* key, Get get)
{
    return {key, get};
}

template<typename When, typename... Entries>
constexpr Group<When, Entries...> when(When condition, Entries... entries)
{
    return {condition, list(entries...)};
}

// The field list of R: its own static fields(), or a specialisation for a record declared
// where its list cannot live (specialise before the first walk of R).
template<typename R>
struct Layout
{};

template<typename R>
    requires requires { R::fields(); }
struct Layout<R>
{
    static constexpr auto fields() { return R::fields(); }
};

template<typename R>
concept Record = requires
{
    Layout<R>::fields();
};

template<typename T>
inline constexpr bool isOptional = false;
template<typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

namespace detail {

template<typename R, typename Get>
constexpr decltype(auto) valueOf(const R& record, const Get& get)
{
    if constexpr (std::is_member_object_pointer_v<Get>)
        return (record.*get);
    else
        return get(record);
}

template<typename R, typename Visit, typename List>
void walkAll(const R& record, Visit& visit, const List& entries);

template<typename R, typename Visit, typename Get, Form F>
void walkOne(const R& record, Visit& visit, const Field<Get, F>& entry)
{
    const auto& value = valueOf(record, entry.get);
    using Value = std::remove_cvref_t<decltype(value)>;
    if constexpr (isOptional<Value>) {
        if (value)
            visit(entry.key, *value, std::integral_constant<Form, F>{});
    } else {
        visit(entry.key, value, std::integral_constant<Form, F>{});
    }
}

template<typename R, typename Visit, typename When, typename... Entries>
void walkOne(const R& record, Visit& visit, const Group<When, Entries...>& group)
{
    if (group.condition(record))
        walkAll(record, visit, group.entries);
}

template<typename R, typename Visit, typename List>
void walkAll(const R& record, Visit& visit, const List& entries)
{
    entries.each([&](const auto& entry) { walkOne(record, visit, entry); });
}

} // namespace detail

// Calls visit(key, value, form) for every field the record shows, in list order; form is a
// std::integral_constant of Form. Allocates nothing.
template<Record R, typename Visit>
void walk(const R& record, Visit&& visit)
{
    static constexpr auto entries = Layout<R>::fields();
    detail::walkAll(record, visit, entries);
}

// How many keys the record's table has.
template<Record R>
int shownCount(const R& record)
{
    int count = 0;
    walk(record, [&count](const char*, const auto&, auto) { ++count; });
    return count;
}

} // namespace recordfields

// One field(...) per member named, each keyed by the member's own name. Expands up to 85
// names: RECORDFIELDS_EXPAND holds 64 RECORDFIELDS_X1 (three levels of four), each a rescan of
// its argument and one of its result, and every name takes one.
#define RECORD_FIELDS(R, ...) __VA_OPT__(RECORDFIELDS_EXPAND(RECORDFIELDS_EACH(R, __VA_ARGS__)))
#define RECORDFIELDS_EXPAND(...) RECORDFIELDS_X3(RECORDFIELDS_X3(RECORDFIELDS_X3(RECORDFIELDS_X3(__VA_ARGS__))))
#define RECORDFIELDS_X3(...) RECORDFIELDS_X2(RECORDFIELDS_X2(RECORDFIELDS_X2(RECORDFIELDS_X2(__VA_ARGS__))))
#define RECORDFIELDS_X2(...) RECORDFIELDS_X1(RECORDFIELDS_X1(RECORDFIELDS_X1(RECORDFIELDS_X1(__VA_ARGS__))))
#define RECORDFIELDS_X1(...) __VA_ARGS__
#define RECORDFIELDS_EACH(R, name, ...)                                                                                \
    ::recordfields::field(#name, &R::name) __VA_OPT__(, RECORDFIELDS_AGAIN RECORDFIELDS_PARENS(R, __VA_ARGS__))
#define RECORDFIELDS_PARENS ()
#define RECORDFIELDS_AGAIN() RECORDFIELDS_EACH

// The list of a record declared elsewhere (at namespace scope, before the record's first walk).
#define RECORD_LAYOUT(R, ...)                                                                                          \
    template<>                                                                                                         \
    struct recordfields::Layout<R>                                                                                     \
    {                                                                                                                  \
        static constexpr auto fields() { return ::recordfields::list(RECORD_FIELDS(R, __VA_ARGS__)); }                 \
    };

// RECORD: the members pass writes each entry's member (when groups give their entries'
// members), the entries pass each entry's list element. Each entry's kind is pasted onto a
// prefix (field(...) becomes RECORDMEMBER_field(...)), so an entry reads like a call. Both
// passes recurse the way RECORD_FIELDS does, a when group's own entries deferred like the rest,
// so groups nest without a second set of macros.
#define RECORD(R, ...)                                                                                                 \
    RECORDFIELDS_EXPAND(RECORDFIELDS_MEMBERS(__VA_ARGS__))                                                             \
    static constexpr auto fields()                                                                                     \
    {                                                                                                                  \
        using RecordSelf = R;                                                                                          \
        return ::recordfields::list(RECORDFIELDS_EXPAND(RECORDFIELDS_ENTRIES(__VA_ARGS__)));                           \
    }

#define RECORDFIELDS_MEMBERS(entry, ...)                                                                               \
    RECORDMEMBER_##entry __VA_OPT__(RECORDFIELDS_MEMBERS_AGAIN RECORDFIELDS_PARENS(__VA_ARGS__))
#define RECORDFIELDS_MEMBERS_AGAIN() RECORDFIELDS_MEMBERS
#define RECORDMEMBER_field(Type, name, ...) Type name{};
#define RECORDMEMBER_indexed(Key, Value, name) std::map<Key, Value> name{};
#define RECORDMEMBER_computed(key, get)
#define RECORDMEMBER_when(condition, ...) RECORDFIELDS_MEMBERS_AGAIN RECORDFIELDS_PARENS(__VA_ARGS__)

#define RECORDFIELDS_ENTRIES(entry, ...)                                                                               \
    RECORDENTRY_##entry __VA_OPT__(, RECORDFIELDS_ENTRIES_AGAIN RECORDFIELDS_PARENS(__VA_ARGS__))
#define RECORDFIELDS_ENTRIES_AGAIN() RECORDFIELDS_ENTRIES
// The key is the member's name unless a third argument gives one: "key" RECORDFIELDS_DROP("name").
#define RECORDENTRY_field(Type, name, ...)                                                                             \
    ::recordfields::field(__VA_OPT__(__VA_ARGS__ RECORDFIELDS_DROP)(#name), &RecordSelf::name)
#define RECORDENTRY_indexed(Key, Value, name) ::recordfields::indexed(#name, &RecordSelf::name)
#define RECORDENTRY_computed(key, get) ::recordfields::field(key, get)
#define RECORDENTRY_when(condition, ...)                                                                               \
    ::recordfields::when(condition, RECORDFIELDS_ENTRIES_AGAIN RECORDFIELDS_PARENS(__VA_ARGS__))
#define RECORDFIELDS_DROP(...)
