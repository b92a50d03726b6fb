// g_sounds, SoundSource, SoundEffect and SoundChannel as Lua modules use them, on the real
// client with OpenAL Soft's null driver: devices, channels, buffered and streamed plays,
// switching audio off, the errors a script gets, reverb, the sound catalogue and the debug
// snapshot.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "sounds.pb.h"
#include "support/ogg_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

// A sound catalogue file: the sound 5 "click.ogg" and the interface effect 40 choosing from 5
// and 7.
std::string catalogue()
{
    // The result is served as things/sounds.bin, the name that catalog-sound.json refers to; both
    // names have to change together.
    lumaris::protobuf::sounds::Sounds sounds;
    auto* sound = sounds.add_sound();
    // The script looks up 5 and gets the file name, while 6 is left undefined here and gives an
    // empty name.
    sound->set_id(5);
    sound->set_filename("click.ogg");
    auto* effect = sounds.add_numeric_sound_effect();
    effect->set_id(40);
    // getSoundEffectType hands this enum value to scripts as the number 12.
    effect->set_numeric_sound_type(lumaris::protobuf::sounds::NUMERIC_SOUND_TYPE_UI);
    effect->mutable_random_sound_effect()->add_random_sound_id(5);
    // No sound 7 is defined above, yet getRandomSoundIds(40) returns {5, 7}: the ids are passed on
    // without being matched to sounds.
    effect->mutable_random_sound_effect()->add_random_sound_id(7);
    // The message is binary and may hold zero bytes, so it has to travel as a std::string with its
    // length, not as a C string.
    return sounds.SerializeAsString();
}

// State carries over between the sections. The gain of 0.25 set on channel 5 near the start is
// read again in the debug snapshot, after audio was switched off and on, so a new step must not
// touch that channel. Debug mode is toggled twice, which is why the snapshot reports it as off.
TEST(LuaApiSound, SoundsFromScripts)
{
    REQUIRE_DISPLAY();
    // Names are case-sensitive: 'auto' picks the default device, while 'Auto' matches no device
    // and falls back to the same default, so both read back as ''. /tone finds tone.ogg without
    // its extension. noise.ogg holds WAV data, so its rejection rests on the content and not on
    // the name. Looping keeps the last sound alive for the snapshot and marks its row among other
    // sources. If that row is missing, the empty table makes the next check fail at row.name
    // instead of raising an error.
    const std::string output = clientrun::runLuaChecks(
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

-- reverb
local effect = g_sounds.createSoundEffect()
check('an effect', effect ~= nil and getmetatable(effect) == SoundEffect_mt)
effect:setPreset('cave')
effect:setPreset('Cave')
local wet = g_sounds.play('/tone', 0, 1, 1)
wet:setEffect(effect)
wet:removeEffect()

-- catalogue
check('catalogue loaded', g_sounds.loadClientFiles('/things/'))
eq('a file name', g_sounds.getAudioFileNameById(5), 'click.ogg')
eq('an unknown id', g_sounds.getAudioFileNameById(6), '')
eq('random sounds', g_sounds.getRandomSoundIds(40), {5, 7})
eq('an effect type', g_sounds.getSoundEffectType(40), 12)
check('no catalogue there', not g_sounds.loadClientFiles('/nowhere/'))

-- debugging
check('debug mode off at start', not g_sounds.isDebugMode())
g_sounds.toggleDebugMode()
check('debug mode on', g_sounds.isDebugMode())
g_sounds.toggleDebugMode()
local keep = g_sounds.play('/tone', 0, 0.5, 1)
keep:setLooping(true)
local snapshot = g_sounds.getDebugSnapshot()
eq('snapshot master volume', snapshot.masterVolume, 100)
check('snapshot audio', snapshot.audioEnabled == true and snapshot.debugMode == false)
eq('twelve channels', #snapshot.channels, 12)
eq('a channel row', snapshot.channels[5].name, 'Item')
eq('a changed channel', snapshot.channels[5].gain, 0.25)
check('a source row', #snapshot.sources >= 1 and snapshot.totalSources == #snapshot.sources)
local row
for _, r in ipairs(snapshot.sources) do
  if r.looping then row = r end
end
check('the looping source listed', row ~= nil)
row = row or {}
check('source row keys', row.name ~= nil and row.channelName == 'Direct' and row.kind == 'direct'
  and row.channelId == 0 and row.position.x == 0 and row.relative == true and row.streaming == false
  and row.combined == false and row.gain == 0.5)
check('no items, no events', #snapshot.items == 0 and #snapshot.events == 0)
check('activity', snapshot.masterActivity > 0)
finish()
)",
        {{"tone.ogg", oggwriter::encodeSine(1, 22050, 4000)},
         {"long.ogg", oggwriter::encodeSine(2, 44100, 44100)},
         {"noise.ogg", oggwriter::wavFile(22050, 100)},
         {"things/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.bin"}])"},
         {"things/sounds.bin", catalogue()}});
    // An unknown preset raises no Lua error, so the log is the only place to see it. 'cave' was
    // accepted just before, which leaves the capital letter as the cause.
    EXPECT_NE(output.find("Failed to find preset: Cave"), std::string::npos) << output;
}

} // namespace
