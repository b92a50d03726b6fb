// A started process gets standard input, output and error only, never the starter's files
// and sockets.

#include "platform/os/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(SpawnDescriptors, ChildrenDoNotInheritOpenDescriptors)
{
    // mkdtemp fills in the X characters in place, so the pattern must be writable.
    std::string pattern = (fs::temp_directory_path() / "velmora_spawn_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    // Neither opened with close-on-exec, as a library might do behind our back.
    const int file = open("/dev/null", O_RDONLY);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Descriptors 0 to 2 are the ones a child keeps, so the probes must lie above them; a failed
    // open, -1, is caught too.
    ASSERT_GE(file, 3);
    ASSERT_GE(socket, 3);

    // The shell looks up its own descriptors under /proc/$$/fd. Descriptor 1 is the control that
    // must be open. The result is written under a temporary name and then moved, so the loop below
    // cannot read a half-written file.
    const std::string script = "for fd in " + std::to_string(file) + " " + std::to_string(socket) +
                               " 1; do if [ -e /proc/$$/fd/$fd ]; then echo open; else echo closed; fi; done > " +
                               (dir / "fds.tmp").string() + " && mv " + (dir / "fds.tmp").string() + " " +
                               (dir / "fds.txt").string();
    ASSERT_TRUE(g_platform.spawnProcess("/bin/sh", {"-c", script}));
    // After 30 seconds the test goes on with no file, and the comparison fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir / "fds.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir / "fds.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "closed\nclosed\nopen\n");
    close(file);
    close(socket);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
