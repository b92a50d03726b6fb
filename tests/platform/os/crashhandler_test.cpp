// libstdc++'s <regex> trips GCC 12's -Wmaybe-uninitialized inside its own templates.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "app/runtime/workerpool.h"
#include "platform/os/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

TEST(CrashReport, ExceptionNamesAndSignalCodes)
{
    const std::vector<std::pair<uint32_t, std::string>> names = {{0xC0000005, "Access violation"},
                                                                 {0xC0000094, "Integer divide by zero"},
                                                                 {0x80000002, "Datatype misalignment"},
                                                                 {0xC00000FD, "Stack overflow"},
                                                                 {0xC0000025, "Noncontinuable exception"},
                                                                 {0xC0000409, "Unknown exception"},
                                                                 {0, "Unknown exception"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(Platform::exceptionName(code), name) << std::hex << code;

    struct Case
    {
        int signal, code;
        uint32_t expected;
    };
    const std::vector<Case> signals = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, 0xC0000005}, {SIGBUS, BUS_ADRERR, 0xC0000006},
        {SIGBUS, BUS_ADRALN, 0x80000002},   {SIGFPE, FPE_INTDIV, 0xC0000094},   {SIGFPE, FPE_INTOVF, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, 0xC000008E},   {SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGILL, ILL_ILLOPC, 0xC000001D},
        {SIGILL, ILL_PRVOPC, 0xC0000096},   {SIGABRT, 0, 0xC0000025},
    };
    for (const auto& c : signals) {
        EXPECT_EQ(Platform::exceptionCodeForSignal(c.signal, c.code), c.expected) << c.signal << "/" << c.code;
        EXPECT_NE(Platform::exceptionName(Platform::exceptionCodeForSignal(c.signal, c.code)), "Unknown exception");
    }
}

enum class Crash
{
    Segfault,
    Terminate,
    StackOverflow
};

volatile bool g_keepRecursing = true;

int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return g_keepRecursing ? recurse(depth + 1) + frame[0] : 0;
}

// Runs a child in `dir` that installs the handler and crashes; returns its wait status.
int crashChild(const fs::path& dir, Crash how)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(100);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err, STDERR_FILENO);
        g_platform.setCrashReportInfo({"Velmora Test", "1.2.3", "42", "abc1234"});
        g_platform.setCrashLogFile((dir / "client.log").string());
        g_platform.installCrashHandler();
        if (how == Crash::Segfault) {
            // A real fault: a write to a page with no access rights.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        } else if (how == Crash::Terminate) {
            std::terminate();
        } else {
            recurse(0);
        }
        _exit(101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(CrashReport, TwoCrashesAppendTwoReports)
{
    std::string pattern = (fs::temp_directory_path() / "velmora_crash_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());

    std::ofstream(dir / "client.log") << "started\n";
    const int first = crashChild(dir, Crash::Segfault);
    ASSERT_TRUE(WIFSIGNALED(first)) << "exit status " << first;
    EXPECT_EQ(WTERMSIG(first), SIGSEGV); // the process still ends as the fault would end it
    const int second = crashChild(dir, Crash::Terminate);
    ASSERT_TRUE(WIFSIGNALED(second)) << "exit status " << second;
    EXPECT_EQ(WTERMSIG(second), SIGABRT);

    std::ifstream in(dir / "crashreport.log");
    std::stringstream content;
    content << in.rdbuf();
    const std::string log = content.str();

    std::vector<std::string> reports;
    for (size_t pos = log.find("== application crashed\n"); pos != std::string::npos;) {
        const size_t next = log.find("== application crashed\n", pos + 1);
        reports.push_back(log.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        pos = next;
    }
    ASSERT_EQ(reports.size(), 2u) << log;
    EXPECT_EQ(log.find("== application crashed\n"), 0u);

    const std::string head = "== application crashed\napp name: Velmora Test\napp version: 1.2.3\nbuild compiler: " +
                             Platform::getBuildCompiler() + " - " + Platform::getBuildArch() +
                             "\nbuild date: " + Platform::getBuildDate() + "\nbuild type: " + Platform::getBuildType() +
                             "\nbuild revision: 42 (abc1234)\ncrash date: ";
    const std::regex tail("[A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2}\n"
                          "exception: ([A-Za-z ]+) \\(0x([0-9A-F]{8})\\)\n"
                          "exception address: 0x[0-9A-F]{8,16}\n"
                          "  backtrace:\n"
                          "((    \\d+: [^\n]+ \\[0x[0-9A-F]{16}\\]\n)+)"
                          "\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"Access violation", "C0000005"},
                                                                       {"Noncontinuable exception", "C0000025"}};
    for (size_t i = 0; i < reports.size(); ++i) {
        ASSERT_EQ(reports[i].rfind(head, 0), 0u) << reports[i];
        std::smatch match;
        const std::string rest = reports[i].substr(head.size());
        ASSERT_TRUE(std::regex_match(rest, match, tail)) << reports[i];
        EXPECT_EQ(match[1], expected[i].first);
        EXPECT_EQ(match[2], expected[i].second);
    }
    // Frame 0 of the fault is in this test program, which exports no symbols: its full path
    // and the address only.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(reports[0].find("\n    0: " + exe + " [0x"), std::string::npos) << reports[0];
    // The abort passes through the C++ runtime, whose symbols come out readable.
    EXPECT_NE(reports[1].find("(std::terminate()+0x"), std::string::npos) << reports[1];

    // The log file the logger had open gets the same reports (it must exist already).
    std::ifstream logIn(dir / "client.log");
    std::stringstream logged;
    logged << logIn.rdbuf();
    EXPECT_EQ(logged.str(), "started\n" + log);

    std::ifstream errIn(dir / "stderr.txt");
    std::stringstream err;
    err << errIn.rdbuf();
    const std::string path = (dir / "crashreport.log").string();
    EXPECT_NE(err.str().find("A crash report has been written to:\n" + path + "\n"), std::string::npos) << err.str();

    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The child ended by the fault, and its report in `dir` names a stack overflow.
void expectStackOverflowReport(const fs::path& dir, int status)
{
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::ifstream in(dir / "crashreport.log");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("\nexception: Stack overflow (0xC00000FD)\n"), std::string::npos) << content.str();
    EXPECT_NE(content.str().find("\n    0: "), std::string::npos);
}

// Running out of stack leaves no room for a handler on the thread's own stack; the report is
// still written (from the spare stack) and names the overflow.
TEST(CrashReport, StackOverflowIsReported)
{
    std::string pattern = (fs::temp_directory_path() / "velmora_crash_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    expectStackOverflowReport(dir, crashChild(dir, Crash::StackOverflow));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The logic-and-draw loop runs as a worker-pool task: a stack overflow there (deep recursion in
// a native call) must be reported as well. The crashing process is this test program started
// again with kThreadCrashVariable set: a fresh process whose sanitizer runtime gives threads no
// alternate stack of its own, so only the program's own per-thread stacks can carry the handler.
constexpr const char* kThreadCrashVariable = "VELMORA_THREAD_CRASH_DIR";

[[noreturn]] void crashOnAPoolThread(const char* dir)
{
    if (chdir(dir) != 0)
        _exit(100);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(err, STDERR_FILENO);
    g_platform.setCrashReportInfo({"Velmora Test", "1.2.3", "42", "abc1234"});
    g_platform.installCrashHandler();
    WorkerPool pool(1);
    pool.detach_task([] { recurse(0); });
    for (;;)
        pause();
}

TEST(CrashReport, StackOverflowOnAPoolThreadIsReported)
{
    if (const char* childDir = std::getenv(kThreadCrashVariable))
        crashOnAPoolThread(childDir);
    std::string pattern = (fs::temp_directory_path() / "velmora_crash_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("ASAN_OPTIONS="))
            env.push_back(entry);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "use_sigaltstack=0");
    env.push_back(std::string(kThreadCrashVariable) + "=" + dir.string());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CrashReport.StackOverflowOnAPoolThreadIsReported";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    expectStackOverflowReport(dir, status);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
