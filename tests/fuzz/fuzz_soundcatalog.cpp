// Reads arbitrary bytes as the sound catalogue: its index (a JSON list naming the sound files)
// or one sound file it names (effects, ambience and music tables), the other part being ours,
// then looks up the tables it filled. Nothing may crash, hang or allocate without bound; a
// broken catalogue logs its error and leaves the tables as they were.
//
// Input: one selector byte (bit 0: 0 the index, 1 the sound file), then the part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <google/protobuf/stubs/logging.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "sound/soundmanager.h"
#include "scratchdir.h"

namespace {

std::filesystem::path g_dir;

void write(const std::string& name, std::string_view bytes)
{
    std::ofstream(g_dir / "sounds" / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A sound file of two sounds and an effect of each kind, written as the protobuf wire bytes:
// sound 1 "a.ogg", sound 2 "b.ogg", effect 10 (type 12) on sound 1, effect 11 on sounds 1 and 2.
constexpr char g_soundFile[] = "\x0a\x09\x08\x01\x12\x05\x61\x2e\x6f\x67\x67"
                               "\x0a\x09\x08\x02\x12\x05\x62\x2e\x6f\x67\x67"
                               "\x12\x08\x08\x0a\x10\x0c\x2a\x02\x08\x01"
                               "\x12\x0a\x08\x0b\x10\x0c\x32\x04\x0a\x02\x01\x02";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    // The protobuf library logs every string field that is not UTF-8 on its own.
    google::protobuf::SetLogHandler(nullptr);
    g_dir = fuzzscratch::make("soundcatalog", "sounds");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view part(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool soundFile = data[0] & 1;
    write("catalog-sound.json", soundFile ? std::string_view(R"([{"type":"sounds","file":"sounds.bin"}])") : part);
    write("sounds.bin", soundFile ? part : std::string_view(g_soundFile, sizeof(g_soundFile) - 1));
    if (g_sounds.loadClientFiles("/sounds/")) {
        for (const uint32_t id : {0u, 1u, 2u, 10u, 11u, 0xFFFFFFFFu}) {
            (void)g_sounds.getRandomSoundIds(id);
            (void)g_sounds.getSoundEffectType(id);
            (void)g_sounds.getAudioFileNameById(int(id));
        }
    }
    return 0;
}
