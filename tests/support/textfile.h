#pragma once

// A committed file read whole (the documentation checks compare files of docs/ and src/ with
// what the code registers); empty when the file cannot be read.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace support {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace support
