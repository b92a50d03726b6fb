// The generic walk of a record's field list: one record of every shape a list can hold (scalars,
// text, a renamed key, a nested record, lists, an optional, an indexed map, a computed value,
// nested conditions) pushed to Lua and read back key by key, and printed for a failing check;
// and the same record written with RECORD, which must give the same members, table and print.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/state/recordfields.h"
#include "game/state/recordprint.h"
#include "game/state/recordtestenv.h"

namespace {

// The records here live in this file's own namespace, where GoogleTest looks for their printer.
using ::PrintTo;

struct WalkLeaf
{
    uint8_t small = 0;
    std::string text;

    static constexpr auto fields() { return recordfields::list(RECORD_FIELDS(WalkLeaf, small, text)); }
};

int luavalue_push(const WalkLeaf& leaf) { return recordfields::push(leaf); }

struct WalkShapes
{
    uint8_t byte = 0;
    uint64_t wide = 0;
    bool flag = false;
    double ratio = 0;
    std::string text;
    WalkLeaf leaf;
    std::vector<uint16_t> numbers;
    std::vector<WalkLeaf> leaves;
    std::optional<WalkLeaf> maybe;
    std::map<uint8_t, uint16_t> byIndex;
    uint8_t level = 0;
    uint8_t second = 0; // shown from level 1
    uint8_t third = 0;  // shown from level 2, inside the level-1 group
    uint8_t last = 0;

    static constexpr auto fields()
    {
        using namespace recordfields;
        return list(RECORD_FIELDS(WalkShapes, byte), field("Wide", &WalkShapes::wide),
                    RECORD_FIELDS(WalkShapes, flag, ratio, text, leaf, numbers, leaves, maybe),
                    indexed("byIndex", &WalkShapes::byIndex),
                    field("textSize", [](const WalkShapes& s) { return s.text.size(); }),
                    RECORD_FIELDS(WalkShapes, level),
                    when([](const WalkShapes& s) { return s.level >= 1; }, RECORD_FIELDS(WalkShapes, second),
                         when([](const WalkShapes& s) { return s.level >= 2; }, RECORD_FIELDS(WalkShapes, third))),
                    RECORD_FIELDS(WalkShapes, last));
    }
};

WalkShapes walkShapes()
{
    WalkShapes s;
    s.byte = 200;
    s.wide = 5'000'000'000ull;
    s.flag = true;
    s.ratio = 0.25;
    s.text = "abc";
    s.leaf = {7, "in"};
    s.numbers = {3, 1, 2};
    s.leaves = {{1, "a"}, {2, "b"}};
    s.maybe = WalkLeaf{9, "opt"};
    s.byIndex = {{0, 10}, {3, 40}};
    s.level = 2;
    s.second = 22;
    s.third = 33;
    s.last = 44;
    return s;
}

constexpr const char* kWalkAlwaysKeys = "byte Wide flag ratio text leaf numbers leaves byIndex textSize level last";

using RecordFieldsTest = records::RecordTest;

TEST_F(RecordFieldsTest, EveryShapeReachesLuaKeyByKey)
{
    const WalkShapes shapes = walkShapes();
    WalkShapes bare = walkShapes();
    bare.maybe.reset();
    bare.byIndex.clear();
    bare.level = 0;
    WalkShapes levelOne = walkShapes();
    levelOne.level = 1;

    using records::Case;
    const std::vector<Case> cases = {
        {"every key shown", [&] { return recordfields::push(shapes); },
         std::string(kWalkAlwaysKeys) + " maybe second third",
         "v.byte .. string.format(' %.0f ', v.Wide) .. tostring(v.flag) .. v.ratio .. v.text .. v.textSize .. ',' .. "
         "count(v.leaf) .. v.leaf.small .. v.leaf.text .. ',' .. table.concat(v.numbers, ' ') .. ',' .. #v.leaves .. "
         "v.leaves[2].small .. v.leaves[2].text .. ',' .. v.maybe.small .. v.maybe.text .. ',' .. "
         "count(v.byIndex) .. v.byIndex[1] .. tostring(v.byIndex[2]) .. v.byIndex[4] .. ',' .. "
         "v.second .. v.third .. v.last",
         "200 5000000000 true0.25abc3,27in,3 1 2,22b,9opt,210nil40,223344"},
        {"an empty optional and an empty map, conditions off", [&] { return recordfields::push(bare); },
         kWalkAlwaysKeys, "type(v.byIndex) .. count(v.byIndex) .. v.level .. v.last", "table0044"},
        {"the outer condition on, the inner off", [&] { return recordfields::push(levelOne); },
         std::string(kWalkAlwaysKeys) + " maybe second", "v.second .. tostring(v.third)", "22nil"},
        {"a list of records", [&] { return ::luavalue_push(shapes.leaves); }, "1 2",
         "v[1].small .. v[1].text .. count(v[1])", "1a2"},
    };
    run(cases);
}

TEST_F(RecordFieldsTest, ReadBackTakesEveryIntegerKey)
{
    struct Flat
    {
        uint8_t a = 1;
        uint16_t b = 1;
        int32_t c = 1;

        static constexpr auto fields()
        {
            return recordfields::list(RECORD_FIELDS(Flat, a), recordfields::field("B", &Flat::b),
                                      RECORD_FIELDS(Flat, c));
        }
    };
    g_lua.evaluateExpression("{a = 258, B = 70000, c = -5, b = 9}");
    Flat flat;
    ASSERT_TRUE(recordfields::readIntegers(-1, flat));
    g_lua.pop(1);
    EXPECT_EQ(flat.a, 2);
    EXPECT_EQ(flat.b, 70000 & 0xFFFF); // under its own key "B", not the member's name
    EXPECT_EQ(flat.c, -5);
}

TEST(RecordPrintTest, PrintsWhatTheTableShows)
{
    WalkShapes bare = walkShapes();
    bare.maybe.reset();
    bare.level = 1;
    EXPECT_EQ(testing::PrintToString(WalkLeaf{65, "A"}), "{small = 65, text = \"A\"}");
    EXPECT_EQ(testing::PrintToString(bare),
              "{byte = 200, Wide = 5000000000, flag = true, ratio = 0.25, text = \"abc\", leaf = {small = 7, text = "
              "\"in\"}, numbers = {3, 1, 2}, leaves = {{small = 1, text = \"a\"}, {small = 2, text = \"b\"}}, "
              "byIndex = {[1] = 10, [4] = 40}, textSize = 3, level = 1, second = 22, last = 44}");
}


// WalkShapes again, written with RECORD: one entry per field makes the members (same names,
// types and order, zero defaults) and the same list, so it must show and print exactly what
// the hand-written WalkShapes does. A field the members pass or the entries pass drops or
// misplaces (inside a group included) fails to compile or shows a different table.
struct MadeShapes
{
    RECORD(MadeShapes, field(uint8_t, byte), field(uint64_t, wide, "Wide"), field(bool, flag), field(double, ratio),
           field(std::string, text), field(WalkLeaf, leaf), field(std::vector<uint16_t>, numbers),
           field(std::vector<WalkLeaf>, leaves), field(std::optional<WalkLeaf>, maybe),
           indexed(uint8_t, uint16_t, byIndex), computed("textSize", [](const MadeShapes& s) { return s.text.size(); }),
           field(uint8_t, level),
           when([](const MadeShapes& s) { return s.level >= 1; }, field(uint8_t, second),
                when([](const MadeShapes& s) { return s.level >= 2; }, field(uint8_t, third))),
           field(uint8_t, last))
};

template<auto Made, auto Hand>
constexpr bool sameMember = std::is_same_v<decltype(MadeShapes{}.*Made), decltype(WalkShapes{}.*Hand)>;
static_assert(sameMember<&MadeShapes::byte, &WalkShapes::byte> && sameMember<&MadeShapes::wide, &WalkShapes::wide> &&
              sameMember<&MadeShapes::byIndex, &WalkShapes::byIndex> &&
              sameMember<&MadeShapes::maybe, &WalkShapes::maybe> &&
              sameMember<&MadeShapes::third, &WalkShapes::third> && sameMember<&MadeShapes::last, &WalkShapes::last>);
static_assert(sizeof(MadeShapes) == sizeof(WalkShapes), "a member too many or too few");

// In member order, as aggregate initialisation gives them.
MadeShapes madeShapes()
{
    return MadeShapes{200,
                      5'000'000'000ull,
                      true,
                      0.25,
                      "abc",
                      {7, "in"},
                      {3, 1, 2},
                      {{1, "a"}, {2, "b"}},
                      WalkLeaf{9, "opt"},
                      {{0, 10}, {3, 40}},
                      2,
                      22,
                      33,
                      44};
}

TEST_F(RecordFieldsTest, OneListMakesTheMembersTheTableAndThePrint)
{
    MadeShapes levelOne = madeShapes();
    levelOne.level = 1;
    WalkShapes handLevelOne = walkShapes();
    handLevelOne.level = 1;

    using records::Case;
    const std::vector<Case> cases = {
        {"every key shown, each from its own member", [] { return recordfields::push(madeShapes()); },
         std::string(kWalkAlwaysKeys) + " maybe second third",
         "v.byte .. string.format(' %.0f ', v.Wide) .. tostring(v.flag) .. v.ratio .. v.text .. v.textSize .. ',' .. "
         "v.leaf.small .. v.leaf.text .. ',' .. table.concat(v.numbers, ' ') .. ',' .. v.leaves[2].text .. ',' .. "
         "v.maybe.text .. ',' .. v.byIndex[1] .. v.byIndex[4] .. ',' .. v.level .. v.second .. v.third .. v.last",
         "200 5000000000 true0.25abc3,7in,3 1 2,b,opt,1040,2223344"},
        {"the inner group off", [&] { return recordfields::push(levelOne); },
         std::string(kWalkAlwaysKeys) + " maybe second", "v.second .. tostring(v.third)", "22nil"},
        {"zero defaults, groups off, no optional", [] { return recordfields::push(MadeShapes{}); }, kWalkAlwaysKeys,
         "v.byte .. v.Wide .. tostring(v.flag) .. v.ratio .. '[' .. v.text .. ']' .. count(v.leaf) .. #v.numbers .. "
         "#v.leaves .. count(v.byIndex) .. v.textSize .. v.level .. v.last",
         "00false0[]2000000"},
    };
    run(cases);

    EXPECT_EQ(testing::PrintToString(madeShapes()), testing::PrintToString(walkShapes()));
    EXPECT_EQ(testing::PrintToString(levelOne), testing::PrintToString(handLevelOne));
    EXPECT_EQ(testing::PrintToString(MadeShapes{}), testing::PrintToString(WalkShapes{}));
}

} // namespace
