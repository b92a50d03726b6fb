// The relay frames as bytes: what the client writes, and how it reads what a relay sends.

#include <gtest/gtest.h>

#include <vector>

#include "net/relayframes.h"

namespace {

using FrameBytes = std::vector<uint8_t>;

// Each row sets a built frame against bytes written out by hand, so a change of field order, width
// or byte order shows up. Numbers go lowest byte first, and the leading two-byte length does not
// count itself: the open frame has 14 bytes and starts with 12 (0x0C). Port 7172 is 0x1C04, hence
// 0x04, 0x1C.
TEST(RelayFrames, ClientFramesAreByteExact)
{
    // The message brings its own size field, 3 for three body bytes. The data frame carries all 5
    // bytes after its 12 header bytes, so its length field is 17 (0x11).
    const FrameBytes message = {0x03, 0x00, 0xAA, 0xBB, 0xCC};
    const struct
    {
        const char* name;
        PacketBuffer frame;
        FrameBytes expected;
    } cases[] = {
        {"open 0x01020304 to port 7172",
         relay::openFrame(0x01020304, 7172),
         {0x0C, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x1C, 0x00, 0x00}},
        {"close 5",
         relay::closeFrame(5),
         {0x0C, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"ping 0x11223344 with 42",
         relay::pingFrame(0x11223344, 42),
         {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x2A, 0x00, 0x00, 0x00}},
        {"data 2 acking 1 on session 0x0A0B0C0D",
         relay::dataFrame(0x0A0B0C0D, 2, 1, message.data(), message.size()),
         {0x11, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0xAA, 0xBB,
          0xCC}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(*c.frame, c.expected) << c.name;
}

TEST(RelayFrames, LargestDataFrameFillsTheWire)
{
    // The length field takes 2 bytes and the header 12, which leaves 65535 - 14 = 65521 for the
    // payload. The length field then holds 65533, close to the most that 16 bits can carry.
    const FrameBytes payload(relay::MAX_PAYLOAD, 0x5A);
    const PacketBuffer frame = relay::dataFrame(1, 1, 0, payload.data(), payload.size());
    EXPECT_EQ(relay::MAX_PAYLOAD, 65521u);
    EXPECT_EQ(frame->size(), 65535u);
    EXPECT_EQ(relay::readU16(frame->data()), 65533u);
}

TEST(RelayFrames, ReadsWhatTheRelaySends)
{
    using Kind = relay::FrameBody::Kind;
    // Bodies without their length field.
    auto body = [](uint32_t sessionId, uint32_t packetId, uint32_t ack, FrameBytes payload) {
        FrameBytes out;
        // Lowest byte first: session 9 becomes 9, 0, 0, 0. The three numbers fill 12 bytes, so the
        // payload starts at offset 12.
        for (uint32_t v : {sessionId, packetId, ack})
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    // Session 0 is decided before the close id, and messageSize includes the two size bytes: 01 00
    // 1 2 3 gives 3, leaving the last two bytes out.
    const struct
    {
        const char* name;
        FrameBytes body;
        Kind kind;
        size_t messageSize;
    } cases[] = {
        {"11 bytes", FrameBytes(11, 0), Kind::Malformed, 0},
        {"12 bytes, session 0", body(0, 0, 0, {}), Kind::Pong, 0},
        {"session 0 with the close id", body(0, 0xFFFFFFFF, 0, {}), Kind::Pong, 0},
        {"pong with a payload", body(0, 7, 7, {1, 2, 3}), Kind::Pong, 0},
        {"close of session 9", body(9, 0xFFFFFFFF, 3, {1}), Kind::Close, 0},
        {"data without a size field", body(9, 1, 0, {}), Kind::Malformed, 0},
        {"data with half a size field", body(9, 1, 0, {0x01}), Kind::Malformed, 0},
        {"size field past the body", body(9, 1, 0, {0x03, 0x00, 1, 2}), Kind::Malformed, 0},
        {"size field 0xFFFF in a small body", body(9, 1, 0, {0xFF, 0xFF, 1}), Kind::Malformed, 0},
        {"empty message", body(9, 1, 0, {0x00, 0x00}), Kind::Data, 2},
        {"exact message", body(9, 1, 0, {0x03, 0x00, 1, 2, 3}), Kind::Data, 5},
        {"bytes after the message", body(9, 1, 0, {0x01, 0x00, 1, 2, 3}), Kind::Data, 3},
    };
    for (const auto& c : cases) {
        const relay::FrameBody read = relay::readFrameBody(c.body.data(), c.body.size());
        EXPECT_EQ(read.kind, c.kind) << c.name;
        if (read.kind != Kind::Data)
            continue;
        EXPECT_EQ(read.messageSize, c.messageSize) << c.name;
        // Comparing pointers shows that the message points into the caller's bytes, so the body
        // must outlive the result.
        EXPECT_EQ(read.message, c.body.data() + 12) << c.name;
        EXPECT_EQ(read.sessionId, 9u) << c.name;
    }
}

} // namespace
