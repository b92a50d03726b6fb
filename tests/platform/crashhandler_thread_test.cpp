// Crash reports from threads the program starts: the logic-and-draw loop runs as a worker pool
// task, and a stack overflow there (deep recursion in a native call) must still be reported.
//
// The crashing process is this test program started again with VELMORA_THREAD_CRASH_DIR set:
// a fresh process whose sanitizer runtime gives threads no alternate stack of its own, so only
// the program's own per-thread stacks can carry the handler.

#include "app/workerpool.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildVariable = "VELMORA_THREAD_CRASH_DIR";

volatile bool g_keepRecursing = true;

int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return g_keepRecursing ? recurse(depth + 1) + frame[0] : 0;
}

// In the started copy: install the handler on the main thread, overflow a pool thread's stack.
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

TEST(CrashReportThreads, StackOverflowOnAPoolThreadIsReported)
{
    if (const char* childDir = std::getenv(kChildVariable))
        crashOnAPoolThread(childDir);
    std::string pattern = (fs::temp_directory_path() / "velmora_thread_crash_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("ASAN_OPTIONS="))
            env.push_back(entry);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "use_sigaltstack=0");
    env.push_back(std::string(kChildVariable) + "=" + dir.string());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CrashReportThreads.StackOverflowOnAPoolThreadIsReported";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::ifstream in(dir / "crashreport.log");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("\nexception: Stack overflow (0xC00000FD)\n"), std::string::npos) << content.str();

    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
