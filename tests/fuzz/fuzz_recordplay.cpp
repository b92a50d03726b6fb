// Reads arbitrary bytes as a packet record played into the game: g_game plays the record file
// through its own session (a local player, thing types of our writer, the client's Lua classes:
// session_fixture.h), the clock jumping to each pass of the player, so every received message
// goes through the session's receive path as a recorded one. Nothing may crash or hang; the
// replay ends by itself.
//
// Input: one selector byte (session_fixture.h, selectVersion: the version, its feature set and
// random extras), then the record's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/recordfile.h"
#include "game/state/game.h"
#include "inputseed.h"
#include "net/connection.h"
#include "session_fixture.h"
#include "util/exception.h"

namespace {

// Records are read from the records folder of the working directory; the target makes it when
// it is not there and takes it away at exit.
std::filesystem::path g_records;
std::string g_name;
bool g_madeFolder = false;

void removeRecords()
{
    std::error_code error;
    std::filesystem::remove(g_records / g_name, error);
    if (g_madeFolder)
        std::filesystem::remove(g_records, error);
}

void pollAll()
{
    Connection::poll();
    g_dispatcher.poll();
    Connection::poll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    fuzzsession::init("recordplay");
    g_records = std::filesystem::path(RecordFile::FOLDER);
    g_madeFolder = std::filesystem::create_directories(g_records);
    g_name = "velmora-fuzz-" + std::to_string(::getpid()) + ".rec";
    std::atexit(removeRecords);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000)
        return 0;
    fuzzinput::seedRandom(data, size);
    fuzzsession::selectVersion(data[0]);
    std::ofstream(g_records / g_name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    g_clock.setMicros(1'000'000'000);
    try {
        g_gameLogin.playRecord(g_name);
    } catch (const stdext::exception&) {
    }
    // Each round runs the pass that is due and jumps to the next one (at most 2^31 ms ahead).
    for (int round = 0; round < 64 && g_gameLogin.getProtocolGame(); ++round) {
        pollAll();
        g_clock.setMicros(g_clock.micros() + (int64_t(1) << 31) * 1000);
    }
    pollAll();

    g_game.terminate();
    pollAll();
    // What the session left scheduled (a player's next pass waits up to 2^31 ms, canceled
    // events stay queued until they are due) runs out or is dropped before the clock goes
    // back for the next input; left there, it would be due only in a later clock's future.
    for (int pass = 0; pass < 8 && g_dispatcher.scheduledEventCount() > 0; ++pass) {
        g_clock.setMicros(g_clock.micros() + (int64_t(1) << 31) * 1000);
        pollAll();
    }
    g_game.init();
    g_lua.collectGarbage();
    return 0;
}
