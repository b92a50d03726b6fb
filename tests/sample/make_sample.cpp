// Writes the made files of the shipped work directory's game module (thing types, sprites and
// the recorded session; see sampleworld.h) into a work directory, by default the repository's
// data/. Run by hand after changing sampleworld.cpp, and commit what it wrote:
//   build/test/tests/make_sample [work directory]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample/sampleworld.h"

int main(int argc, char** argv)
{
    const std::filesystem::path dir = argc > 1 ? argv[1] : VELMORA_SOURCE_DIR "/data";
    for (const auto& [name, bytes] : sampleworld::files()) {
        const std::filesystem::path path = dir / name;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    }
    return 0;
}
