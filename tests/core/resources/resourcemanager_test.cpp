/*
 * Runs the resource manager against real files in a temporary tree: finding the work directory,
 * mounting search paths and packages, resolving, reading, writing and listing. Expected state is
 * compared in up to three places, which can differ: the manager's own record of search paths,
 * PhysFS's list and the native files. Tests call makeWorkDir before they use virtual paths of the
 * work directory, and makeWriteDir or setWriteDir before plain writes. `scriptDir` and `downloads`
 * feed the manager's hooks at call time, so changing them affects the next call. The fixture
 * aliases add no behaviour and just group test names.
 */
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include "resource_fixtures.h"
#include "util/crypt.h"
#include "util/exception.h"

using namespace restest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The order in which PhysFS itself searches, first entry first. Tests set it against
// rm.getSearchPaths(), which omits the discovered work directory and can hold a path twice.
std::vector<std::string> physfsSearchPath()
{
    std::vector<std::string> out;
    char** list = PHYSFS_getSearchPath();
    // The list ends with a null pointer. A null list gives an empty result.
    for (char** it = list; it && *it; ++it)
        out.emplace_back(*it);
    // The list belongs to PhysFS and goes back to it; the strings were copied above.
    PHYSFS_freeList(list);
    return out;
}

using ResourceDirsTest = ResourcesTest;

TEST_F(ResourceDirsTest, WorkDirIsTheFirstCandidateHoldingTheCheckFile)
{
    // Where init.lua lies (relative to the case's root) -> the work directory found.
    struct Case
    {
        std::vector<std::string> initAt;
        std::string expected; // relative to the case root; "-" when none is found
    };
    // The order tried is the current directory, the executable's directory, its "game_data", its
    // parent, and the parent's "share/lumaris". Cases with two places show which one wins: with
    // init.lua in both "cwd" and "bin", "cwd/" is found. The results are compared as text, so
    // "bin/../" and the double slash in "bin//game_data/" must appear unnormalised.
    const std::vector<Case> cases = {
        {{"cwd", "bin"}, "cwd/"},
        {{"bin", "bin/game_data"}, "bin/"},
        {{"bin/game_data"}, "bin//game_data/"},
        {{"", "share/lumaris"}, "bin/../"},
        {{"share/lumaris"}, "bin/../share/lumaris/"},
        {{}, "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Every case gets its own root, so an init.lua from an earlier case cannot be found.
        const fs::path root = tmp.path() / ("case" + std::to_string(n++));
        fs::create_directories(root / "cwd");
        fs::create_directories(root / "bin");
        for (const std::string& at : c.initAt)
            writeNative(root / at / "init.lua", "--");
        fs::current_path(root / "cwd");

        // Restarting drops the mounts of the previous case. PhysFS is shared by the whole process,
        // so `fresh` works in the session that `rm` starts here, without an init of its own.
        rm.terminate();
        rm.init("test");
        ResourceManager fresh;
        // No such executable is created; the directory part is what the search needs.
        fresh.setExecutablePath(root / "bin/velmora");
        if (c.expected == "-") {
            EXPECT_FALSE(fresh.discoverWorkDir("init.lua"));
            EXPECT_EQ(fresh.getWorkDir(), "");
            // A failed search must leave nothing mounted.
            EXPECT_TRUE(physfsSearchPath().empty());
        } else {
            ASSERT_TRUE(fresh.discoverWorkDir("init.lua"));
            EXPECT_EQ(fresh.getWorkDir(), root.generic_string() + "/" + c.expected);
            EXPECT_THAT(physfsSearchPath(), ElementsAre(fresh.getWorkDir()));
            // The bookkeeping lists only what scripts mounted.
            EXPECT_TRUE(fresh.getSearchPaths().empty());
        }
    }
}

TEST_F(ResourceDirsTest, SearchPathBookkeeping)
{
    makeWorkDir();
    // tmp.dir ends with "/", so appending "mods" below gives a proper path.
    const std::string game = tmp.dir("game");
    fs::create_directories(tmp.path() / "game/mods");
    ASSERT_TRUE(rm.addSearchPath(game, false));

    // "mods" is no directory of its own, but the first recorded entry joined with it is.
    ASSERT_TRUE(rm.addSearchPath("mods", true));
    EXPECT_THAT(rm.getSearchPaths(), ElementsAre(game + "mods", game));
    // Removal goes by the recorded full path; the short name that was used for adding is not
    // found.
    EXPECT_FALSE(rm.removeSearchPath("mods"));
    EXPECT_FALSE(rm.addSearchPath("nothing-here", true));

    // An already mounted path keeps its place but is recorded again.
    ASSERT_TRUE(rm.addSearchPath(game, true));
    EXPECT_THAT(rm.getSearchPaths(), ElementsAre(game, game + "mods", game));
    // The record now holds `game` twice, while PhysFS keeps it once, at the back where it was
    // first mounted, although the second call asked for the front.
    EXPECT_THAT(physfsSearchPath(), ElementsAre(game + "mods", rm.getWorkDir(), game));
    ASSERT_TRUE(rm.removeSearchPath(game));
    // One removal takes out one record, the one nearest the front; the older entry for the same
    // path stays.
    EXPECT_THAT(rm.getSearchPaths(), ElementsAre(game + "mods", game));

    // A write directory is appended at the back; setting it again moves it to the back.
    fs::create_directories(tmp.path() / "user");
    // Mounted behind the write directory to push it off the last place, so that setting the write
    // directory again has something to move past.
    fs::create_directories(tmp.path() / "late");
    ASSERT_TRUE(rm.setWriteDir(tmp.dir("user")));
    ASSERT_TRUE(rm.addSearchPath(tmp.dir("late"), false));
    EXPECT_EQ(physfsSearchPath().back(), tmp.dir("late"));
    ASSERT_TRUE(rm.setWriteDir(tmp.dir("user")));
    EXPECT_EQ(physfsSearchPath().back(), tmp.dir("user"));
    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));

    // A failed change leaves the previous write directory in force, as the last check confirms.
    EXPECT_FALSE(rm.setWriteDir(tmp.dir("missing")));
    EXPECT_TRUE(logged("Unable to set write directory '" + tmp.dir("missing") + "'"));
    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));
}

// Before init (and after terminate) the virtual file system does not exist: every call that
// would reach it fails with the resource manager's own error instead of crashing inside it.
TEST_F(ResourceDirsTest, CallsWithoutTheFileSystemFailWithTheirOwnError)
{
    rm.terminate();
    // The download exists, so the two download calls at the end of the table cannot fail merely
    // because the name is unknown.
    downloads["pack.zip"] = "from store";
    const std::string notStarted = "the resource manager is not initialized";

    // The calls that throw on failure.
    const std::vector<std::pair<std::string, std::function<void()>>> throwing = {
        {"readFileContents", [&] { rm.readFileContents("/init.lua"); }},
        {"readFileStream",
         [&] {
             std::stringstream ss;
             rm.readFileStream("/init.lua", ss);
         }},
        {"openFile", [&] { rm.openFile("/init.lua"); }},
        {"createFile", [&] { rm.createFile("new.txt"); }},
    };
    // The shared text is searched for inside the message, which leaves each call free to put its
    // own words around it.
    for (const auto& [name, call] : throwing)
        EXPECT_THAT(errorOf(call), HasSubstr(notStarted)) << name;

    // The calls that answer false or nothing, and log the reason.
    const std::vector<std::pair<std::string, std::function<bool()>>> answering = {
        {"discoverWorkDir", [&] { return rm.discoverWorkDir("init.lua"); }},
        {"addSearchPath", [&] { return rm.addSearchPath(tmp.dir(), false); }},
        {"removeSearchPath", [&] { return rm.removeSearchPath(tmp.dir()); }},
        {"setWriteDir", [&] { return rm.setWriteDir(tmp.dir()); }},
        {"setupUserWriteDir", [&] { return rm.setupUserWriteDir("velmora"); }},
        {"getUserDir", [&] { return !rm.getUserDir().empty(); }},
        {"fileExists", [&] { return rm.fileExists("/init.lua"); }},
        {"directoryExists", [&] { return rm.directoryExists("/"); }},
        {"getRealDir", [&] { return !rm.getRealDir("/init.lua").empty(); }},
        {"makeDir", [&] { return rm.makeDir("d"); }},
        {"makeDirectories", [&] { return rm.makeDirectories("a/b"); }},
        {"deleteFile", [&] { return rm.deleteFile("/init.lua"); }},
        {"writeFileContents", [&] { return rm.writeFileContents("new.txt", "x"); }},
        {"writeFileContentsToWorkDir", [&] { return rm.writeFileContentsToWorkDir("new.txt", "x"); }},
        {"listDirectoryFiles", [&] { return !rm.listDirectoryFiles("/").empty(); }},
        {"fileChecksum", [&] { return !rm.fileChecksum("/init.lua").empty(); }},
        {"filesChecksums", [&] { return !rm.filesChecksums().empty(); }},
        {"writeDownloadedFile", [&] { return rm.writeDownloadedFile("pack.zip", "pack.zip", false); }},
        {"extractDownloadedArchive", [&] { return rm.extractDownloadedArchive("pack.zip", "out", "", false); }},
    };
    // Calls that return text or a list are wrapped as "not empty", so false means "nothing" for
    // them and plain failure for the others.
    for (const auto& [name, call] : answering) {
        // Each call has to log the reason itself; a leftover message from the previous one must
        // not count.
        g_logger.clearHistory();
        EXPECT_FALSE(call()) << name;
        EXPECT_TRUE(logged(notStarted)) << name;
    }

    // Finished downloads need no file system.
    EXPECT_TRUE(rm.fileExists("/downloads/pack.zip"));
    EXPECT_EQ(rm.readFileContents("/downloads/pack.zip"), "from store");

    // Started again, the same manager works.
    rm.init("test");
    // The mounts ended with the old session, so the work directory has to be discovered again.
    makeWorkDir();
    EXPECT_EQ(rm.readFileContents("/init.lua"), "-- start");
}

TEST_F(ResourceDirsTest, UserWriteDirectory)
{
    makeWorkDir();
    // Without an override: the per-user directory (XDG data home) and the program's folder.
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The text is copied because the pointer from getenv may become invalid once the variable is
    // changed.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", (tmp.path() / "xdg").c_str(), 1);
    // A second manager without an override, sharing the session that `rm` started.
    ResourceManager plain;
    ASSERT_TRUE(plain.setupUserWriteDir("client"));
    EXPECT_EQ(plain.getWriteDir(), plain.getUserDir() + "client");
    EXPECT_THAT(plain.getUserDir(), StartsWith((tmp.path() / "xdg").string()));
    EXPECT_TRUE(fs::is_directory(plain.getWriteDir()));
    // The environment belongs to the whole test process. A variable that was not set is removed
    // again, since an empty one is not the same as none.
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // "--user-dir=profile": relative to the current directory, created, name ignored.
    rm.setUserDirOverride("profile/deep");
    ASSERT_TRUE(rm.setupUserWriteDir("ignored"));
    // makeWorkDir changed the current directory to "work", so the relative override ends up there.
    // The path is kept without a closing "/", unlike those from tmp.dir.
    EXPECT_EQ(rm.getWriteDir(), (fs::current_path() / "profile/deep").generic_string());
    EXPECT_TRUE(fs::is_directory(tmp.path() / "work/profile/deep"));
    EXPECT_FALSE(fs::exists(tmp.path() / "work/profile/deep/ignored"));

    // A regular file where a parent directory is needed makes creation fail for any account,
    // including root, which missing permissions would not do.
    writeNative(tmp.path() / "blocker", "file");
    rm.setUserDirOverride((tmp.path() / "blocker/sub").string());
    EXPECT_FALSE(rm.setupUserWriteDir("x"));
    EXPECT_TRUE(logged("Unable to create user directory '" + (tmp.path() / "blocker/sub").generic_string() + "'"));
}

using ResourcePathsTest = ResourcesTest;

TEST_F(ResourcePathsTest, ResolvePath)
{
    struct Case
    {
        std::string scriptDir;
        bool drawPool;
        std::string path;
        std::string expected;
    };
    // A relative path is joined to the script directory with "/": "/a" and "" give "/a/". While a
    // draw pool is selected, the root takes the script directory's place, so "x.png" becomes
    // "/x.png". A result without a leading "/" gets one. In "/a///b" the first two slashes become
    // one and the scan goes on behind them, which leaves "/a//b".
    const std::vector<Case> cases = {
        {"/modules/game", false, "images/x.png", "/modules/game/images/x.png"},
        {"/modules/game", false, "/images/x.png", "/images/x.png"},
        {"/a", false, "", "/a/"},
        {"", false, "x.png", "/x.png"},
        {"/a", true, "", "/"},
        {"/a", true, "x.png", "/x.png"},
        {"modules", false, "x.png", "/modules/x.png"},
        {"", false, "/a//b", "/a/b"},
        {"", false, "/a///b", "/a//b"}, // replacement is not searched again
    };
    bool drawPool = false;
    // The hook refers to the local flag, so assigning it in the loop changes what the next
    // resolvePath sees.
    rm.hooks().drawPoolSelected = [&] { return drawPool; };
    for (const Case& c : cases) {
        scriptDir = c.scriptDir;
        drawPool = c.drawPool;
        EXPECT_EQ(rm.resolvePath(c.path), c.expected) << c.scriptDir << " + " << c.path;
    }
}

TEST_F(ResourcePathsTest, NameHelpers)
{
    struct Case
    {
        std::string name, type;
        bool isType;
        std::string guessed;
    };
    // The type counts if the name ends with a dot and the type, in the same case. "a.DAT"
    // therefore still gets ".dat" appended, and so does "xdat", which has the letters but no dot.
    const std::vector<Case> cases = {
        {"data/things", "dat", false, "data/things.dat"},
        {"data/things.dat", "dat", true, "data/things.dat"},
        {"a.DAT", "dat", false, "a.DAT.dat"},
        {"dat", "dat", false, "dat.dat"},
        {"xdat", "dat", false, "xdat.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rm.isFileType(c.name, c.type), c.isType) << c.name;
        EXPECT_EQ(rm.guessFilePath(c.name, c.type), c.guessed) << c.name;
    }
    // The name starts after the last "/", "\" or ":", so a path ending in a separator has an empty
    // name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/a/b.png", "b.png"}, {"a\\b\\c.txt", "c.txt"}, {"/a/", ""}, {"C:x.txt", "x.txt"}, {"plain", "plain"}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(rm.getFileName(path), name) << path;
}

TEST_F(ResourcePathsTest, ExistenceAndDownloads)
{
    // The disk copy and the store copy differ in content, so each read below reveals which source
    // answered.
    makeWorkDir({{"data/a.txt", "a"}, {"mods/downloads/pack.zip", "from disk"}});
    downloads["pack.zip"] = "from store";

    struct Case
    {
        std::string path;
        bool file, dir;
    };
    const std::vector<Case> cases = {
        {"/data/a.txt", true, false},
        {"/data", false, true},
        {"/nope", false, false},
        {"/downloads", false, true}, // always a directory, even with nothing downloaded
        {"/downloads/pack.zip", true, false},
        {"/downloads/other.zip", false, false},
        {"/mods/downloads/pack.zip", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rm.fileExists(c.path), c.file) << c.path;
        EXPECT_EQ(rm.directoryExists(c.path), c.dir) << c.path;
    }

    EXPECT_EQ(rm.readFileContents("/downloads/pack.zip"), "from store");
    // The download marker counts only at the start of a path: a file that merely has it
    // inside its path is read from disk, never answered from the store.
    EXPECT_EQ(rm.readFileContents("/mods/downloads/pack.zip"), "from disk");
    // The relative path becomes "/mods/downloads/pack.zip" first and is then tested for the
    // marker. Testing the unresolved text would wrongly answer from the store.
    scriptDir = "/mods";
    EXPECT_EQ(rm.readFileContents("downloads/pack.zip"), "from disk");
    // The answer is the mounted directory that provides the file, not the folder the file lies in.
    EXPECT_EQ(rm.getRealDir("/data/a.txt"), rm.getWorkDir());
    EXPECT_EQ(rm.getRealDir("/nope"), "");
}

TEST_F(ResourcePathsTest, ReadingFiles)
{
    // The length is given because the content has a zero byte in the middle; built from the bare
    // literal, the string would end after "x".
    makeWorkDir({{"empty.txt", ""}, {"b.bin", std::string("x\0y", 3)}});
    EXPECT_EQ(rm.readFileContents("/empty.txt"), "");
    EXPECT_EQ(rm.readFileContents("/b.bin"), std::string("x\0y", 3));
    EXPECT_THAT(errorOf([&] { rm.readFileContents("/nope.txt"); }), StartsWith("unable to open file '/nope.txt': "));
    // The message carries the resolved path: "nope.txt" is reported as "/nope.txt", since the
    // script directory is empty here.
    EXPECT_THAT(errorOf([&] { rm.openFile("nope.txt"); }), StartsWith("unable to open file '/nope.txt': "));

    std::stringstream ss;
    rm.readFileStream("/b.bin", ss);
    EXPECT_EQ(ss.str().substr(0, 3), std::string("x\0y", 3));
    // The stream has to be handed back positioned at its start, ready for the caller to read.
    EXPECT_EQ(ss.get(), 'x');
    std::stringstream empty;
    rm.readFileStream("/empty.txt", empty);
    // An empty file leaves the stream at its end before the caller reads anything.
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.str(), "");
}

// The executable's checksum is the CRC-32 of all its bytes, as g_crypt.crc32 writes it, however
// it is read (this test program is the executable).
TEST_F(ResourcePathsTest, SelfChecksumIsTheCrcOfTheWholeExecutable)
{
    // On Linux this link leads to the running program's own file, wherever the build put it.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An assertion, because a smaller program would not show that the checksum carries over from
    // one block to the next.
    ASSERT_GT(bytes.str().size(), size_t(1) << 20); // more than one block of the reader
    EXPECT_EQ(rm.selfChecksum(), g_crypt.crc32(bytes.str(), false));
}

TEST_F(ResourcePathsTest, WorkDirPaths)
{
    makeWorkDir({{"a/b", "ab"}, {"a/dir/x", "x"}});
    // An empty result means refused. That covers paths that climb out, as "a/../.." does, drive
    // paths, and paths that name the work directory itself, such as "." or "a/..". The accepted
    // ones come back relative, with "/" and without "." or "..": "a/x/../b" becomes "a/b".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"..", ""},   {"../x", ""},    {"a/../..", ""},   {".", ""},        {"", ""},        {"C:/x", ""},
        {"a/..", ""}, {"/a/b", "a/b"}, {"\\a\\b", "a/b"}, {"a/./b", "a/b"}, {"a//b", "a/b"}, {"a/x/../b", "a/b"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(rm.validateWorkDirPath(path), expected) << path;

    EXPECT_TRUE(rm.fileExistsInWorkDir("/a/b"));
    EXPECT_FALSE(rm.fileExistsInWorkDir("a/dir"));
    // This would lead back to an existing file, yet it is refused because it leaves the work
    // directory on the way.
    EXPECT_FALSE(rm.fileExistsInWorkDir("../work/init.lua"));
    EXPECT_EQ(rm.readFileContentsFromWorkDir("a\\b"), "ab");
    // A refused path is quoted as the caller gave it, while a file that cannot be opened is
    // reported with its full native path.
    EXPECT_EQ(errorOf([&] { rm.readFileContentsFromWorkDir("../etc/passwd"); }),
              "invalid workdir file path '../etc/passwd'");
    EXPECT_EQ(errorOf([&] { rm.readFileContentsFromWorkDir("a/missing"); }),
              "unable to open workdir file '" + rm.getWorkDir() + "a/missing'");
}

TEST_F(ResourcePathsTest, WritingFiles)
{
    makeWorkDir({{"data/keep.txt", "k"}});
    makeWriteDir();

    // Plain writes name files in the write directory and create no directories.
    EXPECT_TRUE(rm.writeFileContents("/y.txt", "Y"));
    EXPECT_EQ(readNative(tmp.path() / "user/y.txt"), "Y");
    EXPECT_FALSE(rm.writeFileContents("/x/y.txt", "XY"));
    // The write above failed just because "x" was missing; with the directory made, the same call
    // succeeds.
    EXPECT_TRUE(rm.makeDir("x"));
    EXPECT_TRUE(rm.writeFileContents("/x/y.txt", "XY"));
    EXPECT_EQ(readNative(tmp.path() / "user/x/y.txt"), "XY");
    EXPECT_TRUE(rm.deleteFile("/x/y.txt"));
    EXPECT_FALSE(fs::exists(tmp.path() / "user/x/y.txt"));

    // Parent levels are made in the write directory, even where the work directory already
    // has a directory of that name.
    const std::string payload = "new";
    EXPECT_TRUE(rm.writeFileBuffer("data/sub/new.txt", payload.data(), 3, true));
    EXPECT_EQ(readNative(tmp.path() / "user/data/sub/new.txt"), "new");
    // A file stands where a parent directory is needed. It must be reported and not replaced.
    writeNative(tmp.path() / "user/plainfile", "f");
    EXPECT_FALSE(rm.writeFileBuffer("plainfile/z.txt", payload.data(), 3, true));
    EXPECT_TRUE(logged("Unable to create directory 'plainfile': path is a file"));

    // createFile makes no parent directories either, but reports the failure by throwing, where
    // the write calls return false.
    EXPECT_THAT(errorOf([&] { rm.createFile("no/such/dir.txt"); }),
                StartsWith("failed to create file 'no/such/dir.txt': "));

    // The work-directory form creates its directories there and puts everything back: the
    // work directory first in the search path, the write directory last.
    EXPECT_TRUE(rm.writeFileContentsToWorkDir("/m/n.txt", "MN"));
    EXPECT_EQ(readNative(tmp.path() / "work/m/n.txt"), "MN");
    EXPECT_EQ(rm.getWriteDir(), tmp.dir("user"));
    EXPECT_EQ(physfsSearchPath().front(), rm.getWorkDir());
    EXPECT_EQ(physfsSearchPath().back(), tmp.dir("user"));
    EXPECT_EQ(rm.getSearchPaths().front(), rm.getWorkDir());
    EXPECT_STREQ(PHYSFS_getWriteDir(), tmp.dir("user").c_str());

    // No temporary file is left behind by any of the writes.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(ResourcePathsTest, FailedWriteKeepsTheOldFile)
{
    makeWorkDir();
    makeWriteDir();
    ASSERT_TRUE(rm.writeFileContents("settings.luml", "old settings"));

    // A file-size limit makes the write fail half way, as a full disk would.
    struct rlimit old;
    // The old limit is kept to be put back; it applies to the whole test process, not just to this
    // test.
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when the limit is hit. Ignored, the write fails with
    // an error code that the manager can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old values so that the hard limit stays as it is. Lowering just the soft
    // limit allows raising it again without privileges.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // 100000 bytes against a limit of 4096. The result is stored and checked later, so that test
    // output going to a file is not cut by the same limit.
    const bool wrote = rm.writeFileContents("settings.luml", std::string(100000, 'n'));
    // The limit goes back before the signal handler, so the default action cannot strike in
    // between.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_TRUE(logged("Unable to write file 'settings.luml'"));
    EXPECT_EQ(readNative(tmp.path() / "user/settings.luml"), "old settings");
    // One entry, the settings file itself: the abandoned partial file is gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "user"), fs::directory_iterator()), 1);
}

TEST_F(ResourcePathsTest, ListDirectoryFiles)
{
    makeWorkDir({{"d/e/f.txt", ""}, {"d/g.txt", ""}, {"l/B.txt", ""}, {"l/a.txt", ""}, {"l/_.txt", ""}});
    struct Case
    {
        std::string dir;
        bool full, recursive;
        std::vector<std::string> expected;
    };
    // A recursive listing descends into directories and leaves them out: "/d/e" gives way to
    // "/d/e/f.txt". In byte order "B" (66) comes before "_" (95) and "a" (97). A missing directory
    // gives an empty list, not an error.
    const std::vector<Case> cases = {
        {"/d", true, false, {"/d/e", "/d/g.txt"}},
        {"/d", true, true, {"/d/e/f.txt", "/d/g.txt"}},
        {"/d", false, false, {"e", "g.txt"}},
        {"/l", false, false, {"B.txt", "_.txt", "a.txt"}}, // byte order
        {"/nope", true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rm.listDirectoryFiles(c.dir, c.full, false, c.recursive), c.expected) << c.dir;

    const auto root = rm.listDirectoryFiles("/", true, false, false);
    EXPECT_THAT(root, ElementsAre("/d", "/init.lua", "/l"));
    scriptDir = "/d";
    EXPECT_THAT(rm.listDirectoryFiles("e", true, false, false), ElementsAre("/d/e/f.txt"));
    // With the third argument true the path is used and returned as given. Resolved against the
    // script directory, "d" would have become "/d/d", which does not exist.
    EXPECT_THAT(rm.listDirectoryFiles("d", true, true, false), ElementsAre("d/e", "d/g.txt"));
}

using ResourcePackagesTest = ResourcesTest;

TEST_F(ResourcePackagesTest, PackagesSortedFirstComeFirst)
{
    // "x.txt" exists in the work directory and in two packages with different content, so reading
    // it shows which mount is searched first.
    makeWorkDir({{"x.txt", "work"},
                 {"z.zip", makeZip({{"z.txt", "z"}})},
                 {"packs/b.zip", makeZip({{"x.txt", "b"}, {"only-b.txt", "b"}})},
                 {"packs/a.zip", makeZip({{"x.txt", "a"}})},
                 {"packs/bad.zip", "not an archive"},
                 {"packs/c.txt", "skip me"}});

    // Packages at the root of the first search-path element.
    rm.searchAndAddPackages("/", ".zip");
    // The work directory already ends with "/", so the recorded path has a double slash. Entries
    // are compared as text, so the expectation has to keep it.
    EXPECT_THAT(rm.getSearchPaths(), ElementsAre(rm.getWorkDir() + "/z.zip"));
    EXPECT_EQ(rm.readFileContents("/z.txt"), "z");

    // The packages lie in /packs of the work directory, and are mounted from there; the one
    // sorted first ends up first.
    rm.searchAndAddPackages("/packs", ".zip");
    const std::string packs = rm.getWorkDir() + "/packs/";
    // Newly found packages go before those mounted earlier, and among themselves keep their sorted
    // order: a, b, then z.
    EXPECT_THAT(rm.getSearchPaths(), ElementsAre(packs + "a.zip", packs + "b.zip", rm.getWorkDir() + "/z.zip"));
    // An unreadable package is logged and passed over; its neighbours are still mounted. "c.txt"
    // is left out for its ending.
    EXPECT_TRUE(logged("Unable to read package '" + packs + "bad.zip'"));
    EXPECT_EQ(rm.readFileContents("/x.txt"), "a");
    EXPECT_EQ(rm.readFileContents("/only-b.txt"), "b");

    // A missing packages directory is no error.
    rm.searchAndAddPackages("/nothing", ".zip");
    EXPECT_EQ(rm.getSearchPaths().size(), 3u);
}

TEST_F(ResourcePackagesTest, NativeListingNeverShadowsTheWorkDir)
{
    makeWorkDir({{"modules/m.lua", "good"}});
    // The outside folder repeats two paths of the work directory with other content, so a wrong
    // mount order would show in the reads below.
    writeNative(tmp.path() / "ext/init.lua", "evil");
    writeNative(tmp.path() / "ext/modules/m.lua", "evil");
    writeNative(tmp.path() / "ext/b.txt", "b");

    EXPECT_TRUE(rm.getDirectoryFiles((tmp.path() / "missing").string(), true, true).empty());
    // A missing folder must not be left in the search path either.
    EXPECT_TRUE(rm.getSearchPaths().empty());

    // Bare names from all levels: "m.lua" comes back without "modules/". The list is sorted here
    // because the call's own order is not part of the check.
    auto names = rm.getDirectoryFiles((tmp.path() / "ext").string(), true, true);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("b.txt", "init.lua", "m.lua"));

    // Without recursion the subfolder is listed as an entry of its own, here with full native
    // paths.
    auto full = rm.getDirectoryFiles((tmp.path() / "ext").string(), false, false);
    std::sort(full.begin(), full.end());
    EXPECT_THAT(full,
                ElementsAre((tmp.path() / "ext/b.txt").generic_string(), (tmp.path() / "ext/init.lua").generic_string(),
                            (tmp.path() / "ext/modules").generic_string()));

    // The listed folder is readable, but behind the work directory.
    EXPECT_EQ(rm.readFileContents("/init.lua"), "-- start");
    EXPECT_EQ(rm.readFileContents("/modules/m.lua"), "good");
    EXPECT_EQ(rm.readFileContents("/b.txt"), "b");
    EXPECT_EQ(physfsSearchPath().front(), rm.getWorkDir());

    // A path that exists but is a file throws, unlike the missing folder above, which gives an
    // empty list.
    EXPECT_THROW(rm.getDirectoryFiles((tmp.path() / "ext/b.txt").string(), true, false), fs::filesystem_error);
}

} // namespace
