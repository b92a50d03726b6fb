// A detached task has nobody waiting for it: its failure must reach the log.

#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

TEST(WorkerPoolErrors, DetachedTaskFailureIsLoggedAsAnError)
{
    g_logger.setLevel(Fw::LogDebug);
    // Lines left by earlier tests would otherwise be replayed below and could satisfy the checks.
    g_logger.clearHistory();
    {
        WorkerPool pool(2);
        pool.detach_task([] { throw std::runtime_error("the sheet was gone"); });
        // An int is no std::exception and has no what() text, so this failure is expected as
        // "unknown exception".
        pool.detach_task([] { throw 42; });
        pool.wait();
    }
    std::vector<std::pair<Fw::LogLevel, std::string>> lines;
    g_logger.setOnLog(
        [&](Fw::LogLevel level, std::string_view text, int64_t) { lines.emplace_back(level, std::string(text)); });
    g_logger.fireOldMessages();
    // The callback holds a reference to the local lines, so it must be gone before the test
    // returns.
    g_logger.setOnLog(nullptr);

    // Matches a part of the line at error level only, so text logged around the message does not
    // matter.
    auto logged = [&](const std::string& text) {
        for (const auto& [level, line] : lines)
            if (level == Fw::LogError && line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("Worker task failed: the sheet was gone"));
    EXPECT_TRUE(logged("Worker task failed: unknown exception"));
}
