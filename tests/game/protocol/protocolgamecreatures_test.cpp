// The server messages that change one property of a known creature: what each sets, which
// creature events it raises, and that each reads all its bytes when the creature is unknown.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/protocol/protocolerrorlog.h"
#include "game/effects/attachedeffect.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/protocol/protocolgame.h"
#include "game/things/paperdoll.h"
#include "game/worldtestenv.h"
#include "net/inputmessage.h"
#include "support/game_creatureevents.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_world_builders.h"
#include "support/luachunks.h"

namespace protocolcreatures_test {

using gametest::Bytes;
using gametest::CreatureRecord;
using gametest::OutfitRecord;
using gametest::Profile;
using gametest::useProfile;
using gametest::wire;
using loghistory::loggedAt;
namespace rec = gametest::rec;
namespace msg = gametest::msg;

// RatId is the creature most tests put on the map. NobodyId is never added, so a lookup by it
// finds nothing. In decimal it is 1073741977, the number the paperdoll rows further down expect in
// their error text, so changing it means changing those strings too.
constexpr uint32_t RatId = 0x40000001;
constexpr uint32_t NobodyId = 0x40000099;

// Each test gets a fresh protocol object and feeds it hand-built server bytes. Results are read
// back from three places: the creature itself, the recorded creature events and the log history.
// The last two are global and keep growing, so a test that compares them exactly calls forget()
// just before the step it measures.
class ProtocolCreaturesTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything is registered here and torn down after the
        // registries are emptied, so this class's own steps always run inside its lifetime.
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<AttachedEffect, LuaObject>();
        g_lua.registerBoundClass<Paperdoll, LuaObject>();
        g_lua.registerBoundClass<Protocol, LuaObject>();
        // Protocol is bound on the line before because this binding names it as its base class.
        g_lua.registerBoundClass<ProtocolGame, Protocol>();
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        // The highest client version used in these tests is 1281, so a limit of 1600 leaves every
        // profile here inside the supported range.
        g_gameConfig.setLastSupportedVersion(1600);
        gametest::recordCreatureEvents();
        m_protocol = ProtocolGame::create();
    }

    void TearDown() override
    {
        // Both registries are globals. The definitions that the paperdoll test adds, ids 1 and 2
        // and effect 7, would otherwise still be there when the next test starts.
        g_paperdolls.clear();
        g_attachedEffects.clear();
        WorldTest::TearDown();
    }

    // Returns the events in the order they were raised since the last forget(). Comparing the
    // whole vector therefore fails on an extra event, a missing one or a changed order.
    static std::vector<std::string> heard() { return gametest::creatureEvents(); }
    // Clears events and log together, because the loops below expect exact counts for each case
    // and entries left from an earlier case would be added to them.
    static void forget()
    {
        gametest::forgetCreatureEvents();
        g_logger.clearHistory();
    }

    // One instance serves all cases of a looping test, so a case also runs on a protocol that has
    // already parsed the earlier ones. The client version is switched around it with useProfile().
    ProtocolGamePtr m_protocol;
};

using Check = std::function<void(const CreaturePtr&)>;

TEST_F(ProtocolCreaturesTest, EachMessageSetsItsPropertyAndRaisesOnlyItsEvent)
{
    // A row holds the message, the version it is parsed under, a check of the creature afterwards
    // and the exact events expected. A row that leaves out events expects none, and a row without
    // a check relies on the byte count, the log and the events.
    struct Case
    {
        const char* name;
        // Used for both version numbers of the profile in the loop. It has to match the profile
        // the row's message was built with, or the bytes would be read under a different layout.
        uint16_t client;
        Bytes message;
        Check check{};
        std::vector<std::string> events{};
    };
    // These are passed to the builders whose layout depends on the version. 1058 and 1059 sit on
    // either side of a change in the speed message: only the 1059 row with base speed 250 expects
    // that value on the creature and a second event for it.
    const Profile p1100{1100, 1100, {}};
    const Profile p1058{1058, 1058, {}};
    const Profile p1059{1059, 1059, {}};
    const Case cases[] = {
        {"health",
         1100,
         msg::creatureHealth(RatId, 30),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getHealthPercent(), 30); },
         {"onHealthPercentChange"}},
        {"light",
         1100,
         msg::creatureLight(RatId, 6, 210),
         [](const CreaturePtr& c) {
             EXPECT_EQ(c->getLight().intensity, 6);
             EXPECT_EQ(c->getLight().color, 210);
         },
         {}},
        {"outfit",
         1100,
         msg::creatureOutfit(p1100, RatId, {.lookType = 2, .legs = 7}),
         [](const CreaturePtr& c) {
             EXPECT_EQ(c->getOutfit().getId(), 2);
             EXPECT_EQ(c->getOutfit().getLegs(), 7);
         },
         {"onOutfitChange"}},
        {"speed for 1058",
         1058,
         msg::creatureSpeed(p1058, RatId, 0, 300),
         [](const CreaturePtr& c) {
             // Under 1058 the message changes the speed alone: 300 arrives, the base speed stays 0
             // and no base speed event is expected.
             EXPECT_EQ(c->getSpeed(), 300);
             EXPECT_EQ(c->getBaseSpeed(), 0);
         },
         {"onSpeedChange"}},
        {"speed for 1059",
         1059,
         msg::creatureSpeed(p1059, RatId, 250, 300),
         [](const CreaturePtr& c) {
             // Both values change here, and the expected list also fixes the order: the speed
             // event comes before the base speed event.
             EXPECT_EQ(c->getSpeed(), 300);
             EXPECT_EQ(c->getBaseSpeed(), 250);
         },
         {"onSpeedChange", "onBaseSpeedChange"}},
        {"base speed 0 is kept out",
         1059,
         msg::creatureSpeed(p1059, RatId, 0, 300),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getBaseSpeed(), 0); },
         {"onSpeedChange"}},
        {"skull",
         1100,
         msg::creatureSkull(RatId, 4),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getSkull(), 4); },
         {"onSkullChange"}},
        {"shield",
         1100,
         msg::creatureShield(RatId, 3),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getShield(), 3); },
         {"onShieldChange"}},
        {"unpassable 0",
         1100,
         msg::creatureUnpass(RatId, 0),
         [](const CreaturePtr& c) { EXPECT_TRUE(c->isPassable()); },
         {}},
        {"type",
         1100,
         msg::creatureType(RatId, 2),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getType(), 2); },
         {"onTypeChange"}},
        {"typing", 1100, msg::creatureTyping(RatId, 1), [](const CreaturePtr& c) { EXPECT_TRUE(c->getTyping()); }, {}},
        {"shader", 1100, msg::creatureShader(RatId, "")}, // an unknown shader name leaves none set
        {"mark below 1281",
         1100,
         msg::creatureMark(RatId, 5),
         [](const CreaturePtr& c) {
             EXPECT_TRUE(c->isTimedSquareVisible());
             EXPECT_EQ(c->getTimedSquareColor(), Color::from8bit(5));
         },
         {}},
        {"marks below 1076 are timed",
         1075,
         msg::creaturesMark({1075, 1075, {}}, RatId, 0, 9),
         [](const CreaturePtr& c) {
             // Below 1076 the kind byte does not choose the square. Kind 0 gives a timed one here,
             // while under 1100 the same kind hides both squares, as the next test shows.
             EXPECT_TRUE(c->isTimedSquareVisible());
             EXPECT_FALSE(c->isStaticSquareVisible());
         },
         {}},
        {"static mark with colour 0",
         1100,
         msg::creaturesMark(p1100, RatId, 2, 0),
         [](const CreaturePtr& c) {
             EXPECT_TRUE(c->isStaticSquareVisible());
             // The message carries colour 0 but the square gets colour 1, so 0 is raised to the
             // lowest colour used. The timed row below expects the same.
             EXPECT_EQ(c->getStaticSquareColor(), Color::from8bit(1));
             EXPECT_FALSE(c->isTimedSquareVisible());
         },
         {}},
        {"timed mark of another kind",
         1100,
         msg::creaturesMark(p1100, RatId, 1, 0),
         [](const CreaturePtr& c) {
             EXPECT_TRUE(c->isTimedSquareVisible());
             EXPECT_EQ(c->getTimedSquareColor(), Color::from8bit(1));
         },
         {}},
        {"vocation data",
         1100,
         msg::creatureData(RatId, 12, {7}),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getVocation(), 7); },
         {}},
        {"icon data",
         1100,
         msg::creatureData(RatId, 14, rec::icons({{1, 1, 9}})),
         [](const CreaturePtr& c) { EXPECT_EQ(c->getIcons().size(), 1u); },
         {"onIconsChange"}},
        {"player helpers", 1100, msg::playerHelpers(RatId, 513), nullptr, {"onPlayerHelpersUpdate 513"}},
        {"trappers", 1100, msg::trappers({RatId, NobodyId}), nullptr, {}},
        {"detach an effect it does not have", 1100, msg::detachEffect(RatId, 3), nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile({c.client, c.client, {}});
        // Emptying the map and adding a new rat gives every case default property values, so a
        // value set by the row before cannot make a check pass.
        g_map.clean();
        const CreaturePtr rat = creature<Monster>(RatId);
        g_map.addCreature(rat);
        // Has to come after addCreature(), so that whatever was raised or logged while the rat was
        // set up does not count towards the case.
        forget();
        // Kept in a variable because the unread size is looked at after parsing.
        const auto message = wire(c.message);
        m_protocol->parseMessage(message);
        // Left-over bytes mean the parser and the builder disagree about the layout, even when the
        // property itself came out right.
        EXPECT_EQ(message->getUnreadSize(), 0);
        EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);
        // Rows with nullptr or no check hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.check)
            c.check(rat);
        EXPECT_EQ(heard(), c.events);
    }
}

TEST_F(ProtocolCreaturesTest, HidingMarksHidesBothSquares)
{
    useProfile({1100, 1100, {}});
    const CreaturePtr rat = creature<Monster>(RatId);
    g_map.addCreature(rat);
    // Both squares are switched on directly, so that the message has something to hide and the two
    // expectations cannot pass on a creature that never had a mark.
    rat->showStaticSquare(Color::white);
    rat->addTimedSquare(4);
    m_protocol->parseMessage(wire(msg::creaturesMark({1100, 1100, {}}, RatId, 0, 4)));
    EXPECT_FALSE(rat->isStaticSquareVisible());
    EXPECT_FALSE(rat->isTimedSquareVisible());
}

// Every message about a creature nobody knows, and records that name nothing valid, are read
// to their last byte: the world time after each still arrives.
TEST_F(ProtocolCreaturesTest, UnknownCreaturesAndInvalidRecordsKeepTheMessageInStep)
{
    // The same profile goes to the record builders and, through the row, to useProfile(), so
    // optional parts are written and read under the same settings.
    const Profile full{1281, 1281, {12, 14, 41, 42, 54, 102, 103, 118, 128}};
    // Marked as known although its id is not on the map. Outfit, icons, paperdolls, shader and
    // effects are all filled in, so the parser has to get past many parts of varying length with
    // no creature to apply them to.
    CreatureRecord ghost{.kind = CreatureRecord::Known, .id = NobodyId, .name = "ghost"};
    ghost.outfit.lookType = 1;
    ghost.icons = {{1, 2, 3}};
    ghost.paperdolls = {{.id = 2, .shader = "p"}};
    ghost.shader = "s";
    ghost.effects = {1, 2};
    // Type 9 is not a valid creature type. Kind is left at its default, which makes this a new
    // record rather than a known one.
    CreatureRecord badType{.removeId = 0, .id = 0x40000050, .type = 9, .name = "nobody"};
    badType.outfit.lookType = 1;
    struct Case
    {
        const char* name;
        Profile profile;
        Bytes message;
        const char* error = nullptr; // logged once at error level
    };
    const Profile p1100{1100, 1100, {}};
    const Case cases[] = {
        {"known record of an unknown id", full, msg::creatureData(NobodyId, 0, rec::creature(full, ghost)),
         "ProtocolGame::getCreature: server said that a creature is known, but it's not"},
        {"new record of an invalid type", full, msg::creatureData(NobodyId, 0, rec::creature(full, badType)),
         "ProtocolGame::getCreature: creature type is invalid"},
        {"vocation", full, msg::creatureData(NobodyId, 11, {3})},
        {"icons", full, msg::creatureData(NobodyId, 14, rec::icons({{1, 2, 3}, {4, 5, 6}}))},
        {"health", full, msg::creatureHealth(NobodyId, 1)},
        {"light", full, msg::creatureLight(NobodyId, 1, 2)},
        {"outfit", full, msg::creatureOutfit(full, NobodyId, {.lookType = 1, .mount = 3, .wings = 1, .shader = "w"})},
        {"invalid outfit", full, msg::creatureOutfit(full, NobodyId, {.lookType = 900}), "invalid outfit looktype 900"},
        {"invalid item outfit", full, msg::creatureOutfit(full, NobodyId, {.lookTypeEx = 900}),
         "invalid outfit looktypeex 900"},
        {"speed 1281", full, msg::creatureSpeed(full, NobodyId, 1, 2)},
        {"speed 1058", {1058, 1058, {}}, msg::creatureSpeed({1058, 1058, {}}, NobodyId, 1, 2)},
        {"skull", full, msg::creatureSkull(NobodyId, 1)},
        {"shield", full, msg::creatureShield(NobodyId, 1)},
        {"unpass", full, msg::creatureUnpass(NobodyId, 1)},
        {"mark", p1100, msg::creatureMark(NobodyId, 1)},
        {"marks", full, msg::creaturesMark(full, NobodyId, 1, 1)},
        {"marks below 1076", {1075, 1075, {}}, msg::creaturesMark({1075, 1075, {}}, NobodyId, 1, 1)},
        {"helpers", full, msg::playerHelpers(NobodyId, 1)},
        {"type", full, msg::creatureType(NobodyId, 1)},
        {"typing", full, msg::creatureTyping(NobodyId, 1)},
        {"shader", full, msg::creatureShader(NobodyId, "x")},
        {"too many trappers", p1100, msg::trappers({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         "ProtocolGame::parseTrappers: too many trappers"},
        {"no trappers", p1100, msg::trappers({})},
        {"attach effect", full, msg::attachedEffect(NobodyId, 1)},
        {"detach effect", full, msg::detachEffect(NobodyId, 1)},
        {"attach paperdoll", full, msg::attachedPaperdoll(NobodyId, {.id = 1, .shader = "z"}),
         "could not get creature with id 1073741977"},
        {"detach paperdoll", full, msg::detachPaperdoll(NobodyId, 1, 2), "could not get creature with id 1073741977"},
    };
    // No creature is added after the map is emptied, so every id in the rows is unknown when its
    // message is parsed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(c.profile);
        g_map.clean();
        forget();
        Bytes body = c.message;
        // The world time works as a marker. If the message before it were read one byte short or
        // one byte too far, the next opcode would be taken from the wrong place and the event with
        // 12 and 30 would not arrive.
        const Bytes time = msg::worldTime(12, 30);
        body.insert(body.end(), time.begin(), time.end());
        m_protocol->parseMessage(wire(body));
        // Exactly one event is allowed, so this also shows that no creature event is raised for an
        // unknown id.
        EXPECT_EQ(heard(), std::vector<std::string>{"onChangeWorldTime 12 30"});
        EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);
        if (c.error) {
            // Rows with an error text expect it once, and still have to pass the marker check
            // above: a rejected record is reported but read to its end.
            EXPECT_EQ(loggedAt(Fw::LogError, c.error), 1);
        }
    }
}

TEST_F(ProtocolCreaturesTest, CreatureDataRecordsApplyThemselvesAndUnknownKindsReadNothingMore)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    // Kind stays at its default, a new creature, so the record carries everything needed to create
    // the wolf. Its id is the same as the one in the message header.
    CreatureRecord r{.id = 0x40000060, .type = 1, .name = "wolf", .health = 70};
    r.outfit.lookType = 1;
    Bytes body = msg::creatureData(0x40000060, 0, rec::creature(profile, r));
    const Bytes time = msg::worldTime(6, 0);
    body.insert(body.end(), time.begin(), time.end());
    m_protocol->parseMessage(wire(body));
    // The test never adds the wolf to the map itself, so finding it by id shows that parsing the
    // record did.
    const CreaturePtr wolf = g_map.getCreatureById(0x40000060);
    ASSERT_TRUE(wolf);
    EXPECT_EQ(wolf->getHealthPercent(), 70);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was heard.
    // Only the last event is compared, which leaves room for events raised by the new creature.
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard().back(), "onChangeWorldTime 6 0");

    // These kinds lie next to or beyond 0, 11, 12 and 14, which other tests send with data. The
    // wolf is still on the map, so it is the kind that is unknown here and not the creature.
    for (const uint8_t kind : {1, 10, 15, 255}) {
        // Without the cast a uint8_t would be printed as a character, and 10 would show up as a
        // line break.
        SCOPED_TRACE(int(kind));
        forget();
        Bytes unknown = msg::creatureData(0x40000060, kind, {});
        unknown.insert(unknown.end(), time.begin(), time.end());
        // The kind is the last byte of its message: the world time after it is read as the next.
        const auto message = wire(unknown);
        m_protocol->parseMessage(message);
        EXPECT_TRUE(message->eof());
        EXPECT_EQ(heard(), std::vector<std::string>{"onChangeWorldTime 6 0"});
        EXPECT_EQ(loggedAt(Fw::LogError, ""), 0);
    }
}

// A creature message cut anywhere fails once at the dispatcher; the next message applies.
TEST_F(ProtocolCreaturesTest, CreatureMessagesCutShortFailOnce)
{
    const Profile full{1281, 1281, {12, 14, 41, 42, 54, 102, 103, 118, 128}};
    useProfile(full);
    // The same rat takes all the cut messages, so its properties depend on the cuts before. That
    // is why the loop checks only log and events, not values.
    const CreaturePtr rat = creature<Monster>(RatId);
    g_map.addCreature(rat);
    CreatureRecord r{.kind = CreatureRecord::Known, .id = RatId};
    r.outfit = {.lookType = 2, .mount = 1, .mountColours = {1, 2, 3, 4}, .shader = "o"};
    r.icons = {{1, 2, 3}};
    r.paperdolls = {{.id = 1}};
    r.effects = {5};
    const Bytes messages[] = {
        msg::creatureData(RatId, 0, rec::creature(full, r)),
        msg::creatureOutfit(full, RatId, r.outfit),
        msg::creatureSpeed(full, RatId, 1, 2),
        msg::attachedPaperdoll(RatId, {.id = 3, .shader = "q"}),
        msg::creatureShader(RatId, "abc"),
    };
    for (const Bytes& whole : messages) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        // Starting at 1 keeps the opcode, so the message still reaches its parser, and stopping
        // before size() leaves at least one byte missing. A message of 4 bytes is tried with 1, 2
        // and 3.
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(fmt::format("0x{:02X} cut at {}", whole[0], cut));
            forget();
            m_protocol->parseMessage(wire(Bytes(whole.begin(), whole.begin() + long(cut))));
            EXPECT_EQ(loggedAt(Fw::LogError, "InputMessage eof reached"), 1);
            // Sent through the same protocol object, to show that the failed message left nothing
            // behind that disturbs the next one.
            m_protocol->parseMessage(wire(msg::worldTime(1, 2)));
            // Only what was read before the cut applied (an icon list is given as it is read).
            const auto events = heard();
            EXPECT_EQ(std::count(events.begin(), events.end(), "onChangeWorldTime 1 2"), 1);
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), "onChangeWorldTime 1 2");
        }
    }
}

// Paperdoll records and attached-effect ids name entries of their registries: the creature
// gets copies, never the registered definitions, and no paperdoll twice.
TEST_F(ProtocolCreaturesTest, PaperdollsAndAttachedEffectsComeFromTheirRegistries)
{
    const Profile profile{1281, 1281, {42, 103, 128}};
    useProfile(profile);
    const CreaturePtr rat = creature<Monster>(RatId);
    g_map.addCreature(rat);
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(1, 1));
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(2, 1));
    ASSERT_TRUE(g_attachedEffects.registerByThing(7, "glow", 1, ThingCategoryEffect));
    // Besides sending, this checks after every step that the message was read completely,
    // including those that change nothing because the id is unregistered or already worn.
    const auto feed = [&](const Bytes& body) {
        const auto message = wire(body);
        m_protocol->parseMessage(message);
        EXPECT_EQ(message->getUnreadSize(), 0);
    };
    // Gives the ids in the creature's own order, which follows priority, so comparing the vectors
    // tests the sorting as well as the contents.
    const auto ids = [&] {
        std::vector<int> out;
        for (const auto& p : rat->getPaperdolls())
            out.push_back(p->getId());
        return out;
    };

    feed(msg::attachedPaperdoll(RatId, {.id = 1, .priority = 5, .colour = 3, .legs = 9, .shader = ""}));
    ASSERT_EQ(ids(), std::vector<int>{1});
    const PaperdollPtr worn = rat->getPaperdollById(1);
    // This compares pointers: the worn paperdoll must be a different object from the registered
    // one, or the changes below would reach every creature that uses the definition.
    EXPECT_NE(worn, g_paperdolls.getById(1));
    EXPECT_EQ(worn->getPriority(), 5);
    EXPECT_EQ(worn->getHeadColor(), 3);
    // The single colour 3 reaches the head, while the legs take the 9 given for them separately.
    EXPECT_EQ(worn->getLegsColor(), 9);
    EXPECT_EQ(g_paperdolls.getById(1)->getPriority(), 1);
    EXPECT_EQ(g_paperdolls.getById(1)->getHeadColor(), 0);

    // Worn already, or never registered: nothing changes.
    feed(msg::attachedPaperdoll(RatId, {.id = 1, .priority = 9}));
    feed(msg::attachedPaperdoll(RatId, {.id = 3}));
    EXPECT_EQ(ids(), std::vector<int>{1});
    // Still 5 and not 9: attaching a worn paperdoll again does not update it either.
    EXPECT_EQ(rat->getPaperdollById(1)->getPriority(), 5);

    // Priority 255 keeps the registered one (1), which sorts before the first one's 5.
    feed(msg::attachedPaperdoll(RatId, {.id = 2, .priority = 255}));
    EXPECT_EQ(ids(), (std::vector<int>{2, 1}));
    // With 0 as the second argument the value is an id: paperdoll 1 goes and 2 stays.
    feed(msg::detachPaperdoll(RatId, 0, 1));
    EXPECT_EQ(ids(), std::vector<int>{2});
    // With 1 as the second argument the value is not taken as an id, since paperdoll 2 goes
    // although the value is 257. Its low byte is 1, equal to that paperdoll's priority.
    feed(msg::detachPaperdoll(RatId, 1, 0x0101));
    EXPECT_TRUE(ids().empty());

    // A creature record attaches its paperdolls too.
    CreatureRecord r{.kind = CreatureRecord::Known, .id = RatId};
    r.outfit.lookType = 1;
    // The rat wears nothing at this point. Id 2 is registered and gets attached; id 4 is not, so
    // it is passed over without stopping the rest of the record.
    r.paperdolls = {{.id = 2, .priority = 7}, {.id = 4}};
    feed(msg::creatureData(RatId, 0, rec::creature(profile, r)));
    EXPECT_EQ(ids(), std::vector<int>{2});

    // Effects: attached by message, detached by id.
    feed(msg::attachedEffect(RatId, 7));
    ASSERT_TRUE(rat->getAttachedEffectById(7));
    feed(msg::attachedEffect(RatId, 8));
    // Effect 8 was never registered, so the count stays at the one effect attached before.
    EXPECT_EQ(rat->getAttachedEffects().size(), 1u);
    feed(msg::detachEffect(RatId, 7));
    EXPECT_FALSE(rat->getAttachedEffectById(7));

    // A record's effects are the creature's passing ones: attached once, gone with the next
    // record that does not name them.
    r.paperdolls.clear();
    // Id 7 is named twice to test for duplicates, and 8 is unregistered, so a single effect should
    // come out of three entries.
    r.effects = {7, 7, 8};
    // Counts matches instead of looking up by id, because a lookup would not reveal a second copy.
    const auto countSeven = [&] {
        int n = 0;
        for (const auto& e : rat->getAttachedEffects())
            n += e->getId() == 7;
        return n;
    };
    feed(msg::creatureData(RatId, 0, rec::creature(profile, r)));
    EXPECT_EQ(countSeven(), 1);
    EXPECT_FALSE(rat->getAttachedEffectById(7)->isPermanent());
    // The same record again: the effect it still names stays attached and is not added a second
    // time.
    feed(msg::creatureData(RatId, 0, rec::creature(profile, r)));
    EXPECT_EQ(countSeven(), 1);
    r.effects.clear();
    feed(msg::creatureData(RatId, 0, rec::creature(profile, r)));
    EXPECT_EQ(countSeven(), 0);
}

} // namespace protocolcreatures_test
