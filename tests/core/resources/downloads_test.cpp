/*
 * Checks how the resource manager finds finished downloads, writes them to disk, unpacks them and
 * decodes LZMA data. The fixture's `downloads` map stands behind the manager's lookup hook and is
 * read at call time, so a test assigns an entry first and calls `rm` afterwards. Results are
 * judged from outside: files are read natively below the temporary tree, and refusals are
 * recognised by the log text. The write directory "user" lies beside the work directory "work", so
 * a file that lands in the wrong root shows up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include "resource_fixtures.h"

using namespace restest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Every regular file below a native directory, relative and "/"-separated.
std::vector<std::string> filesBelow(const fs::path& dir)
{
    std::vector<std::string> out;
    // The directory iterator throws on a missing directory. Answering an empty list lets a test
    // state that nothing was written even if the destination was never created.
    if (!fs::exists(dir))
        return out;
    // Directories are passed over, so an empty folder left by an extraction does not appear in the
    // result.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), dir).generic_string());
    // Directory iteration has no specified order; sorting makes comparisons with ElementsAre
    // stable.
    std::sort(out.begin(), out.end());
    return out;
}

class DownloadsTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it starts the virtual file system and enters the temporary
        // tree, and both directory makers rely on that.
        ResourcesTest::SetUp();
        makeWorkDir();
        makeWriteDir();
    }
    fs::path user() const { return tmp.path() / "user"; }
};

TEST_F(DownloadsTest, DownloadNames)
{
    downloads["pack.zip"] = "P";
    // Begins with the letters of the marker but has no separator after them. Cutting the marker
    // without checking for the separator would look up "X.zip", which does not exist.
    downloads["downloadsX.zip"] = "X";
    // All four spellings must reduce to the map's key "pack.zip".
    for (const std::string name : {"/downloads/pack.zip", "downloads/pack.zip", "\\downloads\\pack.zip", "pack.zip"}) {
        const DownloadedFilePtr d = rm.getDownloadedFile(name);
        ASSERT_TRUE(d) << name;
        EXPECT_EQ(*d, "P");
    }
    ASSERT_TRUE(rm.getDownloadedFile("downloadsX.zip"));
    EXPECT_EQ(*rm.getDownloadedFile("downloadsX.zip"), "X");
    EXPECT_FALSE(rm.getDownloadedFile("other.zip"));

    // "out" does not exist yet, so this also shows that missing parent directories are created.
    EXPECT_TRUE(rm.writeDownloadedFile("/downloads/pack.zip", "\\out\\p.bin", false));
    EXPECT_EQ(readNative(user() / "out/p.bin"), "P");
    EXPECT_FALSE(rm.writeDownloadedFile("missing", "m.bin", false));
    EXPECT_TRUE(logged("Cannot find downloaded file 'missing'"));

    // Destinations stay inside the write directory.
    for (const std::string dest : {"../escape.bin", "a/../../escape.bin", "..\\escape.bin"})
        EXPECT_FALSE(rm.writeDownloadedFile("pack.zip", dest, false)) << dest;
    // A readable archive is needed here, so that the refusal comes from the destination and not
    // from the data.
    downloads["real.zip"] = makeZip({{"f.txt", "f"}});
    EXPECT_FALSE(rm.extractDownloadedArchive("real.zip", "../out", "", false));
    // The parent of the write directory is where a destination with one surplus ".." would end up.
    EXPECT_FALSE(fs::exists(tmp.path() / "escape.bin"));
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
}

TEST_F(DownloadsTest, ArchiveEntryPaths)
{
    struct Case
    {
        std::string entry, prefix;
        bool strip;
        // Empty when the entry is not extracted, because it is not selected, is refused or has no
        // path left.
        std::string expected;
    };
    // The prefix must match whole path parts, at the start or after a "/". For
    // "build/client/a/b.txt" and "client", "build/" is dropped either way; stripping also removes
    // "client/", giving "a/b.txt". Without a prefix, stripping removes the top folder, but
    // "readme.txt" has none and stays. A ".." is accepted while it stays below the root: "a/../x"
    // gives "x", "a/../../x" gives nothing.
    const std::vector<Case> cases = {
        {"client/a/b.txt", "client", true, "a/b.txt"},
        {"build/client/a/b.txt", "client", true, "a/b.txt"},
        {"build/client/a/b.txt", "client", false, "client/a/b.txt"},
        {"myclient/a.txt", "client", true, ""},
        {"myclient/x/client/a.txt", "client", true, "a.txt"}, // first occurrence after a "/"
        {"top/a/b.txt", "", true, "a/b.txt"},
        {"readme.txt", "", true, "readme.txt"},
        {"bin/client.exe", "client.exe", false, "client.exe"},
        {"bin/client.exe", "/client.exe", true, ""},
        {"data\\x.png", "\\data", true, "x.png"},
        {"./a/./b.txt", "", false, "a/b.txt"},
        {"././a.txt", "", false, "a.txt"},
        {"../x", "", false, ""},
        {"a/../../x", "", false, ""},
        {"a/../x", "", false, "x"},
        {"C:/x", "", false, ""},
        {"./a:/x", "", false, ""}, // a drive that only normalising brings to the front
        {"b/../C:/x", "", false, ""},
        {"/etc/passwd", "", false, ""},
        {"client/../../x", "client", true, ""},
        {"a/..", "", false, ""},
        {"", "", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceManager::resolveArchiveEntryPath(c.entry, c.prefix, c.strip), c.expected)
            << c.entry << " with prefix '" << c.prefix << "' strip " << c.strip;
}

TEST_F(DownloadsTest, ExtractSelectsAndStripsByPrefix)
{
    // Two entries resolve to "a/b.txt" once "client" is stripped. The later one overwrites the
    // earlier, so the order of this list decides that "second" is found below.
    downloads["pack.zip"] = makeZip({
        {"client/", "", true},
        {"client/a/b.txt", "first"},
        {"build/client/a/b.txt", "second"},
        {"build/client/c.txt", "c"},
        {"myclient/a.txt", "no"},
    });
    EXPECT_TRUE(rm.extractDownloadedArchive("pack.zip", "/out", "client", true));
    EXPECT_THAT(filesBelow(user()), ElementsAre("out/a/b.txt", "out/c.txt"));
    EXPECT_EQ(readNative(user() / "out/a/b.txt"), "second");

    EXPECT_TRUE(rm.extractDownloadedZip("/downloads/pack.zip", "kept", "client", false));
    EXPECT_THAT(filesBelow(user() / "kept"), ElementsAre("client/a/b.txt", "client/c.txt"));
}

TEST_F(DownloadsTest, ExtractNeverLeavesTheDestination)
{
    // From "dest", the first two entries would land in the write directory itself, outside the
    // destination.
    downloads["evil.zip"] = makeZip({
        {"../escaped.txt", "x"},
        {"a/../../escaped2.txt", "x"},
        {"/abs.txt", "x"},
        {"C:/drive.txt", "x"},
        {"./ok/./fine.txt", "fine"},
    });
    // Refused entries are skipped without failing the call, since one acceptable entry was
    // written.
    EXPECT_TRUE(rm.extractDownloadedArchive("evil.zip", "dest", "", false));
    EXPECT_THAT(filesBelow(tmp.path()), ::testing::Contains("user/dest/ok/fine.txt"));
    for (const std::string& f : filesBelow(tmp.path()))
        EXPECT_EQ(f.find("escaped"), std::string::npos) << f;
    // The exact list also catches "abs.txt" and "drive.txt", whose names the search for "escaped"
    // would miss.
    EXPECT_THAT(filesBelow(user()), ElementsAre("dest/ok/fine.txt"));
}

TEST_F(DownloadsTest, ExtractFailures)
{
    downloads["dirs.zip"] = makeZip({{"a/", "", true}, {"a/b/", "", true}});
    downloads["skipped.zip"] = makeZip({{"other/x.txt", "x"}});
    downloads["empty.zip"] = "";
    downloads["junk.zip"] = "this is no archive at all";

    struct Case
    {
        std::string name, message;
    };
    const std::vector<Case> cases = {
        {"dirs.zip", ""}, // nothing written, nothing failed: still false
        {"skipped.zip", ""},
        {"missing.zip", "Cannot find downloaded archive 'missing.zip'"},
        {"empty.zip", "Downloaded archive 'empty.zip' is empty"},
        {"junk.zip", "downloaded archive 'junk.zip'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case could satisfy the check.
        g_logger.clearHistory();
        EXPECT_FALSE(rm.extractDownloadedArchive(c.name, "out", "client", false));
        if (!c.message.empty()) {
            EXPECT_TRUE(logged(c.message) || logged("Unable to read archive '" + c.name + "'"));
        }
    }
    EXPECT_TRUE(filesBelow(user()).empty());
}

TEST_F(DownloadsTest, ExtractedEntrySizeIsCapped)
{
    rm.setArchiveEntrySizeLimit(1000);
    downloads["ok.zip"] = makeZip({{"at-limit.bin", std::string(1000, 'a')}});
    // The small entry comes first, so it is already on disk when the oversized one stops the
    // extraction.
    downloads["big.zip"] = makeZip({{"small.txt", "s"}, {"over.bin", std::string(1001, 'b')}});

    EXPECT_TRUE(rm.extractDownloadedArchive("ok.zip", "", "", false));
    EXPECT_EQ(fs::file_size(user() / "at-limit.bin"), 1000u);

    EXPECT_FALSE(rm.extractDownloadedArchive("big.zip", "", "", false));
    EXPECT_TRUE(logged("Archive entry 'over.bin' in 'big.zip' exceeds the size limit (1000 bytes)"));
    // What was extracted before stays; the oversized entry leaves nothing behind.
    EXPECT_THAT(filesBelow(user()), ElementsAre("at-limit.bin", "small.txt"));
}

TEST_F(DownloadsTest, WorkDirFormsRestoreTheFileSystem)
{
    downloads["pack.zip"] = makeZip({{"data/x.txt", "x"}});
    downloads["raw.bin"] = "R";
    const auto before = rm.getSearchPaths();

    EXPECT_TRUE(rm.extractDownloadedArchiveToWorkDir("pack.zip", "", "", false));
    EXPECT_TRUE(rm.writeDownloadedFileToWorkDir("raw.bin", "sub/raw.bin", false));
    // A failing call is included, so the checks below cover the restored state after a failure
    // too.
    EXPECT_FALSE(rm.writeDownloadedFileToWorkDir("nothing", "n.bin", false));
    EXPECT_EQ(readNative(tmp.path() / "work/data/x.txt"), "x");
    EXPECT_EQ(readNative(tmp.path() / "work/sub/raw.bin"), "R");

    // The manager's record and PhysFS's own setting are separate; both must be back.
    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));
    EXPECT_STREQ(PHYSFS_getWriteDir(), tmp.dir("user").c_str());
    char** list = PHYSFS_getSearchPath();
    EXPECT_EQ(std::string(list[0]), rm.getWorkDir());
    PHYSFS_freeList(list);
    EXPECT_EQ(rm.getSearchPaths().front(), rm.getWorkDir());
    EXPECT_EQ(rm.getSearchPaths().back(), tmp.dir("user"));
}

TEST_F(DownloadsTest, LzmaDecoding)
{
    std::string payload;
    // Deterministic digits: 0, 919, 838 and so on. The remainders repeat after 1000 steps, 2890
    // characters per round, so 20 rounds give 57800 bytes.
    for (int i = 0; i < 20000; ++i)
        payload += std::to_string(i * 7919 % 1000);

    for (const bool xz : {true, false}) {
        SCOPED_TRACE(xz ? "xz" : "lzma");
        downloads["f.lz"] = lzmaEncode(payload, xz);
        EXPECT_TRUE(rm.writeDownloadedFile("f.lz", "plain.txt", true));
        EXPECT_EQ(readNative(user() / "plain.txt"), payload);

        // The output limit: exactly the limit passes, one byte less of room fails.
        std::string out;
        EXPECT_TRUE(ResourceManager::decompressLzma(downloads["f.lz"], out, payload.size()));
        EXPECT_EQ(out, payload);
        EXPECT_FALSE(ResourceManager::decompressLzma(downloads["f.lz"], out, payload.size() - 1));
        EXPECT_TRUE(logged(fmt::format("LZMA decompression output exceeded limit ({} bytes)", payload.size() - 1)));
    }

    // Damaged data fails, and nothing is written.
    std::string damaged = lzmaEncode(payload, true);
    // XOR with a nonzero value is certain to change the byte, here in the middle of the compressed
    // data.
    damaged[damaged.size() / 2] ^= 0x55;
    downloads["bad.xz"] = damaged;
    EXPECT_FALSE(rm.writeDownloadedFile("bad.xz", "bad.txt", true));
    EXPECT_TRUE(logged("LZMA decompression failed: "));
    EXPECT_FALSE(fs::exists(user() / "bad.txt"));

    // A legacy header that asks for a 1 GiB dictionary is refused before any memory is taken.
    std::string greedy = lzmaEncode("tiny", false);
    // In the legacy header, bytes 1 to 4 hold the dictionary size, lowest byte first: 00 00 00 40
    // reads as 0x40000000.
    greedy[1] = 0;
    greedy[2] = 0;
    greedy[3] = 0;
    greedy[4] = 0x40;
    std::string out;
    EXPECT_FALSE(ResourceManager::decompressLzma(greedy, out));
    EXPECT_TRUE(logged(fmt::format("LZMA decompression failed: {}", static_cast<int>(LZMA_MEMLIMIT_ERROR))));
}

TEST_F(DownloadsTest, ArchiveStubs)
{
    EXPECT_EQ(rm.createArchive({{"a", "b"}}), "");
    EXPECT_TRUE(rm.decompressArchive(makeZip({{"a", "b"}})).empty());
}

} // namespace
