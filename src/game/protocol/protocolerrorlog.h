#pragma once

// The lines a server's messages make the client log, kept to a bounded rate: anyone can run a
// server, and one that repeats a faulty message would otherwise fill the disk through the log.
// Lines of one kind (the caller names it: "invalid effect id", an opcode's parse error) are
// written at most BURST times in a window of WINDOW_MS of the frame clock; later ones in the
// window are counted, and the next line written of that kind says how many were left out.
// Logic-and-draw thread.

#include <cstdint>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "core/logging/logger.h"

class ProtocolErrorLog
{
public:
    static constexpr int BURST = 10;
    static constexpr int64_t WINDOW_MS = 10000;

    // Writes `text` at `level` unless the kind has used up its window; a line written after
    // some were left out ends with " (N more like it left out)".
    void log(Fw::LogLevel level, std::string_view kind, std::string_view text);

    // The line is formatted only when it is admitted: a flood costs a lookup per message.
    template<typename... Args>
    void error(std::string_view kind, fmt::format_string<Args...> format, Args&&... args)
    {
        write(Fw::LogError, kind, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
    void warning(std::string_view kind, fmt::format_string<Args...> format, Args&&... args)
    {
        write(Fw::LogWarning, kind, format, std::forward<Args>(args)...);
    }

    // Whether a line of `kind` is written now (counted as left out when not); `suffix` gets
    // " (N more like it left out)" when some were, else stays empty. For callers that write
    // more than one line, or a record in a file, with it.
    bool admit(std::string_view kind, std::string& suffix);
    // Forgets every kind (a new session, a test).
    void clear() { m_kinds.clear(); }

private:
    template<typename... Args>
    void write(Fw::LogLevel level, std::string_view kind, fmt::format_string<Args...> format, Args&&... args)
    {
        if (!g_logger.isLogged(level))
            return;
        std::string suffix;
        if (!admit(kind, suffix))
            return;
        std::string text = fmt::format(format, std::forward<Args>(args)...);
        text += suffix;
        g_logger.log(level, text);
    }

    struct Kind
    {
        int64_t windowStart = 0;
        int written = 0;
        uint64_t leftOut = 0;
    };

    absl::flat_hash_map<std::string, Kind> m_kinds;
};

extern ProtocolErrorLog g_protocolErrorLog;

// An opcode as the protocol's lines show it: "0x1A (26)", or "none" when there was none (the
// first message of a network message has no previous one).
std::string opcodeText(int opcode);
