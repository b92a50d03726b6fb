// Streaming sources: how chunks are cut and queued, looping and down-mixing, the wait for the
// file, and the ways a stream ends or recovers.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/soundfile.h"
#include "sound/streamsoundsource.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::logged;
using soundtest::loggedCount;
using soundtest::sourceInt;

class StreamSoundSourceTest : public soundtest::SoundTest
{
protected:
    std::shared_ptr<SoundFile> file(int channels, long frames, int rate = 22050)
    {
        return SoundFile::loadSoundFile(write("stream.ogg", oggwriter::encodeSine(channels, rate, frames)));
    }

    // The sizes of the buffers queued on the source, in queue order as the stream filled them.
    static std::vector<int> queuedSizes(StreamSoundSource& stream)
    {
        std::vector<int> sizes;
        for (int i = 0; i < StreamSoundSource::kBufferCount; ++i) {
            ALint size = 0;
            alGetBufferi(stream.getStreamBufferId(i), AL_SIZE, &size);
            if (size > 0)
                sizes.push_back(size);
        }
        return sizes;
    }
};

TEST_F(StreamSoundSourceTest, ChunksOfAFileThatEnds)
{
    struct Case
    {
        bool looping;
        int queued;
        std::vector<int> sizes;
        bool eof;
    };
    // 150,000 bytes of 16-bit mono PCM.
    const Case cases[] = {
        {false, 2, {102400, 47600}, true},
        {true, 4, {102400, 102400, 102400, 102400}, false},
    };
    for (const Case& c : cases) {
        StreamSoundSource stream;
        stream.setLooping(c.looping);
        stream.setSoundFile(file(1, 75000));
        stream.play();
        EXPECT_EQ(sourceInt(stream.getSourceId(), AL_BUFFERS_QUEUED), c.queued);
        EXPECT_EQ(queuedSizes(stream), c.sizes);
        EXPECT_EQ(stream.isEof(), c.eof);
        EXPECT_EQ(sourceInt(stream.getSourceId(), AL_LOOPING), AL_FALSE);
        EXPECT_TRUE(stream.isLooping() == c.looping);
        EXPECT_TRUE(stream.isPlaying());
    }
}

TEST_F(StreamSoundSourceTest, DownMixKeepsOneChannelOfStereo)
{
    StreamSoundSource stream;
    stream.setDownMix(StreamSoundSource::DownMixRight);
    stream.setSoundFile(file(2, 60000));
    stream.play();
    ALint size = 0, channels = 0;
    alGetBufferi(stream.getStreamBufferId(0), AL_SIZE, &size);
    alGetBufferi(stream.getStreamBufferId(0), AL_CHANNELS, &channels);
    EXPECT_EQ(size, 102400); // 204,800 bytes of stereo read
    EXPECT_EQ(channels, 1);

    struct Case
    {
        bool right;
        std::vector<int16_t> out;
    };
    const Case cases[] = {{false, {1, 3, 5}}, {true, {-1, -3, -5}}};
    for (const Case& c : cases) {
        std::vector<int16_t> samples = {1, -1, 3, -3, 5, -5};
        EXPECT_EQ(StreamSoundSource::downMixStereo16(samples.data(), 12, c.right), 6);
        EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 3), c.out);
    }
}

TEST_F(StreamSoundSourceTest, APlayAskedBeforeTheFileRunsWhenItArrives)
{
    StreamSoundSource waiting;
    waiting.play();
    EXPECT_TRUE(waiting.isWaitingFile());
    EXPECT_TRUE(waiting.isPlaying());
    waiting.update(); // nothing to do while waiting
    waiting.setSoundFile(file(1, 30000));
    EXPECT_FALSE(waiting.isWaitingFile());
    EXPECT_EQ(sourceInt(waiting.getSourceId(), AL_SOURCE_STATE), AL_PLAYING);

    StreamSoundSource cancelled;
    cancelled.play();
    cancelled.stop();
    cancelled.setSoundFile(file(1, 30000));
    EXPECT_FALSE(cancelled.isPlaying());
    EXPECT_EQ(sourceInt(cancelled.getSourceId(), AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(sourceInt(cancelled.getSourceId(), AL_BUFFERS_QUEUED), 0);
}

TEST_F(StreamSoundSourceTest, AStalledStreamRestartsInTheSameUpdate)
{
    StreamSoundSource stream;
    stream.setSoundFile(file(1, 300000)); // longer than the four chunks
    stream.play();
    // The source runs dry as if the update had come too late.
    alSourceStop(stream.getSourceId());
    g_logger.clearHistory();
    stream.update();
    EXPECT_TRUE(logged("audio buffer underrun"));
    EXPECT_EQ(sourceInt(stream.getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    // 600,000 bytes: four chunks were queued before the stall, the two after them follow.
    EXPECT_EQ(sourceInt(stream.getSourceId(), AL_BUFFERS_QUEUED), 2);
    EXPECT_TRUE(stream.isEof());
    EXPECT_TRUE(stream.isPlaying());
}

TEST_F(StreamSoundSourceTest, StreamsThatCannotGoOnEnd)
{
    // Looping over a file with no samples: the rewind yields nothing, so the stream ends.
    StreamSoundSource empty;
    empty.setLooping(true);
    empty.setSoundFile(file(1, 0));
    empty.play();
    EXPECT_TRUE(empty.isEof());
    empty.update();
    EXPECT_FALSE(empty.isPlaying());

    // Three channels have no OpenAL format: said once, and the stream stops.
    StreamSoundSource threeChannels;
    threeChannels.setSoundFile(file(3, 20000));
    threeChannels.play();
    threeChannels.update();
    threeChannels.play();
    threeChannels.update();
    EXPECT_EQ(loggedCount("Unable to determine sample format for '/stream.ogg'"), 1);
    EXPECT_FALSE(threeChannels.isPlaying());

    // A short file plays out and the update then stops it for good.
    StreamSoundSource shortOne;
    shortOne.setSoundFile(file(1, 1100));
    shortOne.play();
    EXPECT_TRUE(tickUntil([&] {
        shortOne.update();
        return !shortOne.isPlaying();
    }));
    EXPECT_FALSE(logged("audio buffer underrun"));
}

TEST_F(StreamSoundSourceTest, SetFileOpensByName)
{
    write("named.ogg", oggwriter::encodeSine(1, 22050, 2000));
    StreamSoundSource stream;
    stream.setFile("/named");
    ASSERT_TRUE(stream.getSoundFile());
    EXPECT_EQ(stream.getSoundFile()->getName(), "/named.ogg");
    stream.setFile("/nothing");
    EXPECT_TRUE(logged("Unable to load sound file '/nothing'"));
    EXPECT_EQ(stream.getSoundFile()->getName(), "/named.ogg");
}

} // namespace
