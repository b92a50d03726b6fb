// g_sounds, SoundSource and SoundChannel as Lua modules use them, on the real client with
// OpenAL Soft's null driver: devices, channels, buffered and streamed plays, switching audio
// off, and the errors a script gets.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/ogg_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

TEST(LuaApiSound, SoundsFromScripts)
{
    REQUIRE_DISPLAY();
    clientrun::runLuaChecks(
        R"(
eq('devices', g_sounds.getAudioDevices(), {'No Output'})
check('audio on', g_sounds.isAudioEnabled())
check('auto', g_sounds.setAudioDevice('auto'))
eq('auto is the default device', g_sounds.getAudioDevice(), '')
check('a named device', g_sounds.setAudioDevice('No Output'))
eq('named device kept', g_sounds.getAudioDevice(), 'No Output')
check('no such device falls back', g_sounds.setAudioDevice('Auto'))
eq('fallback is the default', g_sounds.getAudioDevice(), '')

local five = g_sounds.getChannel(5)
eq('channel id', five:getId(), 5)
five:setGain(0.25)
eq('the same channel again', g_sounds.getChannel(5):getGain(), 0.25)
eq('a wide id', g_sounds.getChannel(300):getId(), 300)

g_sounds.preload('/tone')
local plain = g_sounds.play('/tone', 0, 0, 0)
check('a preloaded sound plays', plain ~= nil and plain:isPlaying())
check('a plain source', getmetatable(plain) == SoundSource_mt)
local streamed = g_sounds.play('/long.ogg', 0, 1, 1)
check('a streamed sound', streamed ~= nil and getmetatable(streamed) == StreamSoundSource_mt)
check('playing while its file opens', streamed:isPlaying())
streamed:setGain(0.5)
streamed:setFading(1, 2.0)
streamed:stop()
check('stopped', not streamed:isPlaying())

local created = SoundSource.create()
check('a new source counts as playing', created:isPlaying())

local message = raises('preload of a file that is not Ogg', function() g_sounds.preload('/noise.ogg') end)
check('its error', message:find('unknown sound file format', 1, true) ~= nil, message)
raises('a channel id that is no number', function() g_sounds.getChannel('x') end)

local channel = g_sounds.getChannel(6)
channel:enqueue('/tone', 0, 0, 0)
channel:disable()
check('disabled', not channel:isEnabled())
eq('nothing plays on a disabled channel', channel:play('/tone', 0, 1, 1), nil)
channel:enable()
check('enabled', channel:isEnabled())
channel:stop(0)

g_sounds.disableAudio()
check('audio off', not g_sounds.isAudioEnabled())
eq('nothing plays with audio off', g_sounds.play('/tone', 0, 1, 1), nil)
g_sounds.disableAudio()
g_sounds.enableAudio()
check('audio on again', g_sounds.isAudioEnabled())
check('plays again', g_sounds.play('/tone', 0, 1, 1) ~= nil)
g_sounds.stopAll()
g_sounds.setPosition({x = 1, y = 2})
g_sounds.refreshProtocolSoundSettings()
check('EAX reverb known', g_sounds.isEaxEnabled())
finish()
)",
        {{"tone.ogg", oggwriter::encodeSine(1, 22050, 4000)},
         {"long.ogg", oggwriter::encodeSine(2, 44100, 44100)},
         {"noise.ogg", oggwriter::wavFile(22050, 100)}});
}

} // namespace
