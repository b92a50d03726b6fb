#pragma once

#include <chrono>
#include <functional>

#include "net/connection.h"
#include "support/net_testserver.h"

namespace nettest {

// Runs the client's network completions until `done` answers true or `ms` milliseconds passed.
inline bool poll(std::function<bool()> done, int ms = 5000)
{
    return pollUntil([] { Connection::poll(); }, done, std::chrono::milliseconds(ms));
}

} // namespace nettest
