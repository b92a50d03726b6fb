/*
 * Exercises the global logger from level filter to process exit: what enters the history, how text
 * is formatted and traced, and how lines reach callbacks and log files. The logger and the
 * dispatcher are globals that outlive a test, so the fixture resets both around each of its tests.
 * Most tests log something and read the history back. Callbacks, and lines from threads other than
 * the Lua thread, wait in the dispatcher until poll(), so those tests look both before and after
 * it. The fatal tests need a child process, because the call ends the one it runs in.
 */
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "util/thread.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_dispatcher.init();
        g_dispatcher.poll(); // drop what earlier tests left queued
        g_logger.setOnLog(nullptr);
        g_logger.setLevel(Fw::LogDebug);
        // Cleared after the poll, because polling can itself write lines that another thread
        // handed over.
        g_logger.clearHistory();
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the path, so TearDown has to remove it.
        dir = fs::temp_directory_path() / ("velmora_logger_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // With a thread id left set, lines from worker threads in a later test would wait for a
        // poll instead of being written at once.
        setLuaThreadId(-1);
        // Test callbacks capture local variables by reference. Removing the callback keeps a call
        // that is still queued from reaching them after the test has ended.
        g_logger.setOnLog(nullptr);
        g_logger.setLevel(Fw::LogDebug);
        fs::remove_all(dir);
    }

    static std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& entry : g_logger.getHistory())
            out.push_back(entry.message);
        return out;
    }
    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
};

using Lines = std::vector<std::string>;

// "[YYYY-MM-DD HH:MM:SS.mmm] " followed by `rest`, one line.
bool stampedLine(const std::string& text, const std::string& rest)
{
    // A 'd' stands for any digit and every other character for itself, 26 characters in all.
    static const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] ";
    // The extra 1 is the line feed, so a text with a second line fails on length alone: "[warning]
    // into first" needs exactly 26 + 20 + 1 = 47 characters. The check also keeps an empty text
    // away from back() and the loop below within bounds.
    if (text.size() != shape.size() + rest.size() + 1 || text.back() != '\n')
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return text.compare(shape.size(), rest.size(), rest) == 0;
}

} // namespace

TEST_F(LoggerTest, LevelFilter)
{
    // Trace and debug lines are expected to stay out even with the minimum at LogDebug or
    // LogTrace. From info upwards the minimum decides, and a line at the minimum itself passes.
    const struct
    {
        Fw::LogLevel minimum;
        Fw::LogLevel level;
        bool written;
    } cases[] = {
        {Fw::LogDebug, Fw::LogTrace, false}, {Fw::LogDebug, Fw::LogDebug, false}, {Fw::LogDebug, Fw::LogInfo, true},
        {Fw::LogTrace, Fw::LogDebug, false}, {Fw::LogTrace, Fw::LogInfo, true},   {Fw::LogError, Fw::LogWarning, false},
        {Fw::LogError, Fw::LogError, true},  {Fw::LogFatal, Fw::LogError, false},
    };
    for (const auto& c : cases) {
        g_logger.clearHistory();
        g_logger.setLevel(c.minimum);
        g_logger.log(c.level, "line");
        EXPECT_EQ(g_logger.getHistory().size(), c.written ? 1u : 0u)
            << "minimum " << int(c.minimum) << " level " << int(c.level);
    }
    // The table ends with the minimum at LogFatal, which would drop the next lines whatever
    // debug() does, so the level is lowered again first.
    g_logger.setLevel(Fw::LogDebug);
    g_logger.clearHistory();
    g_logger.debug("x");
    g_logger.debug("x {}", 1);
    g_logger.traceDebug("x {}", 1);
    EXPECT_TRUE(g_logger.getHistory().empty());
}

TEST_F(LoggerTest, MessageIsNeverFormattedButFormattingFormsAre)
{
    // A lone argument is taken as finished text and keeps its braces. With further arguments the
    // text is a format string: "{:>4}|" with 5 pads to four columns and gives three spaces, the 5
    // and the bar.
    g_logger.info("kept {} braces {0}");
    g_logger.warning("id {} of {}", 7, "thing");
    g_logger.error("{:>4}|", 5);
    EXPECT_EQ(messages(), (Lines{"kept {} braces {0}", "id 7 of thing", "   5|"}));
    EXPECT_EQ(g_logger.getHistory()[1].level, Fw::LogWarning);
    // The stamp is in whole seconds, as std::time gives them; the tolerance of 5 covers a slow
    // run.
    EXPECT_NEAR(static_cast<double>(g_logger.getHistory()[0].when), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST_F(LoggerTest, HistoryKeepsLastThousandAndReplaysOldestFirst)
{
    // Logs "0" to "1000", one line more than the history holds, so "0" is the one pushed out.
    for (int i = 0; i < 1001; ++i)
        g_logger.info(std::to_string(i));
    ASSERT_EQ(g_logger.getHistory().size(), Logger::kMaxHistory);
    std::vector<std::string> replayed;
    // The nested line enters a history that is already full and pushes out its oldest entry, so a
    // replay must not walk the live list. Its own callback is only queued and no poll follows,
    // which keeps the count at 1000.
    g_logger.setOnLog([&](Fw::LogLevel, std::string_view text, int64_t) {
        replayed.emplace_back(text);
        if (replayed.size() == 1)
            g_logger.info("logged from the callback"); // must not disturb the replay
    });
    g_logger.fireOldMessages();
    ASSERT_EQ(replayed.size(), 1000u);
    EXPECT_EQ(replayed.front(), "1");
    EXPECT_EQ(replayed.back(), "1000");
}

TEST_F(LoggerTest, CallbackRunsThroughTheLogicDispatcherNotInsideLog)
{
    std::vector<std::tuple<Fw::LogLevel, std::string, int64_t>> calls;
    g_logger.setOnLog([&](Fw::LogLevel level, std::string_view text, int64_t when) {
        calls.emplace_back(level, std::string(text), when);
    });
    g_logger.warning("careful");
    EXPECT_TRUE(calls.empty());
    g_dispatcher.poll();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0]), Fw::LogWarning);
    EXPECT_EQ(std::get<1>(calls[0]), "careful");
    // The callback gets the time stored with the line, not the time of the poll.
    EXPECT_EQ(std::get<2>(calls[0]), g_logger.getHistory().back().when);

    // The call is queued while a callback is set, then the callback goes away before the poll, so
    // the queued work has to look again when it runs.
    g_logger.info("dropped callback");
    g_logger.setOnLog(nullptr);
    EXPECT_NO_THROW(g_dispatcher.poll()) << "a callback removed meanwhile is not called";
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(LoggerTest, LinesFromOtherThreadsAreWrittenAtTheLogicThreadsPoll)
{
    // Makes the test's own thread the Lua thread, so that the worker's lines are handed over
    // instead of written.
    setLuaThreadId(getThreadId());
    // The join comes before the check, so an empty history means the lines are waiting and not
    // that the worker has yet to log them.
    std::thread([] {
        g_logger.warning("from worker");
        g_logger.traceError("traced from worker");
    }).join();
    EXPECT_TRUE(g_logger.getHistory().empty());
    g_dispatcher.poll();
    const Lines lines = messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "from worker");
    // rfind with position 0 is a "starts with" test; the function name after the prefix is left
    // open.
    EXPECT_EQ(lines[1].rfind("traced from worker\nat:\n\t[C++]: ", 0), 0u);
}

TEST_F(LoggerTest, WithoutLuaThreadEveryThreadWritesItselfSafely)
{
    // 4 threads with 200 lines each make 800, below the limit of 1000, so a missing line means a
    // lost write and not a trimmed history.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                g_logger.info("concurrent");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_logger.getHistory().size(), 800u);
}

TEST_F(LoggerTest, TraceFunctionsNameThemselves)
{
    // The return type and the parameter list are cut off, so "static int Game::parse(int, int)"
    // becomes "Game::parse", while a name without parentheses stays whole. If nothing is left
    // before the parenthesis, as with "(anonymous)", the "at:" part is left out too.
    const struct
    {
        std::string signature;
        std::string suffix;
    } cases[] = {
        {"void Logger::traceWarning(std::string_view)", "\nat:\n\t[C++]: Logger::traceWarning"},
        {"_ZN6Logger10traceErrorIJRKtEEEvN3fmt2v919basic_format_string",
         "\nat:\n\t[C++]: _ZN6Logger10traceErrorIJRKtEEEvN3fmt2v919basic_format_string"},
        {"static int Game::parse(int, int)", "\nat:\n\t[C++]: Game::parse"},
        {"plain", "\nat:\n\t[C++]: plain"},
        {"(anonymous)", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        g_logger.clearHistory();
        g_logger.logFunc(Fw::LogError, "msg", c.signature);
        ASSERT_EQ(g_logger.getHistory().size(), 1u);
        EXPECT_EQ(g_logger.getHistory().back().message, "msg" + c.suffix) << c.signature;
    }

    // The provider's text goes between the message and the "at:" part. It is static and not reset
    // by the fixture, so the test has to remove it itself.
    Logger::setScriptTraceProvider([] { return std::string("\nstack traceback:\n\t[string \"x\"]:1"); });
    g_logger.clearHistory();
    g_logger.traceWarning("w");
    g_logger.traceError("e {}", 3);
    Logger::setScriptTraceProvider(nullptr);
    ASSERT_EQ(g_logger.getHistory().size(), 2u);
    EXPECT_EQ(g_logger.getHistory()[0].message,
              "w\nstack traceback:\n\t[string \"x\"]:1\nat:\n\t[C++]: Logger::traceWarning");
    EXPECT_EQ(g_logger.getHistory()[0].level, Fw::LogWarning);
    EXPECT_NE(g_logger.getHistory()[1].message.find("e 3\nstack traceback:"), std::string::npos);
    EXPECT_NE(g_logger.getHistory()[1].message.find("[C++]: Logger::traceError"), std::string::npos);
}

TEST_F(LoggerTest, LogFileLayoutReplacementAndFailure)
{
    const fs::path first = dir / "first.log";
    const fs::path second = dir / "z\xc3\xa9ro.log"; // UTF-8 name, kept as such
    g_logger.setLogFile(first.string());
    g_logger.warning("into first");
    g_logger.setLogFile(second.string());
    g_logger.error("into second");

    const std::string firstText = readFile(first);
    EXPECT_TRUE(stampedLine(firstText, "[warning] into first")) << firstText;
    EXPECT_EQ(firstText.find("into second"), std::string::npos);
    ASSERT_TRUE(fs::exists(second));
    // The logger still has this file open when it is read, so each line must reach the disk as it
    // is logged.
    EXPECT_TRUE(stampedLine(readFile(second), "[error] into second")) << readFile(second);

    g_logger.clearHistory();
    // A directory cannot be opened as a log file, which makes the failure certain. It gives two
    // lines: one with the library's reason and one without.
    const std::string unwritable = (dir / "dir-as-file").string();
    fs::create_directories(unwritable);
    g_logger.setLogFile(unwritable);
    const Lines lines = messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Unable to save log to '" + unwritable + "' using spdlog: ", 0), 0u);
    EXPECT_EQ(lines[1], "Unable to save log to '" + unwritable + "'");
    g_logger.error("still second");
    EXPECT_NE(readFile(second).find("still second"), std::string::npos) << "the earlier file stays attached";
}

TEST(LoggerDeathTest, FatalWritesStderrAndExitsMinusOne)
{
    // The threadsafe style starts the test program anew for the child, so it does not inherit
    // threads or logger state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status keeps only its low 8 bits, so -1 arrives as 255.
    EXPECT_EXIT(g_logger.fatal("the end"), testing::ExitedWithCode(255), "the end");
}

TEST(LoggerDeathTest, FatalOffTheLogicThreadReachesStderrAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // There is no fixture here, so the child sets up the dispatcher itself. The text goes to
    // stderr at once while fatal() returns, and the process ends inside poll(). The pattern's
    // closing $ rules out "not reached", and the exit(0) would show up as a wrong code.
    EXPECT_EXIT(
        {
            g_dispatcher.init();
            setLuaThreadId(getThreadId() + 1); // this thread is not the logic thread
            g_logger.fatal("early fatal");
            std::fputs("still running\n", stderr);
            g_dispatcher.poll(); // the hand-over runs here and ends the process
            std::fputs("not reached\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "early fatal\n(.|\n)*still running\n$");
}
