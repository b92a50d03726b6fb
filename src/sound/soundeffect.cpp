/*
 * Drives one OpenAL reverb: an effect object holding the parameters and an auxiliary slot through
 * which it is heard. The constructor loads the shared EFX entry points and makes both objects; if
 * a step fails, it logs the reason and the effect stays unusable, so later calls do nothing. A
 * preset is loaded first, since that gives the effect its reverb type, and single parameters can
 * be changed after it. Each change ends by attaching the effect to the slot again. The stored
 * context generation keeps calls away from names of a context that is gone.
 */
#include "sound/soundeffect.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include "sound/reverbpresets.h"
#include "core/logging/logger.h"
#include "sound/soundcontext.h"

namespace {

// The EFX entry points, shared by all effects and loaded again by each construction.
struct EfxFunctions
{
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALISEFFECT isEffect = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTIV effectiv = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGETEFFECTI getEffecti = nullptr;
    LPALGETEFFECTIV getEffectiv = nullptr;
    LPALGETEFFECTF getEffectf = nullptr;
    LPALGETEFFECTFV getEffectfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genAuxiliaryEffectSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteAuxiliaryEffectSlots = nullptr;
    LPALISAUXILIARYEFFECTSLOT isAuxiliaryEffectSlot = nullptr;
    LPALAUXILIARYEFFECTSLOTI auxiliaryEffectSloti = nullptr;
    LPALAUXILIARYEFFECTSLOTIV auxiliaryEffectSlotiv = nullptr;
    LPALAUXILIARYEFFECTSLOTF auxiliaryEffectSlotf = nullptr;
    LPALAUXILIARYEFFECTSLOTFV auxiliaryEffectSlotfv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTI getAuxiliaryEffectSloti = nullptr;
    LPALGETAUXILIARYEFFECTSLOTIV getAuxiliaryEffectSlotiv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTF getAuxiliaryEffectSlotf = nullptr;
    LPALGETAUXILIARYEFFECTSLOTFV getAuxiliaryEffectSlotfv = nullptr;

    // Every entry point this code calls is there.
    bool complete() const
    {
        // The other pointers may be null without making the effect unusable, so code that starts
        // to call one of them must add it here first.
        return genEffects && deleteEffects && effecti && effectf && effectfv && genAuxiliaryEffectSlots &&
               deleteAuxiliaryEffectSlots && auxiliaryEffectSloti;
    }
};

EfxFunctions s_efx;
bool s_eaxAllowed = true;

// F is deduced from the member passed in, which gives the untyped address its function type. A
// name that is not found is logged and leaves null, and loading goes on; complete() decides later
// whether that matters.
template<typename F>
void loadProc(F& function, const char* name)
{
    function = reinterpret_cast<F>(alGetProcAddress(name));
    if (!function)
        g_logger.error("Failed to Load Proc Address during SoundEffect ctor for preset : {}", name);
}

void loadEfx()
{
    loadProc(s_efx.genEffects, "alGenEffects");
    loadProc(s_efx.deleteEffects, "alDeleteEffects");
    loadProc(s_efx.isEffect, "alIsEffect");
    loadProc(s_efx.effecti, "alEffecti");
    loadProc(s_efx.effectiv, "alEffectiv");
    loadProc(s_efx.effectf, "alEffectf");
    loadProc(s_efx.effectfv, "alEffectfv");
    loadProc(s_efx.getEffecti, "alGetEffecti");
    loadProc(s_efx.getEffectiv, "alGetEffectiv");
    loadProc(s_efx.getEffectf, "alGetEffectf");
    loadProc(s_efx.getEffectfv, "alGetEffectfv");
    loadProc(s_efx.genAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    loadProc(s_efx.deleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    loadProc(s_efx.isAuxiliaryEffectSlot, "alIsAuxiliaryEffectSlot");
    loadProc(s_efx.auxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    loadProc(s_efx.auxiliaryEffectSlotiv, "alAuxiliaryEffectSlotiv");
    loadProc(s_efx.auxiliaryEffectSlotf, "alAuxiliaryEffectSlotf");
    loadProc(s_efx.auxiliaryEffectSlotfv, "alAuxiliaryEffectSlotfv");
    loadProc(s_efx.getAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
    loadProc(s_efx.getAuxiliaryEffectSlotiv, "alGetAuxiliaryEffectSlotiv");
    loadProc(s_efx.getAuxiliaryEffectSlotf, "alGetAuxiliaryEffectSlotf");
    loadProc(s_efx.getAuxiliaryEffectSlotfv, "alGetAuxiliaryEffectSlotfv");
}

} // namespace

// The names are stored only at the very end, when both objects exist, so an early return never
// leaves half an effect behind.
SoundEffect::SoundEffect(ALCdevice_struct* device) : m_device(device)
{
    loadEfx();
    if (!m_device || alcIsExtensionPresent(m_device, "ALC_EXT_EFX") != ALC_TRUE) {
        g_logger.error("Unable to locate OpenAl EFX extension");
        return;
    }
    if (!s_efx.complete()) {
        g_logger.error("Unable to load OpenAl EFX extension");
        return;
    }
    // Asked for after the extension checks: this call may open the sound context, which a device
    // without EFX would not need.
    m_generation = soundcontext::forNewObject();
    if (m_generation == 0) {
        g_logger.error("Failed to generate effects or slots");
        return;
    }
    ALuint effect = 0;
    ALuint slot = 0;
    // OpenAL keeps an error until it is read. Clearing an old one here makes the check below speak
    // for these two calls alone.
    alGetError();
    s_efx.genEffects(1, &effect);
    s_efx.genAuxiliaryEffectSlots(1, &slot);
    if (alGetError() != AL_NO_ERROR || effect == 0 || slot == 0) {
        g_logger.error("Failed to generate effects or slots");
        // Whatever was made is given back at once: nothing else would ever delete it.
        if (effect != 0)
            s_efx.deleteEffects(1, &effect);
        if (slot != 0)
            s_efx.deleteAuxiliaryEffectSlots(1, &slot);
        // Clears what the failed calls and the clean-up left, so that the next user of alGetError
        // does not get it.
        alGetError();
        return;
    }
    m_effectId = effect;
    m_effectSlot = slot;
}

// Deletes nothing once the context has been closed or replaced: its objects went with it, and the
// same numbers may by then name objects of a new context.
SoundEffect::~SoundEffect()
{
    if (!isUsable() || !s_efx.complete())
        return;
    alGetError();
    s_efx.deleteEffects(1, &m_effectId);
    // Read after each deletion, so that each message reports its own call and a failed effect does
    // not keep the slot from being deleted.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_logger.error("Error while deleting sound effect: {}", alGetString(error));
    s_efx.deleteAuxiliaryEffectSlots(1, &m_effectSlot);
    error = alGetError();
    if (error != AL_NO_ERROR)
        g_logger.error("Error while deleting sound aux effect slot: {}", alGetString(error));
}

// Both names must exist and the context they were made in must still be the current one. For
// example, an effect of generation 1 is unusable while no context exists (0) and also after a
// second one opens (2).
bool SoundEffect::isUsable() const
{
    return m_effectId != 0 && m_effectSlot != 0 && soundcontext::isLive(m_generation);
}

// The EAX reverb needs both the switch and an implementation that knows the effect type;
// alGetEnumValue gives 0 for a name it does not know.
bool SoundEffect::useEaxReverb() { return s_eaxAllowed && alGetEnumValue("AL_EFFECT_EAXREVERB") != 0; }

// One switch for all effects. It converts no effect by itself; it is read when a preset or a
// parameter is set.
void SoundEffect::setEaxReverbAllowed(bool allowed) { s_eaxAllowed = allowed; }

void SoundEffect::setPreset(const std::string& name)
{
    // An unknown name is logged and leaves the effect as it was.
    const EFXEAXREVERBPROPERTIES* preset = constants::findReverbPreset(name);
    if (!preset) {
        g_logger.error("Failed to find preset: {}", name);
        return;
    }
    loadPreset(*preset);
}

namespace {

// The reverb's float parameters: the EAX reverb's, the standard reverb's (0 where it has none)
// and the preset field that holds the value.
struct ReverbFloat
{
    ALenum eax;
    ALenum standard;
    // A pointer to member, so one loop can read a different field of the preset for each row.
    float EFXEAXREVERBPROPERTIES::*field;
};

// A new float parameter needs only a row here to be part of every preset load. The pans and the
// high-frequency limit are not floats and are set separately in loadPreset.
constexpr ReverbFloat kReverbFloats[] = {
    {AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, &EFXEAXREVERBPROPERTIES::flDensity},
    {AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, &EFXEAXREVERBPROPERTIES::flDiffusion},
    {AL_EAXREVERB_GAIN, AL_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flGain},
    {AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, &EFXEAXREVERBPROPERTIES::flGainHF},
    {AL_EAXREVERB_GAINLF, 0, &EFXEAXREVERBPROPERTIES::flGainLF},
    {AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, &EFXEAXREVERBPROPERTIES::flDecayTime},
    {AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, &EFXEAXREVERBPROPERTIES::flDecayHFRatio},
    {AL_EAXREVERB_DECAY_LFRATIO, 0, &EFXEAXREVERBPROPERTIES::flDecayLFRatio},
    {AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, &EFXEAXREVERBPROPERTIES::flReflectionsGain},
    {AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, &EFXEAXREVERBPROPERTIES::flReflectionsDelay},
    {AL_EAXREVERB_LATE_REVERB_GAIN, AL_REVERB_LATE_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flLateReverbGain},
    {AL_EAXREVERB_LATE_REVERB_DELAY, AL_REVERB_LATE_REVERB_DELAY, &EFXEAXREVERBPROPERTIES::flLateReverbDelay},
    {AL_EAXREVERB_ECHO_TIME, 0, &EFXEAXREVERBPROPERTIES::flEchoTime},
    {AL_EAXREVERB_ECHO_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flEchoDepth},
    {AL_EAXREVERB_MODULATION_TIME, 0, &EFXEAXREVERBPROPERTIES::flModulationTime},
    {AL_EAXREVERB_MODULATION_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flModulationDepth},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_REVERB_AIR_ABSORPTION_GAINHF,
     &EFXEAXREVERBPROPERTIES::flAirAbsorptionGainHF},
    {AL_EAXREVERB_HFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flHFReference},
    {AL_EAXREVERB_LFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flLFReference},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, AL_REVERB_ROOM_ROLLOFF_FACTOR, &EFXEAXREVERBPROPERTIES::flRoomRolloffFactor},
};

} // namespace

void SoundEffect::loadPreset(const EFXEAXREVERBPROPERTIES& p)
{
    if (!isUsable() || !s_efx.complete())
        return;
    const ALuint id = m_effectId;
    const bool eax = useEaxReverb();
    if (eax)
        g_logger.debug("Using EAX Reverb");
    else
        g_logger.debug("Using Standard Reverb");
    // The type has to come first, because an effect accepts only the parameters of its current
    // type.
    s_efx.effecti(id, AL_EFFECT_TYPE, eax ? AL_EFFECT_EAXREVERB : AL_EFFECT_REVERB);
    for (const ReverbFloat& param : kReverbFloats) {
        // flDecayTime reaches either reverb; flGainLF has 0 as its standard parameter and is
        // skipped on the standard one.
        if (eax)
            s_efx.effectf(id, param.eax, p.*param.field);
        else if (param.standard != 0)
            s_efx.effectf(id, param.standard, p.*param.field);
    }
    // The pans are vectors of three floats, hence effectfv, and the standard reverb has no
    // counterpart for them.
    if (eax) {
        s_efx.effectfv(id, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        s_efx.effectfv(id, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    }
    s_efx.effecti(id, eax ? AL_EAXREVERB_DECAY_HFLIMIT : AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    // A slot takes a copy of the effect's parameters when the effect is attached, so this must
    // follow all the settings above; without it the slot would go on sounding as before.
    s_efx.auxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effectId));
}

// Sets one value on top of the loaded preset; the next loadPreset overwrites it. A
// standardParameter of 0 marks a value that only the EAX reverb has.
void SoundEffect::setParameter(int eaxParameter, int standardParameter, float value)
{
    if (!isUsable() || !s_efx.complete())
        return;
    if (useEaxReverb())
        s_efx.effectf(m_effectId, eaxParameter, value);
    else if (standardParameter != 0)
        s_efx.effectf(m_effectId, standardParameter, value);
    else
        return; // the standard reverb has no such parameter
    // Attached again for the same reason as in loadPreset: the slot does not follow later changes
    // to the effect.
    s_efx.auxiliaryEffectSloti(m_effectSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effectId));
}

void SoundEffect::setReverbDensity(float v) { setParameter(AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, v); }
void SoundEffect::setReverbDiffusion(float v) { setParameter(AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, v); }
void SoundEffect::setReverbGain(float v) { setParameter(AL_EAXREVERB_GAIN, AL_REVERB_GAIN, v); }
void SoundEffect::setReverbGainHF(float v) { setParameter(AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, v); }
// Without the EAX reverb this does nothing, because of the 0; the same goes for
// setReverbDecayLFRatio.
void SoundEffect::setReverbGainLF(float v) { setParameter(AL_EAXREVERB_GAINLF, 0, v); }
void SoundEffect::setReverbDecayTime(float v) { setParameter(AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, v); }
void SoundEffect::setReverbDecayHFRatio(float v)
{
    setParameter(AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, v);
}
void SoundEffect::setReverbDecayLFRatio(float v) { setParameter(AL_EAXREVERB_DECAY_LFRATIO, 0, v); }
void SoundEffect::setReverbReflectionsGain(float v)
{
    setParameter(AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, v);
}
void SoundEffect::setReverbReflectionsDelay(float v)
{
    setParameter(AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, v);
}
