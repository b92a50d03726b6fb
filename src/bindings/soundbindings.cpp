// What Lua sees of sound: g_sounds, then the classes SoundSource (with the source kinds
// CombinedSoundSource and StreamSoundSource, which add nothing of their own but must be known
// to present the objects g_sounds.play returns) and SoundChannel.

#include <memory>

#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sound/streamsoundsource.h"

void registerSoundBindings()
{
    LuaInterface& lua = g_lua;
    SoundManager* sounds = &g_sounds;
    lua.registerSingletonClass("g_sounds");
    lua.bindSingletonMethod("g_sounds", "preload", &SoundManager::preload, sounds);
    lua.bindSingletonMethod("g_sounds", "play", &SoundManager::play, sounds);
    lua.bindSingletonMethod("g_sounds", "getChannel", &SoundManager::getChannel, sounds);
    lua.bindSingletonMethod("g_sounds", "stopAll", &SoundManager::stopAll, sounds);
    lua.bindSingletonMethod("g_sounds", "enableAudio", &SoundManager::enableAudio, sounds);
    lua.bindSingletonMethod("g_sounds", "disableAudio", &SoundManager::disableAudio, sounds);
    lua.bindSingletonMethod("g_sounds", "setAudioEnabled", &SoundManager::setAudioEnabled, sounds);
    lua.bindSingletonMethod("g_sounds", "isAudioEnabled", &SoundManager::isAudioEnabled, sounds);
    lua.bindSingletonMethod("g_sounds", "getAudioDevices", &SoundManager::getAudioDevices, sounds);
    lua.bindSingletonMethod("g_sounds", "getAudioDevice", &SoundManager::getAudioDevice, sounds);
    lua.bindSingletonMethod("g_sounds", "setAudioDevice", &SoundManager::setAudioDevice, sounds);
    lua.bindSingletonMethod("g_sounds", "setPosition", &SoundManager::setPosition, sounds);
    lua.bindSingletonMethod("g_sounds", "isEaxEnabled", &SoundManager::isEaxEnabled, sounds);
    lua.bindSingletonMethod("g_sounds", "refreshProtocolSoundSettings", &SoundManager::refreshProtocolSoundSettings,
                            sounds);

    lua.registerBoundClass<SoundSource, LuaObject>();
    lua.bindStatic<SoundSource>("create", [] { return std::make_shared<SoundSource>(); });
    lua.bindMethod<SoundSource>("setName", &SoundSource::setName);
    // Virtual: the member pointer calls through the object's table, so overrides run.
    lua.bindMethod<SoundSource>("play", &SoundSource::play);
    lua.bindMethod<SoundSource>("stop", &SoundSource::stop);
    lua.bindMethod<SoundSource>("isPlaying", &SoundSource::isPlaying);
    lua.bindMethod<SoundSource>("setGain", &SoundSource::setGain);
    lua.bindMethod<SoundSource>("setPosition", &SoundSource::setPosition);
    lua.bindMethod<SoundSource>("setVelocity", &SoundSource::setVelocity);
    lua.bindMethod<SoundSource>("setFading", &SoundSource::setFading);
    lua.bindMethod<SoundSource>("setLooping", &SoundSource::setLooping);
    lua.bindMethod<SoundSource>("setRelative", &SoundSource::setRelative);
    lua.bindMethod<SoundSource>("setReferenceDistance", &SoundSource::setReferenceDistance);

    lua.registerBoundClass<CombinedSoundSource, SoundSource>();
    lua.registerBoundClass<StreamSoundSource, SoundSource>();

    lua.registerBoundClass<SoundChannel, LuaObject>();
    lua.bindMethod<SoundChannel>("play", &SoundChannel::play);
    lua.bindMethod<SoundChannel>("stop", &SoundChannel::stop);
    lua.bindMethod<SoundChannel>("enqueue", &SoundChannel::enqueue);
    lua.bindMethod<SoundChannel>("enable", &SoundChannel::enable);
    lua.bindMethod<SoundChannel>("disable", &SoundChannel::disable);
    lua.bindMethod<SoundChannel>("setGain", &SoundChannel::setGain);
    lua.bindMethod<SoundChannel>("getGain", &SoundChannel::getGain);
    lua.bindMethod<SoundChannel>("setEnabled", &SoundChannel::setEnabled);
    lua.bindMethod<SoundChannel>("isEnabled", &SoundChannel::isEnabled);
    lua.bindMethod<SoundChannel>("getId", &SoundChannel::getId);
}
