// The client commands of ProtocolGame, read back by the scripted game server on loopback: each
// case sets the game's features, calls one send operation on the connected session and
// compares the body the server received (after the framing) with bytes written by hand.
// Refused commands put nothing on the wire: the next case's message is the next one the
// server reads.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appearances.pb.h"
#include "game/appearancescatalogue.h"
#include "core/resources/resource_fixtures.h"
#include "core/resources/resourcemanager.h"
#include "game/protocol/gamelogin.h"
#include "game/state/gamesessionenv.h"
#include "game/things/outfit.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "support/game_testserver.h"
#include "util/crypt.h"
#include "util/exception.h"

namespace protocolgamesend_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::Profile;

// "65 6D" -> {0x65, 0x6D}.
Bytes hexBytes(std::string_view text)
{
    Bytes out;
    // Walks the text two digits at a time and steps over single spaces, so the bytes may be
    // grouped freely and an empty text gives no bytes. Every byte needs both its digits: a lone
    // digit is not rejected but becomes a byte of its own, so "6 05" reads as 06 05.
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // The base is passed as 16, so no 0x prefix is needed. std::stoi throws on a pair that
        // does not start with a hex digit, which makes a typing error in a table fail loudly
        // instead of changing the expected bytes.
        out.push_back(uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Strings are built with the support helper so the tables need not count lengths by hand. Where a
// case spells a string out, as "transfer coins" does, the form is visible: "Bob" is 03 00 42 6F
// 62, a 16-bit length with the low byte first and then the text.
Bytes wireString(const std::string& text)
{
    Bytes out;
    gametest::putString(out, text);
    return out;
}

// Joins the pieces of an expected body. The left side is taken by value, so a chain such as
// hexBytes(...) + MapPosBytes + id3000 grows a working copy, and the shared constants keep their
// contents for the next case.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The positions of the cases and their wire form.
const Position MapPos(0x1234, 0x5678, 7);
// With 0xFFFF in x and small numbers in y and z this looks nothing like MapPos, so a command that
// takes two positions, such as the move or the use-with case, shows in its bytes which one was
// written first.
const Position SlotPos(0xFFFF, 0x40, 3);
// x and y are 16-bit fields with the low byte first and z is one byte: 0x1234 gives 34 12, 0x5678
// gives 78 56 and 7 gives 07. The bytes all differ, so a swapped byte or field changes the result.
const Bytes MapPosBytes = hexBytes("34 12 78 56 07");
const Bytes SlotPosBytes = hexBytes("FF FF 40 00 03");

// Items of the appearances the fixture loads: 100 has an upgrade classification (tiered),
// 101 has none.
constexpr uint16_t TieredItem = 100;
// The market cases send both items to show when the tier goes along: an offer for item 100 carries
// it after the id (64 00 02), while an offer for item 101 goes from the id straight to the amount
// (65 00 05 00).
constexpr uint16_t PlainItem = 101;

// One row of a table given to runCases. The expected bytes and the log line are checked
// separately, so a refusal can be described as silent (both empty) or as logged (only the bytes
// empty).
struct SendCase
{
    // The log line defaults to empty, and empty is a demand and not a missing value: a row with
    // four values also requires that its call logs nothing. A command that gains a log message
    // therefore fails its row until the line is named there.
    SendCase(std::string name_, std::vector<int> features_, std::function<void(ProtocolGame&)> call_, Bytes expected_,
             std::string log_ = {})
        : name(std::move(name_)), features(std::move(features_)), call(std::move(call_)),
          expected(std::move(expected_)), log(std::move(log_))
    {}

    std::string name;
    // The exact set of features for the call, as numbers cast to Lmr::GameFeature. runCases
    // switches every other feature off first, so a row must name each feature it depends on and
    // inherits none from the row before it.
    std::vector<int> features;
    // Runs inside runCases, on the protocol object of the connected session. Several rows capture
    // local variables by reference; that works because runCases makes its calls before it returns,
    // so the callable must not be kept for later use.
    std::function<void(ProtocolGame&)> call;
    Bytes expected;  // empty: nothing goes on the wire
    std::string log; // a line the call logs; empty: it logs nothing
};

// SetUp prepares what does not depend on a version: the key and the two items. Each runCases call
// then makes its own login at the versions it is given and ends it again, so one test can go
// through several versions in a row.
class ProtocolGameSendTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // 1600 lies above every client version the tests log in with, which run from 860 to 1510.
        // A case for a version beyond 1600 needs this number raised with it.
        g_gameConfig.setLastSupportedVersion(1600);
        // Logins use the key pair of the test support code. Its public half has to be in g_crypt
        // before runCases calls loginWorld, which is why it is set here and not in the single
        // tests.
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);

        // A fatal assertion inside a helper only returns from that helper. The macro passes the
        // failure on and ends SetUp as well, so nothing is loaded from a directory that failed to
        // open.
        ASSERT_NO_FATAL_FAILURE(m_workDir.open());
        namespace pb = lumaris::protobuf::appearances;
        // The smallest catalogue the market cases need: two objects that differ in a single flag.
        // Item 100 gets classification 1, which is enough because the check below asks for a value
        // above 0.
        pb::Appearances apps;
        pb::Appearance* tiered = apps.add_object();
        tiered->set_id(TieredItem);
        tiered->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(1);
        // This object gets its id and nothing else. The absence of the classification flag is what
        // the plain-item cases depend on, so adding one here would change their expected bodies.
        apps.add_object()->set_id(PlainItem);
        ASSERT_NO_FATAL_FAILURE(m_workDir.load(apps));
        // Confirms that the flag survived the way through the file into the thing types. Without
        // it the tiered cases would fail later with a missing tier byte, which looks like a fault
        // of the send operation. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_GT(g_things.getThingType(TieredItem, ThingCategoryItem)->getClassification(), 0);
        // Drops whatever the loading logged, so the test body starts with an empty history.
        g_logger.clearHistory();
    }

    void TearDown() override
    {
        // The base class is torn down first, while the work directory is still open; the directory
        // goes last.
        GameSessionTest::TearDown();
        m_workDir.close();
    }

    // Logs in at the versions, runs the cases in order and checks each one's message and log
    // line. A request for channels closes the run, so a refusal in the last case is checked
    // as well.
    void runCases(uint16_t clientVersion, uint16_t protocolVersion, const std::vector<SendCase>& cases)
    {
        // A test may call runCases for many versions, and the trace adds the pair in question to
        // each failure message. The inner trace in the loop over the cases adds the name of the
        // row.
        SCOPED_TRACE(fmt::format("client {} protocol {}", clientVersion, protocolVersion));
        // The messages the server is to wait for, in sending order. Refused rows are left out,
        // because the server has nothing to wait for there, and this also guarantees that each
        // body has a first byte for the script to look at.
        std::vector<Bytes> expected;
        for (const SendCase& c : cases)
            if (!c.expected.empty())
                expected.push_back(c.expected);
        // The closing request for channels has a body of one byte. It stands behind the last row,
        // so the script finishes only after everything the rows sent has been read.
        expected.push_back({0x97});

        GameTestServer server(Profile{clientVersion, protocolVersion, {}});
        // The script holds its own copy of the list. It looks at the opcode of each message alone,
        // which is enough to keep in step with the client; the bodies are compared after the run,
        // where a failure can name the row.
        server.run([expected](GameTestServer& s) {
            gametest::enterGame(s);
            for (const Bytes& body : expected)
                s.expect(body[0]);
        });
        // The versions have to be in place before the login and match the server's profile. They
        // stay fixed for the whole session, which is why a row for another version needs a
        // runCases call of its own.
        g_game.setClientVersion(clientVersion);
        g_game.setProtocolVersion(protocolVersion);
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "", "", "");
        // The login goes on while the connection is polled, so the session is usable only once the
        // game reports itself online. A fatal failure here leaves runCases but not the test: the
        // calls for the other versions still run.
        ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); }));
        const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
        ASSERT_TRUE(protocol);

        for (const SendCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Clears the whole range and not just the features of the previous row, so that
            // features set by the login or by an earlier row are gone too. For example, "seek"
            // runs with {40} and "seek with feature 113" with {40, 113}; each gets exactly its own
            // set.
            for (int f = 0; f < Lmr::GameFeatureCount; ++f)
                g_game.disableFeature(Lmr::GameFeature(f));
            for (const int f : c.features)
                g_game.enableFeature(Lmr::GameFeature(f));
            // Cleared after the features have been switched and directly before the call, so the
            // history then holds just the lines the call itself produced.
            g_logger.clearHistory();
            c.call(*protocol);
            std::vector<std::string> lines;
            // The messages are copied out so that a failing row can print what was really logged.
            // The checks below do not stop the run, so one row with a wrong log line does not hide
            // the results of the others.
            for (const auto& line : g_logger.getHistory())
                lines.push_back(line.message);
            if (c.log.empty())
                EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
            else
                EXPECT_TRUE(logged(c.log)) << testing::PrintToString(lines);
            // Gives the connection a turn between two rows. It comes after the log check, so a
            // line logged while polling is not charged to the row.
            Connection::poll();
        }
        // Sent under the features of the last row. The "request channels" row in the first test
        // expects this same single byte 97, which makes it a usable end mark at the versions run
        // here.
        protocol->sendRequestChannels();
        // A timeout is not fatal. The messages that did arrive are still compared below, and that
        // tells which row the run got stuck on. The failure text of the server is compared with an
        // empty one so that it gets printed.
        EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
        EXPECT_EQ(server.failure(), "");

        // The login packet and the game start's fight modes come first.
        std::vector<Bytes> got = server.clientMessages();
        // Needed before the erase: with fewer than two messages, begin() + 2 would lie beyond the
        // end of the vector.
        ASSERT_GE(got.size(), 2u);
        got.erase(got.begin(), got.begin() + 2);
        // Counts the received messages already matched to a row; it moves on only for rows that
        // send. If the first row sends, the second is refused and the third sends, the third is
        // held against got[1]. A refused row that does send something shifts the rest, so the
        // mismatch shows up under the name of a later row.
        size_t next = 0;
        for (const SendCase& c : cases) {
            if (c.expected.empty())
                continue;
            // The closing 97 is among the received messages as well. When a row has sent nothing,
            // its comparison therefore runs against a later message, and this bound is reached
            // only once there are none left.
            ASSERT_LT(next, got.size()) << c.name << " sent nothing";
            EXPECT_EQ(testing::PrintToString(got[next]), testing::PrintToString(c.expected)) << c.name;
            ++next;
        }
        // One message for each sending row plus the closing request. A surplus message behind the
        // last row has no row to fail against, and this count is what catches it.
        ASSERT_EQ(got.size(), next + 1) << "more messages than cases";
        EXPECT_EQ(got.back(), Bytes{0x97});

        // Ends the session and waits until its protocol object is released, since the next
        // runCases call logs in through the same global objects and its wait for the game to be
        // online must not be met by this session.
        g_game.forceLogout();
        ASSERT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }));
        // Features are global too. The rows of this run would otherwise still be in force during
        // the next login.
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(Lmr::GameFeature(f));
    }

private:
    // Holds the appearances for the length of one test: opened in SetUp and closed in TearDown.
    appearancestest::WorkDir m_workDir;
};

// One long session at 1100 covers the plain form of the commands, followed by short sessions on
// either side of a version threshold. Rows that are refused sit next to rows that send, so the
// following message shows that nothing was left over from the refusal.
TEST_F(ProtocolGameSendTest, EveryCommandOnTheWire)
{
    using P = ProtocolGame;
    // 3000 is 0x0BB8, and with the low byte first that is B8 0B.
    const Bytes id3000 = hexBytes("B8 0B");
    // The creature id 0x10000001 as a 32-bit field. Its first and last bytes differ, so a reversed
    // order or a field cut to 16 bits would not match.
    const Bytes creature = hexBytes("01 00 00 10");
    // Numbers go out low byte first: 70000 is 0x00011170, a 32-bit field of 70 11 01 00. Many
    // commands write fields by their action, so rows often pass values that must not appear: stash
    // stow 0 carries the count and 1 leaves it out, and house auction 2 carries the id and the
    // second number while 7 carries the id alone. When an action gains a field, the neighbouring
    // rows show which ones must stay as they are.
    const std::vector<SendCase> at1100 = {
        // Movement.
        {"walk north", {}, [](P& p) { p.sendWalkNorth(); }, hexBytes("65")},
        {"walk east", {}, [](P& p) { p.sendWalkEast(); }, hexBytes("66")},
        {"walk south", {}, [](P& p) { p.sendWalkSouth(); }, hexBytes("67")},
        {"walk west", {}, [](P& p) { p.sendWalkWest(); }, hexBytes("68")},
        {"stop", {}, [](P& p) { p.sendStop(); }, hexBytes("69")},
        {"walk north-east", {}, [](P& p) { p.sendWalkNorthEast(); }, hexBytes("6A")},
        {"walk south-east", {}, [](P& p) { p.sendWalkSouthEast(); }, hexBytes("6B")},
        {"walk south-west", {}, [](P& p) { p.sendWalkSouthWest(); }, hexBytes("6C")},
        {"walk north-west", {}, [](P& p) { p.sendWalkNorthWest(); }, hexBytes("6D")},
        {"turn north", {}, [](P& p) { p.sendTurnNorth(); }, hexBytes("6F")},
        {"turn east", {}, [](P& p) { p.sendTurnEast(); }, hexBytes("70")},
        {"turn south", {}, [](P& p) { p.sendTurnSouth(); }, hexBytes("71")},
        {"turn west", {}, [](P& p) { p.sendTurnWest(); }, hexBytes("72")},
        {"auto-walk north, north-east, west", {},
         [](P& p) { p.sendAutoWalk({Lmr::North, Lmr::NorthEast, Lmr::West}); }, hexBytes("64 03 03 02 05")},
        {"auto-walk every direction and two beyond", {},
         [](P& p) {
             // The first byte after the opcode counts the steps, 0A for ten. The steps have their
             // own codes, running from east counter-clockwise: east 1, north-east 2, north 3,
             // north-west 4, west 5, south-west 6, south 7, south-east 8. A value outside these
             // directions is still counted and goes out as 00, so the count and the number of
             // bytes agree.
             p.sendAutoWalk({Lmr::North, Lmr::East, Lmr::South, Lmr::West, Lmr::NorthEast, Lmr::SouthEast,
                             Lmr::SouthWest, Lmr::NorthWest, Lmr::InvalidDirection, Lmr::Direction(200)});
         },
         hexBytes("64 0A 03 01 07 05 02 08 06 04 00 00")},
        {"aware range without feature 30", {}, [](P& p) { p.sendChangeMapAwareRange(10, 8); }, {}},
        {"aware range", {30}, [](P& p) { p.sendChangeMapAwareRange(10, 8); }, hexBytes("33 0A 08")},
        {"typing", {}, [](P& p) { p.sendTyping(true); }, hexBytes("38 01")},
        {"tutorial vocation", {}, [](P& p) { p.sendTutorialChangeVocation(4); }, hexBytes("6E 04")},
        // Each coordinate keeps the low bits of its field.
        {"gm teleport", {}, [](P& p) { p.sendGmTeleport(Position(70000, -1, 7)); }, hexBytes("73 70 11 FF FF 07")},
        {"offline training skill 6", {}, [](P& p) { p.sendStartOfflineTraining(6); }, hexBytes("74 06")},
        {"offline training skill 7", {}, [](P& p) { p.sendStartOfflineTraining(7); }, {}},

        // Items and containers.
        {"stash stow count", {}, [](P& p) { p.sendStashStow(MapPos, 3000, 70000, 2, 0); },
         hexBytes("28 00") + MapPosBytes + id3000 + hexBytes("02 70 11 01 00")},
        {"stash stow all", {}, [](P& p) { p.sendStashStow(MapPos, 3000, 70000, 2, 1); },
         hexBytes("28 01") + MapPosBytes + id3000 + hexBytes("02")},
        {"stash withdraw", {}, [](P& p) { p.sendStashWithdraw(3000, 70000, 1); },
         hexBytes("28 03") + id3000 + hexBytes("70 11 01 00 01")},
        {"equip by count", {}, [](P& p) { p.sendEquipItem(3000, 20); }, hexBytes("77") + id3000 + hexBytes("14")},
        {"equip by count, 16-bit", {104}, [](P& p) { p.sendEquipItem(3000, 20); },
         hexBytes("77") + id3000 + hexBytes("14 00")},
        {"equip by tier", {104}, [](P& p) { p.sendEquipItemId(3000, 4); }, hexBytes("77") + id3000 + hexBytes("04")},
        {"move", {}, [](P& p) { p.sendMove(MapPos, 99, 1, SlotPos, 7); },
         hexBytes("78") + MapPosBytes + hexBytes("63 00 01") + SlotPosBytes + hexBytes("07")},
        {"use", {}, [](P& p) { p.sendUseItem(SlotPos, 3000, 0, 5); },
         hexBytes("82") + SlotPosBytes + id3000 + hexBytes("00 05")},
        {"use with", {}, [](P& p) { p.sendUseItemWith(SlotPos, 3000, 0, MapPos, 0x0102, 3); },
         hexBytes("83") + SlotPosBytes + id3000 + hexBytes("00") + MapPosBytes + hexBytes("02 01 03")},
        {"use on creature", {}, [](P& p) { p.sendUseOnCreature(SlotPos, 3000, 0, 0x10000001); },
         hexBytes("84") + SlotPosBytes + id3000 + hexBytes("00") + creature},
        {"rotate", {}, [](P& p) { p.sendRotateItem(MapPos, 3000, 2); },
         hexBytes("85") + MapPosBytes + id3000 + hexBytes("02")},
        {"close container", {}, [](P& p) { p.sendCloseContainer(3); }, hexBytes("87 03")},
        {"up container", {}, [](P& p) { p.sendUpContainer(3); }, hexBytes("88 03")},
        {"wrap", {}, [](P& p) { p.sendWrapItem(MapPos, 3000, 2); }, hexBytes("8B") + MapPosBytes + id3000 + hexBytes("02")},
        {"look", {}, [](P& p) { p.sendLook(MapPos, 99, 1); }, hexBytes("8C") + MapPosBytes + hexBytes("63 00 01")},
        {"look at creature", {}, [](P& p) { p.sendLookCreature(0x10000001); }, hexBytes("8D") + creature},
        {"quick loot before 1332", {}, [](P& p) { p.sendQuickLoot(1, MapPos, 3000, 2); },
         hexBytes("8F") + MapPosBytes + id3000 + hexBytes("02")},
        {"quick loot of a tile before 1332", {}, [](P& p) { p.sendQuickLoot(2, MapPos, 3000, 2); },
         hexBytes("8F") + MapPosBytes},
        {"container quick loot 0", {}, [](P& p) { p.openContainerQuickLoot(0, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 00 09") + MapPosBytes + id3000 + hexBytes("02")},
        {"container quick loot 4", {}, [](P& p) { p.openContainerQuickLoot(4, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 04 09") + MapPosBytes + id3000 + hexBytes("02")},
        {"container quick loot 1", {}, [](P& p) { p.openContainerQuickLoot(1, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 01 09")},
        {"container quick loot 6", {}, [](P& p) { p.openContainerQuickLoot(6, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 06 09")},
        {"container quick loot 3", {}, [](P& p) { p.openContainerQuickLoot(3, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 03 01")},
        {"container quick loot 7", {}, [](P& p) { p.openContainerQuickLoot(7, 9, MapPos, 3000, 2, 1); },
         hexBytes("90 07")},
        {"quick loot list", {}, [](P& p) { p.sendQuickLootBlackWhiteList(1, 2, {100, 200}); },
         hexBytes("91 01 02 00 64 00 C8 00")},
        {"refresh container", {}, [](P& p) { p.sendRefreshContainer(3); }, hexBytes("CA 03")},
        {"browse field without feature 58", {}, [](P& p) { p.sendBrowseField(MapPos); }, {}},
        {"browse field", {58}, [](P& p) { p.sendBrowseField(MapPos); }, hexBytes("CB") + MapPosBytes},
        {"seek without feature 40", {}, [](P& p) { p.sendSeekInContainer(3, 16); }, {}},
        {"seek", {40}, [](P& p) { p.sendSeekInContainer(3, 16); }, hexBytes("CC 03 10 00")},
        {"seek with feature 113", {40, 113}, [](P& p) { p.sendSeekInContainer(3, 16); }, hexBytes("CC 03 10 00 00")},

        // Party.
        {"party invite", {}, [](P& p) { p.sendInviteToParty(0x10000001); }, hexBytes("A3") + creature},
        {"party join", {}, [](P& p) { p.sendJoinParty(0x10000001); }, hexBytes("A4") + creature},
        {"party revoke", {}, [](P& p) { p.sendRevokeInvitation(0x10000001); }, hexBytes("A5") + creature},
        {"party leadership", {}, [](P& p) { p.sendPassLeadership(0x10000001); }, hexBytes("A6") + creature},
        {"party leave", {}, [](P& p) { p.sendLeaveParty(); }, hexBytes("A7")},
        {"share experience", {}, [](P& p) { p.sendShareExperience(true); }, hexBytes("A8 01")},

        // Texts, channels, VIP list and reports.
        {"edit text", {}, [](P& p) { p.sendEditText(7, "hi"); }, hexBytes("89 07 00 00 00") + wireString("hi")},
        {"edit list", {}, [](P& p) { p.sendEditList(7, 2, "ab"); }, hexBytes("8A 02 07 00 00 00") + wireString("ab")},
        {"request channels", {}, [](P& p) { p.sendRequestChannels(); }, hexBytes("97")},
        {"join channel", {}, [](P& p) { p.sendJoinChannel(0x0109); }, hexBytes("98 09 01")},
        {"leave channel", {}, [](P& p) { p.sendLeaveChannel(0x0109); }, hexBytes("99 09 01")},
        {"open private channel", {}, [](P& p) { p.sendOpenPrivateChannel("Bob"); }, hexBytes("9A") + wireString("Bob")},
        {"open rule violation", {}, [](P& p) { p.sendOpenRuleViolation("Bob"); }, hexBytes("9B") + wireString("Bob")},
        {"close rule violation", {}, [](P& p) { p.sendCloseRuleViolation("Bob"); }, hexBytes("9C") + wireString("Bob")},
        {"cancel rule violation", {}, [](P& p) { p.sendCancelRuleViolation(); }, hexBytes("9D")},
        {"close NPC channel", {}, [](P& p) { p.sendCloseNpcChannel(); }, hexBytes("9E")},
        {"open own channel", {}, [](P& p) { p.sendOpenOwnChannel(); }, hexBytes("AA")},
        {"invite to own channel", {}, [](P& p) { p.sendInviteToOwnChannel("Bob"); }, hexBytes("AB") + wireString("Bob")},
        {"exclude from own channel", {}, [](P& p) { p.sendExcludeFromOwnChannel("Bob"); },
         hexBytes("AC") + wireString("Bob")},
        {"add VIP", {}, [](P& p) { p.sendAddVip("Bob"); }, hexBytes("DC") + wireString("Bob")},
        {"remove VIP", {}, [](P& p) { p.sendRemoveVip(0x10000001); }, hexBytes("DD") + creature},
        {"edit VIP", {}, [](P& p) { p.sendEditVip(0x10000001, "d", 5, true, {1, 2}); },
         hexBytes("DE") + creature + wireString("d") + hexBytes("05 00 00 00 01")},
        {"edit VIP with groups", {96}, [](P& p) { p.sendEditVip(0x10000001, "d", 5, false, {1, 2}); },
         hexBytes("DE") + creature + wireString("d") + hexBytes("05 00 00 00 00 02 01 02")},
        {"VIP group add", {}, [](P& p) { p.sendEditVipGroups(1, 4, "g"); }, hexBytes("DF 01") + wireString("g")},
        {"VIP group rename", {}, [](P& p) { p.sendEditVipGroups(2, 4, "g"); }, hexBytes("DF 02 04") + wireString("g")},
        {"VIP group remove", {}, [](P& p) { p.sendEditVipGroups(3, 4, "g"); }, hexBytes("DF 03 04")},
        {"VIP group action 0", {}, [](P& p) { p.sendEditVipGroups(0, 4, "g"); }, {}},
        {"VIP group action 4", {}, [](P& p) { p.sendEditVipGroups(4, 4, "g"); }, {}},
        {"bug report", {}, [](P& p) { p.sendBugReport("bug"); }, hexBytes("E6 03") + wireString("bug")},
        {"rule violation", {}, [](P& p) { p.sendRuleViolation("Bob", 1, 2, "c", "s", 0x0304, true); },
         hexBytes("E7") + wireString("Bob") + hexBytes("01 02") + wireString("c") + wireString("s") +
             hexBytes("04 03 01")},
        {"debug report", {}, [](P& p) { p.sendDebugReport("a", "b", "c", "d"); },
         hexBytes("E8") + wireString("a") + wireString("b") + wireString("c") + wireString("d")},
        {"modal dialog answer", {}, [](P& p) { p.sendAnswerModalDialog(9, 1, 2); }, hexBytes("F9 09 00 00 00 01 02")},

        // NPC trade, player trade and market.
        {"inspect NPC trade", {}, [](P& p) { p.sendInspectNpcTrade(3000, 20); }, hexBytes("79") + id3000 + hexBytes("14")},
        {"inspect NPC trade, 16-bit", {104}, [](P& p) { p.sendInspectNpcTrade(3000, 300); },
         hexBytes("79") + id3000 + hexBytes("2C 01")},
        {"buy", {}, [](P& p) { p.sendBuyItem(3000, 1, 20, true, false); },
         hexBytes("7A") + id3000 + hexBytes("01 14 01 00")},
        {"buy, 16-bit", {39}, [](P& p) { p.sendBuyItem(3000, 1, 300, false, true); },
         hexBytes("7A") + id3000 + hexBytes("01 2C 01 00 01")},
        {"sell", {}, [](P& p) { p.sendSellItem(3000, 1, 20, true); }, hexBytes("7B") + id3000 + hexBytes("01 14 01")},
        {"sell, 16-bit", {39}, [](P& p) { p.sendSellItem(3000, 1, 300, false); },
         hexBytes("7B") + id3000 + hexBytes("01 2C 01 00")},
        {"close NPC trade", {}, [](P& p) { p.sendCloseNpcTrade(); }, hexBytes("7C")},
        {"request trade", {}, [](P& p) { p.sendRequestTrade(MapPos, 3000, 2, 0x10000001); },
         hexBytes("7D") + MapPosBytes + id3000 + hexBytes("02") + creature},
        {"inspect trade", {}, [](P& p) { p.sendInspectTrade(true, 2); }, hexBytes("7E 01 02")},
        {"accept trade", {}, [](P& p) { p.sendAcceptTrade(); }, hexBytes("7F")},
        {"reject trade", {}, [](P& p) { p.sendRejectTrade(); }, hexBytes("80")},
        {"item info", {}, [](P& p) { p.sendRequestItemInfo(3000, 2, 1); }, hexBytes("F3 02") + id3000 + hexBytes("01")},
        {"market leave", {}, [](P& p) { p.sendMarketLeave(); }, hexBytes("F4")},
        {"market browse before 1251", {}, [](P& p) { p.sendMarketBrowse(3, 3000, 1); }, hexBytes("F5") + id3000},
        {"market offer of a tiered item", {}, [](P& p) { p.sendMarketCreateOffer(1, TieredItem, 2, 5, 1000, 1); },
         hexBytes("F6 01 64 00 02 05 00 E8 03 00 00 00 00 00 00 01")},
        {"market offer of a plain item", {}, [](P& p) { p.sendMarketCreateOffer(0, PlainItem, 2, 5, 1000, 0); },
         hexBytes("F6 00 65 00 05 00 E8 03 00 00 00 00 00 00 00")},
        {"market cancel", {}, [](P& p) { p.sendMarketCancelOffer(0x01020304, 5); }, hexBytes("F7 04 03 02 01 05 00")},
        {"market accept", {}, [](P& p) { p.sendMarketAcceptOffer(0x01020304, 5, 6); },
         hexBytes("F8 04 03 02 01 05 00 06 00")},

        // Store, coins, blessings and rewards.
        {"blessings", {}, [](P& p) { p.sendRequestBless(); }, hexBytes("CF")},
        {"reward wall", {}, [](P& p) { p.sendOpenRewardWall(); }, hexBytes("D8")},
        {"reward history", {}, [](P& p) { p.sendOpenRewardHistory(); }, hexBytes("D9")},
        {"daily reward", {}, [](P& p) { p.sendGetRewardDaily(1, {{100, 2}, {50, 3}}); },
         hexBytes("DA 01 02 32 00 03 64 00 02")},
        {"transfer coins", {}, [](P& p) { p.sendTransferCoins("Bob", 70000); }, hexBytes("EF 03 00 42 6F 62 70 11 01 00")},
        {"open store", {}, [](P& p) { p.sendOpenStore(1, "Home"); }, hexBytes("FA")},
        {"open store with a service type", {75}, [](P& p) { p.sendOpenStore(1, "Home"); },
         hexBytes("FA 01") + wireString("Home")},
        {"store home", {}, [](P& p) { p.sendRequestStoreHome(); }, hexBytes("FB 00")},
        {"store premium boost", {}, [](P& p) { p.sendRequestStorePremiumBoost(); }, hexBytes("FB 01 01")},
        {"store offers", {}, [](P& p) { p.sendRequestStoreOffers("c", "s", 1, 2); },
         hexBytes("FB 02") + wireString("c") + wireString("s") + hexBytes("01 02")},
        {"store useful things", {}, [](P& p) { p.sendRequestUsefulThings(9); }, hexBytes("FB 03 09")},
        {"store offer by id", {}, [](P& p) { p.sendRequestStoreOfferById(0x01020304, 1, 2); },
         hexBytes("FB 04 04 03 02 01 01 02")},
        {"store search", {}, [](P& p) { p.sendRequestStoreSearch("x", 1, 2); },
         hexBytes("FB 05") + wireString("x") + hexBytes("01 02")},
        {"store purchase type 0", {}, [](P& p) { p.sendBuyStoreOffer(7, 0, "n", 3, "l"); }, hexBytes("FC 07 00 00 00 00")},
        {"store purchase type 1", {}, [](P& p) { p.sendBuyStoreOffer(7, 1, "n", 3, "l"); },
         hexBytes("FC 07 00 00 00 01") + wireString("n")},
        {"store purchase type 3", {}, [](P& p) { p.sendBuyStoreOffer(7, 3, "n", 3, "l"); },
         hexBytes("FC 07 00 00 00 03") + wireString("n") + hexBytes("03")},
        {"store purchase type 5", {}, [](P& p) { p.sendBuyStoreOffer(7, 5, "n", 3, "l"); },
         hexBytes("FC 07 00 00 00 05") + wireString("n") + hexBytes("03") + wireString("l")},
        {"store purchase type 6", {}, [](P& p) { p.sendBuyStoreOffer(7, 6, "n", 3, "l"); }, hexBytes("FC 07 00 00 00 06")},
        {"open transaction history", {}, [](P& p) { p.sendOpenTransactionHistory(10); }, hexBytes("FD 0A")},

        // Feature windows.
        {"track bestiary race", {}, [](P& p) { p.sendStatusTrackerBestiary(0x0102, true); }, hexBytes("2A 02 01 01")},
        {"party analyzer", {}, [](P& p) { p.sendPartyAnalyzerAction(2, {{3000, 50}}); }, hexBytes("2B 02")},
        {"imbuement durations", {}, [](P& p) { p.sendImbuementDurations(true); }, hexBytes("60 01")},
        {"open wheel", {}, [](P& p) { p.sendOpenWheel(0x10000001); }, hexBytes("61") + creature},
        {"house auction 0", {}, [](P& p) { p.sendCyclopediaHouseAuction(0, 1, 2, 3, "t"); }, hexBytes("AD 00") + wireString("t")},
        {"house auction 1", {}, [](P& p) { p.sendCyclopediaHouseAuction(1, 1, 2, 3, "t"); },
         hexBytes("AD 01 01 00 00 00 03 00 00 00 00 00 00 00")},
        {"house auction 2", {}, [](P& p) { p.sendCyclopediaHouseAuction(2, 1, 2, 3, "t"); },
         hexBytes("AD 02 01 00 00 00 02 00 00 00")},
        {"house auction 3", {}, [](P& p) { p.sendCyclopediaHouseAuction(3, 1, 2, 3, "t"); },
         hexBytes("AD 03 01 00 00 00 02 00 00 00") + wireString("t") + hexBytes("03 00 00 00 00 00 00 00")},
        {"house auction 7", {}, [](P& p) { p.sendCyclopediaHouseAuction(7, 1, 2, 3, "t"); }, hexBytes("AD 07 01 00 00 00")},
        {"house auction 9", {}, [](P& p) { p.sendCyclopediaHouseAuction(9, 1, 2, 3, "t"); }, hexBytes("AD 09")},
        {"bosstiary", {}, [](P& p) { p.sendRequestBosstiaryInfo(); }, hexBytes("AE")},
        {"boss slots", {}, [](P& p) { p.sendRequestBossSlootInfo(); }, hexBytes("AF")},
        {"boss slot action", {}, [](P& p) { p.sendRequestBossSlotAction(2, 0x01020304); }, hexBytes("B0 02 04 03 02 01")},
        {"highscores", {}, [](P& p) { p.sendHighscoreInfo(1, 2, 0xFFFFFFFF, "W", 3, 4, 0x0102, 5); },
         hexBytes("B1 01 02 FF FF FF FF") + wireString("W") + hexBytes("03 04 02 01 05")},
        {"imbuement item", {}, [](P& p) { p.sendImbuementWindowAction(1, 3000, MapPos, 2); },
         hexBytes("B2 01") + MapPosBytes + id3000 + hexBytes("02")},
        {"imbuement scroll", {}, [](P& p) { p.sendImbuementWindowAction(2, 0, Position(), 0); }, hexBytes("B2 02")},
        {"proficiency action 0", {}, [](P& p) { p.sendWeaponProficiencyAction(0, 0x0102); }, hexBytes("B3 00 02 01")},
        {"proficiency action 1", {}, [](P& p) { p.sendWeaponProficiencyAction(1, 0x0102); }, hexBytes("B3 01")},
        {"proficiency action 2", {}, [](P& p) { p.sendWeaponProficiencyAction(2, 0x0102); }, hexBytes("B3 02 02 01")},
        {"proficiency apply", {}, [](P& p) { p.sendWeaponProficiencyApply(3000, {1, 2, 3}, {4, 5}); },
         hexBytes("B3 03") + id3000 + hexBytes("02 01 04 02 05")},
        {"soulseal 0", {}, [](P& p) { p.sendSoulsealFightAction(0); }, {}},
        {"soulseal", {}, [](P& p) { p.sendSoulsealFightAction(5); }, hexBytes("BA 05 00")},
        {"forge fusion", {}, [](P& p) { p.sendForgeRequest(0, true, 3000, 2, 0x0102, false, true); },
         hexBytes("BF 00 01") + id3000 + hexBytes("02 02 01 00 01")},
        {"forge transfer", {}, [](P& p) { p.sendForgeRequest(1, false, 3000, 2, 0x0102, true, false); },
         hexBytes("BF 01 00") + id3000 + hexBytes("02 02 01 01 00")},
        {"forge conversion", {}, [](P& p) { p.sendForgeRequest(2, true, 3000, 2, 0x0102, true, true); }, hexBytes("BF 02")},
        {"forge history", {}, [](P& p) { p.sendForgeBrowseHistoryRequest(3); }, hexBytes("C0 03")},
        {"exiva options while not allowed", {},
         [](P& p) {
             g_game.setExivaOptions(false); // an earlier session may have left them on
             // The permission is off, so the filled-in arguments make no difference: the call
             // returns without a message and, as the row names no log line, without logging
             // either.
             p.sendExivaOptions(true, true, true, true, true, true, {"a"}, {}, {}, {});
         },
         {}},
        {"exiva options", {},
         [](P& p) {
             // The permission lives in g_game and not in the session, so it outlasts the row. It
             // is switched on just for this call and off again afterwards.
             g_game.setExivaOptions(true);
             // The six flags alternate so that each position can be told apart: 01 00 01 00 01 00.
             // The four lists follow, each with its own 16-bit count, and an empty list still
             // sends its count: 02 00 with two names, 00 00, 01 00 with one name, 00 00.
             p.sendExivaOptions(true, false, true, false, true, false, {"a", "b"}, {}, {"c"}, {});
             g_game.setExivaOptions(false);
         },
         hexBytes("CA 01 00 01 00 01 00 02 00") + wireString("a") + wireString("b") + hexBytes("00 00 01 00") +
             wireString("c") + hexBytes("00 00")},
        {"inspect map thing", {}, [](P& p) { p.sendInspectionNormalObject(MapPos); }, hexBytes("CD 00") + MapPosBytes},
        {"inspect object 1", {}, [](P& p) { p.sendInspectionObject(1, 3000, 2); }, hexBytes("CD 01") + id3000 + hexBytes("02")},
        {"inspect object 4", {}, [](P& p) { p.sendInspectionObject(4, 3000, 2); }, hexBytes("CD 04") + id3000 + hexBytes("02")},
        {"inspect object 2", {}, [](P& p) { p.sendInspectionObject(2, 3000, 2); }, {}},
        {"inspect object 0", {}, [](P& p) { p.sendInspectionObject(0, 3000, 2); }, {}},
        {"inspect character", {}, [](P& p) { p.sendInspectCharacter(0x10000001, 1); }, hexBytes("CE 01") + creature},
        {"tracker quest log before 1410", {}, [](P& p) { p.sendRequestTrackerQuestLog({1, 2}, true, false, 9); },
         hexBytes("D0 02 01 00 02 00")},
        {"request outfit", {}, [](P& p) { p.sendRequestOutfit(); }, hexBytes("D2")},
        {"mount", {12}, [](P& p) { p.sendMountStatus(true); }, hexBytes("D4 01")},
        {"mount without feature 12", {}, [](P& p) { p.sendMountStatus(true); }, {},
         "ProtocolGame::sendMountStatus does not support the current protocol."},
        {"apply imbuement before 1510", {}, [](P& p) { p.sendApplyImbuement(1, 0x01020304, true); },
         hexBytes("D5 01 04 03 02 01 01")},
        {"clear imbuement", {}, [](P& p) { p.sendClearImbuement(1); }, hexBytes("D6 01")},
        {"close imbuing window", {}, [](P& p) { p.sendCloseImbuingWindow(); }, hexBytes("D7")},
        {"bestiary", {}, [](P& p) { p.sendRequestBestiary(); }, hexBytes("E1")},
        {"bestiary overview by name", {}, [](P& p) { p.sendRequestBestiaryOverview("Bats", 0, {1}); },
         hexBytes("E2 00") + wireString("Bats")},
        {"bestiary overview by races", {}, [](P& p) { p.sendRequestBestiaryOverview("Bats", 1, {1, 2}); },
         hexBytes("E2 01 02 00 01 00 02 00")},
        {"bestiary search", {}, [](P& p) { p.sendRequestBestiarySearch(0x0102); }, hexBytes("E3 02 01")},
        {"charm rune", {}, [](P& p) { p.sendBuyCharmRune(1, 2, 0x0304); }, hexBytes("E4 01 02 04 03")},
        {"character info 0", {}, [](P& p) { p.sendCyclopediaRequestCharacterInfo(0x10000001, 0, 1, 2); },
         hexBytes("E5") + creature + hexBytes("00")},
        {"character info 3", {}, [](P& p) { p.sendCyclopediaRequestCharacterInfo(0x10000001, 3, 1, 2); },
         hexBytes("E5") + creature + hexBytes("03 01 00 02 00")},
        {"character info 4", {}, [](P& p) { p.sendCyclopediaRequestCharacterInfo(0x10000001, 4, 1, 2); },
         hexBytes("E5") + creature + hexBytes("04 01 00 02 00")},
        {"gem action 0", {}, [](P& p) { p.sendWheelGemAction(0, 0x0102, 5); }, hexBytes("E7 00 02 01")},
        {"gem action 1", {}, [](P& p) { p.sendWheelGemAction(1, 300, 5); }, hexBytes("E7 01 FF")},
        {"gem action 3", {}, [](P& p) { p.sendWheelGemAction(3, 0x0102, 5); }, hexBytes("E7 03 02 01")},
        {"gem action 4", {}, [](P& p) { p.sendWheelGemAction(4, 7, 5); }, hexBytes("E7 04 07 05")},
        {"gem action 5", {}, [](P& p) { p.sendWheelGemAction(5, 7, 5); }, hexBytes("E7 05 07")},
        {"prey action 0", {}, [](P& p) { p.sendPreyAction(1, 0, 0x0102); }, hexBytes("EB 01 00")},
        {"prey action 2", {}, [](P& p) { p.sendPreyAction(1, 2, 7); }, hexBytes("EB 01 02 07")},
        {"prey action 4", {}, [](P& p) { p.sendPreyAction(1, 4, 0x0102); }, hexBytes("EB 01 04 02 01")},
        {"prey action 5", {}, [](P& p) { p.sendPreyAction(1, 5, 300); }, hexBytes("EB 01 05 FF")},
        {"prey request", {}, [](P& p) { p.sendPreyRequest(); }, hexBytes("ED")},
        {"portable forge", {}, [](P& p) { p.sendOpenPortableForge(); }, hexBytes("ED")},
        {"quest log", {}, [](P& p) { p.sendRequestQuestLog(); }, hexBytes("F0")},
        {"quest line", {}, [](P& p) { p.sendRequestQuestLine(0x0102); }, hexBytes("F1 02 01")},
    };
    // 1100 lies between the thresholds: above those of the 860, 1096 and 1097 runs, and below the
    // changes at 1251, 1281, 1332, 1410 and 1510. Rows named "before" some version belong in this
    // run; their later forms are in the runs below.
    runCases(1100, 1100, at1100);

    // Version thresholds.
    runCases(860, 860,
             {
                 {"share experience before 910", {}, [](P& p) { p.sendShareExperience(false); }, hexBytes("A8 00 00")},
                 {"bug report up to protocol 1000",
                  {},
                  [](P& p) { p.sendBugReport("bug"); },
                  hexBytes("E6") + wireString("bug")},
             });
    // At 1096 the page is a 16-bit field and the number of entries a 32-bit one: 2 gives 02 00 and
    // 70000 gives 70 11 01 00.
    runCases(1096, 1096,
             {
                 {"transaction history at 1096",
                  {},
                  [](P& p) { p.sendRequestTransactionHistory(2, 70000); },
                  hexBytes("FE 02 00 70 11 01 00")},
             });
    // One version later the widths change: the page takes 32 bits, so 70000 now fits there, and
    // the number of entries shrinks to one byte, 14 for 20. The large value moves to the other
    // argument to show it.
    runCases(1097, 1097,
             {
                 {"transaction history at 1097",
                  {},
                  [](P& p) { p.sendRequestTransactionHistory(70000, 20); },
                  hexBytes("FE 70 11 01 00 14")},
             });
    // From 1251 a browse starts with its type. Type 1 here ends after that byte, and types 2 and 3
    // add the item id. The tier 4 follows only in the type 3 request for the item with a
    // classification; type 2 leaves it out for the same item, and type 3 leaves it out for the
    // plain one.
    runCases(1251, 1251,
             {
                 {"market browse without an item", {}, [](P& p) { p.sendMarketBrowse(1, 0, 4); }, hexBytes("F5 01")},
                 {"market browse of a tiered item",
                  {},
                  [](P& p) { p.sendMarketBrowse(3, TieredItem, 4); },
                  hexBytes("F5 03 64 00 04")},
                 {"market browse of a plain item",
                  {},
                  [](P& p) { p.sendMarketBrowse(3, PlainItem, 4); },
                  hexBytes("F5 03 65 00")},
                 {"market browse type 2 of a tiered item",
                  {},
                  [](P& p) { p.sendMarketBrowse(2, TieredItem, 4); },
                  hexBytes("F5 02 64 00")},
             });
    // From 1332 the type precedes the position, where the older form had no such byte. Type 2
    // still ends after the position in both forms, so the item 3000 and its stack position 2 are
    // dropped.
    runCases(1332, 1332,
             {
                 {"quick loot from 1332",
                  {},
                  [](P& p) { p.sendQuickLoot(0, MapPos, 3000, 2); },
                  hexBytes("8F 00") + MapPosBytes + hexBytes("B8 0B 02")},
                 {"quick loot of a tile from 1332",
                  {},
                  [](P& p) { p.sendQuickLoot(2, MapPos, 3000, 2); },
                  hexBytes("8F 02") + MapPosBytes},
             });
    // The ids are written as before, one count byte and then 16-bit numbers: 02, 01 00, 02 00.
    // From 1410 the two flags and the last number follow as 01 00 09; the same call at 1100 stops
    // after the ids.
    runCases(1410, 1410,
             {
                 {"tracker quest log from 1410",
                  {},
                  [](P& p) {
                      p.sendRequestTrackerQuestLog({1, 2}, true, false, 9);
                  },
                  hexBytes("D0 02 01 00 02 00 01 00 09")},
             });
    // The 1100 run has the same call with one more byte at the end, the 01 for the last argument.
    // At 1510 the message ends with the 32-bit id, 04 03 02 01.
    runCases(1510, 1510,
             {
                 {"apply imbuement from 1510",
                  {},
                  [](P& p) { p.sendApplyImbuement(1, 0x01020304, true); },
                  hexBytes("D5 01 04 03 02 01")},
             });
}

// Talk carries the receiver or the channel by the mode and the mode's server code; a text the
// server would refuse, or a mode without a code, is not sent.
TEST_F(ProtocolGameSendTest, TalkModesAndRefusals)
{
    using P = ProtocolGame;
    // 255 bytes is the last length that is sent; one byte more is refused with a log line. The
    // length is a 16-bit field all the same, FF 00, so the limit does not come from its width.
    const std::string longest(255, 'a');
    // Most rows pass both channel 9 and the receiver "Bob", so the body shows which of them the
    // mode uses: mode 1 neither, mode 5 the name, mode 7 the channel as 09 00. Refusals differ in
    // their logging: an empty text is dropped silently, while an overlong text or a mode without a
    // code names its reason.
    runCases(
        1100, 1100,
        {
            {"255 bytes",
             {},
             [&](P& p) { p.sendTalk(1, 0, "", longest); },
             hexBytes("96 01 FF 00") + Bytes(longest.begin(), longest.end())},
            {"256 bytes", {}, [&](P& p) { p.sendTalk(1, 0, "", longest + "a"); }, {}, "message too large"},
            {"empty text", {}, [](P& p) { p.sendTalk(1, 0, "Bob", ""); }, {}},
            {"say", {}, [](P& p) { p.sendTalk(1, 9, "Bob", "hi"); }, hexBytes("96 01") + wireString("hi")},
            {"private",
             {},
             [](P& p) { p.sendTalk(5, 9, "Bob", "hi"); },
             hexBytes("96 05") + wireString("Bob") + wireString("hi")},
            {"channel", {}, [](P& p) { p.sendTalk(7, 9, "Bob", "hi"); }, hexBytes("96 07 09 00") + wireString("hi")},
            // Mode 13 has code 14 from protocol 1055 on; mode 15 code 16.
            {"channel mode 13",
             {},
             [](P& p) { p.sendTalk(13, 9, "Bob", "hi"); },
             hexBytes("96 0E 09 00") + wireString("hi")},
            {"private mode 15",
             {},
             [](P& p) { p.sendTalk(15, 9, "Bob", "hi"); },
             hexBytes("96 10") + wireString("Bob") + wireString("hi")},
            {"mode 57", {}, [](P& p) { p.sendTalk(57, 9, "Bob", "hi"); }, {}, "message mode 57"},
            {"mode 43 at protocol 1100", {}, [](P& p) { p.sendTalk(43, 9, "Bob", "hi"); }, {}, "message mode 43"},
            {"mode 255", {}, [](P& p) { p.sendTalk(255, 9, "Bob", "hi"); }, {}, "message mode 255"},
        });
}

// The same outfit is sent under different feature sets, so the difference between two bodies shows
// what a feature adds. Changes to the order of the fields need a look at both layouts, the longer
// one at 1334 and the shorter one at 1100.
TEST_F(ProtocolGameSendTest, ChangeOutfit)
{
    using P = ProtocolGame;
    // The single values are kept apart so they can be found in the body: type 128 is 80, the four
    // colours are 01 to 04, and the addons come after them as 03. The optional parts count up in
    // their high byte, from 0x0901 to 0x0C01.
    Outfit outfit;
    outfit.setId(128);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    outfit.setAddons(3);
    // 368 is 0x0170 and goes out as 70 01, which shows a 16-bit field. The row without features
    // passes the same mount and has no such bytes.
    outfit.setMount(368);
    outfit.setFamiliar(0x0901);
    outfit.setWings(0x0A01);
    outfit.setAura(0x0B01);
    outfit.setEffect(0x0C01);
    outfit.setShader("s");
    Outfit wide = outfit;
    // 0x0180 has the same low byte as 128. Without feature 42 the type is one byte, so this outfit
    // and the first one give the same body.
    wide.setId(0x0180);
    Outfit unmounted = outfit;
    // Clearing the mount does not shorten the message: its two bytes stay as 00 00, and the byte
    // that is 01 for the mounted outfit further on becomes 00.
    unmounted.setMount(0);
    // At 1334 a 00 stands between the opcode and the type. Feature 42 widens the type from 80 to
    // 80 00. With features 118 and 123 the four values set above and the shader text appear as
    // well; in the other rows they are left out although the outfit has them.
    runCases(
        1334, 1334,
        {
            {"features 12, 42, 44",
             {12, 42, 44},
             [&](P& p) { p.sendChangeOutfit(outfit); },
             hexBytes("D3 00 80 00 01 02 03 04 03 70 01 00 00 00 00 01 00")},
            {"without feature 42",
             {12, 44},
             [&](P& p) { p.sendChangeOutfit(outfit); },
             hexBytes("D3 00 80 01 02 03 04 03 70 01 00 00 00 00 01 00")},
            // Without feature 42 the type keeps its low byte: servers of those versions
            // read it so.
            {"a wide type without feature 42",
             {12, 44},
             [&](P& p) { p.sendChangeOutfit(wide); },
             hexBytes("D3 00 80 01 02 03 04 03 70 01 00 00 00 00 01 00")},
            {"not mounted",
             {12, 42, 44},
             [&](P& p) { p.sendChangeOutfit(unmounted); },
             hexBytes("D3 00 80 00 01 02 03 04 03 00 00 00 00 00 00 00 00")},
            {"every feature",
             {12, 42, 44, 118, 123},
             [&](P& p) { p.sendChangeOutfit(outfit); },
             hexBytes("D3 00 80 00 01 02 03 04 03 70 01 00 00 00 00 01 01 09 00 01 0A 01 0B 01 0C") + wireString("s")},
            {"no feature", {}, [&](P& p) { p.sendChangeOutfit(outfit); }, hexBytes("D3 00 80 01 02 03 04 01 00")},
        });
    // The older layout starts with the type directly after the opcode and ends with the mount, so
    // the leading 00 and the bytes after the mount in the 1334 bodies are absent.
    runCases(1100, 1100,
             {
                 {"before 1281",
                  {12, 42, 44},
                  [&](P& p) { p.sendChangeOutfit(outfit); },
                  hexBytes("D3 80 00 01 02 03 04 03 70 01")},
             });
}

// The option decides how many arguments follow and how wide they are: none for 0 and 10, one byte
// for 2 and 9, two bytes for 11, one 16-bit number for 12 and 14, two of them for 15 and 16. 300
// tells the widths apart: a byte field stops at FF, while a 16-bit field holds 2C 01. Option 17 is
// unknown and is logged instead of sent.
TEST_F(ProtocolGameSendTest, TaskBoardOptions)
{
    using P = ProtocolGame;
    runCases(
        1100, 1100,
        {
            {"option 0", {}, [](P& p) { p.sendTaskBoardAction(0, 5, 6); }, hexBytes("5F 00")},
            {"option 10", {}, [](P& p) { p.sendTaskBoardAction(10, 5, 6); }, hexBytes("5F 0A")},
            {"option 2", {}, [](P& p) { p.sendTaskBoardAction(2, 5, 6); }, hexBytes("5F 02 05")},
            {"option 9 with 300", {}, [](P& p) { p.sendTaskBoardAction(9, 300, 6); }, hexBytes("5F 09 FF")},
            {"option 11 with 300", {}, [](P& p) { p.sendTaskBoardAction(11, 300, 6); }, hexBytes("5F 0B FF 06")},
            {"option 11 with 300 twice",
             {},
             [](P& p) { p.sendTaskBoardAction(11, 300, 256); },
             hexBytes("5F 0B FF FF")},
            {"option 12 with 300", {}, [](P& p) { p.sendTaskBoardAction(12, 300, 6); }, hexBytes("5F 0C 2C 01")},
            {"option 14", {}, [](P& p) { p.sendTaskBoardAction(14, 300, 6); }, hexBytes("5F 0E 2C 01")},
            {"option 15", {}, [](P& p) { p.sendTaskBoardAction(15, 300, 6); }, hexBytes("5F 0F 2C 01 06 00")},
            {"option 16", {}, [](P& p) { p.sendTaskBoardAction(16, 1, 2); }, hexBytes("5F 10 01 00 02 00")},
            {"option 17", {}, [](P& p) { p.sendTaskBoardAction(17, 1, 2); }, {}, "Unknown task board action option 17"},
        });
}

TEST_F(ProtocolGameSendTest, WheelPointsAlwaysFillThirtySixSlots)
{
    using P = ProtocolGame;
    // Ten different values, 0x0101 up to 0x0A0A, so that each used slot can be told from its
    // neighbours and from an empty one.
    std::vector<uint16_t> ten;
    for (uint16_t i = 1; i <= 10; ++i)
        ten.push_back(uint16_t(i * 0x0101));
    // Four entries more than there are slots. They are all 7, so the expected body is simply 36
    // times 07 00 and the surplus is missing from it.
    std::vector<uint16_t> forty(40, 7);
    Bytes tenSlots{0x62};
    // The body always has 36 slots and no count in front of them. A list of ten fills slots 0 to
    // 9, and 0 stands in slots 10 to 35.
    for (size_t slot = 0; slot < 36; ++slot)
        gametest::putU16(tenSlots, slot < ten.size() ? ten[slot] : 0);
    Bytes fortySlots{0x62};
    for (size_t slot = 0; slot < 36; ++slot)
        gametest::putU16(fortySlots, 7);
    // Of the four numbers after the list, 0xFFFF means none and goes out as a single 00; another
    // value goes out as 01 and then its 16 bits. In the first row that gives 00, 01 05 00, 00, 01
    // 02 01, and the message closes with one more 00. The second row swaps which places are
    // filled.
    runCases(1100, 1100,
             {
                 {"ten entries",
                  {},
                  [&](P& p) { p.sendApplyWheelPoints(ten, 0xFFFF, 5, 0xFFFF, 0x0102); },
                  tenSlots + hexBytes("00 01 05 00 00 01 02 01 00")},
                 {"forty entries",
                  {},
                  [&](P& p) { p.sendApplyWheelPoints(forty, 1, 0xFFFF, 2, 0xFFFF); },
                  fortySlots + hexBytes("01 01 00 00 01 02 00 00 00")},
             });
}

// Values wider than their field go out as the field's maximum, and a count before a list is
// the number of entries that follow.
TEST_F(ProtocolGameSendTest, ClampsAndListCounts)
{
    using P = ProtocolGame;
    // Filled from the highest id downwards, but a std::map iterates by key, so the entries go out
    // in ascending order. The small "daily reward" row relies on this too: it is given 100 before
    // 50 and expects 32 00 ahead of 64 00.
    std::map<uint16_t, uint8_t> rewards;
    for (int id = 300; id >= 1; --id)
        rewards[uint16_t(id)] = 1;
    // The count is one byte, so 300 rewards become FF and just as many entries follow: the ids 1
    // to 255. The ids 256 to 300 are dropped, since a count of 255 with 300 entries behind it
    // would make the reader take the rest for something else.
    Bytes rewardBody = hexBytes("DA 00 FF");
    // The counter has to be wider than a byte: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (uint16_t id = 1; id <= 255; ++id) {
        gametest::putU16(rewardBody, id);
        gametest::putU8(rewardBody, 1);
    }
    std::vector<uint16_t> quests;
    for (uint16_t id = 1; id <= 300; ++id)
        quests.push_back(id);
    // The same limit for a list of bare ids. At protocol 1100 the flags are not part of this
    // message, so the body ends with the last id.
    Bytes questBody = hexBytes("D0 FF");
    for (uint16_t id = 1; id <= 255; ++id)
        gametest::putU16(questBody, id);
    const std::vector<uint8_t> groups(300, 4);
    // The player id 1, the description, the 32-bit icon number, the notify flag and then the group
    // count, which stops at FF. The 300 groups are cut to 255 to agree with it.
    Bytes vipBody = hexBytes("DE 01 00 00 00") + wireString("") + hexBytes("00 00 00 00 00 FF");
    vipBody.insert(vipBody.end(), 255, 4);
    // Two lists of different length, both above 255. They are sent as pairs, so the shorter list
    // limits the count before the one-byte limit does: the small "proficiency apply" row gets 02
    // from three and two entries. Here the shorter one has 300, and the limit brings that down to
    // FF.
    const std::vector<uint8_t> firsts(300, 1), seconds(301, 2);
    Bytes pairsBody = hexBytes("B3 03 B8 0B FF");
    // The entries alternate, one from each list, and do not come as two blocks.
    for (int i = 0; i < 255; ++i)
        pairsBody.insert(pairsBody.end(), {1, 2});
    // The part that the move rows share. Only the count behind it changes: one byte turns 300 into
    // FF, feature 104 gives it 16 bits so that 300 fits as 2C 01 and 70000 stops at FF FF, and -3
    // is raised to 00.
    const Bytes move = hexBytes("78") + MapPosBytes + hexBytes("63 00 01") + SlotPosBytes;
    // Holding a value at the maximum is a rule of these fields and not of every number: the "gm
    // teleport" row keeps the low bits of its coordinates, where 70000 becomes 70 11 and not FF
    // FF.
    runCases(
        1100, 1100,
        {
            {"move 300", {}, [](P& p) { p.sendMove(MapPos, 99, 1, SlotPos, 300); }, move + hexBytes("FF")},
            {"move 300, 16-bit",
             {104},
             [](P& p) { p.sendMove(MapPos, 99, 1, SlotPos, 300); },
             move + hexBytes("2C 01")},
            {"move 70000, 16-bit",
             {104},
             [](P& p) { p.sendMove(MapPos, 99, 1, SlotPos, 70000); },
             move + hexBytes("FF FF")},
            {"move -3", {}, [](P& p) { p.sendMove(MapPos, 99, 1, SlotPos, -3); }, move + hexBytes("00")},
            {"equip 300", {}, [](P& p) { p.sendEquipItem(3000, 300); }, hexBytes("77 B8 0B FF")},
            {"inspect NPC trade 300", {}, [](P& p) { p.sendInspectNpcTrade(3000, 300); }, hexBytes("79 B8 0B FF")},
            {"buy 300", {}, [](P& p) { p.sendBuyItem(3000, 1, 300, false, false); }, hexBytes("7A B8 0B 01 FF 00 00")},
            {"sell 300", {}, [](P& p) { p.sendSellItem(3000, 1, 300, false); }, hexBytes("7B B8 0B 01 FF 00")},
            {"forge history page 300", {}, [](P& p) { p.sendForgeBrowseHistoryRequest(300); }, hexBytes("C0 FF")},
            {"daily reward of 300 items", {}, [&](P& p) { p.sendGetRewardDaily(0, rewards); }, rewardBody},
            {"tracker quest log of 300",
             {},
             [&](P& p) { p.sendRequestTrackerQuestLog(quests, false, false, 0); },
             questBody},
            {"VIP with 300 groups", {96}, [&](P& p) { p.sendEditVip(1, "", 0, false, groups); }, vipBody},
            {"proficiency pairs of 300 and 301",
             {},
             [&](P& p) { p.sendWeaponProficiencyApply(3000, firsts, seconds); },
             pairsBody},
            {"quick loot list of size 5 with three ids",
             {},
             [](P& p) {
                 // The size argument may be larger than the list. The count sent is then that of
                 // the list, 03 00 for three ids, so nothing beyond its end is read. The other way
                 // round the size wins: the next row passes size 0 with one id and sends a count
                 // of 00 00 and no id.
                 p.sendQuickLootBlackWhiteList(1, 5, {100, 200, 300});
             },
             hexBytes("91 01 03 00 64 00 C8 00 2C 01")},
            {"quick loot list of size 0",
             {},
             [](P& p) { p.sendQuickLootBlackWhiteList(0, 0, {100}); },
             hexBytes("91 00 00 00")},
        });
    // The page field has 16 bits at this version, so 70000 stops at FF FF; the 32-bit number of
    // entries behind it is unaffected.
    runCases(1096, 1096,
             {
                 {"transaction page 70000 at 1096",
                  {},
                  [](P& p) { p.sendRequestTransactionHistory(70000, 5); },
                  hexBytes("FE FF FF 05 00 00 00")},
             });
    // Here the limit falls on the other field: 300 entries stop at FF in their one byte, and the
    // page has 32 bits.
    runCases(1097, 1097,
             {
                 {"transaction entries 300 at 1097",
                  {},
                  [](P& p) { p.sendRequestTransactionHistory(2, 300); },
                  hexBytes("FE 02 00 00 00 FF")},
             });
}

// A string the message cannot hold throws out of the operation; nothing of it is sent, and the
// next command is the next message the server reads, whole.
TEST_F(ProtocolGameSendTest, AStringTooLongForTheBufferThrowsAndSendsNothing)
{
    using P = ProtocolGame;
    // The throwing rows expect nothing on the wire, so the bug report after them is the first
    // message of this run. If part of an abandoned message had gone out, it would be matched
    // against that row instead.
    runCases(1100, 1100,
             {
                 {"a 70,000-byte comment",
                  {},
                  [](P& p) { EXPECT_THROW(p.sendBugReport(std::string(70000, 'c')), stdext::exception); },
                  {}},
                 // The third text no longer fits: the two written before it go nowhere.
                 {"a debug report of four 20,000-byte texts",
                  {},
                  [](P& p) {
                      // The exception is caught by EXPECT_THROW inside the call, so it does not
                      // reach runCases and the session stays up for the rows that follow. Both
                      // rows also leave the log line empty, so a failed write must not log
                      // anything itself.
                      const std::string text(20000, 't');
                      EXPECT_THROW(p.sendDebugReport(text, text, text, text), stdext::exception);
                  },
                  {}},
                 {"the next command", {}, [](P& p) { p.sendBugReport("ok"); }, hexBytes("E6 03") + wireString("ok")},
             });
}

} // namespace protocolgamesend_test
