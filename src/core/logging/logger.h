#pragma once

// The program's one log service, g_logger (also the Lua global "g_logger").
// Any thread may log. While a Lua thread is recorded (util/thread.h), a line logged on another
// thread is handed to the logic-and-draw thread through its queue (the logic dispatcher, which
// sits on a higher floor and installs itself as the logger's LogicQueue) and written there; the
// history, the file fallback and the Lua callback are touched only by that thread. A fatal
// line reaches stderr and the log file at once, from whatever thread, and then ends the
// program with exit code -1: every output is flushed and the process leaves through _exit,
// so no static destructor runs while other threads still render or work.

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace Fw {
enum LogLevel : uint8_t
{
    LogTrace = 0,
    LogDebug = 1,
    LogInfo = 2,
    LogWarning = 3,
    LogError = 4,
    LogFatal = 5,
};
} // namespace Fw

class Logger
{
public:
    // The logic thread's work queue as the logger sees it. The runtime installs one while the
    // program starts; until then (and in programs without it) every line is written on the
    // thread that logs it and the Lua callback is not called.
    class LogicQueue
    {
    public:
        // Whether posted work will run: the queue is set up and not shut down.
        virtual bool accepting() const = 0;
        virtual void post(std::function<void()> work) = 0;

    protected:
        ~LogicQueue() = default;
    };

    struct LogMessage
    {
        Fw::LogLevel level;
        std::string message;
        int64_t when; // seconds since 1970-01-01 UTC
    };
    using OnLogCallback = std::function<void(Fw::LogLevel, std::string_view, int64_t)>;
    using ScriptTraceProvider = std::function<std::string()>;

    static constexpr size_t kMaxHistory = 1000;

    // Levels below info, below the configured minimum and, once a fatal line was logged,
    // below warning are dropped. The test is a couple of loads and a branch.
    bool isLogged(Fw::LogLevel level) const
    {
        return level >= Fw::LogInfo && level >= m_level.load(std::memory_order_relaxed) &&
               (level >= Fw::LogWarning || !s_fatal.load(std::memory_order_relaxed));
    }

    void log(Fw::LogLevel level, std::string_view message);
    void debug(std::string_view message) { log(Fw::LogDebug, message); }
    void info(std::string_view message) { log(Fw::LogInfo, message); }
    void warning(std::string_view message) { log(Fw::LogWarning, message); }
    void error(std::string_view message) { log(Fw::LogError, message); }
    void fatal(std::string_view message) { log(Fw::LogFatal, message); }

    // {fmt} forms: g_logger.warning("bad id {}", id). Nothing is formatted for a dropped level.
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void debug(fmt::format_string<Args...> format, Args&&... args)
    {
        logFormatted(Fw::LogDebug, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void info(fmt::format_string<Args...> format, Args&&... args)
    {
        logFormatted(Fw::LogInfo, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void warning(fmt::format_string<Args...> format, Args&&... args)
    {
        logFormatted(Fw::LogWarning, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void error(fmt::format_string<Args...> format, Args&&... args)
    {
        logFormatted(Fw::LogError, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void fatal(fmt::format_string<Args...> format, Args&&... args)
    {
        logFormatted(Fw::LogFatal, format, std::forward<Args>(args)...);
    }

    // A line with its call context: the message, then (while a native function called from Lua
    // runs) the Lua traceback, then "\nat:\n\t[C++]: " and the function name cut out of
    // `signature` (the text before the first '(' and after the last blank before it).
    void logFunc(Fw::LogLevel level, std::string_view message, std::string_view signature);

    // Each passes its own signature, so the name in the entry is that of the trace function.
    void traceWarning(std::string_view message) { logFunc(Fw::LogWarning, message, __PRETTY_FUNCTION__); }
    void traceError(std::string_view message) { logFunc(Fw::LogError, message, __PRETTY_FUNCTION__); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void traceError(fmt::format_string<Args...> format, Args&&... args)
    {
        if (isLogged(Fw::LogError))
            logFunc(Fw::LogError, fmt::format(format, std::forward<Args>(args)...), __PRETTY_FUNCTION__);
    }
    template<typename... Args>
    void traceDebug(fmt::format_string<Args...> format, Args&&... args)
    {
        if (isLogged(Fw::LogDebug))
            logFunc(Fw::LogDebug, fmt::format(format, std::forward<Args>(args)...), __PRETTY_FUNCTION__);
    }

    // Starts writing lines to the file (UTF-8 name, truncated); replaces an earlier file.
    void setLogFile(const std::string& file);
    void setOnLog(OnLogCallback onLog);
    // Replays the history, oldest first, to the callback, directly.
    void fireOldMessages();
    void setLevel(Fw::LogLevel level) { m_level.store(level, std::memory_order_relaxed); }
    Fw::LogLevel getLevel() const { return m_level.load(std::memory_order_relaxed); }

    // The Lua engine installs this: it returns the Lua traceback while a native function
    // called from Lua is running, and "" otherwise.
    static void setScriptTraceProvider(ScriptTraceProvider provider);

    // Installed by the floor that owns the logic thread; the queue must outlive every log call.
    static void setLogicQueue(LogicQueue* queue);

    // The location part of a traced line: "\nat:\n\t[C++]: " followed by `where`.
    static std::string locationText(std::string_view where);

    // Turns the coloured stdout output on or off (the file keeps receiving lines).
    static void setConsoleOutput(bool enabled);

    // Logic thread (or no Lua thread recorded) only.
    const std::deque<LogMessage>& getHistory() const { return m_history; }
    void clearHistory() { m_history.clear(); }

    // Whether a fatal line was logged (the process is on its way out).
    static bool fatalLogged() { return s_fatal.load(std::memory_order_relaxed); }

    // Flushes console, log file and stdio, then ends the process with `code` without running
    // destructors or exit handlers: safe from any thread while the others still run (a
    // script's os.exit, a fatal line).
    [[noreturn]] void endProcess(int code);

private:
    template<typename... Args>
    void logFormatted(Fw::LogLevel level, fmt::format_string<Args...> format, Args&&... args)
    {
        if (isLogged(level))
            log(level, fmt::format(format, std::forward<Args>(args)...));
    }
    // `written`: console and file already have the line (a fatal line from another thread).
    void write(Fw::LogLevel level, std::string_view message, bool written);
    void writeOut(Fw::LogLevel level, std::string_view text);
    // Marks the fatal state and ends the process with -1 (endProcess).
    [[noreturn]] void fatalExit();

    std::deque<LogMessage> m_history;
    OnLogCallback m_onLog;
    std::ofstream m_fallbackFile;
    std::atomic<Fw::LogLevel> m_level{Fw::LogDebug};

    static inline std::atomic<bool> s_fatal{false};
};

extern Logger g_logger;
