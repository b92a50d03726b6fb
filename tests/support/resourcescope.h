#pragma once

// A scratch directory mounted as the resource manager's search path and write directory while
// the object lives, then unmounted and removed: the files of a test or a benchmark.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/resources/resourcemanager.h"

namespace support {

class ResourceScope
{
public:
    ResourceScope()
    {
        m_dir = std::filesystem::temp_directory_path() / ("velmora_gfx_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        g_resources.init("test");
        g_resources.addSearchPath(m_dir.generic_string() + "/");
        g_resources.setWriteDir(m_dir.generic_string() + "/");
    }
    ~ResourceScope()
    {
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }
    void write(const std::string& name, std::string_view bytes) const
    {
        std::filesystem::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_dir;
};

} // namespace support
