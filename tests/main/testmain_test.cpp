// The test main's own duties: display programs take turns on one display when no runner gave
// them one, and Mesa's GLX library stays loaded for the leak check at exit.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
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
        { ":0", "/tmp/velmora-display-_0.lock" },
        { ":0.0", "/tmp/velmora-display-_0.lock" },
        { ":0.1", "/tmp/velmora-display-_0.lock" },
        { ":12", "/tmp/velmora-display-_12.lock" },
        { "localhost:10.0", "/tmp/velmora-display-localhost_10.lock" },
        { "host.example:3", "/tmp/velmora-display-host.example_3.lock" },
        // Nothing in the name leaves /tmp.
        { "../../etc/x:1", "/tmp/velmora-display-.._.._etc_x_1.lock" },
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
        { "plain ctest under one display", true, ":5", nullptr, nullptr, nullptr, false, true },
        { "a person running the program", true, ":0.0", nullptr, nullptr, nullptr, false, true },
        { "the runner's own display", true, ":5", "1", "display", "id:d7,slots:1", false, false },
        { "the runner's current display", true, ":5", "1", "display", "id:current,slots:1", false, false },
        { "a group of another resource", true, ":5", "1", "gpu", nullptr, false, true },
        { "display among several types", true, ":5", "1", "gpu,display", "id:d3,slots:1", false, false },
        { "a group named without its slot", true, ":5", "1", "display", nullptr, false, true },
        { "listing the tests", true, ":5", nullptr, nullptr, nullptr, true, false },
        { "no display at all", true, nullptr, nullptr, nullptr, nullptr, false, false },
        { "an empty display", true, "", nullptr, nullptr, nullptr, false, false },
        { "any other test program", false, ":5", nullptr, nullptr, nullptr, false, false },
    };
    for (const Case& c : cases) {
        EnvScope env;
        env.set("DISPLAY", c.display);
        env.set("CTEST_RESOURCE_GROUP_COUNT", c.groupCount);
        env.set("CTEST_RESOURCE_GROUP_0", c.group0);
        env.set("CTEST_RESOURCE_GROUP_0_DISPLAY", c.group0Display);
        env.set("CTEST_RESOURCE_GROUP_0_GPU", nullptr);
        std::string program = "test_x_display", filter = "--gtest_filter=A.*", list = "--gtest_list_tests";
        std::vector<char*> argv = { program.data(), filter.data() };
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
