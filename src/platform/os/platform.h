#pragma once

// Operating-system services of the Linux build: device and OS facts, processes, URLs and
// folders, plain file queries by native path, CPU and memory figures, the crash-report
// handler and the location text of traced log lines.
// Thread: the logic thread (scripts) except init (main thread, before other threads) and
// the crash handler (whichever thread faults).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Platform
{
public:
    enum DeviceType : int32_t
    {
        DeviceUnknown = 0, // "the current device" in the name queries
        Desktop = 1,
        Mobile = 2,
        Browser = 3,
        Console = 4,
    };

    enum OperatingSystem : int32_t
    {
        OsUnknown = 0, // "the current OS" in the name queries
        Windows = 1,
        Linux = 2,
        macOS = 3,
        Android = 4,
        iOS = 5,
    };

    struct Device
    {
        DeviceType type{Desktop};
        OperatingSystem os{Linux};
        bool operator==(const Device&) const = default;
    };

    // What the crash report names beside the build facts; the application hands it over
    // whenever its name or version changes (the handler cannot ask it while crashing).
    struct CrashReportInfo
    {
        std::string appName;
        std::string appVersion;
        std::string buildRevision;
        std::string buildCommit;
    };

    // Runs a program with an argument vector (argv[0] is the program). Returns whether the
    // program could be started. Replaceable so tests can see what would be launched.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    // Runs `work` on the logic thread about `delayMs` milliseconds from now. The runtime,
    // which owns that thread's dispatcher on a higher floor, installs it while the program
    // starts.
    using Deferrer = void (*)(std::function<void()> work, int delayMs);

    // Start-up (main thread): refills `args` with the process's command line when it can be
    // read (left as it was otherwise) and sets the device to {Desktop, Linux}.
    void init(std::vector<std::string>& args);

    const Device& getDevice() const { return m_device; }
    void setDevice(Device device) { m_device = device; }
    bool isDesktop() const { return m_device.type == Desktop; }
    bool isMobile() const { return m_device.type == Mobile; }
    bool isBrowser() const { return m_device.type == Browser; }
    bool isConsole() const { return m_device.type == Console; }

    // 0 stands for the current device / OS; an unnamed value gives "".
    std::string getDeviceShortName(DeviceType type = DeviceUnknown) const;
    std::string getOsShortName(OperatingSystem os = OsUnknown) const;
    // Exact, case-sensitive; 0 when no name matches.
    static DeviceType getDeviceTypeByName(std::string_view name);
    static OperatingSystem getOsByName(std::string_view name);

    int getProcessId() const;
    // Starts `process` with `args` directly (no shell, so no argument can smuggle in a command).
    bool spawnProcess(std::string process, const std::vector<std::string>& args);
    // `name` is a process name (as in /proc/<pid>/comm or the executable's file name).
    bool isProcessRunning(std::string_view name) const;
    // Ends the first other process of this user with that name; true when it was signalled.
    bool killProcess(std::string_view name);

    // Only http:// and https:// URLs are opened (a text without a scheme gets "http://").
    // With now false the launch is scheduled 50 ms later on the logic thread (through the
    // deferrer; at once when none is installed) and true is answered at once.
    bool openUrl(std::string url, bool now = false);
    // Opens an existing directory in the desktop's file manager; `now` as for openUrl.
    bool openDir(std::string path, bool now = false);

    bool copyFile(std::string from, std::string to);
    bool removeFile(std::string file);
    bool fileExists(std::string file);
    // Last-write time in 100-ns units since 1601-01-01 UTC (the unit the scripts know); 0
    // when the file cannot be inspected.
    int64_t getFileModificationTime(std::string file);
    std::string getTempPath();   // ends with "/"
    std::string getCurrentDir(); // ends with "/"

    std::string getCPUName();
    double getTotalSystemMemory();
    double getMemoryUsage(); // resident set size of this process, bytes
    std::string getOSName(); // "Linux"

    // Build facts reported through g_app.
    static std::string getBuildArch();
    static std::string getBuildCompiler();
    static std::string getBuildDate();
    static std::string getBuildType();

    // Crash reports: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT append a report
    // to "crashreport.log" in the current directory and print where it went on stderr.
    void installCrashHandler();
    void setCrashReportInfo(const CrashReportInfo& info);
    // The log file the report is also appended to (the logger cannot be used while crashing);
    // empty: the console only.
    void setCrashLogFile(const std::string& path);
    static std::string exceptionName(uint32_t code);
    // The exception code a report names for a signal: the nearest of the Windows exception
    // codes the reports have always used (0xC0000005 access violation for SIGSEGV, ...).
    static uint32_t exceptionCodeForSignal(int signal, int signalCode);

    // The location part of a traced log line: "\nat:\n\t[C++]: " and `where`. `level` and
    // `maxDepth` are accepted for callers' sake; no stack is walked.
    static std::string traceback(std::string_view where, int level = 1, int maxDepth = 32);

    static void setDeferrer(Deferrer deferrer);

    // Tests replace the program launcher to see the argument vector instead of a browser.
    void setLauncher(Launcher launcher);
    // The launcher of openUrl / openDir ("xdg-open" by default).
    void setOpenCommand(std::string command) { m_openCommand = std::move(command); }

private:
    bool launch(const std::vector<std::string>& argv);
    // Hands `target` to the opener 50 ms later on the logic thread (at once without a deferrer).
    void openLater(std::string target);

    Device m_device;
    Launcher m_launcher;
    std::string m_openCommand{"xdg-open"};
};

using Device = Platform::Device;
using DeviceType = Platform::DeviceType;
using OperatingSystem = Platform::OperatingSystem;

extern Platform g_platform;
