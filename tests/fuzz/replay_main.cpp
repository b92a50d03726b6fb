// Runs a fuzz target as an ordinary program: `replay_fuzz <target> <file or directory>...`
// passes every file given (or found in a directory given) once to the target's input function.
// `make test` replays each target's seed corpus this way, under the test build's sanitizers, so
// a fixed crash stays fixed. The targets are compiled into this one program with their entry
// points renamed (replay_targets.h, made by tests/CMakeLists.txt); the target's initialisation
// sees the arguments after the target's name, as it would as a program of its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_targets.h"

int main(int argc, char** argv)
{
    const ReplayTarget* target = nullptr;
    for (const ReplayTarget& candidate : kReplayTargets)
        if (argc > 1 && std::strcmp(candidate.name, argv[1]) == 0)
            target = &candidate;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <file or directory>...; targets:", argv[0]);
        for (const ReplayTarget& candidate : kReplayTargets)
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 1;
    }
    // The program's name, then what follows the target's name.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int targetArgc = argc - 1;
    char** targetArgv = args.data();
    if (target->initialize)
        target->initialize(&targetArgc, &targetArgv);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < targetArgc; ++i) {
        const std::filesystem::path path = targetArgv[i];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no input files\n");
        return 1;
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        target->input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
