// What comes out of the speakers: OpenAL Soft's wave driver writes the mix to a WAV file,
// which the test reads back after closing the device. The driver mixes in real time, so the
// test waits for what it needs to have been written; each case opens the device anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/soundchannel.h"
#include "sound/soundeffect.h"
#include "sound/soundmanager.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

int peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    int highest = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        highest = std::max(highest, std::abs(static_cast<int>(samples[i])));
    return highest;
}

class SoundOutputTest : public soundtest::SoundTest
{
protected:
    static fs::path waveFile() { return fs::path(std::getenv("VELMORA_WAVE_FILE")); }

    // The driver's settings, written by the parent process for the child that runs the test.
    std::vector<std::pair<std::string, std::string>> waveDriver()
    {
        const fs::path conf = m_dir / "alsoft.conf";
        const fs::path wave = m_dir / "out.wav";
        std::ofstream(conf) << "[general]\nchannels=mono\nsample-type=int16\ndither=false\nfrequency=" << kRate
                            << "\n[wave]\nfile=" << wave.string() << "\n";
        return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf.string()}, {"VELMORA_WAVE_FILE", wave.string()}};
    }

    // Waits until the driver has written `seconds` more of sound than it had at the call.
    bool waitForOutput(double seconds)
    {
        std::error_code ec;
        const auto start = fs::file_size(waveFile(), ec);
        const auto want = start + static_cast<uintmax_t>(seconds * kRate * 2);
        return tickUntil([&] { return fs::file_size(waveFile(), ec) >= want; });
    }

    // Closes the device (the driver completes the file) and reads the mix.
    std::vector<int16_t> closeAndRead()
    {
        g_sounds.terminate();
        return soundtest::readWaveSamples(waveFile(), 1);
    }

    void reopen()
    {
        g_sounds.init();
        g_sounds.enableAudio();
    }

    // Plays the whole fixture once and returns the mix.
    std::vector<int16_t> playOnce(const std::function<std::shared_ptr<SoundSource>()>& start)
    {
        const auto source = start();
        EXPECT_TRUE(source);
        if (!source)
            return {};
        EXPECT_TRUE(tickUntil([&] { return !source->isPlaying(); }));
        EXPECT_TRUE(waitForOutput(0.1));
        return closeAndRead();
    }
};

TEST_F(SoundOutputTest, TheMixCarriesTheGainAndFallsSilent)
{
    const auto env = waveDriver();
    soundtest::inOwnProcess(env, [this] {
        // A quarter of a second of 440 Hz at half of full scale.
        g_sounds.preload(write("tone.ogg", oggwriter::encodeSine(1, kRate, kRate / 4)));

        const int full = peak(playOnce([] { return g_sounds.play("/tone.ogg", 0, 1.0f, 1.0f); }));
        EXPECT_GT(full, 32768 / 4) << "the tone did not reach the output";

        reopen();
        g_sounds.preload("/tone.ogg");
        const int half = peak(playOnce([] { return g_sounds.play("/tone.ogg", 0, 0.5f, 1.0f); }));
        EXPECT_NEAR(static_cast<double>(half) / full, 0.5, 0.08);

        // A channel at gain 0 plays its sounds silently.
        reopen();
        g_sounds.preload("/tone.ogg");
        g_sounds.getChannel(30)->setGain(0);
        EXPECT_EQ(peak(playOnce([] { return g_sounds.getChannel(30)->play("/tone.ogg", 0, 1.0f, 1.0f); })), 0);

        // After stop the output is silence.
        reopen();
        g_sounds.preload("/tone.ogg");
        const auto looping = g_sounds.play("/tone.ogg", 0, 1.0f, 1.0f);
        looping->setLooping(true);
        ASSERT_TRUE(waitForOutput(0.3));
        looping->stop();
        ASSERT_TRUE(waitForOutput(0.3));
        const std::vector<int16_t> mix = closeAndRead();
        ASSERT_GT(mix.size(), static_cast<size_t>(kRate / 2));
        EXPECT_GT(peak(mix), full / 2);
        EXPECT_EQ(peak(mix, mix.size() - kRate / 5), 0) << "sound after stop";
    });
}

// Seconds from the first to the last sample that is not silence.
double soundingSeconds(const std::vector<int16_t>& samples)
{
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t v) { return v != 0; });
    if (first == samples.end())
        return 0;
    return static_cast<double>(std::distance(first, last.base())) / kRate;
}

TEST_F(SoundOutputTest, AReverbLeavesATail)
{
    const auto env = waveDriver();
    soundtest::inOwnProcess(env, [this] {
        // 50 ms of 440 Hz.
        g_sounds.preload(write("burst.ogg", oggwriter::encodeSine(1, kRate, kRate / 20)));
        // The effect goes on before the burst starts: the mixer runs on its own thread and
        // could otherwise mix part of the burst dry.
        const auto playBurst = [](bool wet) {
            g_sounds.ensureContext();
            const auto source = g_sounds.createSoundSource(g_sounds.resolveSoundFile("/burst.ogg"));
            if (!source)
                return source;
            source->setRelative(true);
            source->setGain(1.0f);
            if (wet) {
                auto effect = g_sounds.createSoundEffect();
                effect->setPreset("cave");
                source->setEffect(effect);
                // Only the source holds the effect now, and the effect goes on working.
            }
            source->play();
            return source;
        };

        const auto dry = playBurst(false);
        ASSERT_TRUE(dry);
        ASSERT_TRUE(tickUntil([&] { return !dry->isPlaying(); }));
        ASSERT_TRUE(waitForOutput(1.5));
        const double dryLength = soundingSeconds(closeAndRead());
        EXPECT_GT(dryLength, 0.03);
        EXPECT_LT(dryLength, 0.2);

        reopen();
        g_sounds.preload("/burst.ogg");
        const auto wet = playBurst(true);
        ASSERT_TRUE(wet);
        ASSERT_TRUE(tickUntil([&] { return !wet->isPlaying(); }));
        ASSERT_TRUE(waitForOutput(1.5));
        g_logger.clearHistory();
        wet->removeEffect();
        EXPECT_FALSE(soundtest::logged("Error while deleting"));
        EXPECT_GT(soundingSeconds(closeAndRead()), 1.0);
    });
}

} // namespace
