#pragma once

// SoundEffect: one reverb, an OpenAL EFX effect loaded into an auxiliary effect slot that
// sources send to (SoundSource::setEffect). Presets are the published EFX reverb presets
// under their script names. Without EFX (no device, no "ALC_EXT_EFX", an entry point missing
// or no names generated) the effect has no OpenAL objects and every operation does nothing.
// Thread: logic-and-draw.

#include <cstdint>
#include <string>

#include <AL/efx-presets.h>

#include "lua/luaobject.h"

struct ALCdevice_struct;

class SoundEffect : public LuaObject
{
public:
    explicit SoundEffect(ALCdevice_struct* device);
    ~SoundEffect() override;

    // Loads the named preset; an unknown name is logged and changes nothing.
    void setPreset(const std::string& name);
    void loadPreset(const EFXEAXREVERBPROPERTIES& preset);

    void setReverbDensity(float value);
    void setReverbDiffusion(float value);
    void setReverbGain(float value);
    void setReverbGainHF(float value);
    void setReverbGainLF(float value);
    void setReverbDecayTime(float value);
    void setReverbDecayHFRatio(float value);
    void setReverbDecayLFRatio(float value);
    void setReverbReflectionsGain(float value);
    void setReverbReflectionsDelay(float value);

    uint32_t getEffectId() const { return m_effectId; }
    uint32_t getEffectSlot() const { return m_effectSlot; }
    // Whether the effect has OpenAL objects of the current context to work on.
    bool isUsable() const;

    // Whether loading uses the EAX reverb. OpenAL Soft always has it; tests reach the standard
    // reverb by turning it off here.
    static bool useEaxReverb();
    static void setEaxReverbAllowed(bool allowed);

private:
    // Sets one parameter, EAX or standard, and loads the effect into the slot again.
    void setParameter(int eaxParameter, int standardParameter, float value);

    ALCdevice_struct* m_device = nullptr;
    uint32_t m_effectSlot = 0;
    uint32_t m_effectId = 0;
    uint64_t m_generation = 0;
};

using SoundEffectPtr = std::shared_ptr<SoundEffect>;
