// The sound catalogue: the JSON index and the protobuf sound files it names (made here with
// the generated message classes), the tables and look-ups, the sounds directory and interface
// sounds by catalogue id.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/netsettings.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sounds.pb.h"
#include "soundtestenv.h"
#include "support/json_nesting.h"
#include "support/ogg_writer.h"
#include "util/jsondepth.h"

namespace {

namespace proto = lumaris::protobuf::sounds;
using soundtest::logged;

// One effect record to be written. The sentinels decide which submessages exist: with simple 0 and
// an empty random list the record carries just its id and type.
struct Effect
{
    uint32_t id;
    proto::ENumericSoundType type;
    uint32_t simple;              // 0: none
    std::vector<uint32_t> random; // empty: none
};

// One object stream to be written: the appearance ids that belong to it and how far it can be
// heard.
struct Stream
{
    uint32_t id;
    std::vector<uint32_t> appearances;
    uint32_t maxDistance;
};

// Fills the generated message and returns its wire bytes, ready to be saved as a sound file.
// Records go in as given, without any check, so a test can repeat an id on purpose and rely on the
// order it wrote.
std::string soundFile(const std::vector<std::pair<uint32_t, std::string>>& sounds, const std::vector<Effect>& effects,
                      const std::vector<Stream>& streams = {})
{
    proto::Sounds message;
    for (const auto& [id, name] : sounds) {
        proto::Sound* sound = message.add_sound();
        sound->set_id(id);
        sound->set_filename(name);
    }
    for (const Effect& e : effects) {
        proto::NumericSoundEffect* effect = message.add_numeric_sound_effect();
        effect->set_id(e.id);
        effect->set_numeric_sound_type(e.type);
        // The mutable accessor creates the submessage as soon as it is called, so without this
        // guard an effect with no simple sound would be written as one that has a simple sound
        // with id 0.
        if (e.simple != 0)
            effect->mutable_simple_sound_effect()->set_sound_id(e.simple);
        if (!e.random.empty())
            for (const uint32_t id : e.random)
                effect->mutable_random_sound_effect()->add_random_sound_id(id);
    }
    for (const Stream& s : streams) {
        proto::AmbienceObjectStream* stream = message.add_ambience_object_stream();
        stream->set_id(s.id);
        for (const uint32_t a : s.appearances)
            stream->add_counted_appearance_types(a);
        // A distance of 0 is handed on like any other value; the loader is expected to turn it
        // into 8.
        stream->set_max_sound_distance(s.maxDistance);
    }
    return message.SerializeAsString();
}

class SoundCatalogTest : public soundtest::SoundTest
{
protected:
    // Client version 1332 matters to the failure tests: at 1100 a missing index makes the load
    // fail without a log line.
    void SetUp() override
    {
        SoundTest::SetUp();
        std::filesystem::create_directories(m_dir / "things");
        g_netSettings.setClientVersion(1332);
    }
    // The sound manager and the network settings are globals that outlive a test, so both versions
    // go back to 0 here. Left at 1332, the protocol version would make the next test's bare file
    // names resolve under /sounds/1332/.
    void TearDown() override
    {
        g_sounds.setProtocolVersion(0);
        g_netSettings.setClientVersion(0);
        SoundTest::TearDown();
    }
};

TEST_F(SoundCatalogTest, TwoFilesGiveTheUnionOfSoundsAndTheLastFilesEffects)
{
    // Neither x.dat nor ignored.bin is ever written. The load still succeeds because an entry of
    // another type, or with no type, is passed over.
    write("things/catalog-sound.json", R"([{"type": "appearances", "file": "x.dat"},
        {"type": "sounds", "file": "a.bin"}, {"file": "ignored.bin"}, {"type": "sounds", "file": "b.bin"}])");
    write("things/a.bin", soundFile({{1, "one.ogg"}, {2, "two.ogg"}},
                                    {{10, proto::NUMERIC_SOUND_TYPE_SPELL_ATTACK, 1, {}}}, {{50, {700}, 0}}));
    // Id 2 is also in the first file, effect 20 and stream 60 occur twice within this one, and
    // effect 21 has no sound at all. Each of these cases is checked below.
    write("things/b.bin", soundFile({{2, "deux.ogg"}, {3, "three.ogg"}},
                                    {{20, proto::NUMERIC_SOUND_TYPE_UI, 2, {3, 1}},
                                     {21, proto::NUMERIC_SOUND_TYPE_EVENT, 0, {}},
                                     {20, proto::NUMERIC_SOUND_TYPE_PARTY, 3, {}}},
                                    {{60, {700, 701}, 0}, {61, {701}, 12}, {60, {702}, 30}}));
    ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));

    struct Name
    {
        int id;
        std::string name;
    };
    // Names are merged across the files: 1 survives from the first, 2 is overwritten by the
    // second, 3 is added. An unknown id gives an empty string.
    for (const Name& n : {Name{1, "one.ogg"}, Name{2, "deux.ogg"}, Name{3, "three.ogg"}, Name{4, ""}})
        EXPECT_EQ(g_sounds.getAudioFileNameById(n.id), n.name) << n.id;

    EXPECT_EQ(g_sounds.getRandomSoundIds(10), std::vector<uint32_t>{});       // only in the first file
    EXPECT_EQ(g_sounds.getRandomSoundIds(20), (std::vector<uint32_t>{3, 1})); // the random list wins
    EXPECT_EQ(g_sounds.getSoundEffectType(20), SoundTypeUI);                  // a repeated id keeps the first record
    // An effect without sounds is still kept, so its list is empty while its type can be looked
    // up.
    EXPECT_EQ(g_sounds.getRandomSoundIds(21), std::vector<uint32_t>{});
    EXPECT_EQ(g_sounds.getSoundEffectType(21), SoundTypeEvent);
    EXPECT_EQ(g_sounds.getSoundEffectType(99), SoundTypeNone);

    // Streams follow the rule for effects: those of the last file replace the earlier ones, so 50
    // is gone.
    EXPECT_FALSE(g_sounds.getAmbienceObjectStream(50));
    ASSERT_TRUE(g_sounds.getAmbienceObjectStream(60));
    EXPECT_EQ(g_sounds.getAmbienceObjectStream(60)->maxSoundDistance, 8u); // 0 in the catalogue
    // The largest of 8 (stream 60) and 12 (stream 61). The repeated record of stream 60 is
    // dropped, otherwise its 30 would be the maximum.
    EXPECT_EQ(g_sounds.getMaxAmbienceDistance(), 12u);
    // Appearance 701 is named by two streams and lists both in file order. 702 occurs just in the
    // dropped repeat of stream 60, so it must not be indexed.
    ASSERT_TRUE(g_sounds.getObjectStreamsByAppearance(701));
    EXPECT_EQ(*g_sounds.getObjectStreamsByAppearance(701), (std::vector<uint32_t>{60, 61}));
    EXPECT_FALSE(g_sounds.getObjectStreamsByAppearance(702));
    EXPECT_TRUE(g_sounds.isRebuildPending());
}

TEST_F(SoundCatalogTest, ABadIndexStopsTheLoad)
{
    write("things/a.bin", soundFile({{1, "one.ogg"}}, {}));
    // The second entry has a number where the file name belongs. Entries are taken in order, so
    // a.bin has been loaded by then and its names stay, although the call returns false.
    write("things/catalog-sound.json", R"([{"type": "sounds", "file": "a.bin"}, {"type": "sounds", "file": 7},
        {"type": "sounds", "file": "never.bin"}])");
    EXPECT_FALSE(g_sounds.loadClientFiles("/things/"));
    EXPECT_EQ(g_sounds.getAudioFileNameById(1), "one.ogg");
    EXPECT_TRUE(logged("Failed to load '/things/' (Sounds): "));

    struct Case
    {
        int clientVersion;
        bool line;
    };
    // A missing index fails for both versions, but just the newer one reports it.
    for (const Case& c : {Case{1100, false}, Case{1332, true}}) {
        // Without this the line logged by an earlier load would satisfy the check again.
        g_logger.clearHistory();
        g_netSettings.setClientVersion(c.clientVersion);
        EXPECT_FALSE(g_sounds.loadClientFiles("/nowhere/"));
        EXPECT_EQ(logged("Failed to load '/nowhere/' (Sounds): "), c.line) << c.clientVersion;
    }
}

// An index nested past the bound is refused before it is parsed.
TEST_F(SoundCatalogTest, AnIndexNestedPastTheBoundIsRefused)
{
    write("things/a.bin", soundFile({{1, "one.ogg"}}, {}));
    struct Case
    {
        std::string extra; // an unread member of the entry, which is the second level
        bool loaded;
    };
    // The outer array is level 1 and the entry level 2, so limit - 2 nested arrays end exactly on
    // the bound and still load, while limit - 1 nested objects go one level past it. The expected
    // message spells out 512, so a changed constant needs a changed text.
    const size_t limit = stdext::kMaxJsonDepth;
    for (const Case& c :
         {Case{jsontest::nestedArrays(limit - 2), true}, Case{jsontest::nestedObjects(limit - 1), false},
          Case{jsontest::nestedArrays(100000), false}}) {
        SCOPED_TRACE(c.extra.size());
        g_logger.clearHistory();
        write("things/catalog-sound.json", R"([{"type": "sounds", "file": "a.bin", "x": )" + c.extra + "}]");
        EXPECT_EQ(g_sounds.loadClientFiles("/things/"), c.loaded);
        // Checks both directions: a refused index must log the line, and an accepted one must not.
        EXPECT_EQ(logged("Failed to load '/things/' (Sounds): JSON nested deeper than 512 levels"), !c.loaded);
    }
}

TEST_F(SoundCatalogTest, ABrokenSoundFileLeavesTheTablesAsTheyWere)
{
    write("things/catalog-sound.json", R"([{"type": "sounds", "file": "a.bin"}])");
    write("things/a.bin", soundFile({{1, "one.ogg"}}, {{10, proto::NUMERIC_SOUND_TYPE_UI, 1, {}}}));
    ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    // Both the name of sound 1 and the effect id differ from the file loaded before, so anything
    // taken over from the damaged file would show.
    const std::string whole = soundFile({{1, "uno.ogg"}}, {{11, proto::NUMERIC_SOUND_TYPE_UI, 1, {}}});
    // Cutting three bytes ends the data inside its last length-prefixed record. The prefix then
    // promises more bytes than there are, and the protobuf parse fails.
    write("things/a.bin", whole.substr(0, whole.size() - 3));
    EXPECT_TRUE(g_sounds.loadClientFiles("/things/")); // the index itself was read
    EXPECT_TRUE(logged("Failed to load soundbank 'a.bin': "));
    EXPECT_EQ(g_sounds.getAudioFileNameById(1), "one.ogg");
    EXPECT_EQ(g_sounds.getSoundEffectType(10), SoundTypeUI);
    EXPECT_EQ(g_sounds.getSoundEffectType(11), SoundTypeNone);
}

// A protocol version of 0 means no directory is set and the name comes back unchanged; any other
// value tested puts the name under /sounds/ and that version.
TEST_F(SoundCatalogTest, CatalogueFilesLieUnderTheProtocolVersion)
{
    EXPECT_EQ(g_sounds.resolveClientSoundPath("x.ogg"), "x.ogg");
    g_sounds.setProtocolVersion(1332);
    EXPECT_EQ(g_sounds.resolveClientSoundPath("x.ogg"), "/sounds/1332/x.ogg");
    g_sounds.setProtocolVersion(0);
    EXPECT_EQ(g_sounds.resolveClientSoundPath("x.ogg"), "x.ogg");
}

TEST_F(SoundCatalogTest, InterfaceSoundsPlayOnTheUIChannel)
{
    // The catalogue holds bare names, so the audio has to lie in the folder that the protocol
    // version set below leads to.
    std::filesystem::create_directories(m_dir / "sounds/1332");
    write("sounds/1332/click.ogg", oggwriter::encodeSine(1, 22050, 2000));
    write("sounds/1332/other.ogg", oggwriter::encodeSine(1, 22050, 2000));
    write("things/catalog-sound.json", R"([{"type": "sounds", "file": "a.bin"}])");
    write("things/a.bin",
          soundFile({{5, "click.ogg"}, {6, "other.ogg"}}, {{40, proto::NUMERIC_SOUND_TYPE_UI, 0, {5, 6}}}));
    ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    g_sounds.setProtocolVersion(1332);

    // Zero, a negative number and an id that is in no table are ignored without creating a source.
    for (const int nothing : {0, -3, 77})
        g_sounds.playClientSound(nothing);
    EXPECT_TRUE(g_sounds.getSources().empty());

    g_sounds.playClientSound(40); // an effect id: its first random sound
    // Must stop the test on failure, because calling front() on an empty list is undefined.
    ASSERT_EQ(g_sounds.getSources().size(), 1u);
    const auto source = g_sounds.getSources().front();
    EXPECT_EQ(source->getName(), "/sounds/1332/click.ogg");
    EXPECT_EQ(source->getChannel(), SoundManager::kUiChannel);
    // The file is still being read after the play call. The snapshot is taken once no file is
    // pending, so that its row describes the loaded source.
    ASSERT_TRUE(tickUntil([] { return g_sounds.getPendingFileCount() == 0; }));
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.sources.size(), 1u);
    EXPECT_EQ(snapshot.sources[0].kind, "ui");
    EXPECT_EQ(snapshot.sources[0].channelName, "UI");
    EXPECT_TRUE(snapshot.sources[0].streaming);
}

} // namespace
