#include "game/protocol/protocolerrorlog.h"

#include "app/runtime/clock.h"
#include "game/state/gamelink.h"

ProtocolErrorLog g_protocolErrorLog;

namespace {

// A reset of the session clears the log, and the session's own lines about what a server sent
// are admitted by it: the session's floor cannot name it.
[[maybe_unused]] const bool kResetHookInstalled = [] {
    GameLink::installResetHook([] { g_protocolErrorLog.clear(); });
    GameLink::installLineHook(
        [](std::string_view kind, std::string& suffix) { return g_protocolErrorLog.admit(kind, suffix); });
    return true;
}();

} // namespace

bool ProtocolErrorLog::admit(std::string_view kind, std::string& suffix)
{
    const int64_t now = g_clock.millis();
    auto it = m_kinds.find(absl::string_view(kind.data(), kind.size()));
    if (it == m_kinds.end()) {
        // A server could name endless kinds through its opcodes; these are at most a few
        // hundred, but the table is bounded all the same.
        if (m_kinds.size() >= 4096)
            m_kinds.clear();
        it = m_kinds.emplace(std::string(kind), Kind{now, 0, 0}).first;
    }
    Kind& entry = it->second;
    if (now - entry.windowStart >= WINDOW_MS || now < entry.windowStart) {
        entry.windowStart = now;
        entry.written = 0;
    }
    if (entry.written >= BURST) {
        ++entry.leftOut;
        return false;
    }
    ++entry.written;
    if (entry.leftOut > 0)
        suffix = fmt::format(" ({} more like it left out)", entry.leftOut);
    entry.leftOut = 0;
    return true;
}

void ProtocolErrorLog::log(Fw::LogLevel level, std::string_view kind, std::string_view text)
{
    std::string suffix;
    if (!admit(kind, suffix))
        return;
    if (suffix.empty())
        g_logger.log(level, text);
    else
        g_logger.log(level, fmt::format("{}{}", text, suffix));
}

std::string opcodeText(int opcode)
{
    if (opcode < 0)
        return "none";
    return fmt::format("0x{:02X} ({:d})", opcode, opcode);
}
