#pragma once

// The scratch folder a fuzz target writes its files into: one per process, removed when the
// process ends, whether the run ends normally (libFuzzer's time or run limit, the end of a
// corpus replay) or a sanitizer reports a fault. A target has no teardown of its own, and each
// replay of `make test` used to leave its folder behind. It lies in memory (/dev/shm) where the
// system has that, since a run writes millions of files, else in the temporary folder.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/resources/resourcemanager.h"

// Present in every sanitizer runtime; absent in a build without one.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace fuzzscratch {

inline std::filesystem::path& current()
{
    static std::filesystem::path path;
    return path;
}

inline void removeCurrent()
{
    std::error_code ec;
    if (!current().empty())
        std::filesystem::remove_all(current(), ec);
}

// Makes <base>/velmora_fuzz_<name>_<pid> (and `sub` inside it) and answers its path. One folder
// per process: a second call answers the first folder.
inline std::filesystem::path make(const std::string& name, const std::string& sub = {})
{
    if (current().empty()) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        current() = base / ("velmora_fuzz_" + name + "_" + std::to_string(::getpid()));
        std::atexit(removeCurrent);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(removeCurrent);
    }
    std::filesystem::create_directories(sub.empty() ? current() : current() / sub);
    return current();
}

} // namespace fuzzscratch

namespace fuzzinput {

// The scratch folder made the resource manager's search path, into which each input writes the
// files the reader under test opens. Made on first use.
class ScratchDir
{
public:
    // The folder, with the resource manager initialised to search it.
    static const std::filesystem::path& path()
    {
        static const std::filesystem::path dir = [] {
            std::filesystem::path made = fuzzscratch::make("input");
            g_resources.init("fuzz");
            g_resources.addSearchPath(made.generic_string() + "/");
            return made;
        }();
        return dir;
    }

    // Writes `bytes` to `name` (relative to the folder; its folders are made), replacing it.
    static void write(const std::string& name, std::string_view bytes)
    {
        const std::filesystem::path file = path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }

    static void remove(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::remove(path() / name, ignored);
    }
};

} // namespace fuzzinput
