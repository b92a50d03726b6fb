// A restarted client starts clean: the new copy does not inherit the old one's descriptors,
// so a port the old copy listened on is free once the old copy is gone.

#include "clientrun.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace clientrun;

// A port that was free a moment ago.
uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// True when a listening socket can be bound to the port on 127.0.0.1 (no address reuse).
bool canListenOn(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0;
    close(fd);
    return ok;
}

TEST(ClientRestart, NewCopyDoesNotKeepTheOldCopysListeningPort)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    const uint16_t port = freePort();
    work.write("init.lua", "local port = " + std::to_string(port) + R"(
local marker = io.open('restarted.txt', 'r')
if marker then
  marker:close()
  -- The new copy says who it is and stays up until the test ends it.
  local out = io.open('second.tmp', 'w')
  out:write(tostring(g_platform.getProcessId()))
  out:close()
  os.rename('second.tmp', 'second.pid')
else
  server = Server.create(port)
  print(server and 'LISTENING' or 'NO SERVER')
  io.open('restarted.txt', 'w'):close()
  g_app.restart()
end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_NE(r.output.find("LISTENING"), std::string::npos) << r.output;

    // The old copy is gone (runClient waited for it); wait for the new one to be up.
    const fs::path pidFile = work.dir() / "second.pid";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(pidFile)) << readFile(work.dir() / "client-output.txt");
    const pid_t second = std::stoi(readFile(pidFile));
    ASSERT_GT(second, 0);

    EXPECT_TRUE(canListenOn(port)) << "the new copy still holds the old copy's listening socket";

    // End the new copy and wait until it is gone before the work directory goes.
    kill(second, SIGKILL);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists("/proc/" + std::to_string(second)) && std::chrono::steady_clock::now() < gone) {
        // Not our child: once it is a zombie its parent (the init process) reaps it.
        if (readFile("/proc/" + std::to_string(second) + "/stat").find(") Z ") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace
