// Sound files and buffers: sizes from the Ogg headers, the refusals of files that are not
// usable sound, reading at the edges, and what a buffer can be filled with.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/soundfile_reads.h"
#include "sound/soundbuffer.h"
#include "sound/soundfile.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::logged;

class SoundFileTest : public soundtest::SoundTest
{};

TEST_F(SoundFileTest, SizeChannelsAndFormatComeFromTheHeaders)
{
    struct Case
    {
        int channels, rate;
        long frames;
        int64_t size;
        int format;
    };
    const Case cases[] = {
        {1, 22050, 22050, 44100, AL_FORMAT_MONO16},
        {2, 44100, 44100, 176400, AL_FORMAT_STEREO16},
        {3, 22050, 100, 600, AL_UNDETERMINED},
        {1, 22050, 0, 0, AL_FORMAT_MONO16},
    };
    for (const Case& c : cases) {
        const std::string name = write("tone.ogg", oggwriter::encodeSine(c.channels, c.rate, c.frames));
        const auto file = SoundFile::loadSoundFile(name);
        ASSERT_TRUE(file) << c.channels << "/" << c.frames;
        EXPECT_EQ(file->getSize(), c.size) << c.channels << "/" << c.frames;
        EXPECT_EQ(file->getChannels(), c.channels);
        EXPECT_EQ(file->getRate(), c.rate);
        EXPECT_EQ(file->getSampleFormat(), c.format);
        EXPECT_EQ(file->getName(), name);
    }
}

TEST_F(SoundFileTest, FilesThatAreNoOggVorbisAreRefused)
{
    struct Case
    {
        std::string bytes;
        std::string thrown; // empty: no exception, but no file either
        std::string line;
    };
    const Case cases[] = {
        {oggwriter::wavFile(22050, 100), "unknown sound file format /bad.ogg", ""},
        {"Og", "unknown sound file format /bad.ogg", ""},
        {std::string("OggS") + std::string(200, '\x5a'), "", "Ogg file not supported: /bad.ogg"},
        // The first page of a real file and nothing after it: headers cut short.
        {oggwriter::encodeSine(1, 22050, 1000).substr(0, 60), "", "Ogg file not supported: /bad.ogg"},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        write("bad.ogg", c.bytes);
        if (!c.thrown.empty()) {
            try {
                SoundFile::loadSoundFile("/bad.ogg");
                ADD_FAILURE() << "no exception for " << c.thrown;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.thrown);
            }
            continue;
        }
        EXPECT_FALSE(SoundFile::loadSoundFile("/bad.ogg"));
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    try {
        SoundFile::loadSoundFile("/missing.ogg");
        ADD_FAILURE() << "a missing file opened";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("unable to open file '/missing.ogg'"), std::string::npos) << e.what();
    }
}

TEST_F(SoundFileTest, ReadingAtTheEdgesAndRewinding)
{
    const auto file = SoundFile::loadSoundFile(write("tone.ogg", oggwriter::encodeSine(1, 22050, 5000)));
    ASSERT_TRUE(file);
    std::vector<char> first(20000), again(20000);
    EXPECT_EQ(file->read(first.data(), 0), 0);
    EXPECT_EQ(file->read(first.data(), -5), 0);
    EXPECT_EQ(file->read(first.data(), 20000), 10000); // never more than the sound
    EXPECT_EQ(file->read(first.data() + 10000, 100), 0);
    file->reset();
    EXPECT_EQ(file->read(again.data(), 20000), 10000);
    EXPECT_EQ(std::memcmp(first.data(), again.data(), 10000), 0);

    // A stream cut in the middle of its sound gives what it has and then stops.
    const std::string whole = oggwriter::encodeSine(1, 22050, 44100);
    const auto cut = SoundFile::loadSoundFile(write("cut.ogg", whole.substr(0, whole.size() / 2)));
    if (cut) {
        std::vector<char> pcm(200000);
        const int got = cut->read(pcm.data(), static_cast<int>(pcm.size()));
        EXPECT_GE(got, 0);
        EXPECT_LT(got, 88200);
    }

    SoundFile bare(nullptr);
    EXPECT_EQ(bare.read(first.data(), 10), -1);
    bare.reset();
    EXPECT_EQ(bare.getName(), "");
}

TEST_F(SoundFileTest, BuffersTakeMonoAndStereoOnly)
{
    struct Case
    {
        int channels;
        long frames;
        bool filled;
        std::string line;
    };
    const Case cases[] = {
        {1, 1000, true, ""},
        {2, 1000, true, ""},
        {3, 1000, false, "Unable to determine sample format for '/tone.ogg'"},
        {1, 0, false, "Unable to fill audio buffer data for '/tone.ogg'"},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        const auto file =
            SoundFile::loadSoundFile(write("tone.ogg", oggwriter::encodeSine(c.channels, 22050, c.frames)));
        ASSERT_TRUE(file);
        SoundBuffer buffer;
        ASSERT_NE(buffer.getBufferId(), 0u);
        EXPECT_EQ(buffer.fillBuffer(file), c.filled) << c.channels << "/" << c.frames;
        if (c.filled) {
            ALint size = 0, channels = 0;
            alGetBufferi(buffer.getBufferId(), AL_SIZE, &size);
            alGetBufferi(buffer.getBufferId(), AL_CHANNELS, &channels);
            EXPECT_EQ(size, c.channels * c.frames * 2);
            EXPECT_EQ(channels, c.channels);
        } else {
            EXPECT_TRUE(logged(c.line)) << c.line;
        }
    }
}

// The sound-file fuzz target reads a file as the sound manager does (a preload, a stream, the
// loop's rewind); the sound of a real Ogg file reaches the decoder on each. Its reads once began
// with a part of a sample, which answers nothing, and took that for the end of the file.
TEST_F(SoundFileTest, TheFuzzTargetsReadsDecodeTheWholeSound)
{
    struct Case
    {
        int channels, rate;
        long frames;
    };
    // The corpus writer's seeds, and one longer than a stream's chunk.
    const Case cases[] = {{1, 22050, 2205}, {2, 44100, 1500}, {1, 22050, 60000}};
    for (const Case& c : cases) {
        const auto file =
            SoundFile::loadSoundFile(write("tone.ogg", oggwriter::encodeSine(c.channels, c.rate, c.frames)));
        ASSERT_TRUE(file);
        const int64_t size = file->getSize();
        ASSERT_EQ(size, int64_t(c.channels) * c.frames * 2);
        // The preload and the stream decode it whole, the rewind its first chunk.
        EXPECT_EQ(fuzzinput::decodeAsPlayed(*file), 2 * size + std::min<int64_t>(size, StreamSoundSource::kChunkSize))
            << c.channels << "/" << c.frames;
    }
}

} // namespace
