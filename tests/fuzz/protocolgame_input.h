#pragma once

// The input of the game-session fuzz target (fuzz_protocolgame.cpp), shared by the target, its
// mutator and the seed writer, so a seed is written in the form the target reads:
//
//   byte 0       bits 0-5  the client and protocol version: sessionVersions[bits]
//                bit 6     the messages are framed as the server frames them and received
//                          through the relay (onRecv and its first-message checks run);
//                          otherwise each goes to parseMessage as it is
//                bit 7     the player acts: before each message the local player steps, turns,
//                          walks to a tile near it, attacks or follows a creature near it, or
//                          stops (which of these and where follow from the message's place in the
//                          list and its length), so the server's answers meet the client's
//                          predicted steps and auto-walk; then the game's panels and map widget
//                          ask about a tile near it (its top things, creatures, cover)
//   bytes 1-18   the game features, one bit each: feature f is on when bit f % 8 of byte
//                1 + f / 8 is set; the six bits of byte 18 past the last feature:
//                bits 2-5  allocation faults: while the client reads a message, every n-th
//                          allocation of the client's own code fails (throws std::bad_alloc),
//                          at most one a message, n = faultPeriods[bits]; 0 none. The count runs
//                          on from message to message, so the fault lands at another place of
//                          each, and every reader's clean-up of what it had made runs
//                bit 6     the session is recorded: the login names a record file, and the
//                          packet recorder writes what passes the protocol
//                bit 7     the messages are played from a record file (one a message, the
//                          times apart that the pacing lets pass) instead of received: the
//                          game's record player delivers them; a message that starts with byte
//                          0 is a line of the record's text as it stands
//   byte 19      the pacing: bits 0-3 the time that passes after each message (0 none, n:
//                2^(n-1) ms), bits 4-7 a frame of the map is drawn after every n-th message,
//                three at most, and one after the last (0 never)
//   then         the messages: a 16-bit little-endian length and that many bytes (one network
//                message: server messages, each an opcode and its fields), to the end of the
//                input; a last message longer than what is left is cut there
//
// Missing header bytes count as zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/values/gamefeatures.h"

namespace fuzzsession {

// Every client version at which a server message, the thing types or the login change their
// layout, and a few between them.
inline constexpr uint16_t sessionVersions[64] = {
    740,  750,  751,  760,  773,  780,  839,  840,  849,  850,  854,  860,  861,  900,  910,  950,
    953,  960,  961,  963,  971,  981,  1001, 1010, 1036, 1041, 1054, 1055, 1058, 1059, 1076, 1096,
    1097, 1100, 1101, 1150, 1200, 1203, 1204, 1220, 1230, 1251, 1270, 1281, 1282, 1284, 1285, 1290,
    1291, 1300, 1310, 1311, 1316, 1320, 1332, 1334, 1340, 1405, 1410, 1500, 1510, 1520, 1521, 1523,
};

inline constexpr size_t FeatureMaskBytes = (size_t(Lmr::GameFeatureCount) + 7) / 8;
inline constexpr size_t InputHeaderSize = 2 + FeatureMaskBytes;
inline constexpr uint8_t FramedBit = 0x40;
inline constexpr uint8_t PlayerActsBit = 0x80;
// The switches in the last feature byte, past the features.
static_assert(Lmr::GameFeatureCount <= 8 * (FeatureMaskBytes - 1) + 2, "the switches share the last feature byte");
inline constexpr uint8_t FaultShift = 2;
inline constexpr uint8_t FaultBits = 0x3C;
inline constexpr uint8_t RecordedBit = 0x40;
inline constexpr uint8_t PlayedBit = 0x80;
// Every n-th allocation fails, by the header's four fault bits (0: none).
inline constexpr int faultPeriods[16] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};

// The index of a version in sessionVersions; -1 when it is not there.
inline int sessionVersionIndex(uint16_t version)
{
    for (size_t i = 0; i < std::size(sessionVersions); ++i)
        if (sessionVersions[i] == version)
            return int(i);
    return -1;
}

struct SessionHeader
{
    uint8_t selector = 0;
    std::array<uint8_t, FeatureMaskBytes> features{};
    uint8_t pacing = 0;

    uint16_t version() const { return sessionVersions[selector & 63]; }
    bool framed() const { return (selector & FramedBit) != 0; }
    bool playerActs() const { return (selector & PlayerActsBit) != 0; }
    bool feature(size_t f) const { return f < size_t(Lmr::GameFeatureCount) && (features[f / 8] >> (f % 8) & 1); }
    void setFeature(size_t f, bool on)
    {
        if (f >= size_t(Lmr::GameFeatureCount))
            return;
        if (on)
            features[f / 8] = uint8_t(features[f / 8] | 1 << (f % 8));
        else
            features[f / 8] = uint8_t(features[f / 8] & ~(1 << (f % 8)));
    }
    uint8_t switches() const { return features[FeatureMaskBytes - 1]; }
    void setSwitches(uint8_t bits, uint8_t on)
    {
        features[FeatureMaskBytes - 1] = uint8_t((features[FeatureMaskBytes - 1] & ~bits) | (on & bits));
    }
    int faultPeriod() const { return faultPeriods[(switches() & FaultBits) >> FaultShift]; }
    bool recorded() const { return (switches() & RecordedBit) != 0; }
    bool played() const { return (switches() & PlayedBit) != 0; }
    // Milliseconds that pass after each message.
    int stepMillis() const { return (pacing & 15) == 0 ? 0 : 1 << ((pacing & 15) - 1); }
    // A frame after every n-th message; 0 never.
    int frameEvery() const { return pacing >> 4; }
};

// One message of an input: where its bytes are.
struct MessageSpan
{
    size_t offset = 0; // of the length field
    size_t size = 0;   // of the bytes after it
};

inline SessionHeader readHeader(const uint8_t* data, size_t size)
{
    SessionHeader header;
    const auto at = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    header.selector = at(0);
    for (size_t i = 0; i < FeatureMaskBytes; ++i)
        header.features[i] = at(1 + i);
    header.pacing = at(1 + FeatureMaskBytes);
    return header;
}

inline std::vector<MessageSpan> readMessages(const uint8_t* data, size_t size)
{
    std::vector<MessageSpan> messages;
    size_t at = InputHeaderSize;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at] | data[at + 1] << 8);
        const size_t taken = length < size - at - 2 ? length : size - at - 2;
        messages.push_back({at, taken});
        at += 2 + taken;
    }
    return messages;
}

inline void appendMessage(std::string& out, std::string_view message)
{
    const size_t length = message.size() > 0xFFFF ? 0xFFFF : message.size();
    out += char(length & 0xFF);
    out += char(length >> 8);
    out.append(message.substr(0, length));
}

inline std::string writeInput(const SessionHeader& header, const std::vector<std::string>& messages)
{
    std::string out(1, char(header.selector));
    out.append(reinterpret_cast<const char*>(header.features.data()), header.features.size());
    out += char(header.pacing);
    for (const std::string& message : messages)
        appendMessage(out, message);
    return out;
}

} // namespace fuzzsession
