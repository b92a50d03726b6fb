// Console lines carry colour codes only when the console is a terminal.

#include "core/logging/logger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a child that logs one warning prints on its standard output, which is a pseudo
// terminal or a pipe. The console is set up on the first line, so each case runs in a child
// of its own.
std::string childConsole(bool terminal)
{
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
        setenv("TERM", "xterm-256color", 1);
        g_logger.warning("console line");
        _exit(0);
    }
    std::string out;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(readEnd, buffer, sizeof(buffer));
        if (n > 0)
            out.append(buffer, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // end of the pipe, or EIO once the terminal's child is gone
    }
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
