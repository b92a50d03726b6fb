// Sound sources: their settings after construction, fades on the sound update, combined
// sources, and sources without an OpenAL name.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <limits>
#include <memory>

#include "sound/soundbuffer.h"
#include "sound/soundfile.h"
#include "sound/soundsource.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

using soundtest::sourceFloat;
using soundtest::sourceInt;

// Drives plain and combined sources on the open device, comparing what the objects report with
// what OpenAL holds for the same source name. The base fixture opens the device before a test body
// runs and supplies the hand-moved clock. Moving that clock runs nothing by itself, so a fade
// advances only when the test calls update on the source. Tests that need sound take sources from
// one helper, and these share a single tone buffer; the others use bare sources with no buffer
// attached.
class SoundSourceTest : public soundtest::SoundTest
{
protected:
    // A source with a looping tone attached, so that it plays until stopped.
    std::shared_ptr<SoundSource> sounding()
    {
        // Encoded and loaded on the first call only; later sources in the same test share the
        // buffer. The tone is 2000 frames at 22050 Hz, about 91 ms, so without looping it could
        // run out in the middle of a test.
        if (!m_tone) {
            m_tone = std::make_shared<SoundBuffer>();
            m_tone->fillBuffer(SoundFile::loadSoundFile(write("tone.ogg", oggwriter::encodeSine(1, 22050, 2000))));
        }
        auto source = std::make_shared<SoundSource>();
        source->setBuffer(m_tone);
        source->setLooping(true);
        return source;
    }

    std::shared_ptr<SoundBuffer> m_tone;
};

TEST_F(SoundSourceTest, ANewSourceHasItsDefaults)
{
    SoundSource source;
    ASSERT_NE(source.getSourceId(), 0u);
    EXPECT_FLOAT_EQ(source.getReferenceDistance(), 128.0f);
    EXPECT_FLOAT_EQ(source.getGain(), 1.0f);
    EXPECT_FLOAT_EQ(source.getPitch(), 1.0f);
    EXPECT_FALSE(source.isRelative());
    EXPECT_FALSE(source.isLooping());
    // Never played: OpenAL's initial state is not "stopped".
    EXPECT_TRUE(source.isPlaying());
    // The setters write through to OpenAL at once, with no play or update in between.
    source.setGain(0.3f);
    source.setRelative(true);
    EXPECT_FLOAT_EQ(sourceFloat(source.getSourceId(), AL_GAIN), 0.3f);
    EXPECT_EQ(sourceInt(source.getSourceId(), AL_SOURCE_RELATIVE), AL_TRUE);

    // Stopping detaches the sound: a stopped plain source has nothing left to play.
    const auto played = sounding();
    played->play();
    EXPECT_TRUE(played->isPlaying());
    played->stop();
    EXPECT_FALSE(played->isPlaying());
    // Buffer name 0 means nothing is attached, which is why the second play below cannot bring the
    // sound back.
    EXPECT_EQ(sourceInt(played->getSourceId(), AL_BUFFER), 0);
    played->play();
    EXPECT_FALSE(played->isPlaying());
}

TEST_F(SoundSourceTest, FadesFollowTheClock)
{
    struct Step
    {
        int64_t at; // ms after the fade was set
        float gain;
        SoundSource::FadeState state;
    };
    struct Case
    {
        const char* name;
        float startGain;
        SoundSource::FadeState fade;
        float seconds;
        // The gain straight after setFading, before any update: a fade-in drops to 0 at once,
        // while a fade-out and an unknown state leave the level alone.
        float gainAtOnce;
        std::vector<Step> steps;
        // Whether OpenAL reports the source stopped after the last step. The tone loops, so it
        // cannot end by itself; only a completed fade-out stops it.
        bool stopped;
    };
    // A fade-in gives level × elapsed / length: 0.8 × 1000 / 2000 = 0.4. A fade-out gives level ×
    // (1 − elapsed / length): 0.8 × (1 − 500 / 2000) = 0.6. Once a fade-out is over the source is
    // stopped and its gain is back at 0.8, not 0, so a later play would be audible.
    const Case cases[] = {
        {"fade in",
         0.8f,
         SoundSource::FadingOn,
         2.0f,
         0.0f,
         {{1000, 0.4f, SoundSource::FadingOn},
          {1900, 0.76f, SoundSource::FadingOn},
          {2000, 0.8f, SoundSource::NoFading}},
         false},
        // A fade-in ends at its full level even when no step lands near its end.
        {"fade in, coarse steps",
         0.8f,
         SoundSource::FadingOn,
         2.0f,
         0.0f,
         {{500, 0.2f, SoundSource::FadingOn}, {2600, 0.8f, SoundSource::NoFading}},
         false},
        {"fade in of length 0", 0.6f, SoundSource::FadingOn, 0.0f, 0.0f, {{0, 0.6f, SoundSource::NoFading}}, false},
        {"fade out",
         0.8f,
         SoundSource::FadingOff,
         2.0f,
         0.8f,
         {{500, 0.6f, SoundSource::FadingOff}, {2000, 0.8f, SoundSource::NoFading}},
         true},
        {"unknown state",
         0.8f,
         static_cast<SoundSource::FadeState>(7),
         2.0f,
         0.8f,
         {{1000, 0.8f, SoundSource::NoFading}},
         false},
    };
    for (const Case& c : cases) {
        const auto played = sounding();
        SoundSource& source = *played;
        // The gain set before the fade is the level it works from, so it has to come before
        // setFading.
        source.setGain(c.startGain);
        source.play();
        // Back to the test's start for each case, before setFading, so that the step times count
        // from the moment the fade begins.
        setClock(0);
        source.setFading(c.fade, c.seconds);
        EXPECT_FLOAT_EQ(source.getGain(), c.gainAtOnce) << c.name;
        for (const Step& step : c.steps) {
            setClock(step.at);
            source.update();
            EXPECT_NEAR(source.getGain(), step.gain, 1e-4) << c.name << " at " << step.at;
            EXPECT_NEAR(sourceFloat(source.getSourceId(), AL_GAIN), step.gain, 1e-4) << c.name;
            EXPECT_EQ(source.getFadeState(), step.state) << c.name << " at " << step.at;
        }
        EXPECT_EQ(sourceInt(source.getSourceId(), AL_SOURCE_STATE) == AL_STOPPED, c.stopped) << c.name;
    }
}

TEST_F(SoundSourceTest, SwitchingFadesKeepsTheLevelContinuous)
{
    // A fade-in at 25 % of 4 s turned into a 2 s fade-out counts as begun 1.5 s ago.
    SoundSource source;
    source.setGain(1.0f);
    setClock(0);
    source.setFading(SoundSource::FadingOn, 4.0f);
    setClock(1000);
    source.update();
    EXPECT_FLOAT_EQ(source.getGain(), 0.25f);
    // A quarter of the way up counts as three quarters of the way down: 0.75 × 2 s = 1.5 s. The
    // clock stays at 1000 for the next update, so the elapsed time it sees comes from the switch
    // alone.
    source.setFading(SoundSource::FadingOff, 2.0f);
    source.update(); // 1.5 s of 2 s gone: a quarter of the level it had
    EXPECT_NEAR(source.getGain(), 0.25f * 0.25f, 1e-5);
}

TEST_F(SoundSourceTest, CombinedSourcesAnswerForTheirChildren)
{
    // With no children there is nothing to ask: the name is 0 and isPlaying is false, unlike a new
    // plain source, which reports true.
    CombinedSoundSource empty;
    EXPECT_EQ(empty.getSourceId(), 0u);
    EXPECT_EQ(empty.getKind(), SoundSource::CombinedKind);
    EXPECT_FALSE(empty.isPlaying());
    EXPECT_FALSE(empty.isBuffering());

    CombinedSoundSource combined;
    auto a = sounding();
    auto b = sounding();
    combined.addSource(a);
    combined.addSource(b);
    // Set on the parent after the children were added; the loop below reads the values from the
    // children's own OpenAL sources.
    combined.setGain(0.5f);
    combined.setPosition({3, 4});
    combined.setRolloff(2.0f);
    EXPECT_FLOAT_EQ(combined.getGain(), 0.5f);
    for (const auto& child : {a, b}) {
        EXPECT_FLOAT_EQ(sourceFloat(child->getSourceId(), AL_GAIN), 0.5f);
        EXPECT_FLOAT_EQ(sourceFloat(child->getSourceId(), AL_ROLLOFF_FACTOR), 2.0f);
        EXPECT_EQ(child->getPosition(), Point(3, 4));
    }
    combined.play();
    // One child still sounding is enough for the combined source to count as playing; stopping the
    // parent stops the rest.
    a->stop();
    EXPECT_TRUE(combined.isPlaying());
    combined.stop();
    EXPECT_FALSE(combined.isPlaying());
}

TEST_F(SoundSourceTest, APanPlacesTheSourceOnTheUnitCircleInFront)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float pan;
        float x; // where OpenAL gets the source
        float z;
        int shownX; // what getPosition reports
    };
    // x is the pan clamped to −1..1, with NaN taken as 0, and z is −sqrt(1 − x²): for 0.375 that
    // is −sqrt(0.859375) ≈ −0.927. The source thus stays at distance 1 whatever the pan. The
    // reported position truncates toward zero, so −0.625 shows as 0, not −1. NaN follows a pan of
    // −1, so ignoring it instead of centring would fail.
    const Case cases[] = {{0.0f, 0.0f, -1.0f, 0},
                          {0.375f, 0.375f, -0.9270248f, 0},
                          {-0.625f, -0.625f, -0.7806247f, 0},
                          {1.0f, 1.0f, 0.0f, 1},
                          {-1.0f, -1.0f, 0.0f, -1},
                          {7.5f, 1.0f, 0.0f, 1},
                          {-3.0f, -1.0f, 0.0f, -1},
                          {nan, 0.0f, -1.0f, 0}};
    CombinedSoundSource combined;
    auto child = sounding();
    combined.addSource(child);
    SoundSource plain;
    for (const Case& c : cases) {
        for (SoundSource* source : {static_cast<SoundSource*>(&plain), static_cast<SoundSource*>(&combined)}) {
            source->setPan(c.pan);
            EXPECT_EQ(source->getPosition(), Point(c.shownX, 0)) << c.pan;
            EXPECT_FLOAT_EQ(source->getPan(), c.x) << c.pan;
        }
        // The combined source has no name of its own, so its placement is read from the child.
        for (const uint32_t id : {plain.getSourceId(), child->getSourceId()}) {
            // Starting from 9, which no case expects, keeps a query that wrote nothing from
            // passing as a 0.
            ALfloat x = 9, y = 9, z = 9;
            alGetSource3f(id, AL_POSITION, &x, &y, &z);
            EXPECT_FLOAT_EQ(x, c.x) << c.pan;
            EXPECT_FLOAT_EQ(y, 0.0f) << c.pan;
            EXPECT_NEAR(z, c.z, 1e-6) << c.pan;
        }
    }
    // A point placement afterwards is the plain point again, on the listener's plane.
    plain.setPosition({2, -1});
    // The pan reads 0 although x is 2, so getPan does not simply return the x coordinate. The z of
    // −1 left by the last pan must be cleared too.
    EXPECT_EQ(plain.getPan(), 0.0f);
    ALfloat x = 9, y = 9, z = 9;
    alGetSource3f(plain.getSourceId(), AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
}

TEST_F(SoundSourceTest, WithoutAContextASourceHasNoNameAndDoesNothing)
{
    // The context goes before the source is constructed, so no name can be generated for it. The
    // gain is still remembered by the object, and play has no effect.
    g_sounds.terminate();
    SoundSource source;
    EXPECT_EQ(source.getSourceId(), 0u);
    source.play();
    source.setGain(0.5f);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.getGain(), 0.5f);
}

} // namespace
