#include "core/logging/logger.h"

#include "util/thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>

#include <unistd.h>

#include <spdlog/sinks/ansicolor_sink.h>
#include <unistd.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

Logger g_logger;

namespace {

constexpr const char* kConsolePattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v";
constexpr const char* kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";
constexpr const char* kLevelPrefixes[] = {"", "", "", "WARNING: ", "ERROR: ", "FATAL ERROR: "};

spdlog::level::level_enum toSpdlog(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogTrace: return spdlog::level::trace;
        case Fw::LogDebug: return spdlog::level::debug;
        case Fw::LogWarning: return spdlog::level::warn;
        case Fw::LogError: return spdlog::level::err;
        case Fw::LogFatal: return spdlog::level::critical;
        default: return spdlog::level::info;
    }
}

struct Console
{
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::sink> stdoutSink;
};

// Made once, on first use, thread-safely. Empty when spdlog could not be set up: lines then go
// to stderr with their level prefix.
const Console& console()
{
    static const Console instance = [] {
        Console made;
        try {
            // Colour codes only for a terminal: in a pipe or a file they are noise.
            const auto mode = ::isatty(STDOUT_FILENO) ? spdlog::color_mode::always : spdlog::color_mode::never;
            auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(mode);
            sink->set_pattern(kConsolePattern);
            auto logger = std::make_shared<spdlog::logger>("lumaris", sink);
            logger->set_level(spdlog::level::trace); // filtering is the Logger's
            logger->flush_on(spdlog::level::warn);
            spdlog::set_default_logger(logger);
            made.logger = std::move(logger);
            made.stdoutSink = std::move(sink);
        } catch (...) {
            made = {};
        }
        return made;
    }();
    return instance;
}

// Guards the spdlog logger's sink list, the current file sink and the fallback file: a fatal
// line is written from whatever thread logs it, while the logic thread may swap the file.
std::mutex g_outputMutex;
// The history is the logic thread's, but while no Lua thread is recorded (start-up, shut-down)
// every thread writes it itself; this keeps those writers from corrupting the deque.
std::mutex g_historyMutex;
std::shared_ptr<spdlog::sinks::sink> g_fileSink;
Logger::ScriptTraceProvider g_scriptTraceProvider;
// Set once while the program starts (static initialisation of the runtime), read by any thread.
constinit std::atomic<Logger::LogicQueue*> g_logicQueue{nullptr};

// The logic thread's queue when it takes work now, else null.
Logger::LogicQueue* acceptingLogicQueue()
{
    Logger::LogicQueue* queue = g_logicQueue.load(std::memory_order_acquire);
    return queue && queue->accepting() ? queue : nullptr;
}

int64_t wallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

} // namespace

void Logger::setLogicQueue(LogicQueue* queue) { g_logicQueue.store(queue, std::memory_order_release); }

std::string Logger::locationText(std::string_view where)
{
    std::string text = "\nat:\n\t[C++]: ";
    text += where;
    return text;
}

void Logger::setScriptTraceProvider(ScriptTraceProvider provider) { g_scriptTraceProvider = std::move(provider); }

void Logger::setConsoleOutput(bool enabled)
{
    if (const Console& c = console(); c.stdoutSink)
        c.stdoutSink->set_level(enabled ? spdlog::level::trace : spdlog::level::off);
}

void Logger::log(Fw::LogLevel level, std::string_view message)
{
    if (!isLogged(level))
        return;

    if (isOffLuaThread()) {
        // A fatal line must not wait for the logic thread (it may be the thing that hangs):
        // console, stderr and file get it now; history, callback and exit are handed over.
        const bool fatal = level == Fw::LogFatal;
        if (fatal)
            writeOut(level, message);
        if (LogicQueue* queue = acceptingLogicQueue()) {
            queue->post([this, level, fatal, copy = std::string(message)] { write(level, copy, fatal); });
            return;
        }
        // No logic dispatcher to hand over to: keep the line at least on console and file,
        // and a fatal line still ends the program.
        if (!fatal) {
            writeOut(level, message);
            return;
        }
        fatalExit();
    }
    write(level, message, false);
}

void Logger::writeOut(Fw::LogLevel level, std::string_view message)
{
    const Console& c = console();
    std::lock_guard lock(g_outputMutex);
    if (c.logger) {
        c.logger->log(toSpdlog(level), "{}", message);
        if (level >= Fw::LogError)
            c.logger->flush();
        if (level == Fw::LogFatal) {
            // Stands in for the fatal-error message box.
            std::fwrite(message.data(), 1, message.size(), stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    } else {
        std::cerr << kLevelPrefixes[std::min<size_t>(level, 5)] << message << std::endl;
    }
    if (m_fallbackFile.is_open() && m_fallbackFile.good()) {
        if (!c.logger)
            m_fallbackFile << kLevelPrefixes[std::min<size_t>(level, 5)];
        m_fallbackFile << message << std::endl;
    }
}

void Logger::write(Fw::LogLevel level, std::string_view message, bool written)
{
    if (!written)
        writeOut(level, message);

    std::string text;
    if (!console().logger)
        text = kLevelPrefixes[std::min<size_t>(level, 5)];
    text.append(message);
    const int64_t when = wallSeconds();

    if (m_onLog) {
        // Never inside log(): the callback (Lua) may log itself. A queue that is not set up
        // or already shut down drops the call, as there is no logic thread to run it.
        if (LogicQueue* queue = g_logicQueue.load(std::memory_order_acquire))
            queue->post([this, level, text, when] {
                if (m_onLog)
                    m_onLog(level, text, when);
            });
    }
    {
        std::lock_guard lock(g_historyMutex);
        m_history.push_back({level, std::move(text), when});
        if (m_history.size() > kMaxHistory)
            m_history.pop_front();
    }

    if (level == Fw::LogFatal)
        fatalExit();
}

void Logger::fatalExit()
{
    s_fatal.store(true, std::memory_order_relaxed);
    endProcess(-1);
}

void Logger::endProcess(int code)
{
    // Held until the end: no other thread starts a line that would be cut off half-written.
    g_outputMutex.lock();
    if (const Console& c = console(); c.logger)
        c.logger->flush();
    if (m_fallbackFile.is_open())
        m_fallbackFile.flush();
    std::fflush(nullptr);
    // std::exit would run the static destructors on this thread while the main thread still
    // draws with them and pool threads still run: a crash instead of a clean exit code.
    _exit(code);
}

void Logger::logFunc(Fw::LogLevel level, std::string_view message, std::string_view signature)
{
    if (!isLogged(level))
        return;
    if (isOffLuaThread()) {
        if (LogicQueue* queue = acceptingLogicQueue()) {
            queue->post([this, level, message = std::string(message), signature = std::string(signature)] {
                logFunc(level, message, signature);
            });
            return;
        }
    }

    size_t end = signature.find('(');
    if (end == std::string_view::npos)
        end = signature.size();
    std::string_view name = signature.substr(0, end);
    if (const size_t blank = name.rfind(' '); blank != std::string_view::npos)
        name = name.substr(blank + 1);

    std::string text(message);
    if (!name.empty()) {
        if (g_scriptTraceProvider)
            text += g_scriptTraceProvider();
        text += locationText(name);
    }
    log(level, text);
}

void Logger::setLogFile(const std::string& file)
{
    if (isOffLuaThread()) {
        if (LogicQueue* queue = acceptingLogicQueue()) {
            queue->post([this, file] { setLogFile(file); });
            return;
        }
    }

    // The name is UTF-8 and stays so: Linux file names are bytes, no conversion is wanted.
    if (const Console& c = console(); c.logger) {
        try {
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
            sink->set_pattern(kFilePattern);
            std::lock_guard lock(g_outputMutex);
            auto& sinks = c.logger->sinks();
            if (g_fileSink)
                sinks.erase(std::remove(sinks.begin(), sinks.end(), g_fileSink), sinks.end());
            g_fileSink = sink;
            sinks.push_back(std::move(sink));
            c.logger->flush();
            return;
        } catch (const spdlog::spdlog_ex& e) {
            error("Unable to save log to '{}' using spdlog: {}", file, e.what());
        }
    }

    {
        std::lock_guard lock(g_outputMutex);
        if (m_fallbackFile.is_open())
            m_fallbackFile.close();
        m_fallbackFile.clear();
        m_fallbackFile.open(file, std::ios::out | std::ios::app);
        if (m_fallbackFile.is_open() && m_fallbackFile.good()) {
            m_fallbackFile.flush();
            return;
        }
    }
    error("Unable to save log to '{}'", file);
}

void Logger::setOnLog(OnLogCallback onLog) { m_onLog = std::move(onLog); }

void Logger::fireOldMessages()
{
    if (!m_onLog)
        return;
    // A snapshot: the callback may log, which changes the history.
    std::deque<LogMessage> history;
    {
        std::lock_guard lock(g_historyMutex);
        history = m_history;
    }
    for (const LogMessage& entry : history)
        m_onLog(entry.level, entry.message, entry.when);
}
