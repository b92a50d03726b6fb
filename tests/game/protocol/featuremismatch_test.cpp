// What the log says when the client's game features differ from a server's by one: the
// server speaks the feature set a real open-source 13.10 server needed (docs/values.md), the
// client one feature short or one too many, and the first message that feature changes shows
// in the log as the guide's table of mismatched features says.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/protocolgame_versions.h"
#include "game/state/gamesessionenv.h"
#include "game/things/tile.h"
#include "support/loghistory.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_store_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"

namespace featuremismatch_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::Profile;

constexpr uint16_t kGround = 100;
constexpr uint16_t kStack = 101;
constexpr uint32_t kPlayerId = 0x10000001;

// The features a real open-source 13.10 server needed: the scripted server's set for 1310 with
// the fields that server wrote besides, less three it did not write.
constexpr uint8_t kRealServerWrites[] = {49, 57, 61, 82, 123, 124, 126};
constexpr uint8_t kRealServerLacks[] = {13, 104, 105};

std::vector<uint8_t> realServerFeatures()
{
    std::set<uint8_t> set;
    for (const uint8_t f : fuzzsession::featureSet(1310))
        set.insert(f);
    set.insert(std::begin(kRealServerWrites), std::end(kRealServerWrites));
    for (const uint8_t f : kRealServerLacks)
        set.erase(f);
    return {set.begin(), set.end()};
}

std::string guidePage()
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/values.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The row of the guide's table for a feature: the line that starts with "| N |".
std::string guideRow(int feature)
{
    const std::string page = guidePage();
    const size_t section = page.find("\n### When a feature is missing or extra\n");
    if (section == std::string::npos)
        return "";
    const std::string start = "\n| " + std::to_string(feature) + " |";
    const size_t at = page.find(start, section);
    if (at == std::string::npos)
        return "";
    return page.substr(at + 1, page.find('\n', at + 1) - at - 1);
}

gametest::ItemRecord itemOf(uint16_t id, uint16_t count = 1)
{
    gametest::ItemRecord r;
    r.id = id;
    r.traits.countable = id == kStack;
    r.count = count;
    return r;
}

Bytes withItem(Bytes head, const Profile& p, const gametest::ItemRecord& item)
{
    const Bytes record = gametest::rec::item(p, item);
    head.insert(head.end(), record.begin(), record.end());
    return head;
}

class FeatureMismatchTest : public session::ThingSessionTest
{
protected:
    void SetUp() override
    {
        ThingSessionTest::SetUp();
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
    }

    // The versions and the features of `profile`, and thing types for them: a ground (100), a
    // stack (101), an outfit and an effect.
    void prepare(const Profile& profile)
    {
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        thingfile::File file;
        thingfile::Record ground;
        ground.attributes.u8(0).u16(150);
        file.items.push_back(ground);
        thingfile::Record stack;
        stack.attributes.u8(5);
        file.items.push_back(stack);
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        file.creatures.push_back(outfit);
        file.effects.push_back(thingfile::Record{});
        thingfile::Layout layout;
        layout.version = profile.clientVersion;
        layout.creatureGroups = true;
        m_scope->write("things/mismatch.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/mismatch"));
    }
};

// The guide lists that set for settings.lua, and the additions and removals its text names.
TEST(FeatureMismatchGuide, ListsTheRealServersFeatures)
{
    const std::string page = guidePage();
    const size_t anchor = page.find("<a id=\"a-real-1310-server\"></a>");
    ASSERT_NE(anchor, std::string::npos);
    const size_t open = page.find("features = {", anchor), close = page.find('}', open);
    ASSERT_NE(open, std::string::npos);
    std::vector<uint8_t> listed;
    std::istringstream numbers(page.substr(open + 12, close - open - 12));
    for (std::string n; std::getline(numbers, n, ',');)
        listed.push_back(uint8_t(std::stoi(n)));
    EXPECT_EQ(listed, realServerFeatures());
    std::string text = page.substr(anchor, open - anchor);
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find("these " + std::to_string(listed.size()) + " features"), std::string::npos) << text;
    std::string added, taken;
    for (const uint8_t f : kRealServerWrites)
        added += (added.empty()                                              ? ""
                  : f == kRealServerWrites[std::size(kRealServerWrites) - 1] ? " and "
                                                                             : ", ") +
                 std::to_string(f);
    for (const uint8_t f : kRealServerLacks)
        taken += (taken.empty()                                            ? ""
                  : f == kRealServerLacks[std::size(kRealServerLacks) - 1] ? " and "
                                                                           : ", ") +
                 std::to_string(f);
    EXPECT_NE(text.find(added + " added and " + taken + " taken away"), std::string::npos) << text;
}

// Each row: the server writes the field, the client does not read it (or reads one the server
// does not write); the first error line names the message, as the guide's row says.
TEST_F(FeatureMismatchTest, TheFirstErrorLineNamesTheMessageAsTheGuideSays)
{
    const Profile server{1310, 1310, realServerFeatures()};
    using Burst = std::function<std::vector<Bytes>(const Profile&)>;
    struct Row
    {
        int feature;
        bool missing;
        Burst burst;                    // after the login message; none: the challenge alone
        std::vector<std::string> named; // in the first error line and in the guide's row
        bool advice = true;             // the burst ends with a login advice after its messages
    };
    // The magic-effect message both rows of feature 105 send.
    const auto effectWithAListEntry = [](const Profile&) {
        Bytes out{0x83};
        gametest::putPosition(out, {100, 100, 7});
        out.insert(out.end(), {3, 1, 0});
        return std::vector<Bytes>{out};
    };
    const auto info = [](const Profile& p) {
        return std::vector<Bytes>{gametest::msg::playerInfo(p, true, 1, {1, 2})};
    };
    const auto outfits = [](bool familiar) {
        return [familiar](const Profile& p) {
            gametest::OutfitWindowRecord w;
            w.lookType = 1;
            w.outfits = {{1, "Citizen", 0, 0}, {2, "Hunter", 0, 0}};
            if (familiar)
                w.familiars = {{5, "Cat", 0}};
            return std::vector<Bytes>{gametest::msg::outfitWindow(p, w)};
        };
    };
    const std::vector<Row> rows = {
        {61, true, nullptr, {"Unhandled opcode 0x06 (6)", "previous opcode: none; next bytes: 00 1F"}},
        {57, true, info, {"0x9F (159)"}},
        {82, true, info, {"0x9F (159)"}},
        {126,
         true,
         [](const Profile& p) {
             return std::vector<Bytes>{gametest::msg::playerSkills(p, gametest::PlayerSkillsRecord{})};
         },
         {"0xA1 (161)"}},
        {124,
         true,
         [](const Profile& p) {
             Bytes head{0x6A};
             gametest::putPosition(head, {100, 100, 7});
             head.push_back(1);
             return std::vector<Bytes>{withItem(head, p, itemOf(kGround))};
         },
         {"0x6A (106)", "unable to create item with invalid id"}},
        {49, true, outfits(false), {"0xC8 (200)"}},
        {123, true, outfits(true), {"0xC8 (200)"}},
        {104,
         false,
         [](const Profile& p) {
             return std::vector<Bytes>{withItem({0x78, 10}, p, itemOf(kStack, 40))};
         },
         {"0x78 (120)"}},
        {105, false, effectWithAListEntry, {"Unknown effect list entry type"}},
        // The effect last in its network message: the list's end byte is read as the id's.
        {105, false, effectWithAListEntry, {"last opcode: 0x83 (131)", "InputMessage eof reached"}, false},
        // No line: each tile's ground is read as its environment value, and the map has none.
        {13,
         false,
         [](const Profile&) {
             gametest::WorldModel world;
             for (int x = 90; x <= 110; ++x)
                 for (int y = 90; y <= 110; ++y)
                     world.put({x, y, 7}, gametest::plainItem(kGround));
             return std::vector<Bytes>{world.mapDescription({100, 100, 7})};
         },
         {}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("feature {} {}", row.feature, row.missing ? "missing" : "extra"));
        g_game.setClientVersion(0);
        prepare(server);
        if (row.missing)
            g_game.disableFeature(Lmr::GameFeature(row.feature));
        else
            g_game.enableFeature(Lmr::GameFeature(row.feature));
        g_logger.clearHistory();

        GameTestServer s(server);
        s.run([&row](GameTestServer& srv) {
            srv.send({gametest::msg::challenge(srv.profile(), 0x01020304, 7)});
            if (!row.burst)
                return;
            srv.login();
            std::vector<Bytes> burst{gametest::msg::login(srv.profile(), kPlayerId)};
            for (Bytes& b : row.burst(srv.profile()))
                burst.push_back(std::move(b));
            if (row.advice)
                burst.push_back(gametest::msg::loginAdvice("end"));
            srv.send(burst);
        });
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", s.port(), "Aya", "tok", "sess", "");
        // The first line about a message the client could not read (a thing-type or font line
        // may come before it).
        const auto firstError = [] {
            for (const auto& line : g_logger.getHistory())
                if (line.level >= Fw::LogWarning && (line.message.find("opcode") != std::string::npos ||
                                                     line.message.find("ProtocolGame") != std::string::npos))
                    return line.message;
            return std::string();
        };
        const std::string row_ = guideRow(row.feature);
        EXPECT_NE(row_, "") << "the guide has no row for the feature";
        if (row.named.empty()) {
            EXPECT_TRUE(pollUntil(
                [&] {
                    advance(10);
                    const std::vector<std::string> seen = events();
                    return s.done() && !seen.empty() && seen.back() == "onLoginAdvice end";
                },
                8000));
            EXPECT_EQ(firstError(), "");
            // The description was read (it placed the map), but no tile kept a ground.
            EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
            const TilePtr tile = g_map.getTile(Position(100, 100, 7));
            EXPECT_TRUE(!tile || !tile->getGround()) << "the map has its grounds";
        } else {
            EXPECT_TRUE(pollUntil(
                [&] {
                    advance(10);
                    return s.done() && !firstError().empty();
                },
                8000));
            const std::string line = firstError();
            for (const std::string& text : row.named) {
                EXPECT_NE(line.find(text), std::string::npos) << line;
                EXPECT_NE(row_.find(text), std::string::npos) << "the guide's row: " << row_;
            }
        }
        g_game.cancelLogin();
        pollUntil([] { return advance(10), false; }, 100);
        EXPECT_EQ(s.failure(), "");
    }
}

} // namespace featuremismatch_test
