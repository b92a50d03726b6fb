// The listener fuzz target's peers: a connect refused for a moment (a listener not yet
// listening, a backlog full under load) is tried again, and one that never gets through gives
// up naming its error. A long run once ended on the first refused connect, naming nothing.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "fuzz/loopbackpeer.h"
#include "support/boundport.h"

namespace {

TEST(LoopbackPeer, ARefusedConnectIsTriedAgainAndAFinalOneNamesItsError)
{
    struct Case
    {
        const char* name;
        int listenAfterMs; // -1: never
        bool connects;
    };
    const Case cases[] = {
        {"listening from the start", 0, true},
        {"listening a moment after the first attempt", 150, true},
        {"never listening", -1, false},
    };
    for (const Case& c : cases) {
        const nettest::BoundPort bound;
        ASSERT_NE(bound.port(), 0) << "no loopback port: " << fuzzinput::errorText(errno);
        std::thread listener;
        if (c.listenAfterMs == 0)
            ASSERT_EQ(::listen(bound.fd(), 4), 0);
        else if (c.listenAfterMs > 0)
            listener = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.listenAfterMs));
                ::listen(bound.fd(), 4);
            });
        int error = 0;
        const int fd = fuzzinput::connectLoopback(bound.port(), error, std::chrono::seconds(c.connects ? 10 : 1));
        if (listener.joinable())
            listener.join();
        EXPECT_EQ(fd >= 0, c.connects) << c.name << ": " << fuzzinput::errorText(error);
        if (fd >= 0)
            ::close(fd);
        else
            EXPECT_EQ(fuzzinput::errorText(error), "Connection refused (errno 111)") << c.name;
    }
}

} // namespace
