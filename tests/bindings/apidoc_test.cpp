// The Lua API reference cannot drift from the registration: docs/lua-api.md is regenerated
// from the registration run with the recorder set and must equal the committed file, every
// registered function must have its description and every description must name a function.
// Beside it: what the recorder notes of a registration, and how native types read in Lua terms.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apidoc.h"
#include "fuzz/protocolgame_versions.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/map/minimaptile.h"
#include "game/things/outfit.h"
#include "game/values/gamefeatures.h"
#include "game/values/position.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uistylewords.h"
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
    const apidoc::Descriptions descriptions = apidoc::parseDescriptions(readSource("docs/lua-api.descriptions"),
                                                                        errors);
    const std::string generated = apidoc::render(api, descriptions, errors);
    std::string joined;
    for (const std::string& error : errors)
        joined += error + "\n";
    EXPECT_TRUE(errors.empty()) << joined;
    // A difference means the registration changed: run `velmora_apidoc docs` and commit the file.
    EXPECT_TRUE(generated == readSource("docs/lua-api.md"))
        << "docs/lua-api.md is out of date: run velmora_apidoc docs";
}

// The value-sets page lists the game features as the client's feature table has them.
TEST_F(ApiReference, ValuesPageListsTheFeatureTable)
{
    const std::string page = readSource("docs/values.md");
    const std::string made = apidoc::withFeatureList(page);
    ASSERT_FALSE(made.empty()) << "docs/values.md lost its feature-list markers";
    EXPECT_TRUE(made == page) << "the feature list of docs/values.md is out of date: run velmora_apidoc docs";

    // One row per feature of the table, after the header.
    const std::string list = apidoc::featureList();
    size_t rows = 0;
    for (size_t at = list.find("\n| "); at != std::string::npos; at = list.find("\n| ", at + 1))
        ++rows;
    EXPECT_EQ(rows, Lmr::gameFeatureRows().size());
    EXPECT_NE(list.find("| 3 | FeatureLoginChallenge | "), std::string::npos);
    EXPECT_EQ(apidoc::withFeatureList("no markers"), "");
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

// The pages name only members Lua can call: a description or guide that names one the
// registration does not make sends a module author to "attempt to call method ...". The
// engine's guide speaks of C++ members and is left out.
TEST_F(ApiReference, DocsNameOnlyBoundMembers)
{
    std::vector<std::pair<std::string, std::string>> texts = {
        {"docs/lua-api.descriptions", readSource("docs/lua-api.descriptions")}};
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/docs")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".md" && name != "engine.md")
            texts.emplace_back("docs/" + name, readSource("docs/" + name));
    }
    for (const auto& [path, text] : texts)
        EXPECT_EQ(apidoc::unboundMembers(api, text), std::vector<std::string>()) << path;
}

// Where the value-sets page marks a value as the default, it is the one a new object has.
TEST_F(ApiReference, ValuesPageDefaultsAreTheEngines)
{
    const std::string page = readSource("docs/values.md");
    const auto widget = std::make_shared<UIWidget>();
    const struct
    {
        const char* section;
        int value;
    } cases[] = {
        {"## Auto-focus policies", widget->getAutoFocusPolicy()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const size_t start = page.find(std::string("\n") + c.section + "\n");
        ASSERT_NE(start, std::string::npos);
        const size_t end = page.find("\n## ", start + 1);
        const std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> defaults;
        std::istringstream lines(section);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("| ", 0) == 0 && line.find("the default") != std::string::npos)
                defaults.push_back(line.substr(2, line.find(' ', 2) - 2));
        EXPECT_EQ(defaults, std::vector<std::string>{std::to_string(c.value)});
    }
}

// The text-alignment table of the value-sets page: each LUML name gives the number of its row
// (the words style files and HTML pages are read with), and a number set from Lua reads back.
TEST_F(ApiReference, ValuesPageAlignmentNamesGiveTheirRowsNumber)
{
    const std::string page = readSource("docs/values.md");
    const size_t start = page.find("\n## Text alignment\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = page.find("\n## ", start + 1);
    std::istringstream lines(page.substr(start, end - start));
    std::set<int> numbers;
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0 || !std::isdigit(static_cast<unsigned char>(line[2])))
            continue;
        const int number = std::stoi(line.substr(2));
        EXPECT_TRUE(numbers.insert(number).second) << "twice: " << line;
        const auto widget = std::make_shared<UIWidget>();
        widget->setTextAlign(number);
        EXPECT_EQ(widget->getTextAlign(), number) << line;
        // The names are in backticks in the last column.
        const std::string lastColumn = line.substr(line.rfind(" | ", line.size() - 3));
        for (size_t open = lastColumn.find('`'); open != std::string::npos;
             open = lastColumn.find('`', lastColumn.find('`', open + 1) + 1)) {
            const std::string name = lastColumn.substr(open + 1, lastColumn.find('`', open + 1) - open - 1);
            names.push_back(name);
            EXPECT_EQ(translateAlignment(name), number) << name;
        }
    }
    EXPECT_EQ(numbers.size(), 16u);
    EXPECT_EQ(names.size(), 9u) << "every name the style words know has its row";
    // Words the page says are not names.
    for (const char* word : {"leftCenter", "rightCenter", "topCenter", "bottomCenter"})
        EXPECT_EQ(translateAlignment(word), 0) << word;
}

// Where a description gives the value an answer or a default is, it is the engine's.
TEST_F(ApiReference, DescribedValuesAreTheEngines)
{
    std::vector<std::string> errors;
    const apidoc::Descriptions descriptions = apidoc::parseDescriptions(readSource("docs/lua-api.descriptions"),
                                                                        errors);
    const auto widget = std::make_shared<UIWidget>();
    const struct
    {
        const char* function;
        const char* phrase; // with {} for the value
        int value;
    } cases[] = {
        // What g_map answers for a position nothing is known of: the minimap's default tile.
        {"g_map.getMinimapColor", "; {} (no colour) for a position nothing is known of", MinimapTile{}.color},
        {"UIWidget.setIconAlign", "({} by default: the left top corner)", widget->getIconAlign()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const auto entry = descriptions.find(c.function);
        ASSERT_NE(entry, descriptions.end());
        std::string phrase = c.phrase;
        phrase.replace(phrase.find("{}"), 2, std::to_string(c.value));
        EXPECT_NE(entry->second.text.find(phrase), std::string::npos) << entry->second.text;
    }
}

// The value-sets page gives, per client version, the features the client's scripted server and
// fuzz seeds write that version's messages with.
TEST_F(ApiReference, ValuesPageListsTheFeaturesOfEachVersionsProfile)
{
    const std::string page = readSource("docs/values.md");
    const size_t start = page.find("\n| From client | Features |\n");
    ASSERT_NE(start, std::string::npos);
    std::map<int, std::string> listed;
    std::istringstream lines(page.substr(start + 1));
    std::string line;
    std::getline(lines, line); // the header
    std::getline(lines, line); // its rule
    while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
        const size_t bar = line.find(" | ", 2);
        ASSERT_NE(bar, std::string::npos) << line;
        listed[std::stoi(line.substr(2, bar - 2))] = line.substr(bar + 3, line.size() - bar - 5);
    }
    std::map<int, std::set<int>> since;
    for (const fuzzsession::Since& s : fuzzsession::featureSince)
        since[s.version].insert(int(s.feature));
    std::map<int, std::string> expected;
    for (const auto& [version, features] : since) {
        std::string text;
        for (const int f : features)
            text += (text.empty() ? "" : ", ") + std::to_string(f);
        expected[version] = text;
    }
    EXPECT_EQ(listed, expected);
    const std::string count = "for 1310 that is " + std::to_string(fuzzsession::featureSet(1310).size()) + " features";
    EXPECT_NE(page.find(count), std::string::npos) << count;
}

// The reference lists what does not fit: an undescribed function, a description of no
// function, arguments left unnamed or named in the wrong number, a description that only
// restates the name, a line described twice or malformed.
TEST(ApiReferenceChecks, DescriptionsThatDoNotFitAreReported)
{
    apidoc::Api api;
    apidoc::Owner& table = api.owners.emplace_back();
    table.name = "g_sample";
    table.kind = apidoc::OwnerKind::Table;
    table.functions.push_back({"walk", false, &luabinder::SignatureOf<bool, uint8_t>::value});
    table.functions.push_back({"stop", false, &luabinder::SignatureOf<void>::value});
    table.functions.push_back({"dump", false, nullptr}); // reads its arguments itself

    const std::string stop = "g_sample.stop\tHalts every step still queued.\n";
    const std::string dump = "g_sample.dump(path)\tWrites the state to a file.\n";
    const std::string walk = "g_sample.walk(direction)\tTakes one step; false when blocked.\n";
    const struct
    {
        std::string descriptions;
        std::vector<std::string> errors;
    } cases[] = {
        {walk + stop + dump, {}},
        {walk + "g_sample.stop()\tHalts every step still queued.\n" + dump, {}},
        {walk + dump, {"no description for g_sample.stop"}},
        {"g_sample.walk(a, b)\tTakes one step; false when blocked.\n" + stop + dump,
         {"g_sample.walk: 2 argument names for 1 arguments"}},
        {"g_sample.walk\tTakes one step; false when blocked.\n" + stop + dump,
         {"g_sample.walk: its arguments are not named"}},
        {walk + stop + "g_sample.dump\tWrites the state to a file.\n",
         {"g_sample.dump: reads its arguments itself, and its key names none (\"()\" for none)"}},
        {"g_sample.walk(direction)\tWalks.\n" + stop + dump, {"g_sample.walk: the description only restates the name"}},
        {walk + "g_sample.stop\tStops the sample.\n" + dump, {"g_sample.stop: the description only restates the name"}},
        {walk + stop + dump + "g_sample.run()\tRuns far away.\n",
         {"description of g_sample.run, which the registration does not make"}},
        {walk + walk + stop + dump, {"descriptions line 2: g_sample.walk described twice"}},
        {"# a comment\n\ng_sample.walk Walks.\n" + walk + stop + dump, {"descriptions line 3: not \"name<TAB>text\""}},
        {"g_sample.walk(direction, )\tTakes one step.\n" + walk + stop + dump,
         {"descriptions line 1: an argument without a name"}},
        {"g_sample.walk(, direction)\tTakes one step.\n" + walk + stop + dump,
         {"descriptions line 1: an argument without a name"}},
        {"g_sample.walk(direction\tTakes one step.\n" + walk + stop + dump,
         {"descriptions line 1: unclosed argument list"}},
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
    const std::string text = apidoc::render(api, apidoc::parseDescriptions(walk + stop + dump, errors), errors);
    EXPECT_NE(
        text.find("- `g_sample.walk(direction: integer 0..255)` -> boolean — Takes one step; false when blocked.\n"),
        std::string::npos);
    EXPECT_NE(text.find("- `g_sample.dump(path)` — Writes the state to a file.\n"), std::string::npos);
}

// A member named in a text is looked up on its owner and the owner's bases; event fields,
// C++ members, unknown owners and the owner's own functions pass.
TEST(ApiReferenceChecks, UnboundMembersAreToldFromAText)
{
    apidoc::Api api;
    apidoc::Owner& table = api.owners.emplace_back();
    table.name = "g_sample";
    table.functions.push_back({"walk", false, nullptr});
    apidoc::Owner& base = api.owners.emplace_back();
    base.name = "Shape";
    base.kind = apidoc::OwnerKind::Class;
    base.functions.push_back({"getId", true, nullptr});
    apidoc::Owner& derived = api.owners.emplace_back();
    derived.name = "Square";
    derived.kind = apidoc::OwnerKind::Class;
    derived.base = "Shape";
    derived.functions.push_back({"getSide", true, nullptr});

    const struct
    {
        const char* text;
        std::vector<std::string> unbound;
    } cases[] = {
        {"g_sample.walk(1) and Square:getSide() and Square:getId()", {}},
        {"the null type (Square:isNull() true)", {"Square.isNull"}},
        {"g_sample.run, then Shape.getSide", {"g_sample.run", "Shape.getSide"}},
        {"g_sample.onWalk, Square.onCreate = f", {}},
        {"Square::isNull, widget:isNull(), Other.thing, g_sample.walk():isNull()", {}},
        {"see g_sample.", {}},
        {"Shape.2 and g_sample.x.walk", {"g_sample.x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apidoc::unboundMembers(api, c.text), c.unbound) << c.text;
}

// A description restates its name when, past the words of the owner and function names and
// the words every description has, fewer than two words are left.
TEST(ApiReferenceChecks, RestatementIsToldFromADescription)
{
    const struct
    {
        const char* owner;
        const char* function;
        const char* text;
        bool restates;
    } cases[] = {
        {"g_app", "getFps", "Returns the fps.", true},
        {"g_app", "getFps", "Frames drawn in the last second.", false},
        {"g_app", "isRunning", "Whether it is running.", true},
        {"g_app", "isRunning", "Whether the main loop still turns; false once exit was asked.", false},
        {"Creature", "getName", "Gets the creature's name.", true},
        {"Creature", "getName", "The name the server gave it, as drawn above it.", false},
        {"g_game", "preyAction", "Preys actions.", true},
        {"Condition", "setConditionIf", "Sets the condition if.", true},
        {"g_sample", "get", "Gets.", true},
        {"g_sample", "get", "None / bool.", true},
        {"g_sample", "walked", "Walking.", true},
        {"g_sample", "walk", "Walks once.", true},
        {"g_sample", "walk", "Steps once north.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apidoc::restatesName(c.owner, c.function, c.text), c.restates)
            << c.owner << "." << c.function << ": " << c.text;
}

TEST(ApiReferenceChecks, PageAnchorsAreHeadingsAndExplicitIds)
{
    const std::string page = "# Value sets\n"
                             "## Login operating systems\n"
                             "### Skulls, shields, emblems and icons\n"
                             "Text <a id=\"direction\"></a> and <a id=\"fightmodes\"></a>.\n"
                             "```\n# not a heading\n```\n"
                             "#### The 8-bit colour palette\n";
    const std::set<std::string> expected = {
        "value-sets", "login-operating-systems", "skulls-shields-emblems-and-icons", "direction",
        "fightmodes", "the-8-bit-colour-palette"};
    EXPECT_EQ(apidoc::pageAnchors(page), expected);
}

// Every link from one docs page to another ("page.md" or "page.md#anchor") names a page that
// exists and an anchor on it: a value set the reference links must have its section.
TEST(ApiReferenceChecks, LinksBetweenDocsPagesResolve)
{
    std::map<std::string, std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/docs")) {
        if (entry.path().extension() == ".md")
            pages[entry.path().filename().string()] = readSource("docs/" + entry.path().filename().string());
    }
    ASSERT_TRUE(pages.count("lua-api.md"));
    ASSERT_TRUE(pages.count("values.md"));
    std::map<std::string, std::set<std::string>> anchors;
    for (const auto& [name, text] : pages)
        anchors[name] = apidoc::pageAnchors(text);
    for (const auto& [name, text] : pages) {
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const size_t end = text.find(')', at);
            if (end == std::string::npos)
                break;
            std::string target = text.substr(at + 2, end - at - 2);
            if (target.find("://") != std::string::npos || target.find(' ') != std::string::npos)
                continue;
            std::string anchor;
            if (const size_t hash = target.find('#'); hash != std::string::npos) {
                anchor = target.substr(hash + 1);
                target.resize(hash);
            }
            if (target.empty())
                target = name;
            if (target.size() < 3 || target.substr(target.size() - 3) != ".md")
                continue;
            SCOPED_TRACE(name + " links " + target + "#" + anchor);
            ASSERT_TRUE(anchors.count(target)) << "no page " << target;
            if (!anchor.empty()) {
                EXPECT_TRUE(anchors[target].count(anchor)) << "no anchor " << anchor << " on " << target;
            }
        }
    }
}
