// Console lines carry colour codes only when the console is a terminal.

#include "core/logging/logger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a child that logs one warning prints on its standard output, which is a pseudo
// terminal or a pipe. The console is set up on the first line, so each case runs in a child
// of its own. The child stays alive until the parent has read its line: a terminal's master
// can report the hang-up before the last output has reached it.
std::string childConsole(bool terminal)
{
    int hold[2];
    if (pipe(hold) != 0)
        return "pipe failed";
    int readEnd = -1;
    pid_t pid = -1;
    if (terminal) {
        pid = forkpty(&readEnd, nullptr, nullptr, nullptr);
    } else {
        int fds[2];
        if (pipe(fds) != 0)
            return "pipe failed";
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        } else {
            close(fds[1]);
            readEnd = fds[0];
        }
    }
    if (pid == 0) {
        close(hold[1]);
        setenv("TERM", "xterm-256color", 1);
        g_logger.warning("console line");
        char released = 0;
        while (read(hold[0], &released, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(hold[0]);
    std::string out;
    char buffer[512];
    bool released = false;
    for (;;) {
        if (!released && out.find("console line") != std::string::npos &&
            out.find('\n', out.find("console line")) != std::string::npos) {
            close(hold[1]);
            released = true;
        }
        pollfd ready{readEnd, POLLIN, 0};
        if (poll(&ready, 1, 5000) == 0)
            break; // the line never came: the test reports what arrived
        const ssize_t n = read(readEnd, buffer, sizeof(buffer));
        if (n > 0)
            out.append(buffer, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // end of the pipe, or EIO once the terminal's child is gone
    }
    if (!released)
        close(hold[1]);
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(LoggerConsole, ColourOnlyOnATerminal)
{
    const std::string piped = childConsole(false);
    EXPECT_NE(piped.find("console line"), std::string::npos) << piped;
    EXPECT_EQ(piped.find('\x1b'), std::string::npos) << piped;

    const std::string shown = childConsole(true);
    EXPECT_NE(shown.find("console line"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x1b["), std::string::npos) << shown;
}

} // namespace
