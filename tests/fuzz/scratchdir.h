#pragma once

// The scratch folder a fuzz target writes its files into: one per process in the system's
// temporary folder, removed when the process ends, whether the run ends normally (libFuzzer's
// time or run limit, the end of a corpus replay) or a sanitizer reports a fault. A target has
// no teardown of its own, and each replay of `make test` used to leave its folder behind.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// Makes <temp>/velmora_fuzz_<name>_<pid> (and `sub` inside it) and answers its path. One folder
// per process: a second call answers the first folder.
inline std::filesystem::path make(const std::string& name, const std::string& sub = {})
{
    if (current().empty()) {
        current() = std::filesystem::temp_directory_path() / ("velmora_fuzz_" + name + "_" + std::to_string(::getpid()));
        std::atexit(removeCurrent);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(removeCurrent);
    }
    std::filesystem::create_directories(sub.empty() ? current() : current() / sub);
    return current();
}

} // namespace fuzzscratch
