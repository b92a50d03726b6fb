// What Lua sees of sound: g_sounds (with its debug snapshot as a table), then the classes
// SoundSource (with the source kinds CombinedSoundSource and StreamSoundSource, which add
// nothing of their own but must be known to present the objects g_sounds.play returns),
// SoundEffect and SoundChannel.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/bindings.h"
#include "bindings/soundbindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "sound/soundchannel.h"
#include "sound/sounddebug.h"
#include "sound/soundeffect.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sound/streamsoundsource.h"

namespace {

// Turns sound state into Lua values and exposes the sound classes to scripts. Small helpers each
// write one key into the table on top of g_lua's stack; pushRow and setList build on them to make
// row tables and arrays, and luavalue_push joins those into one snapshot table.
// registerSoundBindings then fills g_sounds and the source, effect and channel classes. The
// helpers share the one Lua stack, so each must leave it as found, with the target table back on
// top, or the next key would land in the wrong place.
void setNumber(const char* key, double value)
{
    g_lua.pushNumber(value);
    // Once the value is pushed, the table sits one below it at -2. Setting the field pops the
    // value, so the table is on top again for the next helper.
    g_lua.setField(key, -2);
}
void setBoolean(const char* key, bool value)
{
    g_lua.pushBoolean(value);
    g_lua.setField(key, -2);
}
void setString(const char* key, std::string_view value)
{
    g_lua.pushString(value);
    g_lua.setField(key, -2);
}
// A map position as {x, y, z}; the off-map marker (65535, 65535, 255) of a row without a
// position is nil, as the game's positions are.
void setPosition(const char* key, const SoundPosition& position)
{
    // All three coordinates must match: (65535, 65535, 7) still becomes a table. Assigning nil to
    // a fresh row stores no key, so a script reading it gets nil and pairs() skips it.
    if (position.x == 65535 && position.y == 65535 && position.z == 255) {
        g_lua.pushNil();
        g_lua.setField(key, -2);
        return;
    }
    // From here the new inner table is on top, so the three setNumber calls fill it and not the
    // row. The last setField hangs it in the row and pops it.
    g_lua.createTable(0, 3);
    setNumber("x", position.x);
    setNumber("y", position.y);
    setNumber("z", position.z);
    g_lua.setField(key, -2);
}

// A record member as Lua sees it: booleans, numbers, texts and the two position kinds.
void setValue(const char* key, bool value) { setBoolean(key, value); }
// bool is arithmetic too, but the plain bool overload wins over a template on an equal match, so
// flags stay booleans in Lua. Integers pass through double and are exact up to 2^53.
template<typename Number>
    requires std::is_arithmetic_v<Number>
void setValue(const char* key, Number value) { setNumber(key, static_cast<double>(value)); }
// Takes std::string members. A const char* member would not arrive here: it converts to bool more
// readily than to std::string, and Lua would see true instead of the text.
void setValue(const char* key, const std::string& value) { setString(key, value); }
void setValue(const char* key, const SoundPosition& value) { setPosition(key, value); }
void setValue(const char* key, const Point& value)
{
    // The push must leave exactly one value, since setField below expects the row at -2; the
    // returned count is not used.
    luavalue_push(value);
    g_lua.setField(key, -2);
}

// Pairs a Lua key with a pointer to a record member. The member's type travels in the pair's type,
// which lets pushRow choose the matching setValue at compile time. Just the key's pointer is kept,
// so pass string literals.
template<typename Row, typename Member>
constexpr std::pair<const char*, Member Row::*> field(const char* key, Member Row::*member)
{
    return {key, member};
}

// The row as one table with a key per listed member, in the order listed.
template<typename Row, typename... Member>
void pushRow(const Row& row, std::pair<const char*, Member Row::*>... fields)
{
    // The field count only presizes the table. The comma fold below writes the keys from left to
    // right, each call leaving the row table on top for the next.
    g_lua.createTable(0, static_cast<int>(sizeof...(fields)));
    (setValue(fields.first, row.*fields.second), ...);
}

// Builds an array under key in the table on top. The push callback must leave exactly one new
// value on the stack for each row, as pushRow does; none or two would make rawSeti store the wrong
// thing.
template<typename Row, typename Push>
void setList(const char* key, const std::vector<Row>& rows, Push push)
{
    // An empty vector still yields an empty table rather than nil, so scripts can loop over the
    // list without testing it first.
    g_lua.createTable(static_cast<int>(rows.size()), 0);
    int n = 0;
    for (const Row& row : rows) {
        push(row);
        // Pre-increment makes the indices start at 1, as Lua arrays do: three rows get 1, 2 and 3,
        // and # and ipairs work on the result.
        g_lua.rawSeti(++n);
    }
    g_lua.setField(key, -2);
}

} // namespace

// The snapshot as one table, each list an array of row tables (keys as the record fields).
int luavalue_push(const SoundDebugSnapshot& snapshot)
{
    // Nine keys: five plain figures and four lists. The number is a size hint, so a new key works
    // without changing it, at the cost of a possible rehash.
    g_lua.createTable(0, 9);
    setBoolean("audioEnabled", snapshot.audioEnabled);
    setBoolean("debugMode", snapshot.debugMode);
    setNumber("masterVolume", snapshot.masterVolume);
    setNumber("masterActivity", snapshot.masterActivity);
    setNumber("totalSources", snapshot.totalSources);
    setList("channels", snapshot.channels, [](const SoundDebugChannel& row) {
        using R = SoundDebugChannel;
        // Row is deduced from the record and from every field pair, and they must agree. A member
        // inherited from a base struct would give a pointer of the base's type and fail to
        // compile.
        pushRow(row, field("id", &R::id), field("name", &R::name), field("gain", &R::gain),
                field("enabled", &R::enabled), field("activeSources", &R::activeSources),
                field("activity", &R::activity));
    });
    setList("sources", snapshot.sources, [](const SoundDebugSource& row) {
        using R = SoundDebugSource;
        pushRow(row, field("name", &R::name), field("channelName", &R::channelName), field("kind", &R::kind),
                field("channelId", &R::channelId), field("gain", &R::gain), field("position", &R::position),
                field("relative", &R::relative), field("looping", &R::looping), field("streaming", &R::streaming),
                field("combined", &R::combined));
    });
    setList("items", snapshot.items, [](const SoundDebugItem& row) {
        using R = SoundDebugItem;
        // Seven keys for an item with a map position, six for one without, because a nil position
        // leaves no entry.
        pushRow(row, field("itemId", &R::itemId), field("effectId", &R::effectId),
                field("audioFileId", &R::audioFileId), field("itemCount", &R::itemCount),
                field("distance", &R::distance), field("position", &R::position), field("fileName", &R::fileName));
    });
    setList("events", snapshot.events, [](const SoundDebugEvent& row) {
        using R = SoundDebugEvent;
        pushRow(row, field("soundEffectId", &R::soundEffectId), field("audioFileId", &R::audioFileId),
                field("soundSource", &R::soundSource), field("channelId", &R::channelId), field("gain", &R::gain),
                field("distance", &R::distance), field("timestamp", &R::timestamp), field("ageMs", &R::ageMs),
                field("secondary", &R::secondary), field("position", &R::position), field("fileName", &R::fileName));
    });
    // One value is left on the stack, the finished table.
    return 1;
}

// Registers the Lua side of sound. Each table or class is registered before methods are bound to
// it, and SoundSource comes before the two classes that name it as their base.
void registerSoundBindings()
{
    LuaInterface& lua = g_lua;
    SoundManager* sounds = &g_sounds;
    lua.registerSingletonClass("g_sounds");
    // The C++ method is a template argument and the string is the name scripts use, so renaming
    // the method in C++ leaves scripts working as long as the string stays.
    lua.bindSingletonMethod<&SoundManager::preload>("g_sounds", "preload", sounds);
    lua.bindSingletonMethod<&SoundManager::play>("g_sounds", "play", sounds);
    lua.bindSingletonMethod<&SoundManager::getChannel>("g_sounds", "getChannel", sounds);
    lua.bindSingletonMethod<&SoundManager::stopAll>("g_sounds", "stopAll", sounds);
    lua.bindSingletonMethod<&SoundManager::enableAudio>("g_sounds", "enableAudio", sounds);
    lua.bindSingletonMethod<&SoundManager::disableAudio>("g_sounds", "disableAudio", sounds);
    lua.bindSingletonMethod<&SoundManager::setAudioEnabled>("g_sounds", "setAudioEnabled", sounds);
    lua.bindSingletonMethod<&SoundManager::isAudioEnabled>("g_sounds", "isAudioEnabled", sounds);
    lua.bindSingletonMethod<&SoundManager::getAudioDevices>("g_sounds", "getAudioDevices", sounds);
    lua.bindSingletonMethod<&SoundManager::getAudioDevice>("g_sounds", "getAudioDevice", sounds);
    lua.bindSingletonMethod<&SoundManager::setAudioDevice>("g_sounds", "setAudioDevice", sounds);
    // This is the manager's own member, unrelated to the local setPosition helper above that
    // writes a table field.
    lua.bindSingletonMethod<&SoundManager::setPosition>("g_sounds", "setPosition", sounds);
    lua.bindSingletonMethod<&SoundManager::createSoundEffect>("g_sounds", "createSoundEffect", sounds);
    lua.bindSingletonMethod<&SoundManager::isEaxEnabled>("g_sounds", "isEaxEnabled", sounds);
    lua.bindSingletonMethod<&SoundManager::loadClientFiles>("g_sounds", "loadClientFiles", sounds);
    lua.bindSingletonMethod<&SoundManager::getAudioFileNameById>("g_sounds", "getAudioFileNameById", sounds);
    lua.bindSingletonMethod<&SoundManager::getRandomSoundIds>("g_sounds", "getRandomSoundIds", sounds);
    lua.bindSingletonMethod<&SoundManager::getSoundEffectType>("g_sounds", "getSoundEffectType", sounds);
    lua.bindSingletonMethod<&SoundManager::refreshProtocolSoundSettings>("g_sounds", "refreshProtocolSoundSettings",
                                                                         sounds);
    lua.bindSingletonMethod<&SoundManager::toggleDebugMode>("g_sounds", "toggleDebugMode", sounds);
    lua.bindSingletonMethod<&SoundManager::isDebugMode>("g_sounds", "isDebugMode", sounds);
    // The returned snapshot reaches the script through luavalue_push above, so a new record member
    // stays invisible to Lua until it is listed there.
    lua.bindSingletonMethod<&SoundManager::getDebugSnapshot>("g_sounds", "getDebugSnapshot", sounds);

    lua.registerBoundClass<SoundSource, LuaObject>();
    // Gives the script a shared_ptr to a plain SoundSource, never to one of the derived kinds.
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
    lua.bindMethod<SoundSource>("setEffect", &SoundSource::setEffect);
    lua.bindMethod<SoundSource>("removeEffect", &SoundSource::removeEffect);

    // The second template argument names the Lua base class, through which these objects answer to
    // the SoundSource methods bound above. No create is bound for either kind.
    lua.registerBoundClass<CombinedSoundSource, SoundSource>();
    lua.registerBoundClass<StreamSoundSource, SoundSource>();

    // Neither this class nor SoundChannel has a create of its own; g_sounds binds
    // createSoundEffect and getChannel instead.
    lua.registerBoundClass<SoundEffect, LuaObject>();
    lua.bindMethod<SoundEffect>("setPreset", &SoundEffect::setPreset);

    lua.registerBoundClass<SoundChannel, LuaObject>();
    // play and stop also exist on g_sounds and SoundSource; each binding belongs to its own table
    // or class, so changing one leaves the others alone.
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
