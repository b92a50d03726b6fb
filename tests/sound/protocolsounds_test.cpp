// Protocol sounds: the volumes and switches of the sound settings, the gate, the one-second
// repeat guard, the choice of the audio file, gain and pan by distance, the events kept for
// the debug snapshot and the playback dump, and requests a hostile server could send. The
// catalogue is made here with the generated message classes, the sounds with ogg_writer.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/config/config.h"
#include "app/config/configmanager.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sounds.pb.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

namespace psp = lumaris::protobuf::sounds;

// The ogg files are written under a literal "sounds/1332" and the expected names repeat it, so
// changing this value alone would make the tests look in a folder that SetUp never fills.
constexpr int kProtoVersion = 1332;
// Default place of both the player and the requested sound, so a request without a position is at
// distance 0. The coordinates leave room for the offsets used below, for example 100 - 9 = 91,
// without wrapping the unsigned fields.
const SoundPosition kProtoPlayerAt{100, 100, 7};

// Effect ids of the fixture catalogue: 100 + type plays "fixed.ogg" (sound 901). The ids are
// apart from those of the other catalogue tests: a catalogue load adds to what is loaded.
constexpr uint16_t kTypedBase = 100;
constexpr uint16_t kRandomEffect = 200;    // fixed sound 901 beside the random list {902, 903}
constexpr uint16_t kOneRandomEffect = 201; // random list {903}
constexpr uint16_t kEmptyEffect = 202;     // neither
constexpr uint16_t kNamelessEffect = 203;  // sound 909, which has no file name
constexpr uint16_t kMissingFile = 204;     // sound 904, whose file does not exist

// Builds the catalogue in memory and returns it as serialised bytes, which SetUp writes to the
// file named by the JSON index.
std::string protocolCatalogue()
{
    psp::Sounds message;
    // Sound 909 has no entry here, which is what makes kNamelessEffect refer to a sound without a
    // file name. Sound 904 has an entry, but SetUp writes no file for it.
    const std::pair<uint32_t, const char*> sounds[] = {
        {901, "fixed.ogg"}, {902, "first.ogg"}, {903, "second.ogg"}, {904, "missing.ogg"}};
    for (const auto& [id, name] : sounds) {
        psp::Sound* sound = message.add_sound();
        sound->set_id(id);
        sound->set_filename(name);
    }
    const auto effect = [&](uint32_t id, int type, uint32_t simple, std::vector<uint32_t> random) {
        psp::NumericSoundEffect* e = message.add_numeric_sound_effect();
        e->set_id(id);
        e->set_numeric_sound_type(static_cast<psp::ENumericSoundType>(type));
        // Zero stands for no fixed sound. The check matters because a protobuf mutable_ accessor
        // creates the sub-message when called, so an effect would seem to have a fixed sound with
        // id 0.
        if (simple != 0)
            e->mutable_simple_sound_effect()->set_sound_id(simple);
        // An empty list never reaches the mutable_ accessor, so the effect is left without a
        // random sub-message.
        for (const uint32_t r : random)
            e->mutable_random_sound_effect()->add_random_sound_id(r);
    };
    // Gives each type from 0 to 19 its own effect, so 112 is the effect of type 12. Types 20 and
    // 21 get none, so they can only be checked by asking for their switch or volume, not by
    // playing.
    for (int type = 0; type <= 19; ++type)
        effect(kTypedBase + type, type, 901, {});
    effect(kRandomEffect, 12, 901, {902, 903});
    effect(kOneRandomEffect, 12, 0, {903});
    effect(kEmptyEffect, 12, 0, {});
    effect(kNamelessEffect, 12, 909, {});
    effect(kMissingFile, 12, 904, {});
    return message.SerializeAsString();
}

// Gives each test a loaded catalogue, three real sound files, empty settings, a player at a known
// place and a clock it controls. The sound manager and the configuration are globals that outlive
// a test, so TearDown has to undo whatever SetUp or a test changed in them.
class ProtocolSoundTest : public soundtest::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        std::filesystem::create_directories(m_dir / "things");
        std::filesystem::create_directories(m_dir / "sounds/1332");
        // The index and the catalogue it names must both be on disk before loadClientFiles reads
        // them.
        write("things/catalog-sound.json", R"([{"type": "sounds", "file": "protocol.bin"}])");
        write("things/protocol.bin", protocolCatalogue());
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
        g_sounds.setProtocolVersion(kProtoVersion);
        // Leaves out missing.ogg on purpose, so that kMissingFile leads to a file that is not
        // there.
        for (const char* name : {"fixed", "first", "second"}) {
            write(std::string("sounds/1332/") + name + ".ogg", oggwriter::encodeSine(1, 22050, 40000));
            g_sounds.preload(std::string("/sounds/1332/") + name + ".ogg");
        }
        write("settings.luml", "soundMaster: 100\n");
        ASSERT_TRUE(g_configs.loadSettings("/settings.luml"));
        // The settings file is loaded only to have a settings object to write to. Its key is
        // removed again and the manager refreshed, so each test starts from the defaults.
        g_configs.getSettings()->clear();
        g_sounds.refreshProtocolSoundSettings();
        placePlayer(kProtoPlayerAt);
        setClock(50000);
    }
    void TearDown() override
    {
        // The hook installed by placePlayer captures this fixture, so it must be removed before
        // the fixture is destroyed, or the global manager would keep a dangling pointer.
        g_sounds.setLocalPlayerPositionSource(nullptr);
        // The only call used here is a toggle, so the state is checked first; toggling blindly
        // would turn debug mode on for the next test.
        if (g_sounds.isDebugMode())
            g_sounds.toggleDebugMode();
        g_configs.getSettings()->clear();
        g_sounds.refreshProtocolSoundSettings();
        g_sounds.setProtocolVersion(0);
        SoundTest::TearDown();
    }

    // The hook reads m_player each time it is called rather than holding a copy. Calling this
    // again also reinstalls the hook after a test has set it to nullptr. An empty optional means
    // that there is no player.
    void placePlayer(std::optional<SoundPosition> at)
    {
        m_player = at;
        g_sounds.setLocalPlayerPositionSource([this] { return m_player; });
    }
    // Sets the keys (an empty map: none) and reads them into the manager.
    void settings(const std::map<std::string, std::string>& values)
    {
        // Clearing first makes each call describe the whole state, so a key set by an earlier call
        // cannot linger and affect the next case.
        g_configs.getSettings()->clear();
        for (const auto& [key, value] : values)
            g_configs.getSettings()->setValue(key, value);
        // Must come after the values are stored, since the manager is asked about its own reading
        // of them and not about the configuration.
        g_sounds.refreshProtocolSoundSettings();
    }

    // Sends one request a second after the previous one (past the repeat guard) and returns
    // the source it started, or none.
    std::shared_ptr<SoundSource> request(uint8_t source, uint16_t effect, SoundPosition at = kProtoPlayerAt,
                                         bool secondary = false, int64_t step = 1000)
    {
        // A step of exactly 1000 ms is enough, because the guard lets an effect through again at
        // 1000 ms and blocks it at 999. Callers may pass a shorter step when consecutive requests
        // use different effects.
        setClock(m_now + step);
        // Whether a sound started is judged by the growth of the source list. Nothing may tick
        // between the two counts, since a source removed in between would hide a new one.
        const size_t before = g_sounds.getSources().size();
        if (secondary)
            g_sounds.playProtocolSoundEffectSecondary(77, source, effect, at);
        else
            g_sounds.playProtocolSoundEffect(source, effect, at);
        if (g_sounds.getSources().size() == before)
            return nullptr;
        EXPECT_EQ(g_sounds.getSources().size(), before + 1);
        return g_sounds.getSources().back();
    }
    // The same for a request whose source is let go at once (keeps OpenAL's sources free).
    std::optional<float> playedGain(uint8_t source, uint16_t effect, SoundPosition at = kProtoPlayerAt)
    {
        // An empty result means that the request was refused, which is different from a sound
        // played at a very low gain. The gain is read before the source is stopped.
        const auto played = request(source, effect, at);
        if (!played)
            return std::nullopt;
        const float gain = played->getGain();
        played->stop();
        tick();
        return gain;
    }

    std::optional<SoundPosition> m_player;
};

// Every (source, type) pair a switch can silence, sources 0-5 and types 0-21.
std::set<std::pair<int, int>> protoSilenced()
{
    // Asks about the switches only, so a pair muted by a volume of 0 does not appear here.
    // Returning the whole set lets a test notice pairs silenced by mistake as well as pairs left
    // out.
    std::set<std::pair<int, int>> off;
    for (int source = 0; source <= 5; ++source)
        for (int type = 0; type <= 21; ++type)
            if (!g_sounds.isProtocolSoundEnabled(static_cast<uint8_t>(source), static_cast<uint8_t>(type)))
                off.insert({source, type});
    return off;
}

// Combines each source with each type: {1} and {4, 7} give (1, 4) and (1, 7).
std::set<std::pair<int, int>> protoPairs(std::initializer_list<int> sources, std::initializer_list<int> types)
{
    std::set<std::pair<int, int>> out;
    for (const int s : sources)
        for (const int t : types)
            out.insert({s, t});
    return out;
}

// Turns off one key at a time and compares the complete set of silenced pairs, so a switch that
// reaches too far fails just like one that does nothing.
TEST_F(ProtocolSoundTest, EachSwitchSilencesItsSourcesAndTypes)
{
    const auto everySource = [](std::initializer_list<int> types) { return protoPairs({0, 1, 2, 3, 4, 5}, types); };
    struct Case
    {
        std::string key;
        std::set<std::pair<int, int>> silenced;
    };
    const Case cases[] = {
        {"battleSoundOwnBattleSubChannelsAttack", protoPairs({1}, {1})},
        {"battleSoundOwnBattleSoundSubChannelsHealing", protoPairs({1}, {2})},
        {"battleSoundOwnBattleSoundSubChannelsSupport", protoPairs({1}, {3})},
        {"battleSoundOwnBattleSoundSubChannelsWeapons", protoPairs({1}, {4, 7})},
        {"battleSoundOtherPlayersSubChannelsAttack", protoPairs({2}, {1})},
        {"battleSoundOtherPlayersSubChannelsHealing", protoPairs({2}, {2})},
        {"battleSoundOtherPlayersSubChannelsSupport", protoPairs({2}, {3})},
        {"battleSoundOtherPlayersSubChannelsWeapons", protoPairs({2}, {4, 7})},
        {"battleSoundCreatureSubChannelsNoises", protoPairs({2, 3}, {5})},
        {"battleSoundCreatureSubChannelsNoisesDeath", protoPairs({2, 3}, {6})},
        {"battleSoundCreatureSubChannelsAttacksAndSpells", protoPairs({3}, {1, 2, 3, 4, 7})},
        {"soundFoodAndBeverages", everySource({9})},
        {"soundMoveItem", everySource({10})},
        {"soundUIsubChannelsInteractions", everySource({12})},
        {"soundUIsubChannelsVipLoginLogout", everySource({16})},
        {"soundNotificationConsoleMessages", everySource({13, 14, 15, 17, 18})},
        {"soundNotificationUIInteractions", everySource({13, 14, 15, 17, 18})}, // the console switch's default
        {"soundNotificationsubChannelsParty", everySource({15})},
        {"soundNotificationsubChannelsLocalChat", everySource({14})},
        {"soundNotificationsubChannelsPrivateMessages", everySource({13})},
        {"soundNotificationsubChannelsRaidAnnouncements", everySource({17})},
        {"soundNotificationsubChannelsSystemAnnouncements", everySource({18})},
        // Read and kept, but they gate nothing.
        {"soundUIsubChannelsJoinLeaveParty", {}},
        {"soundNotificationsubChannelsGuild", {}},
        {"soundNotificationsubChannelsNPC", {}},
        {"soundNotificationsubChannelsGlobal", {}},
        {"soundNotificationsubChannelsTeamFinder", {}},
    };
    // Baseline with no keys set: nothing is silenced by default, so whatever shows up in the loop
    // comes from the key under test.
    EXPECT_TRUE(protoSilenced().empty());
    for (const Case& c : cases) {
        settings({{c.key, "false"}});
        EXPECT_EQ(protoSilenced(), c.silenced) << c.key;
    }
    // An explicit console value wins over the interface-interaction default.
    settings({{"soundNotificationUIInteractions", "false"}, {"soundNotificationConsoleMessages", "true"}});
    EXPECT_TRUE(protoSilenced().empty());
    // The five kept switches are read all the same.
    settings({{"soundNotificationsubChannelsGuild", "0"}});
    // This switch silences no pair, so its own flag is the only way to see that it was read. It
    // also shows that "0" counts as off.
    EXPECT_FALSE(g_sounds.getProtocolSoundSettings().enabled(ProtocolSoundSettings::NotifyGuild));
}

// Sets one volume at a time to 37, a value apart from the default of 100, and collects the pairs
// that answer 37.
TEST_F(ProtocolSoundTest, EachVolumeCountsForItsSourcesAndTypes)
{
    struct Case
    {
        std::string key;
        std::set<std::pair<int, int>> uses;
    };
    // These types take their volume from the source, while types 8 to 18 take it from the type
    // whatever the source. Sources 4 and 5 with these types are in no row, so they must stay at
    // 100 in every case.
    const auto battle = [](std::initializer_list<int> sources) {
        return protoPairs(sources, {0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 21});
    };
    const Case cases[] = {
        {"battleSoundOwnBattle", battle({0, 1})},
        {"battleSoundOtherPlayers", battle({2})},
        {"battleSoundCreature", battle({3})},
        {"soundItems", protoPairs({0, 1, 2, 3, 4, 5}, {9, 10})},
        {"soundEventVolume", protoPairs({0, 1, 2, 3, 4, 5}, {11})},
        {"soundUI", protoPairs({0, 1, 2, 3, 4, 5}, {12, 13, 14, 15, 16, 17, 18})},
        {"soundAmbience", protoPairs({0, 1, 2, 3, 4, 5}, {8})},
    };
    for (const Case& c : cases) {
        settings({{c.key, "37"}});
        std::set<std::pair<int, int>> uses;
        for (int source = 0; source <= 5; ++source)
            for (int type = 0; type <= 21; ++type) {
                const int volume = g_sounds.getProtocolSoundVolume(static_cast<uint8_t>(source),
                                                                   static_cast<uint8_t>(type));
                // A pair follows one volume or none. A result such as 13 or 68 would mean that two
                // settings had been mixed.
                EXPECT_TRUE(volume == 37 || volume == 100) << c.key << " " << source << " " << type;
                if (volume == 37)
                    uses.insert({source, type});
            }
        EXPECT_EQ(uses, c.uses) << c.key;
    }
}

TEST_F(ProtocolSoundTest, SettingsGateAndScaleWhatPlays)
{
    // A creature volume of 1 % silences creature battle sounds; 2 % plays them at 2 %.
    settings({{"battleSoundCreature", "1"}});
    for (int type = 1; type <= 7; ++type)
        EXPECT_FALSE(playedGain(3, kTypedBase + type)) << type;
    // Tests only that the optional holds a value, not how loud the sound was.
    EXPECT_TRUE(playedGain(1, kTypedBase + 1)); // the player's own sounds still play
    settings({{"battleSoundCreature", "2"}});
    for (int type = 1; type <= 7; ++type) {
        const auto gain = playedGain(3, kTypedBase + type);
        ASSERT_TRUE(gain) << type;
        EXPECT_FLOAT_EQ(*gain, 0.02f) << type;
    }

    struct Volume
    {
        const char* text;
        float gain;
    };
    // Surrounding blanks and a percent sign are tolerated, text that is no number falls back to
    // full volume, and values above 100 are capped, so "250" gives 1.0 and not 2.5.
    for (const Volume& v : {Volume{" 50 ", 0.5f}, Volume{"50%", 0.5f}, Volume{"abc", 1.0f}, Volume{"", 1.0f},
                            Volume{"99999999999", 1.0f}, Volume{"250", 1.0f}}) {
        settings({{"soundUI", v.text}});
        const auto gain = playedGain(1, kTypedBase + 12);
        ASSERT_TRUE(gain) << v.text;
        EXPECT_FLOAT_EQ(*gain, v.gain) << '"' << v.text << '"';
    }
    // A negative number is not treated like unreadable text: "abc" plays at full volume, while
    // this silences the sound.
    settings({{"soundUI", "-4"}});
    EXPECT_FALSE(playedGain(1, kTypedBase + 12));

    struct Flag
    {
        const char* text;
        bool plays;
    };
    // Of these texts only "FALSE" and "0" switch the sound off. A word the parser does not know,
    // such as "no", leaves it on.
    for (const Flag& f : {Flag{"FALSE", false}, Flag{"0", false}, Flag{"no", true}, Flag{" True ", true}}) {
        settings({{"soundMoveItem", f.text}});
        EXPECT_EQ(playedGain(2, kTypedBase + 10).has_value(), f.plays) << f.text;
    }

    // Without a console value the interface-interaction notification switch silences the
    // chat, party, whisper, raid and server-message sounds, and only those.
    settings({{"soundNotificationUIInteractions", "false"}});
    for (int type = 0; type <= 19; ++type) {
        const bool silenced = type == 13 || type == 14 || type == 15 || type == 17 || type == 18;
        EXPECT_EQ(playedGain(1, kTypedBase + type).has_value(), !silenced) << type;
    }

    // Source 4 (and any other unknown source) with a spell attack plays at volume 100, whatever
    // the battle volumes and switches say; source 0 passes the switches at the own volume.
    std::map<std::string, std::string> allOff;
    // Turning off every known switch and the three battle volumes leaves a source playing only if
    // none of them applies to it.
    for (const std::string_view key : ProtocolSoundSettings::kSwitchKeys)
        allOff[std::string(key)] = "false";
    for (const char* key : {"battleSoundOwnBattle", "battleSoundOtherPlayers", "battleSoundCreature"})
        allOff[key] = "0";
    settings(allOff);
    for (const uint8_t source : {4, 9, 255}) {
        const auto gain = playedGain(source, kTypedBase + 1);
        ASSERT_TRUE(gain) << int(source);
        EXPECT_FLOAT_EQ(*gain, 1.0f) << int(source);
    }
    // Source 0 is silent here because of the own volume of 0, not because of a switch; raising
    // that volume alone, just below, makes it play.
    for (const uint8_t source : {0, 1, 2, 3})
        EXPECT_FALSE(playedGain(source, kTypedBase + 1)) << int(source);
    allOff["battleSoundOwnBattle"] = "60";
    settings(allOff);
    const auto own = playedGain(0, kTypedBase + 1);
    ASSERT_TRUE(own);
    EXPECT_FLOAT_EQ(*own, 0.6f);
}

TEST_F(ProtocolSoundTest, OneEffectPlaysAtMostOnceASecond)
{
    const uint16_t effect = kTypedBase + 1;
    // Unlike request, takes an absolute time, so a case can sit exactly on a limit or set the
    // clock back.
    const auto sent = [&](int64_t at, uint16_t id, bool secondary = false, SoundPosition where = kProtoPlayerAt) {
        setClock(at);
        const size_t before = g_sounds.getSources().size();
        if (secondary)
            g_sounds.playProtocolSoundEffectSecondary(0, 1, id, where);
        else
            g_sounds.playProtocolSoundEffect(1, id, where);
        return g_sounds.getSources().size() > before;
    };
    struct Step
    {
        int64_t at;
        uint16_t id;
        bool secondary;
        bool plays;
    };
    // Main and secondary sounds share the guard; a dropped request does not renew the time.
    const Step steps[] = {{100000, effect, false, true},        {100999, effect, false, false},
                          {100500, effect, true, false},        {101000, effect, false, true},
                          {101001, kTypedBase + 2, true, true}, {101999, effect, true, false},
                          {102000, effect, true, true}};
    // The request at 100999 is dropped 999 ms after the first play. The one at 101000 plays
    // because the time still counts from 100000, not from the dropped request. Effect 102 has its
    // own entry, so it plays at 101001. For effect 101 the count then runs from 101000: 101999 is
    // dropped and 102000 plays.
    for (const Step& s : steps)
        EXPECT_EQ(sent(s.at, s.id, s.secondary), s.plays) << s.at;

    // A request dropped for its distance or a gate leaves no time behind.
    EXPECT_FALSE(sent(200000, kTypedBase + 3, false, SoundPosition{109, 100, 7}));
    // Comes 1 ms after the refused request; had that one been noted in the guard, this would be
    // dropped.
    EXPECT_TRUE(sent(200001, kTypedBase + 3));
    settings({{"soundMoveItem", "false"}});
    EXPECT_FALSE(sent(300000, kTypedBase + 10));
    settings({});
    EXPECT_TRUE(sent(300001, kTypedBase + 10));

    // Stopping everything empties the guard; entries more than ten seconds old are purged at
    // most every ten seconds.
    g_sounds.stopAll();
    EXPECT_EQ(g_sounds.getProtocolGuardSize(), 0u);
    // Only 1 ms after the same effect last played, so it can start only because stopAll emptied
    // the guard.
    EXPECT_TRUE(sent(300002, kTypedBase + 10));
    EXPECT_TRUE(sent(400000, kTypedBase + 1)); // purges the entry of 300002
    EXPECT_TRUE(sent(405000, kTypedBase + 2));
    // Effects 101 (400000) and 102 (405000) are left.
    EXPECT_EQ(g_sounds.getProtocolGuardSize(), 2u);
    EXPECT_TRUE(sent(410000, kTypedBase + 3)); // the last purge was only 10,000 ms ago
    EXPECT_EQ(g_sounds.getProtocolGuardSize(), 3u);
    EXPECT_TRUE(sent(410001, kTypedBase + 4)); // purges the entry of 400000 only
    // At 410001 the entry of 400000 is 10,001 ms old and goes. Those of 405000 and 410000 stay,
    // and the new one makes three again.
    EXPECT_EQ(g_sounds.getProtocolGuardSize(), 3u);
    EXPECT_TRUE(sent(410002, kTypedBase + 1));
}

// Distance is measured in a straight line over x and y with a reach of 8 tiles. At (3, 4) it is 5,
// so the gain is 1 - 5/8 = 0.375 times the volume of 0.8, and the pan is 3/8 = 0.375 from x alone.
// At exactly 8 the gain would be 0, but a floor of 0.001 is expected, not scaled by the volume.
// (6, 6) is about 8.49 away and does not play.
TEST_F(ProtocolSoundTest, GainAndPanFollowTheDistance)
{
    settings({{"battleSoundOwnBattle", "80"}});
    struct Case
    {
        int dx;
        int dy;
        int dz;
        bool plays;
        float gain;
        float pan;
        // The fraction is cut off, not rounded: 0.625 is shown as 0, and only a full pan of 1 or
        // -1 is visible.
        int shownX; // the pan as the snapshot shows it
    };
    const Case cases[] = {
        {8, 0, 0, true, 0.001f, 1.0f, 1},
        {-8, 0, 0, true, 0.001f, -1.0f, -1},
        {5, 0, 0, true, 0.375f * 0.8f, 0.625f, 0},
        {-5, 0, 0, true, 0.375f * 0.8f, -0.625f, 0},
        {0, 5, 0, true, 0.375f * 0.8f, 0.0f, 0},
        {0, 0, 0, true, 0.8f, 0.0f, 0},
        {3, 4, 0, true, 0.375f * 0.8f, 0.375f, 0},
        {0, 0, 3, true, 0.8f, 0.0f, 0}, // floors are not compared
        {6, 6, 0, false, 0, 0, 0},
        {9, 0, 0, false, 0, 0, 0},
        {0, -9, 0, false, 0, 0, 0},
    };
    // Half gain on the channel separates the two figures checked below: at distance 0 the source
    // has 0.4, while the event keeps 0.8.
    g_sounds.getChannel(SoundManager::kProtocolMainChannel)->setGain(0.5f);
    for (const Case& c : cases) {
        const SoundPosition at{uint16_t(kProtoPlayerAt.x + c.dx), uint16_t(kProtoPlayerAt.y + c.dy),
                               uint8_t(kProtoPlayerAt.z - c.dz)};
        const auto source = request(1, kTypedBase + 4, at);
        ASSERT_EQ(source != nullptr, c.plays) << c.dx << "," << c.dy;
        if (!source)
            continue;
        EXPECT_EQ(source->getChannel(), SoundManager::kProtocolMainChannel);
        EXPECT_NEAR(source->getGain(), c.gain * 0.5f, 1e-6) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(source->getPan(), c.pan) << c.dx << "," << c.dy;
        EXPECT_EQ(source->getPosition(), Point(c.shownX, 0));
        // The starting value 9 lies outside what a pan can give, so a query that writes nothing
        // cannot pass. The source sits on a unit circle in front of the listener: a pan of 0.625
        // goes with z = -0.78.
        ALfloat x = 9, y = 9, z = 9;
        alGetSource3f(source->getSourceId(), AL_POSITION, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, c.pan);
        EXPECT_NEAR(z, -std::sqrt(1.0f - c.pan * c.pan), 1e-6);
        const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
        // Holds only because each round stops its source and ticks before the next one.
        ASSERT_EQ(snapshot.sources.size(), 1u);
        EXPECT_EQ(snapshot.sources[0].position, Point(c.shownX, 0));
        EXPECT_EQ(snapshot.sources[0].kind, "protocol-main");
        // The event keeps the gain before the channel's share.
        ASSERT_FALSE(snapshot.events.empty());
        EXPECT_NEAR(snapshot.events[0].gain, c.gain, 1e-6);
        EXPECT_NEAR(snapshot.events[0].distance, std::sqrt(float(c.dx * c.dx + c.dy * c.dy)), 1e-5);
        source->stop();
        tick();
    }
}

TEST_F(ProtocolSoundTest, TheAudioFileComesFromTheEffect)
{
    // Effect 200 has a fixed sound too, but the random list takes precedence, so fixed.ogg must
    // never be heard. Forty requests make it very unlikely that one of the two listed files is not
    // drawn.
    std::set<std::string> heard;
    for (int i = 0; i < 40; ++i) {
        const auto source = request(1, kRandomEffect);
        ASSERT_TRUE(source);
        heard.insert(source->getName());
        source->stop();
        tick();
    }
    EXPECT_EQ(heard, (std::set<std::string>{"/sounds/1332/first.ogg", "/sounds/1332/second.ogg"}));

    struct Case
    {
        uint16_t effect;
        const char* file; // nullptr: nothing plays
    };
    for (const Case& c :
         {Case{kTypedBase + 12, "/sounds/1332/fixed.ogg"}, Case{kOneRandomEffect, "/sounds/1332/second.ogg"},
          Case{kEmptyEffect, nullptr}, Case{kNamelessEffect, nullptr}, Case{7777, nullptr}}) {
        const auto source = request(1, c.effect);
        ASSERT_EQ(source != nullptr, c.file != nullptr) << c.effect;
        if (source) {
            EXPECT_EQ(source->getName(), c.file);
        }
    }
    // Asks for the choice directly, without playing. It is random, so either listed id is right.
    const std::optional<uint32_t> chosen = g_sounds.chooseAudioFileId(kRandomEffect);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(*chosen == 902 || *chosen == 903);
    EXPECT_FALSE(g_sounds.chooseAudioFileId(kEmptyEffect));
    EXPECT_FALSE(g_sounds.chooseAudioFileId(7777));
}

TEST_F(ProtocolSoundTest, PlayedSoundsAreRecordedNewestFirstAndDumpedInDebugMode)
{
    // Each request moves the clock by only 100 ms, which the guard allows because the effects
    // differ. This one is 3 and 4 tiles off, so its distance is 5 and its gain 0.375.
    ASSERT_TRUE(request(3, kTypedBase + 5, SoundPosition{103, 104, 7}, false, 100));
    ASSERT_TRUE(request(2, kTypedBase + 1, SoundPosition{98, 100, 6}, true, 100));
    EXPECT_FALSE(request(2, 7777, kProtoPlayerAt, false, 100)); // not played: not recorded
    EXPECT_EQ(soundtest::loggedCount("Debug Sound Playback"), 0);

    g_sounds.toggleDebugMode();
    ASSERT_TRUE(request(1, kTypedBase + 12, kProtoPlayerAt, true, 100));
    EXPECT_FALSE(request(1, kTypedBase + 13, SoundPosition{120, 100, 7}, false, 100)); // too far: no dump
    EXPECT_EQ(soundtest::loggedCount("=== Debug Sound Playback ==="), 1);
    EXPECT_EQ(soundtest::loggedCount("soundSource=1, soundEffectId=112, audioFileId=901, channelId=12"), 1);
    EXPECT_EQ(soundtest::loggedCount("soundPos=(100, 100, 7), playerPos=(100, 100, 7)"), 1);
    EXPECT_EQ(soundtest::loggedCount("distance=0, gain=1"), 1);

    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.events.size(), 3u);
    struct Row
    {
        uint16_t effect;
        uint8_t source;
        uint32_t channel;
        bool secondary;
        float distance;
        float gain;
        uint32_t age;
    };
    // The clock ends at 50500. The sounds played at 50400, 50200 and 50100, which gives the ages
    // 100, 300 and 400; the two refused requests moved the clock but left no event.
    const Row rows[] = {{112, 1, 12, true, 0.0f, 1.0f, 100},
                        {101, 2, 12, true, 2.0f, 0.75f, 300},
                        {105, 3, 3, false, 5.0f, 0.375f, 400}};
    for (size_t i = 0; i < 3; ++i) {
        const SoundDebugEvent& e = snapshot.events[i];
        EXPECT_EQ(e.soundEffectId, rows[i].effect) << i;
        EXPECT_EQ(e.soundSource, rows[i].source) << i;
        EXPECT_EQ(e.channelId, rows[i].channel) << i;
        EXPECT_EQ(e.secondary, rows[i].secondary) << i;
        EXPECT_FLOAT_EQ(e.distance, rows[i].distance) << i;
        EXPECT_FLOAT_EQ(e.gain, rows[i].gain) << i;
        EXPECT_EQ(e.audioFileId, 901u) << i;
        EXPECT_EQ(e.fileName, "fixed.ogg") << i;
        EXPECT_EQ(e.ageMs, rows[i].age) << i;
    }
    // The event keeps the floor that was sent, although its distance of 2 ignores the floor
    // difference.
    EXPECT_EQ(snapshot.events[1].position.z, 6);
    // Nothing has been stopped in this test, so both secondary sources are still listed beside the
    // main one.
    const auto secondary = std::count_if(snapshot.sources.begin(), snapshot.sources.end(),
                                         [](const SoundDebugSource& s) { return s.kind == "protocol-secondary"; });
    EXPECT_EQ(secondary, 2);
}

// Runs each case as a main and as a secondary request. Floors 16 and 255 are refused for their
// value, since a mere difference of floors does not stop a sound.
TEST_F(ProtocolSoundTest, RequestsPlayOnlyWhatTheRulesAllow)
{
    struct Case
    {
        const char* what;
        uint8_t source;
        uint16_t effect;
        SoundPosition at;
        bool plays;
    };
    const Case cases[] = {
        {"unknown effect", 1, 65535, kProtoPlayerAt, false},
        {"unknown effect 0", 1, 0, kProtoPlayerAt, false},
        {"source 255", 255, kTypedBase + 1, kProtoPlayerAt, true},
        {"x 65535", 1, kTypedBase + 1, SoundPosition{65535, 100, 7}, false},
        {"y 65535", 1, kTypedBase + 1, SoundPosition{100, 65535, 7}, false},
        {"floor 255", 1, kTypedBase + 1, SoundPosition{100, 100, 255}, false},
        {"floor 16", 1, kTypedBase + 1, SoundPosition{100, 100, 16}, false},
        {"9 tiles away", 1, kTypedBase + 1, SoundPosition{109, 100, 7}, false},
        {"far corner", 1, kTypedBase + 1, SoundPosition{0, 0, 7}, false},
        {"a file that does not exist", 1, kMissingFile, kProtoPlayerAt, true},
    };
    for (const Case& c : cases) {
        for (const bool secondary : {false, true}) {
            const auto source = request(c.source, c.effect, c.at, secondary);
            EXPECT_EQ(source != nullptr, c.plays) << c.what;
            // Recorded when played, and only then (a missing file streams and fails later).
            const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
            // An age of 0 marks an event made at the current clock time. Since request moves the
            // clock on by a second first, events of earlier cases are at least 1000 ms old and
            // cannot be mistaken for this one.
            const bool recorded = !snapshot.events.empty() && snapshot.events.front().ageMs == 0;
            EXPECT_EQ(recorded, c.plays) << c.what;
            if (recorded) {
                EXPECT_EQ(snapshot.events.front().soundSource, c.source) << c.what;
                EXPECT_EQ(snapshot.events.front().secondary, secondary) << c.what;
            }
            if (source) {
                source->stop();
                tick();
            }
        }
    }
    // The checks below expect no events and an empty guard, so what the cases above left behind
    // has to be gone first.
    g_sounds.stopAll();

    // No player, a player nowhere, audio off, no device: nothing plays and nothing is kept.
    const auto silent = [&](const char* what) {
        EXPECT_FALSE(request(1, kTypedBase + 1)) << what;
        EXPECT_FALSE(request(1, kTypedBase + 1, kProtoPlayerAt, true)) << what;
        EXPECT_EQ(g_sounds.getRecentEventCount(), 0u) << what;
        EXPECT_EQ(g_sounds.getProtocolGuardSize(), 0u) << what;
    };
    placePlayer(std::nullopt);
    silent("no player");
    placePlayer(SoundPosition{});
    silent("player nowhere");
    g_sounds.setLocalPlayerPositionSource(nullptr);
    silent("no position hook");
    // Restores both the hook and a valid position, so that the disabled audio is the only reason
    // left for silence.
    placePlayer(kProtoPlayerAt);
    g_sounds.disableAudio();
    silent("audio off");
    // Audio is switched on again before the device goes, so the last check does not pass merely
    // because audio was off.
    g_sounds.enableAudio();
    g_sounds.terminate();
    silent("no device");
}

} // namespace
