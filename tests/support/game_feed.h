#pragma once

// Feeding server messages straight to a game session's dispatcher in the test program (logic
// thread): the input message a body makes, the client's version and features as a profile gives
// them, and the records the parse left in the write directory's "packet.log".

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "game/state/game.h"
#include "net/inputmessage.h"
#include "support/game_testserver.h"

namespace gametest {

// One network message holding `body` (opcodes and their payloads, no frame header).
inline InputMessagePtr wire(const Bytes& body)
{
    const auto message = InputMessage::create();
    message->setBuffer(std::string(body.begin(), body.end()));
    return message;
}

// The profile's client and protocol versions, and its features only.
inline void useProfile(const Profile& profile)
{
    for (int f = 0; f < Lmr::GameFeatureCount; ++f)
        g_game.disableFeature(Lmr::GameFeature(f));
    g_game.setClientVersion(profile.clientVersion);
    g_game.setProtocolVersion(profile.protocolVersion);
    for (const uint8_t f : profile.features)
        g_game.enableFeature(Lmr::GameFeature(f));
}

// The "[EXCEPTION]" records of the "packet.log" in `writeDir` (none when there is no file).
inline int packetLogRecords(const std::filesystem::path& writeDir)
{
    std::ifstream file(writeDir / "packet.log");
    int n = 0;
    for (std::string line; std::getline(file, line);)
        n += line.rfind("[EXCEPTION]", 0) == 0;
    return n;
}

} // namespace gametest
