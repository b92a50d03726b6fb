#pragma once

// A folder of the target's own, made the resource manager's search path, into which each input
// writes the files the reader under test opens; removed when the process ends (a fuzz run's end
// or a corpus replay's). It lies in memory (/dev/shm) where the system has that, since a run
// writes millions of files, else in the temporary folder. One per process, made on first use.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/resources/resourcemanager.h"

namespace fuzzinput {

class ScratchDir
{
public:
    // The folder, with the resource manager initialised to search it.
    static const std::filesystem::path& path()
    {
        static ScratchDir dir;
        return dir.m_path;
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

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    ScratchDir()
    {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                              : std::filesystem::temp_directory_path();
        std::string pattern = (base / "velmora_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
        g_resources.init("fuzz");
        g_resources.addSearchPath(m_path.generic_string() + "/");
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::filesystem::path m_path;
};

} // namespace fuzzinput
