#pragma once

// Fixture makers for the resource-manager tests: temporary directories, native files, zip
// archives (libarchive's writer) and xz / legacy LZMA streams (liblzma's encoders), and a
// test base that starts the virtual file system over a fresh directory tree per test.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <lzma.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "util/exception.h"
#include "support/loghistory.h"

namespace restest {

// The message of the stdext::exception the call throws, or "<no error>".
inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "<no error>";
}

namespace fs = std::filesystem;

inline void writeNative(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write fixture " + path.string());
}

inline std::string readNative(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ArchiveEntry
{
    std::string path;
    std::string data;
    bool directory = false;
};

// A zip archive in memory, entries in the given order.
inline std::string makeZip(const std::vector<ArchiveEntry>& entries)
{
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](struct archive*, void* client, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    for (const ArchiveEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, e.directory ? 0755 : 0644);
        archive_entry_set_size(entry, e.directory ? 0 : static_cast<la_int64_t>(e.data.size()));
        archive_write_header(a, entry);
        if (!e.directory && !e.data.empty())
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

inline std::string lzmaEncode(std::string_view data, bool xzContainer, uint32_t dictSize = 1u << 16)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 1);
    opt.dict_size = dictSize;
    lzma_ret ret;
    if (xzContainer) {
        lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        ret = lzma_stream_encoder(&strm, filters, LZMA_CHECK_CRC32);
    } else {
        ret = lzma_alone_encoder(&strm, &opt);
    }
    if (ret != LZMA_OK)
        throw std::runtime_error("lzma encoder init failed");
    std::string out;
    strm.next_in = reinterpret_cast<const uint8_t*>(data.data());
    strm.avail_in = data.size();
    uint8_t buf[65536];
    do {
        strm.next_out = buf;
        strm.avail_out = sizeof(buf);
        ret = lzma_code(&strm, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buf), sizeof(buf) - strm.avail_out);
    } while (ret == LZMA_OK);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END)
        throw std::runtime_error("lzma encoding failed");
    return out;
}

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-res-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    // The native directory as a "/"-terminated text, the form the program mounts.
    std::string dir(const std::string& sub = {}) const
    {
        return (sub.empty() ? m_path : m_path / sub).generic_string() + "/";
    }

private:
    fs::path m_path;
};

// A fresh virtual file system per test: PhysFS is process-wide, so each test starts it and
// shuts it down again, works in its own temporary tree and restores the current directory.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldCwd = fs::current_path();
        fs::current_path(tmp.path());
        rm.init("test");
        rm.hooks().currentScriptDir = [this] { return scriptDir; };
        rm.hooks().downloadLookup = [this](const std::string& name) -> DownloadedFilePtr {
            const auto it = downloads.find(name);
            return it == downloads.end() ? nullptr : std::make_shared<const std::string>(it->second);
        };
        g_logger.clearHistory();
    }

    void TearDown() override
    {
        rm.terminate();
        fs::current_path(m_oldCwd);
    }

    // A work directory with init.lua, discovered as the program does at start.
    void makeWorkDir(const std::map<std::string, std::string>& files = {})
    {
        writeNative(tmp.path() / "work/init.lua", "-- start");
        for (const auto& [name, data] : files)
            writeNative(tmp.path() / "work" / name, data);
        rm.setExecutablePath(tmp.path() / "work/velmora");
        fs::current_path(tmp.path() / "work");
        ASSERT_TRUE(rm.discoverWorkDir("init.lua"));
    }

    // A separate write directory (the per-user one in the program).
    void makeWriteDir()
    {
        fs::create_directories(tmp.path() / "user");
        ASSERT_TRUE(rm.setWriteDir(tmp.dir("user")));
    }

    bool logged(std::string_view text) const { return loghistory::logged(text); }

    TempDir tmp;
    ResourceManager rm;
    std::string scriptDir;
    std::map<std::string, std::string> downloads;

private:
    fs::path m_oldCwd;
};

} // namespace restest
