#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include "resource_fixtures.h"
#include "util/checksum.h"
#include "util/crypt.h"

using namespace restest;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

std::string crcText(std::string_view bytes) { return fmt::format("{:x}", stdext::crc32(bytes)); }

// A text whose CRC-32 has leading zero nibbles, found rather than hard-coded.
std::string smallCrcText()
{
    for (int i = 0;; ++i) {
        const std::string candidate = "s" + std::to_string(i);
        if (stdext::crc32(candidate) < 0x10000000u)
            return candidate;
    }
}

class UpdaterTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        makeWorkDir({{"a.txt", "A"}, {"d/x.txt", "X"}, {"d/e/y.txt", "Y"}});
        makeWriteDir();
    }
};

TEST_F(UpdaterTest, FileChecksumIsCachedPerPath)
{
    EXPECT_EQ(rm.fileChecksum("/new.txt"), "");
    writeNative(tmp.path() / "work/new.txt", "first");
    EXPECT_EQ(rm.fileChecksum("/new.txt"), crcText("first"));
    writeNative(tmp.path() / "work/new.txt", "second");
    EXPECT_EQ(rm.fileChecksum("/new.txt"), crcText("first"));

    const std::string small = smallCrcText();
    writeNative(tmp.path() / "work/small.txt", small);
    EXPECT_LT(rm.fileChecksum("/small.txt").size(), 8u);
    EXPECT_EQ(rm.fileChecksum("/small.txt"), crcText(small));
    writeNative(tmp.path() / "work/empty.txt", "");
    EXPECT_EQ(rm.fileChecksum("/empty.txt"), "0");
}

TEST_F(UpdaterTest, FilesChecksums)
{
    using Map = std::map<std::string, std::string>;
    const Map all = {
        {"/a.txt", crcText("A")},
        {"/d/e/y.txt", crcText("Y")},
        {"/d/x.txt", crcText("X")},
        {"/init.lua", crcText("-- start")},
    };
    struct Case
    {
        std::vector<std::string> paths;
        Map expected;
    };
    const std::vector<Case> cases = {
        {{}, all},
        {{"/"}, all},
        {{"a.txt"}, {{"/a.txt", crcText("A")}}},
        {{"/d"}, {{"/d/e/y.txt", crcText("Y")}, {"/d/x.txt", crcText("X")}}},
        {{"/d/x.txt", "d", "", "/missing"}, {{"/d/e/y.txt", crcText("Y")}, {"/d/x.txt", crcText("X")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rm.filesChecksums(c.paths), c.expected) << ::testing::PrintToString(c.paths);
}

TEST_F(UpdaterTest, Sha256)
{
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    writeNative(tmp.path() / "work/abc.txt", "abc");
    EXPECT_EQ(rm.fileSha256("/abc.txt"), abc);
    EXPECT_EQ(rm.fileSha256InWorkDir("abc.txt"), abc);
    EXPECT_EQ(rm.fileSha256("/missing"), "");
    EXPECT_EQ(rm.fileSha256InWorkDir("../work/abc.txt"), "");
}

TEST_F(UpdaterTest, UpdateFilesWritesVerifiedDownloadsIntoTheWorkDir)
{
    downloads["a.txt"] = "new A";
    downloads["dir/b.txt"] = "B";
    downloads["forged.txt"] = "forged";
    downloads["signed.txt"] = "abc";

    rm.updateFiles({"/a.txt", "dir/b.txt", "/missing.txt", "/forged.txt", "/signed.txt", "/"},
                   {{"/forged.txt", g_crypt.sha256("the real one")},
                    {"/signed.txt", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}});

    EXPECT_TRUE(logged("Updating client, 6 files"));
    EXPECT_EQ(readNative(tmp.path() / "work/a.txt"), "new A");
    EXPECT_EQ(readNative(tmp.path() / "work/dir/b.txt"), "B");
    EXPECT_EQ(readNative(tmp.path() / "work/signed.txt"), "abc");
    EXPECT_FALSE(fs::exists(tmp.path() / "work/forged.txt"));
    EXPECT_TRUE(logged("Checksum mismatch for file: forged.txt"));
    EXPECT_TRUE(logged("Cannot find file: missing.txt in downloads"));
    EXPECT_TRUE(logged("Cannot find file: / in downloads"));

    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));
    EXPECT_EQ(rm.getSearchPaths().front(), rm.getWorkDir());
}

TEST_F(UpdaterTest, UpdateExecutableWritesACompleteRunnableCopy)
{
    rm.setExecutablePath(tmp.path() / "work/velmora");
    downloads["bin/velmora"] = "#!/bin/sh\n";
    rm.updateExecutable("/bin/velmora", g_crypt.sha256("#!/bin/sh\n"));

    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(tmp.path() / "work"))
        if (e.path().filename().string().starts_with("velmora-"))
            copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_THAT(copies[0].filename().string(), ::testing::MatchesRegex("velmora-[0-9]+"));
    EXPECT_EQ(readNative(copies[0]), "#!/bin/sh\n");
    struct stat st;
    ASSERT_EQ(::stat(copies[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));
}

using UpdaterDeathTest = UpdaterTest;

TEST_F(UpdaterDeathTest, UpdateExecutableFailuresAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rm.setExecutablePath(tmp.path() / "work/velmora");
    downloads["abc"] = "payload";
    EXPECT_EXIT(rm.updateExecutable("ab"), ::testing::ExitedWithCode(255), "Invalid executable name");
    EXPECT_EXIT(rm.updateExecutable("/xyz"), ::testing::ExitedWithCode(255),
                "Cannot find executable: xyz in downloads");
    EXPECT_EXIT(rm.updateExecutable("abc", g_crypt.sha256("other")), ::testing::ExitedWithCode(255),
                "Executable checksum mismatch: abc");
    // None of them left a copy for the launcher check.
    for (const auto& e : fs::directory_iterator(tmp.path() / "work"))
        EXPECT_FALSE(e.path().filename().string().starts_with("velmora-")) << e.path();
}

class LauncherCheckTest : public ResourcesTest
{
protected:
    fs::path app() const { return tmp.path() / "app"; }

    void place(const std::string& name, int ageSeconds, const std::string& body = "#!/bin/sh\n",
               fs::perms perms = fs::perms(0755))
    {
        writeNative(app() / name, body);
        fs::permissions(app() / name, perms, fs::perm_options::replace);
        fs::last_write_time(app() / name, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }

    std::vector<std::string> remaining() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(app()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool check()
    {
        rm.setExecutablePath(app() / "velmora");
        return rm.launcherCheck({(app() / "velmora").string(), "--user-dir=p", "two words"});
    }
};

TEST_F(LauncherCheckTest, StartsTheNewestTrustedCopyThenRemovesOlderOnes)
{
    // The started copy reports the arguments it was given.
    const std::string reporter = "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                                 "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started\"\n";
    place("velmora", 500);
    place("velmora-100", 100, reporter);
    place("Velmora-old", 300);
    place("velmora.sh", 10);                                    // other extension: not the family
    place("velmora-shared", 5, "#!/bin/sh\n", fs::perms(0757)); // others may write it
    place("velmora-groupw", 5, "#!/bin/sh\n", fs::perms(0775)); // the group may write it
    place("velmora-plain", 5, "data", fs::perms(0644));         // not executable
    place("other-1", 1);

    EXPECT_TRUE(check());
    for (int i = 0; i < 500 && !fs::exists(app() / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readNative(app() / "started"), "--user-dir=p|two words|");
    EXPECT_THAT(remaining(), ElementsAre("other-1", "started", "velmora", "velmora-100", "velmora-groupw",
                                         "velmora-plain", "velmora-shared", "velmora.sh"));
}

TEST_F(LauncherCheckTest, AFailedStartKeepsEverything)
{
    place("velmora", 500);
    place("velmora-1", 100,
          "\x7f"
          "ELF garbage that cannot run");
    place("velmora-2", 300);
    EXPECT_FALSE(check());
    EXPECT_TRUE(logged("Unable to start the updated executable"));
    EXPECT_THAT(remaining(), ElementsAre("velmora", "velmora-1", "velmora-2"));
}

TEST_F(LauncherCheckTest, RunningCopyIsNewest)
{
    place("velmora", 10);
    EXPECT_FALSE(check());
    EXPECT_THAT(remaining(), ElementsAre("velmora"));

    place("velmora-1", 100);
    place("velmora-2", 200);
    EXPECT_FALSE(check());
    EXPECT_THAT(remaining(), ElementsAre("velmora"));

    // A directory that cannot be examined starts nothing.
    rm.setExecutablePath(tmp.path() / "gone/velmora");
    EXPECT_FALSE(rm.launcherCheck({"velmora"}));
}

TEST(ExecutableFamily, NamesAndExtensions)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/x/Client.exe", "client"}, {"client-old.exe", "client"},      {"client-1700000000.exe", "client"},
        {"velmora", "velmora"},      {"velmora-1700000000", "velmora"}, {"/a/b/Velmora-x-y", "velmora"},
    };
    for (const auto& [file, family] : cases)
        EXPECT_EQ(ResourceManager::executableFamilyName(file), family) << file;
}

} // namespace
