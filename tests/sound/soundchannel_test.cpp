// Sound channels: the gain they give their sounds, their playlists, stopping, enabling and
// the sounds played on a channel by id.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <set>
#include <string>
#include <vector>

#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::sourceFloat;
using soundtest::sourceInt;

// The three tones are preloaded so that a test can read a source's state right after play, with no
// tick in between.
class SoundChannelTest : public soundtest::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
            g_sounds.preload(write(name, oggwriter::encodeSine(1, 22050, 2000)));
    }
    // Ends the channel's current sound and lets the update start the next entry; the name of
    // the sound then current.
    std::string next(const SoundChannelPtr& channel)
    {
        // On the first call there may be no current sound; the tick then simply starts the first
        // entry.
        if (channel->getCurrentSource())
            channel->getCurrentSource()->stop();
        tick();
        // An empty string means that nothing was started, which is how the test of an emptied
        // playlist recognises silence.
        return channel->getCurrentSource() ? channel->getCurrentSource()->getName() : "";
    }
};

TEST_F(SoundChannelTest, ChannelsAreKeptByTheirFullId)
{
    EXPECT_EQ(g_sounds.getChannel(5), g_sounds.getChannel(5));
    // 300 and 44 are chosen because 300 - 256 = 44: an id cut to eight bits would make them one
    // channel, and stopping 300 would silence the sound on 44.
    EXPECT_EQ(g_sounds.getChannel(300)->getId(), 300);
    const auto on300 = g_sounds.getChannel(300)->play("/a.ogg", 0, 1, 1);
    const auto on44 = g_sounds.getChannel(44)->play("/b.ogg", 0, 1, 1);
    EXPECT_EQ(on300->getChannel(), 300);
    g_sounds.getChannel(300)->stop(0);
    EXPECT_FALSE(on300->isPlaying());
    EXPECT_EQ(sourceInt(on44->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);

    struct Name
    {
        int id;
        const char* name;
    };
    // Ids 0 and 13 both give "Direct", the name used for an id that has none of its own.
    for (const Name& n :
         {Name{0, "Direct"}, Name{1, "Music"}, Name{10, "UI"}, Name{12, "Secondary"}, Name{13, "Direct"}})
        EXPECT_EQ(SoundManager::getChannelName(n.id), n.name) << n.id;
}

TEST_F(SoundChannelTest, TheChannelGainAppliesToWhatItStarts)
{
    struct Case
    {
        // What is heard is the product of the two gains, as in 0.5 * 0.2 = 0.1, with a play gain
        // of 0 counted as 1.
        float channelGain, playGain, heard;
    };
    const Case cases[] = {
        {0.5f, 0.2f, 0.1f},
        {0.5f, 0.0f, 0.5f}, // a gain left out is full gain, then the channel's
        {0.0f, 1.0f, 0.0f}, // a silent channel stays silent
        {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const auto channel = g_sounds.getChannel(7);
        channel->setGain(c.channelGain);
        const auto source = channel->play("/a.ogg", 0, c.playGain, 0);
        ASSERT_TRUE(source);
        EXPECT_FLOAT_EQ(sourceFloat(source->getSourceId(), AL_GAIN), c.heard) << c.channelGain << " " << c.playGain;
        // The pitch was passed as 0, which likewise stands for the normal 1.
        EXPECT_FLOAT_EQ(source->getPitch(), 1.0f);
    }
    // A new channel gain replaces the current sound's gain as it is.
    const auto channel = g_sounds.getChannel(8);
    // The sound starts at its own 0.2 because the channel is still at full gain. The later 0.5 is
    // taken over directly; multiplying would give 0.1.
    const auto current = channel->play("/a.ogg", 0, 0.2f, 1);
    channel->setGain(0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(current->getSourceId(), AL_GAIN), 0.5f);
}

TEST_F(SoundChannelTest, APlaylistPlaysEveryEntryInTurn)
{
    const auto single = g_sounds.getChannel(20);
    // The entry is queued without an extension and with gain 0. It is stored with gain 1 and
    // played as "/a.ogg".
    single->enqueue("/a", 0, 0, 1);
    EXPECT_EQ(single->getQueue().front().gain, 1.0f);
    // A list of one entry starts over each time its sound ends.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next(single), "/a.ogg");

    const auto channel = g_sounds.getChannel(21);
    for (const char* name : {"/a", "/b", "/c"})
        channel->enqueue(name, 0, 1, 1);
    std::vector<std::string> played;
    for (int i = 0; i < 6; ++i)
        played.push_back(next(channel));
    // The order of the entries is not assumed. The first round must hold each name once, and the
    // second must repeat the first round's order, which shows that the list wraps without being
    // mixed again.
    EXPECT_EQ(std::set<std::string>(played.begin(), played.begin() + 3).size(), 3u);
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 3),
              std::vector<std::string>(played.begin() + 3, played.end()));

    // Disabled: the current sound stops, the list stays; enabled again: the next entry starts
    // at once, without waiting for the update.
    const auto current = channel->getCurrentSource();
    channel->disable();
    EXPECT_FALSE(current->isPlaying());
    EXPECT_EQ(channel->getQueueSize(), 3u);
    // A disabled channel returns null from play, so callers have to check the result.
    EXPECT_FALSE(channel->play("/a.ogg", 0, 1, 1));
    channel->enable();
    ASSERT_TRUE(channel->getCurrentSource());
    EXPECT_EQ(sourceInt(channel->getCurrentSource()->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);

    // Unlike disabling, stopping also empties the playlist, so the next update finds nothing to
    // start.
    channel->stop(0);
    EXPECT_EQ(channel->getQueueSize(), 0u);
    EXPECT_EQ(next(channel), "");
}

TEST_F(SoundChannelTest, StoppingWithAFadeLetsTheCurrentSoundFadeOut)
{
    const auto channel = g_sounds.getChannel(9);
    // This sound carries the channel's id but is not its current one. A fading stop applies to the
    // current sound alone; this one is cut off at once.
    const auto other = g_sounds.playOnChannel(9, "/b.ogg", 0, 1, 1);
    const auto current = channel->play("/a.ogg", 0, 1, 1);
    channel->stop(2.5f);
    EXPECT_EQ(current->getFadeState(), SoundSource::FadingOff);
    EXPECT_EQ(sourceInt(current->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FALSE(other->isPlaying());
    EXPECT_EQ(channel->getCurrentSource(), current);
    // The fade was given as 2.5 seconds and the clock counts milliseconds, so 2500 lands exactly
    // on its end. The sound is stopped by the poll that follows.
    setClock(m_now + 2500);
    g_sounds.poll();
    EXPECT_FALSE(current->isPlaying());
    // Once the fade is over the source reports its gain from before the fade, not the 0 it faded
    // to.
    EXPECT_FLOAT_EQ(current->getGain(), 1.0f);
}

TEST_F(SoundChannelTest, SoundsPlayedOnAChannelById)
{
    const auto channel = g_sounds.getChannel(10);
    const auto current = channel->play("/a.ogg", 0, 1, 1);
    // Position and pitch are set before the second sound starts, which then inherits both. Its own
    // pitch of 0 counts as 1, so the channel's 2.0 is what remains.
    channel->setPosition({2, -1});
    channel->setPitch(2.0f);
    const auto extra = g_sounds.playOnChannel(10, "/b.ogg", 0, 0, 0);
    ASSERT_TRUE(extra);
    // A sound played by channel id runs beside the current one and does not take its place.
    EXPECT_EQ(channel->getCurrentSource(), current);
    EXPECT_EQ(sourceInt(current->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(extra->getChannel(), 10);
    EXPECT_EQ(extra->getPosition(), Point(2, -1));
    EXPECT_FLOAT_EQ(extra->getPitch(), 2.0f);
    channel->disable();
    EXPECT_FALSE(g_sounds.playOnChannel(10, "/b.ogg", 0, 1, 1));
}

} // namespace
