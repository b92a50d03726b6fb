// What comes out of the speakers in stereo: OpenAL Soft's wave driver writes a two-channel
// mix, read back as interleaved left and right samples. A protocol sound from the east is
// louder on the right, from the west on the left, and one at the player's tile is even.
// OpenAL pans mono buffers only, so the fixture is mono.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sounds.pb.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

namespace stereofs = std::filesystem;

constexpr int kStereoRate = 44100;
constexpr uint16_t kStereoEffect = 300;
const SoundPosition kStereoPlayer{200, 200, 7};

struct StereoPeaks
{
    int left = 0;
    int right = 0;
};

StereoPeaks stereoPeaks(const std::vector<int16_t>& samples)
{
    StereoPeaks peaks;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        peaks.left = std::max(peaks.left, std::abs(static_cast<int>(samples[i])));
        peaks.right = std::max(peaks.right, std::abs(static_cast<int>(samples[i + 1])));
    }
    return peaks;
}

class SoundStereoTest : public soundtest::SoundTest
{
protected:
    static stereofs::path waveFile() { return stereofs::path(std::getenv("VELMORA_WAVE_FILE")); }

    std::vector<std::pair<std::string, std::string>> stereoDriver()
    {
        const stereofs::path conf = m_dir / "alsoft.conf";
        const stereofs::path wave = m_dir / "stereo.wav";
        std::ofstream(conf) << "[general]\nchannels=stereo\nsample-type=int16\ndither=false\nfrequency=" << kStereoRate
                            << "\n[wave]\nfile=" << wave.string() << "\n";
        return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf.string()}, {"VELMORA_WAVE_FILE", wave.string()}};
    }

    // A catalogue whose effect plays the mono tone, under the sounds directory of version 1332.
    void writeCatalogue()
    {
        lumaris::protobuf::sounds::Sounds message;
        auto* sound = message.add_sound();
        sound->set_id(3001);
        sound->set_filename("mono.ogg");
        auto* effect = message.add_numeric_sound_effect();
        effect->set_id(kStereoEffect);
        effect->set_numeric_sound_type(lumaris::protobuf::sounds::NUMERIC_SOUND_TYPE_SPELL_ATTACK);
        effect->mutable_simple_sound_effect()->set_sound_id(3001);
        stereofs::create_directories(m_dir / "things");
        stereofs::create_directories(m_dir / "sounds/1332");
        write("things/catalog-sound.json", R"([{"type": "sounds", "file": "stereo.bin"}])");
        write("things/stereo.bin", message.SerializeAsString());
        // A quarter of a second of 440 Hz at half of full scale, one channel.
        write("sounds/1332/mono.ogg", oggwriter::encodeSine(1, kStereoRate, kStereoRate / 4));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
        g_sounds.setProtocolVersion(1332);
    }

    // Plays the effect `dx` tiles east of the player (west when negative) on a fresh device and
    // returns the peaks of the whole mix.
    StereoPeaks heardFrom(int dx)
    {
        g_sounds.init();
        g_sounds.enableAudio();
        g_sounds.preload("/sounds/1332/mono.ogg");
        const size_t before = g_sounds.getSources().size();
        g_sounds.playProtocolSoundEffect(
            1, kStereoEffect, SoundPosition{uint16_t(kStereoPlayer.x + dx), kStereoPlayer.y, kStereoPlayer.z});
        EXPECT_EQ(g_sounds.getSources().size(), before + 1) << dx;
        if (g_sounds.getSources().size() == before)
            return {};
        const auto source = g_sounds.getSources().back();
        EXPECT_TRUE(tickUntil([&] { return !source->isPlaying(); })) << dx;
        std::error_code ec;
        const auto want = stereofs::file_size(waveFile(), ec) + static_cast<uintmax_t>(0.1 * kStereoRate * 4);
        EXPECT_TRUE(tickUntil([&] { return stereofs::file_size(waveFile(), ec) >= want; })) << dx;
        g_sounds.terminate();
        return stereoPeaks(soundtest::readWaveSamples(waveFile(), 2));
    }
};

TEST_F(SoundStereoTest, AProtocolSoundIsHeardFromItsSide)
{
    const auto env = stereoDriver();
    soundtest::inOwnProcess(env, [this] {
        writeCatalogue();
        g_sounds.setLocalPlayerPositionSource([] { return std::optional<SoundPosition>(kStereoPlayer); });
        g_sounds.terminate(); // each case opens the device anew and reads its own mix

        const StereoPeaks east = heardFrom(4);
        const StereoPeaks west = heardFrom(-4);
        const StereoPeaks here = heardFrom(0);
        g_sounds.setLocalPlayerPositionSource(nullptr);
        g_sounds.setProtocolVersion(0);

        ASSERT_GT(here.left, 32768 / 16) << "the tone did not reach the output";
        EXPECT_NEAR(static_cast<double>(here.left) / here.right, 1.0, 0.05);
        EXPECT_GT(east.right, east.left * 13 / 10) << east.left << " " << east.right;
        EXPECT_GT(west.left, west.right * 13 / 10) << west.left << " " << west.right;
        // Mirror images of each other.
        EXPECT_NEAR(static_cast<double>(east.right) / west.left, 1.0, 0.05);
        EXPECT_NEAR(static_cast<double>(east.left) / west.right, 1.0, 0.05);
    });
}

} // namespace
