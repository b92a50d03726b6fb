// Sound debugging: the recent-event history, the order and activities of the snapshot's
// rows, the master volume setting, and the playback dump of debug mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/config/configmanager.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::loggedCount;

const SoundPosition kHere{100, 200, 7};

class SoundDebugTest : public soundtest::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        g_sounds.preload(write("tone.ogg", oggwriter::encodeSine(1, 22050, 2000)));
    }
    // The debug switch can only be flipped, so it is tested first; a blind toggle would turn debug
    // mode on for the next test. The position callback is dropped for the same reason: the manager
    // outlives the fixture.
    void TearDown() override
    {
        g_sounds.setLocalPlayerPositionSource(nullptr);
        if (g_sounds.isDebugMode())
            g_sounds.toggleDebugMode();
        SoundTest::TearDown();
    }
    // Starts a sound that cannot run out during the test. The gain is set on the source after the
    // start, so the rows show exactly this value, whatever the channel's gain. The channel must be
    // enabled, because play returns null otherwise and the result is used directly.
    std::shared_ptr<SoundSource> looping(int channel, float gain)
    {
        const auto source = channel == 0 ? g_sounds.play("/tone.ogg", 0, 1, 1)
                                         : g_sounds.playOnChannel(channel, "/tone.ogg", 0, 1, 1);
        source->setLooping(true);
        source->setGain(gain);
        return source;
    }
    void record(uint16_t effect) { g_sounds.recordSoundEvent(1, effect, 0, kHere, 3, 0.5f, 2.0f, false); }
};

TEST_F(SoundDebugTest, TheHistoryKeepsTheNewest32WithinTwoAndAHalfSeconds)
{
    setClock(0);
    // Forty events 25 ms apart span 975 ms, well within the age limit, so it is the limit of 32
    // that drops events 0 to 7 and leaves 8 to 39.
    for (uint16_t i = 0; i < 40; ++i) {
        setClock(i * 25);
        record(i);
    }
    EXPECT_EQ(g_sounds.getRecentEventCount(), 32u);
    SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.events.size(), 32u);
    EXPECT_EQ(snapshot.events.front().soundEffectId, 39); // newest first
    EXPECT_EQ(snapshot.events.back().soundEffectId, 8);
    EXPECT_EQ(snapshot.events.front().ageMs, 0u);

    g_sounds.recordSoundEvent(1, 500, 0, SoundPosition{}, 3, 1, 0, false); // nowhere: not kept
    // Stopping all sounds also empties the event history.
    g_sounds.stopAll();
    EXPECT_EQ(g_sounds.getRecentEventCount(), 0u);

    setClock(10000);
    record(1);
    setClock(10500);
    record(2);
    // An age of exactly 2500 ms is still kept; the event that is 3000 ms old is dropped.
    setClock(13000); // the first is 3 s old, the second 2.5 s
    snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.events.size(), 1u);
    EXPECT_EQ(snapshot.events[0].soundEffectId, 2);
    EXPECT_EQ(snapshot.events[0].ageMs, 2500u);

    // A negative gain is recorded as 0.
    g_sounds.recordSoundEvent(1, 3, 0, kHere, 3, -1.0f, 0, true);
    // The event was recorded at 13000, so the plain difference would be -1000; the age is held at
    // 0 instead.
    setClock(12000); // a clock behind the event's time
    EXPECT_EQ(g_sounds.getDebugSnapshot().events.front().ageMs, 0u);
    EXPECT_EQ(g_sounds.getDebugSnapshot().events.front().gain, 0.0f);
}

TEST_F(SoundDebugTest, SourceRowsAndActivities)
{
    SoundDebugSnapshot empty = g_sounds.getDebugSnapshot();
    // The channel rows are there even when nothing plays. They begin with channel 1, so channel n
    // is found at index n - 1; channels 0 and 40, used below, have no row.
    ASSERT_EQ(empty.channels.size(), 12u);
    for (const SoundDebugChannel& c : empty.channels) {
        EXPECT_EQ(c.gain, 1.0f);
        EXPECT_TRUE(c.enabled);
        EXPECT_EQ(c.activeSources, 0);
    }
    EXPECT_EQ(empty.channels[0].name, "Music");
    EXPECT_EQ(empty.totalSources, 0);
    EXPECT_EQ(empty.masterActivity, 0.0f);

    // The sounds are started in an order that differs from their gains, so the expected rows can
    // only come out right by sorting.
    looping(3, 0.5f);
    looping(1, 0.5f);
    looping(40, 2.0f);
    looping(0, 0.25f);
    g_sounds.getChannel(3)->setGain(0.7f);
    g_sounds.getChannel(3)->disable();
    EXPECT_FALSE(g_sounds.playOnChannel(3, "/tone.ogg", 0, 1, 1)); // the channel is off
    const SoundDebugSnapshot s = g_sounds.getDebugSnapshot();
    // Four sounds were started, but disabling channel 3 stopped its one, and a stopped source has
    // no row.
    ASSERT_EQ(s.sources.size(), 3u);
    struct Row
    {
        int channel;
        const char* channelName;
        const char* kind;
        float gain;
    };
    // Loudest first. Channel 40 has no name of its own and shows "Direct", yet its kind is
    // "channel"; just the sound played without a channel is of kind "direct".
    const Row rows[] = {{40, "Direct", "channel", 2.0f}, {1, "Music", "music", 0.5f}, {0, "Direct", "direct", 0.25f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.sources[i].channelId, rows[i].channel) << i;
        EXPECT_EQ(s.sources[i].channelName, rows[i].channelName) << i;
        EXPECT_EQ(s.sources[i].kind, rows[i].kind) << i;
        EXPECT_FLOAT_EQ(s.sources[i].gain, rows[i].gain) << i;
        EXPECT_TRUE(s.sources[i].looping);
    }
    EXPECT_EQ(s.totalSources, 3);
    EXPECT_FLOAT_EQ(s.masterActivity, 1.0f); // 1 + 0.5 + 0.25, capped
    EXPECT_EQ(s.channels[0].activeSources, 1);
    EXPECT_FLOAT_EQ(s.channels[0].activity, 0.5f);
    EXPECT_EQ(s.channels[2].activeSources, 0); // its source was stopped with the channel
    EXPECT_FLOAT_EQ(s.channels[2].gain, 0.7f);
    EXPECT_FALSE(s.channels[2].enabled);
}

TEST_F(SoundDebugTest, RowOrdersAreStrictEvenForGainsThatAreNoNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto row = [](float gain, int channel, std::string name) {
        SoundDebugSource r;
        r.gain = gain;
        r.channelId = channel;
        r.name = std::move(name);
        return r;
    };
    // The rows cover each rule of the order: higher gain first, then lower channel, then name by
    // character code, where "Z" (90) comes before "z" (122). A gain that is no number goes last,
    // because every comparison with it is false and it would otherwise seem equal to all the
    // others.
    std::vector<SoundDebugSource> rows = {row(0.5f, 3, "b"),  row(nan, 1, "n"),  row(0.9f, 9, "a"),
                                          row(0.5f, 1, "zz"), row(0.5f, 1, "z"), row(0.5f, 1, "Z")};
    // Many shuffled copies: a comparator that is no strict weak order makes std::sort misbehave.
    std::vector<SoundDebugSource> many;
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 engine(7);
    for (int i = 0; i < 40; ++i) {
        std::shuffle(rows.begin(), rows.end(), engine);
        many.insert(many.end(), rows.begin(), rows.end());
    }
    std::sort(many.begin(), many.end(), sourceRowBefore);
    const std::vector<std::string> order = {"a", "Z", "z", "zz", "b", "n"};
    // Each of the six rows occurs 40 times and equal rows end up together, so i / 40 is the index
    // of the expected name: 0 to 39 are "a", 40 to 79 are "Z".
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(many[i].name, order[i / 40]) << i;

    const auto item = [](float distance, uint32_t count) {
        SoundDebugItem r;
        r.distance = distance;
        r.itemCount = count;
        return r;
    };
    // Items go by distance, nearest first, and at equal distance by the larger count. The 50 items
    // at no valid distance still come last, so the count never outweighs the distance.
    std::vector<SoundDebugItem> items = {item(3.0f, 9), item(1.5f, 1), item(nan, 50), item(1.5f, 5)};
    std::sort(items.begin(), items.end(), itemRowBefore);
    EXPECT_EQ(items[0].itemCount, 5u);
    EXPECT_EQ(items[1].itemCount, 1u);
    EXPECT_EQ(items[2].itemCount, 9u);
    EXPECT_EQ(items[3].itemCount, 50u);

    // A source whose gain a script set to 0/0 is listed last and adds no activity.
    looping(1, 0.5f)->setGain(nan);
    looping(2, 0.25f);
    const SoundDebugSnapshot s = g_sounds.getDebugSnapshot();
    ASSERT_EQ(s.sources.size(), 2u);
    EXPECT_EQ(s.sources[0].channelId, 2);
    // Only the second sound counts. Adding the other gain would turn the whole sum into NaN.
    EXPECT_FLOAT_EQ(s.masterActivity, 0.25f);
}

TEST_F(SoundDebugTest, MasterVolumeIsClamped)
{
    struct Case
    {
        const char* value;
        int volume;
    };
    // Values are held between 0 and 100, and a number followed by text is read up to the text.
    // Text without a number gives 100, not the 12 left from the round before.
    for (const Case& c : {Case{"150", 100}, Case{"-5", 0}, Case{"12abc", 12}, Case{"abc", 100}}) {
        write("settings.luml", std::string("soundMaster: ") + c.value + "\n");
        ASSERT_TRUE(g_configs.loadSettings("/settings.luml"));
        EXPECT_EQ(g_sounds.getDebugSnapshot().masterVolume, c.volume) << c.value;
    }
}

TEST_F(SoundDebugTest, DebugModeDumpsPlaybackWhenThereIsAPlayer)
{
    EXPECT_FALSE(g_sounds.isDebugMode());
    g_sounds.toggleDebugMode();
    g_sounds.toggleDebugMode();
    EXPECT_FALSE(g_sounds.isDebugMode());

    // The sound lies 3 and 4 fields away from the player, so the dump must report the distance as
    // 5, the root of 9 + 16.
    const auto dump = [] { g_sounds.dumpPlaybackDebug(3, 1200, 77, SoundPosition{103, 204, 7}, 12, 0.5f); };
    g_sounds.setLocalPlayerPositionSource([] { return std::optional<SoundPosition>(kHere); });
    dump(); // debug mode off
    EXPECT_EQ(loggedCount("Debug Sound Playback"), 0);

    g_sounds.toggleDebugMode();
    // The callback is set but returns an empty optional, which must suppress the dump just as
    // debug mode being off does.
    g_sounds.setLocalPlayerPositionSource([] { return std::optional<SoundPosition>(); });
    dump(); // no player
    EXPECT_EQ(loggedCount("Debug Sound Playback"), 0);

    g_sounds.setLocalPlayerPositionSource([] { return std::optional<SoundPosition>(kHere); });
    // The history is compared as a whole below, so whatever was logged earlier has to go first.
    g_logger.clearHistory();
    dump();
    const std::vector<std::string> lines = {"============================",
                                            "=== Debug Sound Playback ===",
                                            "============================",
                                            "soundSource=3, soundEffectId=1200, audioFileId=77, channelId=12",
                                            "soundPos=(103, 204, 7), playerPos=(100, 200, 7)",
                                            "distance=5, gain=0.5"};
    const auto& history = g_logger.getHistory();
    // Stops the test if the counts differ, since the loop indexes the history by the expected
    // lines.
    ASSERT_EQ(history.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(history[i].message, lines[i]);
        EXPECT_EQ(history[i].level, Fw::LogWarning);
    }
}

} // namespace
