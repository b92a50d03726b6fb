// The sound manager: devices on the null driver (and without any driver), buffered and
// streamed plays, the buffer cache limit, the update gate, garbage collection of finished
// sources, and OpenAL names across a device restart.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <climits>
#include <tuple>
#include <memory>
#include <vector>

#include "lua/luainterface.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/streamsoundsource.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::logged;
using soundtest::loggedCount;
using soundtest::sourceFloat;
using soundtest::sourceInt;

class SoundManagerTest : public soundtest::SoundTest
{
protected:
    std::string tone(const std::string& name, long frames = 2000)
    {
        return write(name, oggwriter::encodeSine(1, 22050, frames));
    }
    std::shared_ptr<SoundSource> preloaded(const std::string& name = "short.ogg")
    {
        g_sounds.preload(tone(name));
        return g_sounds.play("/" + name, 0, 0, 0);
    }
};

TEST_F(SoundManagerTest, DevicesOfTheNullDriver)
{
    EXPECT_EQ(g_sounds.getAudioDevices(), std::vector<std::string>{"No Output"});
    struct Case
    {
        std::string name;
        std::string stored;
        bool fallback;
    };
    const Case cases[] = {
        {"auto", "", false},
        {"No Output", "No Output", false},
        {"(auto-select)", "", false},
        {"Auto", "", true}, // a device name, and no such device
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        EXPECT_TRUE(g_sounds.setAudioDevice(c.name)) << c.name;
        EXPECT_EQ(g_sounds.getAudioDevice(), c.stored) << c.name;
        EXPECT_EQ(logged("Unable to open audio device 'Auto', falling back to default"), c.fallback) << c.name;
        EXPECT_TRUE(g_sounds.isAudioEnabled());
    }
}

// The device opens at start-up and its context, whose voices OpenAL makes all at once, only
// with the first sound object: a client that plays nothing never makes one. A listener
// position set before reaches the context when it comes.
TEST_F(SoundManagerTest, TheContextComesWithTheFirstSoundObject)
{
    EXPECT_TRUE(g_sounds.hasDevice());
    EXPECT_FALSE(g_sounds.hasContext());
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    EXPECT_TRUE(g_sounds.setAudioDevice("auto")) << "the open device, its context still to come";
    g_sounds.setPosition(Point(30, 40));
    for (int ms = 0; ms <= 5000; ms += 100) {
        setClock(ms);
        g_sounds.poll();
    }
    g_sounds.getChannel(2);
    g_sounds.stopAll();
    EXPECT_FALSE(g_sounds.hasContext()) << "polls, channels and stops need none";

    const auto source = g_sounds.play(tone("a.ogg"), 0, 1, 1);
    ASSERT_TRUE(source);
    EXPECT_TRUE(g_sounds.hasContext());
    ALfloat x = 0, y = 0, z = -1;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(std::tuple(x, y, z), std::tuple(30.0f, 40.0f, 0.0f));
}

class NoDriverTest : public SoundManagerTest
{
protected:
    bool openDevice() override { return false; }
};

TEST_F(NoDriverTest, WithoutADriverTheClientRunsSilent)
{
    soundtest::inOwnProcess({{"ALSOFT_DRIVERS", "no-such-driver"}}, [this] {
        g_sounds.init();
        EXPECT_TRUE(logged("Unable to open audio device"));
        EXPECT_FALSE(g_sounds.isAudioEnabled());
        EXPECT_FALSE(g_sounds.play(tone("a.ogg"), 0, 1, 1));
        g_sounds.preload("/a.ogg");
        EXPECT_FALSE(g_sounds.hasCachedBuffer(g_sounds.resolveSoundFile("/a.ogg")));
        EXPECT_EQ(g_sounds.getChannel(4)->getId(), 4);
        EXPECT_FALSE(g_sounds.getChannel(4)->play("/a.ogg", 0, 1, 1));
        // A later switch tries again.
        g_logger.clearHistory();
        EXPECT_FALSE(g_sounds.setAudioDevice("No Output"));
        EXPECT_TRUE(logged("Unable to open audio device"));
    });
}

TEST_F(SoundManagerTest, OnlyShortSoundsAreCached)
{
    struct Case
    {
        long frames;
        bool cached;
    };
    // 16-bit mono: 50,000 frames are 100,000 bytes, the next frame makes 100,002.
    const Case cases[] = {{50000, true}, {50001, false}, {0, false}};
    for (const Case& c : cases) {
        const std::string name = "/t" + std::to_string(c.frames) + ".ogg";
        tone(name.substr(1), c.frames);
        g_sounds.preload(name.substr(0, name.size() - 4)); // the extension is guessed
        EXPECT_EQ(g_sounds.hasCachedBuffer(name), c.cached) << c.frames;
    }
    write("wave.ogg", oggwriter::wavFile(22050, 100));
    EXPECT_THROW(g_sounds.preload("/wave.ogg"), std::exception);
}

TEST_F(SoundManagerTest, APreloadedNamePlaysAtOnce)
{
    const auto source = preloaded();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getKind(), SoundSource::PlainKind);
    EXPECT_EQ(g_sounds.getPendingFileCount(), 0u);
    EXPECT_EQ(source->getName(), "/short.ogg");
    EXPECT_EQ(sourceInt(source->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    // Gain and pitch 0 stand for 1; the source is placed relative to the listener.
    EXPECT_FLOAT_EQ(sourceFloat(source->getSourceId(), AL_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(sourceFloat(source->getSourceId(), AL_PITCH), 1.0f);
    EXPECT_EQ(sourceInt(source->getSourceId(), AL_SOURCE_RELATIVE), AL_TRUE);
    ASSERT_EQ(g_sounds.getSources().size(), 1u);

    const auto faded = g_sounds.play("/short", 2.0f, 0.5f, 1.5f);
    ASSERT_TRUE(faded);
    EXPECT_FLOAT_EQ(faded->getGain(), 0.0f);
    EXPECT_EQ(faded->getFadeState(), SoundSource::FadingOn);
    EXPECT_FLOAT_EQ(faded->getPitch(), 1.5f);
}

TEST_F(SoundManagerTest, OtherNamesStreamOnceTheirFileIsOpen)
{
    const auto source = g_sounds.play(tone("long.ogg", 30000), 0, 1, 1);
    ASSERT_TRUE(source);
    auto stream = std::dynamic_pointer_cast<StreamSoundSource>(source);
    ASSERT_TRUE(stream);
    EXPECT_EQ(g_sounds.getPendingFileCount(), 1u);
    EXPECT_TRUE(stream->isWaitingFile());
    EXPECT_TRUE(tickUntil([] { return g_sounds.getPendingFileCount() == 0; }));
    EXPECT_EQ(sourceInt(stream->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);

    // A missing file: the stream is stopped and dropped by the update that collects it.
    const auto missing = g_sounds.play("/missing.ogg", 0, 1, 1);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(tickUntil([] { return g_sounds.getPendingFileCount() == 0; }));
    EXPECT_FALSE(missing->isPlaying());
    tick();
    for (const auto& s : g_sounds.getSources())
        EXPECT_NE(s, missing);
    EXPECT_TRUE(logged("unable to open file '/missing.ogg'"));

    // Stopped while its file was opening: it stays silent when the file arrives.
    const auto stopped = g_sounds.play("/long.ogg", 0, 1, 1);
    g_sounds.stopAll();
    EXPECT_TRUE(tickUntil([] { return g_sounds.getPendingFileCount() == 0; }));
    EXPECT_NE(sourceInt(stopped->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SoundManagerTest, TheUpdateRunsEveryHundredMilliseconds)
{
    const auto source = preloaded();
    setClock(0);
    g_sounds.poll();
    source->stop();
    setClock(99);
    g_sounds.poll();
    EXPECT_EQ(g_sounds.getSources().size(), 1u) << "an update ran 99 ms after the last";
    setClock(100);
    g_sounds.poll();
    EXPECT_TRUE(g_sounds.getSources().empty());
}

// A device mixes silence as busily as sound: its mixer is paused by the update that finds
// nothing played for the idle pause delay, and a sound that starts resumes it first; once it
// is paused the manager asks for no update at all.
TEST_F(SoundManagerTest, TheDeviceRestsWhileNothingPlays)
{
    struct RestoreDelay
    {
        ~RestoreDelay() { g_sounds.setIdlePauseDelay(SoundManager::kIdlePauseDelay); }
    } restore;
    g_sounds.setIdlePauseDelay(60000);
    setClock(100);
    g_sounds.poll();
    ASSERT_TRUE(g_sounds.getSources().empty());
    EXPECT_FALSE(g_sounds.isDevicePaused()) << "quiet for less than the delay";
    EXPECT_EQ(g_sounds.nextUpdateMillis(), g_clock.millis() + 100) << "a mixing device is looked at on the usual beat";

    g_sounds.setIdlePauseDelay(0);
    setClock(200);
    g_sounds.poll();
    EXPECT_TRUE(g_sounds.isDevicePaused());
    EXPECT_EQ(g_sounds.nextUpdateMillis(), INT64_MAX);

    const auto source = preloaded();
    ASSERT_TRUE(source);
    EXPECT_FALSE(g_sounds.isDevicePaused());
    EXPECT_EQ(sourceInt(source->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(g_sounds.nextUpdateMillis(), g_clock.millis() + 100) << "a playing sound is updated on the usual beat";

    source->stop();
    setClock(300);
    g_sounds.poll();
    EXPECT_TRUE(g_sounds.getSources().empty());
    EXPECT_TRUE(g_sounds.isDevicePaused());

    // A queued channel sound counts as work before it starts.
    g_sounds.getChannel(2)->enqueue("/short.ogg", 0, 1, 1);
    EXPECT_EQ(g_sounds.nextUpdateMillis(), g_clock.millis() + 100);
}

TEST_F(SoundManagerTest, ManyFinishedSourcesTriggerAFullCollection)
{
    const auto finished = [this](int count) {
        for (int i = 0; i < count; ++i)
            preloaded()->stop();
        tick();
    };
    finished(26); // whatever count earlier tests left, it starts again from 0 here
    g_lua.init();
    g_lua.loadChunk("collectgarbage('stop'); collected = false; "
                    "local p = newproxy(true); getmetatable(p).__gc = function() collected = true end; p = nil",
                    "gc");
    g_lua.safeCall(0, 0);
    const auto collected = [] {
        g_lua.getGlobal("collected");
        const bool value = g_lua.toBoolean(-1);
        g_lua.pop();
        return value;
    };
    finished(25);
    EXPECT_FALSE(collected());
    finished(1);
    EXPECT_TRUE(collected());
    g_lua.terminate();
}

TEST_F(SoundManagerTest, AudioSwitchedOffPlaysNothing)
{
    const auto playing = preloaded();
    g_sounds.disableAudio();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_TRUE(g_sounds.hasDevice());
    EXPECT_FALSE(g_sounds.play("/short.ogg", 0, 1, 1));
    EXPECT_NE(sourceInt(playing->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    g_sounds.disableAudio();
    g_sounds.enableAudio();
    EXPECT_TRUE(g_sounds.isRebuildPending());
    EXPECT_TRUE(g_sounds.play("/short.ogg", 0, 1, 1));
}

TEST_F(SoundManagerTest, NoOpenALNameOutlivesItsContext)
{
    const auto old = preloaded();
    const uint32_t oldName = old->getSourceId();
    // A restart (OpenAL Soft 1.19 cannot reopen in place) makes a new context that hands
    // out the same names again.
    EXPECT_TRUE(g_sounds.setAudioDevice("No Output"));
    EXPECT_TRUE(g_sounds.getSources().empty());
    const auto fresh = preloaded("again.ogg");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getSourceId(), oldName);
    old->stop();
    old->setGain(0.1f);
    EXPECT_EQ(sourceInt(fresh->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourceFloat(fresh->getSourceId(), AL_GAIN), 1.0f);
    EXPECT_FALSE(old->isPlaying());
    // The device name outlives terminate: later tests of this process start on the default
    // device again (one that asks for "No Output" must see a restart).
    EXPECT_TRUE(g_sounds.setAudioDevice(""));
}

TEST_F(SoundManagerTest, ASourceBeyondOpenALsLimitIsAFailedPlay)
{
    g_sounds.preload(tone("short.ogg"));
    std::vector<std::shared_ptr<SoundSource>> held;
    while (held.size() < 4096) {
        auto source = std::make_shared<SoundSource>();
        if (!source->hasLiveSource())
            break;
        held.push_back(source);
    }
    ASSERT_LT(held.size(), 4096u);
    g_logger.clearHistory();
    EXPECT_FALSE(g_sounds.play("/short.ogg", 0, 1, 1));
    EXPECT_TRUE(logged("Failed to load sound source: '"));
    EXPECT_TRUE(logged("Unable to play '/short.ogg'"));
    EXPECT_FALSE(g_sounds.play("/streamed.ogg", 0, 1, 1));
    EXPECT_EQ(g_sounds.getPendingFileCount(), 0u);
}

TEST_F(SoundManagerTest, SettingsFollowTheirValueRules)
{
    struct Case
    {
        std::string text;
        int number;
    };
    const Case numbers[] = {{" 50 ", 50},         {"50%", 50}, {"abc", 100}, {"", 100},
                            {"99999999999", 100}, {"-5", -5},  {"+7", 7},    {"+-7", 100}};
    for (const Case& c : numbers)
        EXPECT_EQ(parseIntSetting(c.text, 100), c.number) << c.text;
    struct Flag
    {
        std::string text;
        bool value;
    };
    const Flag flags[] = {{"FALSE", false}, {"0", false}, {" True ", true}, {"no", true}, {"", true}};
    for (const Flag& f : flags)
        EXPECT_EQ(parseBoolSetting(f.text, true), f.value) << f.text;

    g_sounds.refreshProtocolSoundSettings();
    const ProtocolSoundSettings& settings = g_sounds.getProtocolSoundSettings();
    EXPECT_EQ(settings.volume("soundUI"), 100);
    EXPECT_TRUE(settings.enabled("soundNotificationConsoleMessages"));
}

TEST_F(SoundManagerTest, EndingAGameKeepsTheMusicChannel)
{
    g_sounds.preload(tone("short.ogg"));
    const auto music = g_sounds.getChannel(1)->play("/short.ogg", 0, 1, 1);
    const auto effect = g_sounds.playOnChannel(3, "/short.ogg", 0, 1, 1);
    const auto direct = g_sounds.play("/short.ogg", 0, 1, 1);
    g_sounds.stopAllExceptChannel(1);
    EXPECT_EQ(sourceInt(music->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(g_sounds.getChannel(1)->getCurrentSource(), music);
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_FALSE(direct->isPlaying());
    g_sounds.stopAll();
    EXPECT_FALSE(music->isPlaying());
}

} // namespace
