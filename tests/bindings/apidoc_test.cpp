// The Lua API reference cannot drift from the registration: docs/lua-api.md is regenerated
// from the registration run with the recorder set and must equal the committed file, every
// registered function must have its description and every description must name a function.
// Beside it: what the recorder notes of a registration, and how native types read in Lua terms.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "apidoc.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/things/outfit.h"
#include "game/values/position.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"
#include "util/color.h"
#include "util/geometry.h"

namespace {

std::string readSource(const std::string& path)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

enum class Shade : uint8_t
{
    Light,
};

class ApiReference : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { api = apidoc::recordRegistration(); }
    static void TearDownTestSuite() { g_lua.terminate(); }

    static const apidoc::Owner* owner(const std::string& name)
    {
        for (const apidoc::Owner& o : api.owners)
            if (o.name == name)
                return &o;
        return nullptr;
    }
    static const apidoc::Function* function(const std::string& ownerName, const std::string& name)
    {
        const apidoc::Owner* o = owner(ownerName);
        if (!o)
            return nullptr;
        for (const apidoc::Function& f : o->functions)
            if (f.name == name)
                return &f;
        return nullptr;
    }

    static inline apidoc::Api api;
};

} // namespace

TEST_F(ApiReference, CommittedReferenceMatchesTheRegistration)
{
    std::vector<std::string> errors;
    const apidoc::Descriptions descriptions = apidoc::parseDescriptions(readSource("docs/lua-api.descriptions"), errors);
    const std::string generated = apidoc::render(api, descriptions, errors);
    std::string joined;
    for (const std::string& error : errors)
        joined += error + "\n";
    EXPECT_TRUE(errors.empty()) << joined;
    // A difference means the registration changed: run `velmora_apidoc docs` and commit the file.
    EXPECT_TRUE(generated == readSource("docs/lua-api.md")) << "docs/lua-api.md is out of date: run velmora_apidoc docs";
}

// What the recorder notes: classes with their bases before their members, tables, which
// functions take the object, the native signature, raw functions without one, and a name
// bound twice kept once.
TEST_F(ApiReference, RecorderNotesClassesTablesAndSignatures)
{
    ASSERT_FALSE(api.owners.empty());
    EXPECT_EQ(api.owners.front().name, "LuaObject");
    EXPECT_EQ(api.owners.front().kind, apidoc::OwnerKind::Class);

    const struct
    {
        const char* name;
        apidoc::OwnerKind kind;
        const char* base;
    } owners[] = {
        {"", apidoc::OwnerKind::Globals, ""},
        {"g_game", apidoc::OwnerKind::Table, ""},
        {"Creature", apidoc::OwnerKind::Class, "Thing"},
        {"LocalPlayer", apidoc::OwnerKind::Class, "Player"},
        {"UIMapAnchorLayout", apidoc::OwnerKind::Class, "UIAnchorLayout"},
    };
    for (const auto& expected : owners) {
        const apidoc::Owner* o = owner(expected.name);
        ASSERT_NE(o, nullptr) << expected.name;
        EXPECT_EQ(o->kind, expected.kind) << expected.name;
        EXPECT_EQ(o->base, expected.base) << expected.name;
    }

    const struct
    {
        const char* owner;
        const char* name;
        bool method;
        bool typed;
        size_t arguments;
    } functions[] = {
        {"g_game", "walk", false, true, 1},
        {"g_game", "loginWorld", false, true, 9},
        {"Creature", "getName", true, true, 0},
        {"UIWidget", "create", false, true, 0},
        {"UIWidget", "setText", true, true, 2},
        {"g_resources", "filesChecksums", false, false, 0},
        {"LuaObject", "getFieldsTable", false, false, 0},
    };
    for (const auto& expected : functions) {
        SCOPED_TRACE(std::string(expected.owner) + "." + expected.name);
        const apidoc::Function* f = function(expected.owner, expected.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->method, expected.method);
        ASSERT_EQ(f->signature != nullptr, expected.typed);
        if (!f->signature)
            continue;
        size_t n = 0;
        while (f->signature->args[n])
            ++n;
        EXPECT_EQ(n, expected.arguments);
    }

    // invalidateEventCache is bound by the engine and again by the framework: one entry.
    size_t seen = 0;
    for (const apidoc::Function& f : owner("")->functions)
        seen += f.name == "invalidateEventCache";
    EXPECT_EQ(seen, 1u);
    // Functions keep their registration order.
    const apidoc::Owner* game = owner("g_game");
    ASSERT_GE(game->functions.size(), 2u);
    EXPECT_EQ(game->functions[0].name, "loginWorld");
    EXPECT_EQ(game->functions[1].name, "playRecord");
}

TEST_F(ApiReference, NativeTypesReadInLuaTerms)
{
    using luabinder::valueTypeOf;
    const std::vector<std::pair<const luabinder::ValueType*, std::string>> cases = {
        {valueTypeOf<bool>, "boolean"},
        {valueTypeOf<uint8_t>, "integer 0..255"},
        {valueTypeOf<int8_t>, "integer -128..127"},
        {valueTypeOf<uint16_t>, "integer 0..65535"},
        {valueTypeOf<int16_t>, "integer -32768..32767"},
        {valueTypeOf<int32_t>, "integer -2^31..2^31-1"},
        {valueTypeOf<uint32_t>, "integer 0..2^32-1"},
        {valueTypeOf<uint64_t>, "integer 0..2^53"},
        {valueTypeOf<Shade>, "integer 0..255 (Shade)"},
        {valueTypeOf<double>, "number"},
        {valueTypeOf<const std::string&>, "string"},
        {valueTypeOf<std::string_view>, "string"},
        {valueTypeOf<const Position&>, "position {x=, y=, z=}"},
        {valueTypeOf<Size>, "size {width=, height=}"},
        {valueTypeOf<Rect>, "rect {x=, y=, width=, height=}"},
        {valueTypeOf<Point>, "point {x=, y=}"},
        {valueTypeOf<Color>, "colour"},
        {valueTypeOf<std::shared_ptr<Creature>>, "Creature"},
        {valueTypeOf<const std::shared_ptr<UIWidget>&>, "UIWidget"},
        {valueTypeOf<std::vector<std::shared_ptr<Creature>>>, "{Creature, ...}"},
        {valueTypeOf<std::map<std::string, int32_t>>, "{[string]=integer -2^31..2^31-1}"},
        {valueTypeOf<std::tuple<std::string, bool>>, "{string, boolean}"},
        {valueTypeOf<std::function<void(int32_t)>>, "function(integer -2^31..2^31-1)"},
        {valueTypeOf<std::function<bool(const std::string&)>>, "function(string) -> boolean"},
        {valueTypeOf<Outfit>, "Outfit"},
    };
    for (const auto& [type, term] : cases)
        EXPECT_EQ(apidoc::luaTerm(type), term);
}

// Results whose value Lua cannot tell apart by width (a count kept in a byte, a ping in
// milliseconds) still reach the scripts as the integer the API promises: signed 32-bit, not
// the byte or the 64-bit counter they are kept in.
TEST_F(ApiReference, GameResultsTakeTheWidthOfTheApi)
{
    const struct
    {
        const char* owner;
        const char* name;
        const char* result;
    } cases[] = {
        {"g_game", "getOpenPvpSituations", "integer -2^31..2^31-1"},
        {"g_game", "getPing", "integer -2^31..2^31-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "." + c.name);
        const apidoc::Function* f = function(c.owner, c.name);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->signature, nullptr);
        EXPECT_EQ(apidoc::luaTerm(f->signature->result), c.result);
    }
}

// The reference lists what does not fit: an undescribed function, a description of no
// function, argument names that do not match the arity, a line described twice or malformed.
TEST(ApiReferenceChecks, DescriptionsThatDoNotFitAreReported)
{
    apidoc::Api api;
    apidoc::Owner& table = api.owners.emplace_back();
    table.name = "g_sample";
    table.kind = apidoc::OwnerKind::Table;
    table.functions.push_back({"walk", false, &luabinder::SignatureOf<bool, uint8_t>::value});
    table.functions.push_back({"stop", false, &luabinder::SignatureOf<void>::value});

    const struct
    {
        const char* descriptions;
        std::vector<std::string> errors;
    } cases[] = {
        {"g_sample.walk(direction)\tWalks.\ng_sample.stop\tStops.\n", {}},
        {"g_sample.walk\tWalks.\n", {"no description for g_sample.stop"}},
        {"g_sample.walk(a, b)\tWalks.\ng_sample.stop\tStops.\n", {"g_sample.walk: 2 argument names for 1 arguments"}},
        {"g_sample.walk\tWalks.\ng_sample.stop\tStops.\ng_sample.run\tRuns.\n",
         {"description of g_sample.run, which the registration does not make"}},
        {"g_sample.walk\tWalks.\ng_sample.walk\tAgain.\ng_sample.stop\tStops.\n",
         {"descriptions line 2: g_sample.walk described twice"}},
        {"# a comment\n\ng_sample.walk Walks.\ng_sample.walk\tWalks.\ng_sample.stop\tStops.\n",
         {"descriptions line 3: not \"name<TAB>text\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptions);
        std::vector<std::string> errors;
        const apidoc::Descriptions descriptions = apidoc::parseDescriptions(c.descriptions, errors);
        const std::string text = apidoc::render(api, descriptions, errors);
        EXPECT_EQ(errors, c.errors);
        EXPECT_NE(text.find("- `g_sample.stop()`"), std::string::npos);
    }

    std::vector<std::string> errors;
    const std::string text =
        apidoc::render(api, apidoc::parseDescriptions("g_sample.walk(direction)\tWalks.\n", errors), errors);
    EXPECT_NE(text.find("- `g_sample.walk(direction: integer 0..255)` -> boolean — Walks.\n"), std::string::npos);
}
