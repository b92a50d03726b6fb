// Reads arbitrary bytes as a downloaded archive (zip, rar, rar5, any compression filter) and
// extracts it into the write directory with a prefix, strip flag and destination chosen by
// the input. Nothing may crash or hang, every entry path that is kept names a place inside
// the destination, and nothing is ever written outside the write directory.
//
// Input: one selector byte, then the archive.
//   bits 0-2  the prefix (see kPrefixes); bit 3: strip it; bits 4-5: the destination

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "scratchdir.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::shared_ptr<const std::string> g_download;

constexpr const char* kPrefixes[] = {"", "client", "client/", "/data/", "a/b.txt", "..", "./x", "\\win\\"};
constexpr const char* kDestinations[] = {"out", "/nested/out/", "", "a/./b"};

[[noreturn]] void fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "%s: '%s'\n", what, path.c_str());
    std::abort();
}

// A kept path is relative, normal and stays below its folder.
void checkContained(const std::string& path)
{
    if (path.empty())
        return;
    // A letter and a colon would name a drive where the client also runs; ']:' is a name.
    const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    if (path.front() == '/' || path.find('\\') != std::string::npos || drive)
        fail("entry path not relative", path);
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = std::string_view(path).substr(start, end - start);
        if (segment == ".." || segment == "." || segment.empty())
            fail("entry path leaves its folder or is not normal", path);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("archive", "user");
    g_resources.init("fuzz");
    if (!g_resources.setWriteDir((g_dir / "user").generic_string() + "/"))
        fail("cannot use the write directory", g_dir.string());
    g_resources.hooks().downloadLookup = [](const std::string& name) -> DownloadedFilePtr {
        return name == "fuzz.zip" ? g_download : nullptr;
    };
    // One input writes a few megabytes at most (the product's cap per entry is far larger).
    g_resources.setArchiveEntrySizeLimit(4u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const std::string prefix = kPrefixes[selector & 7];
    const bool strip = selector & 8;
    const std::string destination = kDestinations[(selector >> 4) & 3];
    g_download = std::make_shared<const std::string>(reinterpret_cast<const char*>(data + 1), size - 1);

    // The names the input's bytes would make, taken straight.
    const std::string raw(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 256));
    checkContained(ResourceManager::resolveArchiveEntryPath(raw, prefix, strip));
    checkContained(ResourceManager::resolveArchiveEntryPath(prefix + "/" + raw, prefix, strip));

    (void)g_resources.extractDownloadedArchive("/downloads/fuzz.zip", destination, prefix, strip);

    for (const fs::directory_entry& entry : fs::directory_iterator(g_dir))
        if (entry.path().filename() != "user")
            fail("written outside the write directory", entry.path().string());
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_dir / "user", ec))
        fs::remove_all(entry.path(), ec);
    g_download.reset();
    return 0;
}
