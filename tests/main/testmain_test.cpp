// The test main's own duties: display programs take turns on one display when no runner gave
// them one, Mesa's GLX library stays loaded for the leak check at exit, and what the tests
// leave in the temporary folder goes with the program.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/displaylock.h"

namespace {

// Sets or clears environment variables for one scope, then puts back what was there.
class EnvScope
{
public:
    void set(const char* name, const char* value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(DisplayLock, OneFilePerServerWhateverTheScreen)
{
    struct Case
    {
        const char* display;
        const char* path;
    };
    const std::vector<Case> cases = {
        {":0", "/tmp/velmora-display-_0.lock"},
        {":0.0", "/tmp/velmora-display-_0.lock"},
        {":0.1", "/tmp/velmora-display-_0.lock"},
        {":12", "/tmp/velmora-display-_12.lock"},
        {"localhost:10.0", "/tmp/velmora-display-localhost_10.lock"},
        {"host.example:3", "/tmp/velmora-display-host.example_3.lock"},
        // Nothing in the name leaves /tmp.
        {"../../etc/x:1", "/tmp/velmora-display-.._.._etc_x_1.lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testmain::displayLockPath(c.display), c.path) << c.display;
}

TEST(DisplayLock, TakenByADisplayProgramOnlyWhenCTestGaveItNoDisplay)
{
    struct Case
    {
        const char* name;
        bool displayProgram;
        const char* display;
        const char* groupCount;
        const char* group0;
        const char* group0Display;
        bool listing;
        bool wanted;
    };
    const std::vector<Case> cases = {
        {"plain ctest under one display", true, ":5", nullptr, nullptr, nullptr, false, true},
        {"a person running the program", true, ":0.0", nullptr, nullptr, nullptr, false, true},
        {"the runner's own display", true, ":5", "1", "display", "id:d7,slots:1", false, false},
        {"the runner's current display", true, ":5", "1", "display", "id:current,slots:1", false, false},
        {"a group of another resource", true, ":5", "1", "gpu", nullptr, false, true},
        {"display among several types", true, ":5", "1", "gpu,display", "id:d3,slots:1", false, false},
        {"a group named without its slot", true, ":5", "1", "display", nullptr, false, true},
        {"listing the tests", true, ":5", nullptr, nullptr, nullptr, true, false},
        {"no display at all", true, nullptr, nullptr, nullptr, nullptr, false, false},
        {"an empty display", true, "", nullptr, nullptr, nullptr, false, false},
        {"any other test program", false, ":5", nullptr, nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        EnvScope env;
        env.set("DISPLAY", c.display);
        env.set("CTEST_RESOURCE_GROUP_COUNT", c.groupCount);
        env.set("CTEST_RESOURCE_GROUP_0", c.group0);
        env.set("CTEST_RESOURCE_GROUP_0_DISPLAY", c.group0Display);
        env.set("CTEST_RESOURCE_GROUP_0_GPU", nullptr);
        std::string program = "test_x_display", filter = "--gtest_filter=A.*", list = "--gtest_list_tests";
        std::vector<char*> argv = {program.data(), filter.data()};
        if (c.listing)
            argv.push_back(list.data());
        argv.push_back(nullptr);
        EXPECT_EQ(testmain::wantsDisplayLock(c.displayProgram, int(argv.size()) - 1, argv.data()), c.wanted) << c.name;
    }
}

// Whether another process could take the lock of `path` right now (it does not wait).
bool freeInAnotherProcess(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DisplayLock, HeldForTheHolderUntilItCloses)
{
    const std::string path = testmain::displayLockPath(":velmora-lock-test-" + std::to_string(getpid()));
    const int fd = testmain::takeDisplayLock(path);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(freeInAnotherProcess(path));

    // A second program that waits for it gets it once the first ends.
    // (The child drops its copy of the parent's descriptor, which shares the parent's lock.)
    const pid_t waiter = fork();
    if (waiter == 0) {
        close(fd);
        _exit(testmain::takeDisplayLock(path) >= 0 ? 0 : 1);
    }
    close(fd);
    int status = 0;
    waitpid(waiter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(freeInAnotherProcess(path));
    unlink(path.c_str());
}

// Run as a child by the test below (and skipped otherwise): leaves a folder in the temporary
// folder, as a test that fails half-way would, and runs a death test whose child, started
// afresh, leaves one too on its way out by _exit.
TEST(TemporaryFolder, ChildLeavesFolders)
{
    if (!std::getenv("VELMORA_TESTMAIN_LEAVE"))
        GTEST_SKIP() << "run by TemporaryFolder.WhatTheTestsLeaveGoesWithTheProgram";
    const auto leave = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "left-XXXXXX").string();
        return mkdtemp(pattern.data()) != nullptr;
    };
    ASSERT_TRUE(leave());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((leave(), _exit(3)), testing::ExitedWithCode(3), "");
}

// A test program puts everything its tests make in the system's temporary folder into a folder
// of its own and removes it at its end: nothing stays behind, not even what a death test's
// child made before it ended by _exit.
TEST(TemporaryFolder, WhatTheTestsLeaveGoesWithTheProgram)
{
    const char* own = std::getenv("TMPDIR");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::filesystem::path(own).filename().string().rfind("velmora-tests-", 0), 0u) << own;
    EXPECT_EQ(std::filesystem::temp_directory_path(), std::filesystem::path(own));

    std::string pattern = (std::filesystem::temp_directory_path() / "given-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string given = pattern;
    // The child's environment is made before the fork: after it only exec may follow.
    std::vector<std::string> env = {"TMPDIR=" + given, "VELMORA_TESTMAIN_LEAVE=1"};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("TMPDIR=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The death test in the child starts the program again by its first argument.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TemporaryFolder.ChildLeavesFolders";
    char* argv[] = {program.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(given))
        left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    std::filesystem::remove_all(given);
}

// Mesa's GLX library is normally loaded only by the first GL call on a display, and unloaded
// again by the GL dispatch library's destructor before the leak check; a program that links GL
// has it from the start (opened not to be unloaded).
TEST(GlVendorLibrary, LoadedFromTheStartAndKept)
{
    // No context yet: this loads nothing (and keeps the dispatch library linked).
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(vendor, nullptr) << "the test main did not load Mesa's GLX library";
    dlclose(vendor);
}

} // namespace
