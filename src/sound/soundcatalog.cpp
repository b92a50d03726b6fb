// The sound catalogue of SoundManager: the JSON index "catalog-sound" naming protobuf sound
// files, the tables read from them, their look-ups, the sounds directory that follows the
// protocol version, and interface sounds played by catalogue id.
// Thread: logic-and-draw.

#include <nlohmann/json.hpp>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "net/netsettings.h"
#include "sound/soundmanager.h"
#include "sounds.pb.h"
#include "util/exception.h"
#include "util/jsondepth.h"

namespace proto = lumaris::protobuf::sounds;

namespace {

// Older clients have no sound catalogue: a missing one is no fault there.
constexpr int kFirstCatalogueVersion = 1300;

} // namespace

// Reads the index and hands its "sounds" entries to loadProtobufSounds in list order. The
// directory is joined to the file names as it stands, so it must end with a slash. True means that
// the index itself was read; a soundbank that cannot be loaded logs its own error and does not
// change this result.
bool SoundManager::loadClientFiles(const std::string& directory)
{
    try {
        const std::string path =
            g_resources.resolvePath(g_resources.guessFilePath(directory + "catalog-sound", "json"));
        const std::string text = g_resources.readFileContents(path);
        // Runs on the raw text ahead of the parser, so text it throws on is never parsed.
        stdext::require_json_depth(text);
        // The flags turn exceptions on and JSON comments off: malformed text lands in the handler
        // below, like the throws of this block.
        const nlohmann::json index = nlohmann::json::parse(text, nullptr, true, false);
        if (!index.is_array())
            throw stdext::exception("the catalogue is not a list");
        for (const nlohmann::json& entry : index) {
            if (!entry.is_object())
                throw stdext::exception("a catalogue entry is not an object");
            const auto type = entry.find("type");
            // An entry whose type is missing, not a string or another word is passed over. The
            // file name is required of "sounds" entries alone.
            if (type == entry.end() || !type->is_string() || type->get<std::string>() != "sounds")
                continue;
            const auto file = entry.find("file");
            // Leaves the loop: soundbanks listed before this entry stay loaded, later ones are not
            // reached.
            if (file == entry.end() || !file->is_string())
                throw stdext::exception("a sounds entry has no file name");
            loadProtobufSounds(directory, file->get<std::string>());
        }
        return true;
    } catch (const std::exception& e) {
        // At version 1299 a failure just returns false; at 1300 it is logged as well.
        if (getClientVersion() >= kFirstCatalogueVersion)
            g_logger.error("Failed to load '{}' (Sounds): {}", directory, e.what());
        return false;
    }
}

bool SoundManager::loadProtobufSounds(const std::string& directory, const std::string& file)
{
    try {
        const std::string bytes = g_resources.readFileContents(g_resources.resolvePath(directory + file));
        proto::Sounds sounds;
        // Parsed whole before any table changes: a broken file leaves the tables as they were.
        if (!sounds.ParseFromString(bytes))
            throw stdext::exception("the file is not a sound catalogue");

        // File names are merged by id and a repeated id takes the latest name, unlike the tables
        // below, which are emptied first and keep the first record of an id.
        for (const proto::Sound& sound : sounds.sound())
            m_audioFileNames[sound.id()] = sound.filename();

        m_soundEffects.clear();
        for (const proto::NumericSoundEffect& effect : sounds.numeric_sound_effect()) {
            NumericSoundEffectEntry entry;
            entry.clientId = effect.id();
            entry.type = static_cast<ClientSoundType>(effect.numeric_sound_type());
            entry.randomPitch = {effect.random_pitch().min_value(), effect.random_pitch().max_value()};
            entry.randomVolume = {effect.random_volume().min_value(), effect.random_volume().max_value()};
            // Without a simple effect soundId stays 0, which getRandomSoundIds reads as no fixed
            // sound.
            if (effect.has_simple_sound_effect())
                entry.soundId = effect.simple_sound_effect().sound_id();
            if (effect.has_random_sound_effect())
                entry.randomSoundId.assign(effect.random_sound_effect().random_sound_id().begin(),
                                           effect.random_sound_effect().random_sound_id().end());
            m_soundEffects.emplace(entry.clientId, std::move(entry)); // a repeated id keeps the first
        }

        m_ambienceStreams.clear();
        for (const proto::AmbienceStream& stream : sounds.ambience_stream()) {
            AmbienceStreamEntry entry{stream.id(), stream.looping_sound_id(), {}};
            for (const proto::DelayedSoundEffect& delayed : stream.delayed_effects())
                entry.delayedEffects.push_back({delayed.numeric_sound_effect_id(), delayed.delay_seconds()});
            m_ambienceStreams.emplace(entry.id, std::move(entry));
        }

        resetAmbience();
        m_ambienceObjects.clear();
        m_objectStreamsByAppearance.clear();
        // Starts again from 0 so that a greater distance from the tables being replaced cannot
        // survive.
        m_maxAmbienceDistance = 0;
        for (const proto::AmbienceObjectStream& stream : sounds.ambience_object_stream()) {
            AmbienceObjectStreamEntry entry;
            entry.id = stream.id();
            entry.countedAppearanceTypes.assign(stream.counted_appearance_types().begin(),
                                                stream.counted_appearance_types().end());
            // A distance of 0 leaves kDefaultMaxDistance in place: streams with 0 and 5 are stored
            // as 8 and 5, and m_maxAmbienceDistance becomes 8.
            if (stream.max_sound_distance() != 0)
                entry.maxSoundDistance = stream.max_sound_distance();
            for (const proto::AppearanceTypesCountSoundEffect& sound : stream.sound_effects())
                entry.soundEffects.push_back({sound.looping_sound_id(), sound.count()});
            // A repeated id keeps the first record, which is indexed once.
            const auto [kept, inserted] = m_ambienceObjects.emplace(entry.id, std::move(entry));
            if (!inserted)
                continue;
            // Reads the stored record through kept, because entry has been moved from by now.
            m_maxAmbienceDistance = std::max(m_maxAmbienceDistance, kept->second.maxSoundDistance);
            // Builds the reverse index, from an appearance to the streams that count it, which
            // getObjectStreamsByAppearance serves.
            for (const uint32_t appearance : kept->second.countedAppearanceTypes)
                m_objectStreamsByAppearance[appearance].push_back(kept->second.id);
        }

        m_musicTemplates.clear();
        for (const proto::MusicTemplate& music : sounds.music_template())
            m_musicTemplates.emplace(music.id(), MusicTemplateEntry{music.id(), music.sound_id(),
                                                                    static_cast<uint32_t>(music.music_type())});

        // Set once the last table is filled, so a soundbank that fails to parse asks for no
        // rebuild.
        m_rebuildPending = true;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load soundbank '{}': {}", file, e.what());
        return false;
    }
}

std::string SoundManager::getAudioFileNameById(int id) const
{
    const auto it = m_audioFileNames.find(static_cast<uint32_t>(id));
    return it != m_audioFileNames.end() ? it->second : std::string();
}

// A non-empty random set wins over the fixed sound. A fixed sound comes back as a list of one, so
// callers handle both kinds alike; an unknown id, or an effect with neither, gives an empty list.
std::vector<uint32_t> SoundManager::getRandomSoundIds(uint32_t id)
{
    const auto it = m_soundEffects.find(id);
    if (it == m_soundEffects.end())
        return {};
    if (!it->second.randomSoundId.empty())
        return it->second.randomSoundId;
    if (it->second.soundId != 0)
        return {it->second.soundId};
    return {};
}

ClientSoundType SoundManager::getSoundEffectType(uint32_t id)
{
    const auto it = m_soundEffects.find(id);
    return it != m_soundEffects.end() ? it->second.type : SoundTypeNone;
}

// The pointer leads into the table itself: it is null for an unknown id and dangles once
// loadProtobufSounds clears the table, so it must not be kept across a load. The same holds for
// the two look-ups that follow.
const NumericSoundEffectEntry* SoundManager::getSoundEffect(uint32_t id) const
{
    const auto it = m_soundEffects.find(id);
    return it != m_soundEffects.end() ? &it->second : nullptr;
}

const AmbienceObjectStreamEntry* SoundManager::getAmbienceObjectStream(uint32_t id) const
{
    const auto it = m_ambienceObjects.find(id);
    return it != m_ambienceObjects.end() ? &it->second : nullptr;
}

const std::vector<uint32_t>* SoundManager::getObjectStreamsByAppearance(uint32_t appearance) const
{
    const auto it = m_objectStreamsByAppearance.find(appearance);
    return it != m_objectStreamsByAppearance.end() ? &it->second : nullptr;
}

int SoundManager::getClientVersion() const { return g_netSettings.getClientVersion(); }

void SoundManager::updateSoundsDir()
{
    // The path is built again only when the protocol version has changed since the last call.
    const int version = m_protocolVersion;
    if (version == m_soundPathVersion)
        return;
    m_soundPathVersion = version;
    // Version 0 gives an empty path, with which resolveClientSoundPath returns the file name
    // unchanged; 1300 gives "/sounds/1300/".
    m_soundPath = version == 0 ? std::string() : fmt::format("/sounds/{}/", version);
}

std::string SoundManager::resolveClientSoundPath(const std::string& fileName)
{
    updateSoundsDir();
    return m_soundPath.empty() ? fileName : m_soundPath + fileName;
}

// The id is tried as an audio file first and as a numeric sound effect second. An id that leads to
// no file name plays nothing and logs nothing.
void SoundManager::playClientSound(int id)
{
    if (id <= 0)
        return;
    std::string name = getAudioFileNameById(id);
    if (name.empty()) {
        const std::vector<uint32_t> sounds = getRandomSoundIds(static_cast<uint32_t>(id));
        // Takes the first sound of the set without drawing one, so the same effect id gives the
        // same file until the tables change.
        if (!sounds.empty())
            name = getAudioFileNameById(static_cast<int>(sounds.front()));
    }
    if (name.empty())
        return;
    playOnChannel(kUiChannel, resolveClientSoundPath(name), 0, 1.0f, 1.0f);
}
