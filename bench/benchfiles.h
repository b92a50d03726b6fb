#pragma once

// Files the benchmarks write before they measure.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

inline void writeNative(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new folder under the system's temporary folder, named "<prefix>-XXXXXX"; a benchmark that
// cannot make one stops at once.
inline std::filesystem::path makeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}
