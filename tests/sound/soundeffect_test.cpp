// Reverb effects: presets read back from OpenAL with the EAX and the standard reverb, unknown
// names, effects without EFX, effects from before a device restart, and a source holding the
// effect it sends to.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <memory>
#include <vector>

#include "sound/soundeffect.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "soundtestenv.h"

namespace {

using soundtest::logged;

// EFX functions belong to an OpenAL extension, so they are reached through alGetProcAddress
// instead of being linked. The lookups run when an object is built. The queries go to whichever
// context is current at the call, so after a restart isSlot answers for the new context.
struct Efx
{
    LPALGETEFFECTI getEffecti = reinterpret_cast<LPALGETEFFECTI>(alGetProcAddress("alGetEffecti"));
    LPALGETEFFECTF getEffectf = reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"));
    LPALGETEFFECTFV getEffectfv = reinterpret_cast<LPALGETEFFECTFV>(alGetProcAddress("alGetEffectfv"));
    LPALISAUXILIARYEFFECTSLOT isSlot =
        reinterpret_cast<LPALISAUXILIARYEFFECTSLOT>(alGetProcAddress("alIsAuxiliaryEffectSlot"));
};

class SoundEffectTest : public soundtest::SoundTest
{
protected:
    void TearDown() override
    {
        // The switch is static and would otherwise carry over into later tests of the same
        // process. PresetsLoadTheirPublishedValues turns it off for one case, and an exception
        // there could leave it off.
        SoundEffect::setEaxReverbAllowed(true);
        SoundTest::TearDown();
    }

    // Every parameter a preset sets, read back and compared; the number of them is returned.
    int expectLoaded(const SoundEffect& effect, const EFXEAXREVERBPROPERTIES& p, bool eax)
    {
        Efx efx;
        const ALuint id = effect.getEffectId();
        ALint type = 0;
        efx.getEffecti(id, AL_EFFECT_TYPE, &type);
        // The type is checked first because the two reverbs number their parameters separately:
        // 0x0005 is the low-frequency gain of the EAX reverb but the decay time of the standard
        // one. With the wrong type, the mismatches below say little about the preset.
        EXPECT_EQ(type, eax ? AL_EFFECT_EAXREVERB : AL_EFFECT_REVERB);
        struct Param
        {
            ALenum name;
            float want;
        };
        // The standard reverb has no low-frequency gain or decay ratio, no echo, no modulation and
        // no reference frequencies, so its list is 8 shorter: 12 entries against 20.
        const std::vector<Param> floats =
            eax ? std::vector<Param>{{AL_EAXREVERB_DENSITY, p.flDensity},
                                     {AL_EAXREVERB_DIFFUSION, p.flDiffusion},
                                     {AL_EAXREVERB_GAIN, p.flGain},
                                     {AL_EAXREVERB_GAINHF, p.flGainHF},
                                     {AL_EAXREVERB_GAINLF, p.flGainLF},
                                     {AL_EAXREVERB_DECAY_TIME, p.flDecayTime},
                                     {AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio},
                                     {AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio},
                                     {AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain},
                                     {AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay},
                                     {AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain},
                                     {AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay},
                                     {AL_EAXREVERB_ECHO_TIME, p.flEchoTime},
                                     {AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth},
                                     {AL_EAXREVERB_MODULATION_TIME, p.flModulationTime},
                                     {AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth},
                                     {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF},
                                     {AL_EAXREVERB_HFREFERENCE, p.flHFReference},
                                     {AL_EAXREVERB_LFREFERENCE, p.flLFReference},
                                     {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor}}
                : std::vector<Param>{{AL_REVERB_DENSITY, p.flDensity},
                                     {AL_REVERB_DIFFUSION, p.flDiffusion},
                                     {AL_REVERB_GAIN, p.flGain},
                                     {AL_REVERB_GAINHF, p.flGainHF},
                                     {AL_REVERB_DECAY_TIME, p.flDecayTime},
                                     {AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio},
                                     {AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain},
                                     {AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay},
                                     {AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain},
                                     {AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay},
                                     {AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF},
                                     {AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor}};
        int count = 0;
        for (const Param& param : floats) {
            // A query that fails leaves its output untouched. No parameter in either list can be
            // -1, so a failed read shows up as a mismatch, where a start value of 0 would pass for
            // a preset that wants 0.
            ALfloat got = -1;
            efx.getEffectf(id, param.name, &got);
            EXPECT_FLOAT_EQ(got, param.want) << "parameter 0x" << std::hex << param.name;
            ++count;
        }
        if (eax) {
            // The pair stores each pan array as a pointer into p, so want has three readable
            // floats for as long as p lives.
            for (const auto& [name, want] : {std::pair{AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan},
                                             std::pair{AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan}}) {
                ALfloat got[3] = {-1, -1, -1};
                efx.getEffectfv(id, name, got);
                for (int i = 0; i < 3; ++i)
                    EXPECT_FLOAT_EQ(got[i], want[i]);
                // A pan vector counts as one parameter, not three.
                ++count;
            }
        }
        ALint limit = -1;
        efx.getEffecti(id, eax ? AL_EAXREVERB_DECAY_HFLIMIT : AL_REVERB_DECAY_HFLIMIT, &limit);
        EXPECT_EQ(limit, p.iDecayHFLimit);
        // The one added is the decay limit, read as an integer outside the lists. EAX gives 20 + 2
        // pans + 1 = 23, the standard reverb 12 + 1 = 13.
        return count + 1;
    }
};

TEST_F(SoundEffectTest, PresetsLoadTheirPublishedValues)
{
    EXPECT_TRUE(g_sounds.isEaxEnabled());
    const auto effect = g_sounds.createSoundEffect();
    ASSERT_TRUE(effect->isUsable());

    struct Case
    {
        const char* name;
        EFXEAXREVERBPROPERTIES values;
        bool eax;
        int parameters;
        int decayHFLimit;
    };
    // One effect goes through all the cases in this order, so it changes from the EAX reverb to
    // the standard one at cave and back again at castleSmallRoom. The limits include both 0 and 1,
    // so a limit stuck at either value fails.
    const Case cases[] = {
        {"generic", EFX_REVERB_PRESET_GENERIC, true, 23, 1},
        {"psychotic", EFX_REVERB_PRESET_PSYCHOTIC, true, 23, 0},
        {"cave", EFX_REVERB_PRESET_CAVE, false, 13, 0},
        {"castleSmallRoom", EFX_REVERB_PRESET_CASTLE_SMALLROOM, true, 23, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch is set before the preset because the reverb type is expected to follow its
        // value at the time setPreset runs.
        SoundEffect::setEaxReverbAllowed(c.eax);
        effect->setPreset(c.name);
        EXPECT_EQ(expectLoaded(*effect, c.values, c.eax), c.parameters);
        EXPECT_EQ(c.values.iDecayHFLimit, c.decayHFLimit);
    }

    // Names are exact: a capital letter finds nothing, and the effect keeps what it had.
    SoundEffect::setEaxReverbAllowed(true);
    effect->setPreset("generic");
    // Both spellings would load the same values if case were ignored, so the read-back alone
    // cannot show that the name was refused; the log line does.
    effect->setPreset("Generic");
    EXPECT_TRUE(logged("Failed to find preset: Generic"));
    expectLoaded(*effect, EFX_REVERB_PRESET_GENERIC, true);
}

TEST_F(SoundEffectTest, WithoutEfxAnEffectDoesNothing)
{
    // With the manager shut down, createSoundEffect must still return an object. Its names are 0,
    // OpenAL's null name, and the setters must be harmless on it.
    g_sounds.terminate();
    g_logger.clearHistory();
    const auto effect = g_sounds.createSoundEffect();
    EXPECT_TRUE(logged("Unable to locate OpenAl EFX extension"));
    EXPECT_EQ(effect->getEffectId(), 0u);
    EXPECT_EQ(effect->getEffectSlot(), 0u);
    effect->setPreset("cave");
    effect->setReverbGain(0.5f);
    EXPECT_FALSE(effect->isUsable());
}

TEST_F(SoundEffectTest, AnEffectFromBeforeARestartLeavesTheNewContextAlone)
{
    auto old = g_sounds.createSoundEffect();
    old->setPreset("cave");
    const uint32_t oldSlot = old->getEffectSlot();
    ASSERT_TRUE(g_sounds.setAudioDevice("No Output"));
    const auto fresh = g_sounds.createSoundEffect();
    ASSERT_TRUE(fresh->isUsable());
    EXPECT_EQ(fresh->getEffectSlot(), oldSlot); // the new context hands out the same names
    fresh->setPreset("generic");
    // The old effect holds the same numbers as the fresh one, so a call that used them would reach
    // the fresh effect. Density shows it: generic has 1.0, and a stray setReverbDensity would
    // leave 0.1. The old effect is destroyed before the checks, so a stray delete is caught by
    // isSlot.
    old->setPreset("psychotic");
    old->setReverbDensity(0.1f);
    old.reset();
    Efx efx;
    EXPECT_TRUE(efx.isSlot(fresh->getEffectSlot()));
    expectLoaded(*fresh, EFX_REVERB_PRESET_GENERIC, true);
}

TEST_F(SoundEffectTest, ASourceHoldsTheEffectItSendsTo)
{
    Efx efx;
    auto effect = g_sounds.createSoundEffect();
    effect->setPreset("cave");
    const uint32_t slot = effect->getEffectSlot();
    auto source = std::make_shared<SoundSource>();
    source->setEffect(nullptr);
    EXPECT_FALSE(source->getEffect());
    source->setEffect(effect);
    effect.reset(); // a script dropped it; the source still sends to it
    EXPECT_TRUE(source->getEffect());
    EXPECT_TRUE(efx.isSlot(slot));
    g_logger.clearHistory();
    // The source holds the last reference, so the first call must also free the slot. OpenAL
    // refuses to delete a slot that a source still sends to, so the send has to be cleared first.
    // The second call finds no effect and must log no error.
    source->removeEffect();
    source->removeEffect();
    EXPECT_FALSE(efx.isSlot(slot));
    EXPECT_FALSE(logged("Error while deleting"));
    EXPECT_FALSE(logged("Failed to remove effect"));

    // A source let go while sending clears its send before the effect goes.
    effect = g_sounds.createSoundEffect();
    const uint32_t second = effect->getEffectSlot();
    source->setEffect(effect);
    effect.reset();
    source.reset();
    EXPECT_FALSE(efx.isSlot(second));
    // The history was last cleared before the removeEffect calls, so this covers both ways of
    // letting an effect go.
    EXPECT_FALSE(logged("Error while deleting"));
}

} // namespace
