// Reads arbitrary bytes as a satellite map directory: file names, each parsed as a chunk name
// and written as a file holding the input's chunk bytes, then the directory indexed for some
// floors and the first chunks it found read, decompressed and decoded. Nothing may crash,
// hang or read outside the file; a refused chunk answers no texture, a refused name is left
// out of the index.
//
// Input: names separated by '\n' up to a 0 byte (at most 8 are written as files: those
// without a path separator), then one selector byte, then the chunk file's bytes.
//   selector  bits 0-3: the first floor indexed; bits 4-7: the last floor indexed

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/view/satellitemap.h"
#include "scratchdir.h"

namespace {

std::filesystem::path g_dir;
constexpr size_t kMaxFiles = 8;
constexpr size_t kMaxNameLength = 160;
// Chunks read per input: each may decompress up to the product's 64 MiB limit.
constexpr size_t kMaxLoads = 2;

bool writableName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxNameLength && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("satellite", "chunks");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\0');
    if (end == std::string_view::npos || end + 1 >= size)
        return 0;
    const std::string_view names = input.substr(0, end);
    const uint8_t selector = data[end + 1];
    const std::string_view chunk = input.substr(end + 2);

    std::filesystem::remove_all(g_dir / "chunks");
    std::filesystem::create_directories(g_dir / "chunks");
    size_t written = 0;
    for (size_t pos = 0; pos <= names.size();) {
        const size_t next = std::min(names.find('\n', pos), names.size());
        const std::string_view name = names.substr(pos, next - pos);
        pos = next + 1;
        SatelliteChunkFile parsed;
        if (SatelliteMap::parseChunkName(name, parsed) &&
            (parsed.key.floor < 0 || parsed.key.floor > 15 || parsed.path != std::string()))
            std::abort(); // an accepted name names a floor of the map and no path yet
        if (written < kMaxFiles && writableName(name)) {
            std::ofstream(g_dir / "chunks" / std::string(name), std::ios::binary)
                .write(chunk.data(), std::streamsize(chunk.size()));
            ++written;
        }
    }

    SatelliteMap map;
    (void)map.loadFloors("/chunks", selector & 15, selector >> 4);
    for (int floor = -1; floor <= 16; ++floor) {
        (void)map.hasChunksForFloor(floor);
        (void)map.hasChunksForView(floor);
        (void)map.hasMinimapChunksForFloor(floor);
    }
    const std::vector<SatelliteChunkFile> files = map.getScannedFiles();
    for (size_t i = 0; i < files.size() && i < kMaxLoads; ++i) {
        (void)map.findChunk(files[i].key, files[i].satellite);
        // Without a started graphics the texture has no size to check (every size is beyond an
        // unknown maximum): the size check of the picture is the loader's own.
        (void)SatelliteMap::loadChunkTexture(files[i].path);
    }
    // The chunk bytes straight, without the file.
    if (files.empty())
        (void)SatelliteMap::decompressChunk(chunk);
    map.clear();
    return 0;
}
