#include "platform/os/platform.h"

#include "core/logging/logger.h"
#include "util/crypt.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Platform g_platform;

namespace fs = std::filesystem;

namespace {

// Short names by value; index 0 (the "current" marker) has none.
constexpr std::string_view kDeviceNames[] = {"", "desktop", "mobile", "", "console"};
constexpr std::string_view kOsNames[] = {"", "windows", "linux", "macos", "android", "ios"};

std::string nativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Starts argv[0] with the argument vector, without a shell. A detached thread reaps the child
// so short-lived helpers (xdg-open) leave no zombies behind.
bool spawnDirect(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The child keeps standard input, output and error only: the log file, sockets and
    // listening ports of this process must not live on in it (a restarted client would hold
    // the old one's port open).
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The web client ignores SIGPIPE (TLS writes to closed sockets); an ignored signal would stay
    // ignored across exec, so the child gets the default back.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const bool hasDir = argv[0].find('/') != std::string::npos;
    const int rc = hasDir ? posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ)
                          : posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

struct ProcessEntry
{
    pid_t pid;
    uid_t owner;
};

// Processes whose short name (comm) or executable file name equals `name`.
std::vector<ProcessEntry> findProcesses(std::string_view name)
{
    std::vector<ProcessEntry> found;
    if (name.empty())
        return found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        const std::string_view id = entry->d_name;
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string base = "/proc/" + std::string(id);
        struct stat info
        {};
        if (stat(base.c_str(), &info) != 0)
            continue;
        bool match = trim(readFile(base + "/comm")) == name;
        if (!match) {
            std::error_code ec;
            const fs::path exe = fs::read_symlink(base + "/exe", ec);
            match = !ec && exe.filename() == name;
        }
        if (match)
            found.push_back({static_cast<pid_t>(std::stol(std::string(id))), info.st_uid});
    }
    closedir(proc);
    return found;
}

} // namespace

void Platform::init(std::vector<std::string>& args)
{
    // The kernel's copy of the command line: the arguments as the process received them.
    const std::string cmdline = readFile("/proc/self/cmdline");
    if (!cmdline.empty()) {
        std::vector<std::string> parsed;
        size_t start = 0;
        while (start < cmdline.size()) {
            const size_t end = cmdline.find('\0', start);
            parsed.emplace_back(cmdline.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        args = std::move(parsed);
    }
    m_device = {Desktop, Linux};

    // Until the application installs the full machine-bound name (compact name, CPU, OS and
    // user directory), scrambled texts are at least bound to this machine's CPU and OS.
    g_crypt.setKeyNameSource([] { return g_platform.getCPUName() + g_platform.getOSName(); });
}

std::string Platform::getDeviceShortName(DeviceType type) const
{
    const int value = type == DeviceUnknown ? m_device.type : type;
    if (value < 0 || value >= static_cast<int>(std::size(kDeviceNames)))
        return {};
    return std::string(kDeviceNames[value]);
}

std::string Platform::getOsShortName(OperatingSystem os) const
{
    const int value = os == OsUnknown ? m_device.os : os;
    if (value < 0 || value >= static_cast<int>(std::size(kOsNames)))
        return {};
    return std::string(kOsNames[value]);
}

Platform::DeviceType Platform::getDeviceTypeByName(std::string_view name)
{
    for (size_t i = 1; i < std::size(kDeviceNames); ++i)
        if (!kDeviceNames[i].empty() && kDeviceNames[i] == name)
            return static_cast<DeviceType>(i);
    return DeviceUnknown;
}

Platform::OperatingSystem Platform::getOsByName(std::string_view name)
{
    for (size_t i = 1; i < std::size(kOsNames); ++i)
        if (kOsNames[i] == name)
            return static_cast<OperatingSystem>(i);
    return OsUnknown;
}

int Platform::getProcessId() const { return static_cast<int>(getpid()); }

bool Platform::spawnProcess(std::string process, const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(nativePath(std::move(process)));
    argv.insert(argv.end(), args.begin(), args.end());
    return spawnDirect(argv);
}

bool Platform::isProcessRunning(std::string_view name) const { return !findProcesses(name).empty(); }

bool Platform::killProcess(std::string_view name)
{
    // Only processes of our own user, and never ourselves: the name comes from scripts.
    const pid_t self = getpid();
    const uid_t user = getuid();
    for (const auto& process : findProcesses(name)) {
        if (process.pid == self || process.owner != user)
            continue;
        return kill(process.pid, SIGKILL) == 0;
    }
    return false;
}

void Platform::setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

bool Platform::launch(const std::vector<std::string>& argv)
{
    return m_launcher ? m_launcher(argv) : spawnDirect(argv);
}

namespace {
// Set once while the program starts (static initialisation of the runtime).
constinit std::atomic<Platform::Deferrer> g_deferrer{nullptr};
} // namespace

void Platform::setDeferrer(Deferrer deferrer) { g_deferrer.store(deferrer, std::memory_order_release); }

void Platform::openLater(std::string target)
{
    if (const Deferrer defer = g_deferrer.load(std::memory_order_acquire))
        defer([this, target = std::move(target)] { launch({m_openCommand, target}); }, 50);
    else
        launch({m_openCommand, target});
}

bool Platform::openUrl(std::string url, bool now)
{
    // Schemes are case-insensitive: "HTTP://host" is a web URL too, not a host name.
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("http://") == std::string::npos && lower.find("https://") == std::string::npos)
        url.insert(0, "http://");
    // Only web URLs reach the opener: a text that merely mentions "http://" somewhere (a
    // "file:" or "javascript:" URL, an option for the opener) is refused, as are control
    // characters.
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
        return false;
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;

    if (now)
        return launch({m_openCommand, url});
    openLater(std::move(url));
    return true;
}

bool Platform::openDir(std::string path, bool now)
{
    std::error_code ec;
    const fs::path dir = fs::absolute(nativePath(std::move(path)), ec);
    // Absolute, so the opener never reads the path as one of its options.
    if (ec || !fs::is_directory(dir, ec))
        return false;
    std::string target = dir.string();
    if (now)
        return launch({m_openCommand, target});
    openLater(std::move(target));
    return true;
}

bool Platform::copyFile(std::string from, std::string to)
{
    std::error_code ec;
    return fs::copy_file(nativePath(std::move(from)), nativePath(std::move(to)), fs::copy_options::overwrite_existing,
                         ec) &&
           !ec;
}

bool Platform::removeFile(std::string file)
{
    // unlink, like the system's delete-file call, refuses directories.
    return ::unlink(nativePath(std::move(file)).c_str()) == 0;
}

bool Platform::fileExists(std::string file)
{
    struct stat info
    {};
    return ::stat(nativePath(std::move(file)).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int64_t Platform::getFileModificationTime(std::string file)
{
    struct stat info
    {};
    if (::stat(nativePath(std::move(file)).c_str(), &info) != 0)
        return 0;
    // 100-ns ticks since 1601-01-01: 11644473600 s lie between that day and the Unix epoch.
    constexpr int64_t kEpochOffset = INT64_C(116444736000000000);
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 10000000 + info.st_mtim.tv_nsec / 100 + kEpochOffset;
}

std::string Platform::getTempPath()
{
    std::error_code ec;
    std::string path = fs::temp_directory_path(ec).string();
    if (ec || path.empty())
        path = "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string Platform::getCurrentDir()
{
    std::error_code ec;
    std::string path = fs::current_path(ec).string();
    if (ec)
        return {};
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Platform::getCPUName()
{
    // The processor cannot change while we run; read it once.
    static const std::string name = [] {
        std::istringstream in(readFile("/proc/cpuinfo"));
        std::string line;
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = trim(std::string_view(line).substr(0, colon));
            if (key == "model name" || key == "Hardware" || key == "cpu model")
                return trim(std::string_view(line).substr(colon + 1));
        }
        return std::string();
    }();
    return name;
}

double Platform::getTotalSystemMemory()
{
    struct sysinfo info
    {};
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<double>(info.totalram) * info.mem_unit;
}

double Platform::getMemoryUsage()
{
    // /proc/self/statm: size resident shared ... in pages.
    std::istringstream in(readFile("/proc/self/statm"));
    long size = 0, resident = 0;
    if (!(in >> size >> resident))
        return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

std::string Platform::getOSName() { return "Linux"; }

std::string Platform::getBuildArch()
{
#if defined(__x86_64__)
    return "x64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "x86";
#else
    return "unknown";
#endif
}

std::string Platform::getBuildCompiler()
{
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown";
#endif
}

std::string Platform::getBuildDate() { return __DATE__; }

std::string Platform::getBuildType()
{
#ifdef NDEBUG
    return "Release";
#else
    return "Debug";
#endif
}

std::string Platform::traceback(std::string_view where, int /*level*/, int /*maxDepth*/)
{
    return Logger::locationText(where);
}
