/*
 * Exercises the Platform class on a real Linux machine: device and OS names, opening addresses and
 * folders, starting, finding and killing processes, file operations and system facts. Opening is
 * tested through a launcher that records argument lists, while the process tests start real
 * programs and poll for their effects, because spawnProcess can return before the child has done
 * its work. Scratch files live in a TempDir that goes away with its scope. Some tests also use the
 * global clock, dispatcher, platform and crypt objects, so what they leave set there carries over
 * to later tests in the same process.
 */
#include "platform/os/platform.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "util/crypt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system temp dir, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, not a literal.
        std::string pattern = (fs::temp_directory_path() / "velmora_platform_XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // The error_code overload reports failure without throwing; an exception leaving this
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the content is flushed before
    // the caller goes on. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers should compare against
    // non-empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits (bounded) for something a child process does.
template<typename F>
bool eventually(F condition)
{
    // 500 rounds of 10 ms give about 5 seconds; the call after the loop checks once more after the
    // last sleep.
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Records what would be launched instead of opening a browser or file manager.
class RecordingLauncher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Returning true makes each open look successful, so a false result in these tests comes
        // from Platform's own checks.
        platform.setLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    Platform platform;
    std::vector<std::vector<std::string>> launched;
};

TEST(PlatformDevice, NamesBothWays)
{
    Platform platform;
    // init must replace this entry: the check below looks for the program's name in it.
    std::vector<std::string> args{"untouched"};
    platform.init(args);
    EXPECT_EQ(platform.getDevice(), (Device{Platform::Desktop, Platform::Linux}));
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("test_platform"), std::string::npos) << args[0];

    // The unknown type gets the same name as the desktop device found by init, while Browser and
    // the out-of-range value 9 have no name.
    const std::vector<std::pair<DeviceType, std::string>> devices = {
        {Platform::DeviceUnknown, "desktop"}, {Platform::Desktop, "desktop"},
        {Platform::Mobile, "mobile"},         {Platform::Browser, ""},
        {Platform::Console, "console"},       {static_cast<DeviceType>(9), ""}};
    for (const auto& [type, name] : devices)
        EXPECT_EQ(platform.getDeviceShortName(type), name) << type;
    const std::vector<std::pair<OperatingSystem, std::string>> systems = {
        {Platform::OsUnknown, "linux"}, {Platform::Windows, "windows"}, {Platform::Linux, "linux"},
        {Platform::macOS, "macos"},     {Platform::Android, "android"}, {Platform::iOS, "ios"}};
    for (const auto& [os, name] : systems)
        EXPECT_EQ(platform.getOsShortName(os), name) << os;

    EXPECT_EQ(Platform::getDeviceTypeByName("console"), Platform::Console);
    EXPECT_EQ(Platform::getDeviceTypeByName(""), Platform::DeviceUnknown); // browser has no name
    // The lookup is case-sensitive: "Desktop" does not match "desktop".
    EXPECT_EQ(Platform::getDeviceTypeByName("Desktop"), Platform::DeviceUnknown);
    EXPECT_EQ(Platform::getOsByName("linux"), Platform::Linux);
    EXPECT_EQ(Platform::getOsByName("Windows"), Platform::OsUnknown);

    // setDevice replaces what init detected, and the name calls without an argument follow it.
    platform.setDevice({Platform::Mobile, Platform::Android});
    EXPECT_TRUE(platform.isMobile());
    EXPECT_EQ(platform.getDeviceShortName(), "mobile");
    EXPECT_EQ(platform.getOsShortName(), "android");
}

// Until the application adds its names, scrambled texts are bound to this CPU and OS.
TEST(PlatformDevice, InitBindsScrambledTextsToThisMachine)
{
    std::vector<std::string> args;
    // init has to run before encrypt, since it sets up the key name that g_crypt scrambles with.
    g_platform.init(args);
    const std::string stored = g_crypt.encrypt("settings", false);

    Crypt sameMachine;
    sameMachine.setKeyNameSource([] { return Platform().getCPUName() + "Linux"; });
    EXPECT_EQ(sameMachine.decrypt(stored, false), "settings");
    Crypt otherMachine;
    // Only the CPU part differs from the real key name and the OS part stays the same, so this
    // shows that the CPU name counts.
    otherMachine.setKeyNameSource([] { return std::string("Some Other CPULinux"); });
    EXPECT_EQ(otherMachine.decrypt(stored, false), "");
}

TEST_F(RecordingLauncher, OpenUrlOnlyHandsOverWebUrls)
{
    struct Case
    {
        std::string url;
        std::string opened; // empty: refused
    };
    // A bare host gets the http scheme put in front, and an address that already has a web scheme
    // passes unchanged, in upper case too. The scheme must stand at the very start: one that
    // appears later in the text does not help, and a line break leads to refusal.
    const std::vector<Case> cases = {
        {"example.com/news?id=1", "http://example.com/news?id=1"},
        {"https://example.com", "https://example.com"},
        {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
        {"http://a.org/$(reboot);`id`", "http://a.org/$(reboot);`id`"}, // one argument, no shell
        {"file:///etc/passwd#http://x", ""},
        {"javascript:alert('https://x')", ""},
        {"see http://example.com", ""},
        {"http://example.com\n--help", ""},
    };
    for (const auto& c : cases) {
        launched.clear();
        // The return value must agree with what was launched: true with exactly one command, false
        // with none.
        EXPECT_EQ(platform.openUrl(c.url, true), !c.opened.empty()) << c.url;
        if (c.opened.empty())
            EXPECT_TRUE(launched.empty()) << c.url;
        else
            EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.opened}})) << c.url;
    }
}

TEST_F(RecordingLauncher, DeferredOpenRunsOnTheLogicDispatcher50msLater)
{
    g_dispatcher.init(1);
    // With the clock fixed at 1,000,000 µs, the 50 ms delay makes both requests due at 1,050,000.
    // The poll at 1,049,000 is 1 ms short and must launch nothing; the one at 1,050,000 runs both
    // in the order they were asked for.
    g_clock.setMicros(1'000'000);
    EXPECT_TRUE(platform.openUrl("example.com", false));
    TempDir dir;
    EXPECT_TRUE(platform.openDir(dir.path().string(), false));
    g_dispatcher.poll();
    EXPECT_TRUE(launched.empty());
    g_clock.setMicros(1'049'000);
    g_dispatcher.poll();
    EXPECT_TRUE(launched.empty());
    g_clock.setMicros(1'050'000);
    g_dispatcher.poll();
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", "http://example.com"},
                                                               {"xdg-open", dir.path().string()}}));
    g_dispatcher.shutdown();
}

TEST_F(RecordingLauncher, OpenDirNeedsAnExistingDirectory)
{
    TempDir dir;
    fs::create_directory(dir.path() / "-rf");
    writeFile(dir.file("plain"), "x");
    // The working directory belongs to the whole process, so it is put back below. The checks in
    // between are EXPECTs, which do not return early and skip that.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());

    EXPECT_TRUE(platform.openDir("-rf", true));
    EXPECT_FALSE(platform.openDir("plain", true));
    EXPECT_FALSE(platform.openDir("missing", true));
    EXPECT_FALSE(platform.openDir("missing", false)); // known at once: not reported as success
    fs::current_path(cwd);
    // Relative paths become absolute, so the opener never takes one for an option.
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", (dir.path() / "-rf").string()}}));
}

TEST(PlatformProcess, SpawnPassesArgumentsWithoutAShell)
{
    TempDir dir;
    Platform platform;
    // What a shell would split into more commands: here it is one file name.
    const std::string tricky = dir.file("a b; touch pwned \"$(id)\" &&");
    // touch handles its arguments in order, so both files appearing shows that the odd name
    // arrived whole and did not swallow the next argument.
    ASSERT_TRUE(platform.spawnProcess("/usr/bin/touch", {tricky, dir.file("second")}));
    EXPECT_TRUE(eventually([&] { return fs::exists(dir.file("second")); }));
    EXPECT_TRUE(eventually([&] { return fs::exists(tricky); }));
    // A shell would have run the second touch in the current directory, so the stray file is
    // looked for there as well as in the temp directory. These checks must follow the waits, or
    // they would pass before the child had run.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir.file("pwned")));

    // A program that cannot be started shows up in the return value, not as a child that fails
    // later.
    EXPECT_FALSE(platform.spawnProcess(dir.file("no-such-program"), {}));
    EXPECT_FALSE(platform.spawnProcess("", {}));
    EXPECT_GT(platform.getProcessId(), 0);
    EXPECT_EQ(platform.getProcessId(), getpid());
}

TEST(PlatformProcess, SpawnedProcessGetsDefaultSigpipe)
{
    // The client ignores SIGPIPE for its TLS sockets; a helper it starts must not inherit that.
    TempDir dir;
    Platform platform;
    // An ignored signal stays ignored across exec, unlike one with a handler, so the child would
    // inherit this unless the spawn resets it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const std::string out = dir.file("status");
    // /proc/self is resolved by the process that reads it, so cp copies its own status, not the
    // test's.
    ASSERT_TRUE(platform.spawnProcess("/bin/cp", {"/proc/self/status", out}));
    std::signal(SIGPIPE, previous);
    std::string ignored;
    // Waits for the line and not just the file, because cp creates the file before it fills it.
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigIgn:", 0) == 0)
                ignored = line.substr(7);
        return !ignored.empty();
    }));
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    // Signal n is bit n - 1 of the hexadecimal mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000,
    // must be clear.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

TEST(PlatformProcess, FindAndKillByName)
{
    TempDir dir;
    Platform platform;
    // A uniquely named copy of sleep, so no other process on the machine can match.
    const std::string name = "vsl" + std::to_string(getpid() % 1000000);
    fs::copy_file("/bin/sleep", dir.file(name));
    fs::permissions(dir.file(name), fs::perms::owner_all);

    EXPECT_FALSE(platform.isProcessRunning(name));
    EXPECT_FALSE(platform.killProcess(name));
    // The sleep of 30 seconds outlasts the waits of about 5 seconds below, so the process
    // vanishing is due to the kill; if the kill fails, the child still ends by itself.
    ASSERT_TRUE(platform.spawnProcess(dir.file(name), {"30"}));
    ASSERT_TRUE(eventually([&] { return platform.isProcessRunning(name); }));
    EXPECT_TRUE(platform.killProcess(name));
    EXPECT_TRUE(eventually([&] { return !platform.isProcessRunning(name); }));
    EXPECT_FALSE(platform.isProcessRunning(""));
}

TEST(PlatformFiles, CopyRemoveInspect)
{
    TempDir dir;
    Platform platform;
    writeFile(dir.file("a.txt"), "new");
    // Longer than the new content on purpose: a copy that did not truncate the target would leave
    // "new content".
    writeFile(dir.file("b.txt"), "old content");
    fs::create_directory(dir.path() / "sub");

    EXPECT_TRUE(platform.copyFile(dir.file("a.txt"), dir.file("b.txt"))); // over an existing target
    EXPECT_EQ(readFile(dir.file("b.txt")), "new");
    EXPECT_TRUE(platform.copyFile(dir.file("a.txt"), dir.path().string() + "\\sub\\c.txt")); // either separator
    EXPECT_EQ(readFile(dir.file("sub/c.txt")), "new");
    EXPECT_FALSE(platform.copyFile(dir.file("missing"), dir.file("d.txt")));

    EXPECT_TRUE(platform.fileExists(dir.file("a.txt")));
    EXPECT_FALSE(platform.fileExists(dir.file("sub"))); // a directory is no file
    EXPECT_FALSE(platform.fileExists(dir.file("missing")));

    EXPECT_FALSE(platform.removeFile(dir.file("sub")));
    EXPECT_TRUE(platform.removeFile(dir.file("a.txt")));
    EXPECT_FALSE(platform.fileExists(dir.file("a.txt")));
    EXPECT_FALSE(platform.removeFile(dir.file("a.txt")));

    // 2020-01-01 00:00:00.5 UTC in 100-ns ticks since 1601-01-01.
    const struct timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("b.txt").c_str(), times, 0), 0);
    // 1577836800 s plus the 11644473600 s between 1601 and 1970 is 13222310400 s; times
    // 10,000,000, plus 5,000,000 ticks for the half second, gives this value.
    EXPECT_EQ(platform.getFileModificationTime(dir.file("b.txt")), INT64_C(132223104005000000));
    EXPECT_EQ(platform.getFileModificationTime(dir.file("missing")), 0);
}

TEST(PlatformSystem, Facts)
{
    Platform platform;
    EXPECT_EQ(platform.getOSName(), "Linux");
    EXPECT_EQ(platform.getTempPath().back(), '/');
    EXPECT_EQ(platform.getCurrentDir(), fs::current_path().string() + "/");
    // The name must be the same on each call, because scrambled texts are bound to it.
    EXPECT_EQ(platform.getCPUName(), platform.getCPUName());
    const double total = platform.getTotalSystemMemory();
    const double used = platform.getMemoryUsage();
    // The bound also catches a wrong unit: 16 GiB counted in KiB would be 16,777,216, below these
    // 67,108,864 bytes.
    EXPECT_GT(total, 64.0 * 1024 * 1024);
    EXPECT_GT(used, 0.0);
    EXPECT_LT(used, total);
    EXPECT_FALSE(Platform::getBuildArch().empty());
    EXPECT_FALSE(Platform::getBuildCompiler().empty());
    EXPECT_EQ(Platform::getBuildDate().size(), 11u); // "Dec  3 2026"
}

TEST(PlatformSystem, CpuNameComesFromCpuinfo)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. The first entry decides, as the test returns
            // right after it.
            const std::string value = line.substr(line.find(':') + 2);
            EXPECT_EQ(Platform().getCPUName(), value);
            return;
        }
    }
    // Some processor architectures have no such line, so its absence is not a failure.
    GTEST_SKIP() << "no model name in /proc/cpuinfo on this machine";
}

TEST(PlatformTrace, TracebackText)
{
    EXPECT_EQ(Platform::traceback("Foo::bar"), "\nat:\n\t[C++]: Foo::bar");
    EXPECT_EQ(Platform::traceback("", 1, 8), "\nat:\n\t[C++]: ");
}

} // namespace
