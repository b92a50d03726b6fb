#pragma once

// What the logger's history holds (the test's thread, which is the logging one in these tests):
// lines by a piece of their text and their level.

#include <string>
#include <string_view>

#include "core/logging/logger.h"

namespace loghistory {

// The lines that hold `text`, of level `atLeast` or above (of any level by default).
inline int loggedCount(std::string_view text, Fw::LogLevel atLeast = Fw::LogTrace)
{
    int n = 0;
    for (const auto& line : g_logger.getHistory())
        n += line.level >= atLeast && line.message.find(text) != std::string::npos;
    return n;
}

// The lines of exactly `level` that hold `text`.
inline int loggedAt(Fw::LogLevel level, std::string_view text)
{
    int n = 0;
    for (const auto& line : g_logger.getHistory())
        n += line.level == level && line.message.find(text) != std::string::npos;
    return n;
}

inline bool logged(std::string_view text) { return loggedCount(text) > 0; }

} // namespace loghistory
