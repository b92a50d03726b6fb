/*
 * Drives the two message classes directly, with no socket: values are appended to an output
 * message, its buffer is handed to an input message, and the reads must give them back. The rest
 * pins the edges: reads, skips and fills past the end, appends past the buffer, and header fields
 * prepended into the reserve in front of the body. Refusals are checked twice, by the exception's
 * text and by sizes or positions that have not moved. The fixture sets the global client version
 * before each test, because a message takes its reserve from it when created or reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "util/checksum.h"
#include "util/exception.h"

namespace {

// Every test starts from a known client version (the header reserve depends on it).
class MessageTest : public ::testing::Test
{
protected:
    // Version 1100 gives a reserve of 8 bytes, the 8 in the size sums of the tests below.
    void SetUp() override { g_netSettings.setClientVersion(1100); }
    void TearDown() override { g_netSettings.setClientVersion(0); }
};

// Takes ints so that values such as 0xAB need no cast at the call, and appends them one by one so
// that zero bytes stay in the text.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(char(v));
    return text;
}

// Gives the text of the stdext::exception that the call throws, or an empty text when it throws
// nothing, so a missing throw shows up as a text mismatch. An exception of another type is not
// caught here and fails the test.
template<typename F>
std::string thrownText(F&& f)
{
    try {
        f();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(MessageTest, IntegersAndStringsRoundTripLittleEndian)
{
    auto out = OutputMessage::create();
    out->addU8(0xAB);
    out->addU16(0x1234);
    out->addU32(0xDEADBEEF);
    out->addU64(0x0102030405060708ull);
    // The explicit length 3 keeps the zero byte; built from the literal alone the string would end
    // after "a".
    out->addString(std::string("a\0b", 3));
    EXPECT_EQ(out->getBuffer(),
              bytes({0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 8, 7, 6, 5, 4, 3, 2, 1, 3, 0, 'a', 0, 'b'}));

    auto in = InputMessage::create();
    in->setBuffer(out->getBuffer());
    EXPECT_EQ(in->peekU8(), 0xAB);
    EXPECT_EQ(in->getU8(), 0xAB);
    EXPECT_EQ(in->peekU16(), 0x1234);
    EXPECT_EQ(in->getU16(), 0x1234);
    EXPECT_EQ(in->getU32(), 0xDEADBEEFu);
    EXPECT_EQ(in->getU64(), 0x0102030405060708ull);
    EXPECT_EQ(in->getString(), std::string("a\0b", 3));
    EXPECT_TRUE(in->eof());
    // 1 + 2 + 4 + 8 bytes of integers, then a 2-byte length and 3 bytes of text: 20.
    EXPECT_EQ(in->getReadSize(), 20);
    EXPECT_EQ(in->getUnreadSize(), 0);
}

TEST_F(MessageTest, ReadsPastTheEndThrowAndConsumeNothing)
{
    struct Case
    {
        std::string name;
        std::string message;
        std::function<void(InputMessage&)> read;
        int readSizeAfter; // the read position is unchanged by the failed read
    };
    // A composite read can fail halfway. The string case reads its 2-byte length (5), finds 2
    // bytes of text and stops with the position at 2, while the double needs 1 + 4 bytes and
    // leaves the position at 0 when given four.
    const std::vector<Case> cases = {
        {"u8 after last byte", bytes({1}),
         [](InputMessage& m) {
             m.getU8();
             m.getU8();
         },
         1},
        {"u16 with one byte", bytes({1}), [](InputMessage& m) { m.getU16(); }, 0},
        {"peek u32 with three", bytes({1, 2, 3}), [](InputMessage& m) { m.peekU32(); }, 0},
        {"u64 with seven", bytes({1, 2, 3, 4, 5, 6, 7}), [](InputMessage& m) { m.getU64(); }, 0},
        {"string text past end", bytes({5, 0, 'a', 'b'}), [](InputMessage& m) { m.getString(); }, 2},
        {"double with four", bytes({2, 0, 0, 0}), [](InputMessage& m) { m.getDouble(); }, 0},
        {"rsa block past end", bytes({1, 2}), [](InputMessage& m) { m.decryptRsa(64); }, 0},
        {"negative rsa size", bytes({1, 2}), [](InputMessage& m) { m.decryptRsa(-1); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = InputMessage::create();
        in->setBuffer(c.message);
        EXPECT_EQ(thrownText([&] { c.read(*in); }), "InputMessage eof reached");
        EXPECT_EQ(in->getReadSize(), c.readSizeAfter);
    }
}

// Skipping past the end consumes nothing: the unread size never goes negative.
TEST_F(MessageTest, SkipsPastTheEndThrowAndConsumeNothing)
{
    struct Case
    {
        // Held as int so that the table can sit beside the -1 marker; the cast to uint16_t at the
        // call loses nothing, as 65535 is the largest entry.
        int skip;
        int unreadAfter; // -1: the skip throws
    };
    for (const Case c : {Case{0, 5}, Case{4, 1}, Case{5, 0}, Case{6, -1}, Case{1000, -1}, Case{65535, -1}}) {
        SCOPED_TRACE(c.skip);
        auto in = InputMessage::create();
        in->setBuffer("abcde");
        if (c.unreadAfter < 0) {
            EXPECT_EQ(thrownText([&] { in->skipBytes(uint16_t(c.skip)); }), "InputMessage eof reached");
            EXPECT_EQ(in->getUnreadSize(), 5);
            // Reading 'a' shows that the refused skip left the read position on the first byte,
            // not only the count unchanged.
            EXPECT_EQ(in->getU8(), 'a');
        } else {
            in->skipBytes(uint16_t(c.skip));
            EXPECT_EQ(in->getUnreadSize(), c.unreadAfter);
        }
    }
}

TEST_F(MessageTest, LastByteReadsThenEof)
{
    auto in = InputMessage::create();
    in->setBuffer(bytes({7, 8}));
    EXPECT_EQ(in->getU16(), 0x0807);
    EXPECT_TRUE(in->eof());
    EXPECT_THROW(in->peekU8(), stdext::exception);
}

TEST_F(MessageTest, GetDoubleUsesPrecisionAndBias)
{
    struct Case
    {
        uint8_t precision;
        uint32_t raw;
        double expected;
    };
    // The value is (raw - 0x7FFFFFFF) / 10^precision. With precision 2 and 150 above the bias that
    // is 150 / 100 = 1.5; with precision 3 and 2500 below it, -2500 / 1000 = -2.5; raw 0 with
    // precision 0 gives the lowest value, -2147483647.
    const std::vector<Case> cases = {
        {2, 0x7FFFFFFFu + 150, 1.5},
        {0, 0, -2147483647.0},
        {3, 0x7FFFFFFFu - 2500, -2.5},
        {1, 0x7FFFFFFFu, 0.0},
    };
    for (const auto& c : cases) {
        auto out = OutputMessage::create();
        out->addU8(c.precision);
        out->addU32(c.raw);
        auto in = InputMessage::create();
        in->setBuffer(out->getBuffer());
        EXPECT_DOUBLE_EQ(in->getDouble(), c.expected) << int(c.precision) << " " << c.raw;
    }
}

TEST_F(MessageTest, ChecksumCoversTheUnreadBytes)
{
    const std::string body = "checked body";
    auto out = OutputMessage::create();
    out->addBytes(body);
    // Must come after the body is added: it prepends 4 bytes computed over what the message holds
    // at that moment. Reading it back moves the read position by those 4 and leaves the body
    // unread.
    out->writeChecksum();
    auto in = InputMessage::create();
    in->setBuffer(out->getBuffer());
    EXPECT_TRUE(in->readChecksum());
    EXPECT_EQ(in->getReadSize(), 4);
    EXPECT_EQ(in->getUnreadSize(), int(body.size()));

    std::string damaged(out->getBuffer());
    // One flipped bit in the last body byte, with the stored checksum left as it was, is enough
    // for the two to disagree.
    damaged.back() ^= 1;
    in->setBuffer(damaged);
    EXPECT_FALSE(in->readChecksum());
}

TEST_F(MessageTest, AppendsPastTheBufferThrowAndWriteNothing)
{
    auto out = OutputMessage::create();
    out->addPaddingBytes(int(OutputMessage::BUFFER_MAXSIZE) - 8 - 1, 0x11); // one byte left
    const uint32_t size = out->getMessageSize();
    // Two bytes are needed where one is left. The empty string below needs two as well, for its
    // length field, so it is refused although it has no text.
    EXPECT_EQ(thrownText([&] { out->addU16(1); }), "OutputMessage max buffer size reached");
    EXPECT_EQ(thrownText([&] { out->addString(""); }), "OutputMessage max buffer size reached");
    EXPECT_EQ(out->getMessageSize(), size);
    // The last free byte can still be written, so the refused appends did not use it up.
    out->addU8(1);
    EXPECT_EQ(thrownText([&] { out->addU8(1); }), "OutputMessage max buffer size reached");

    auto fresh = OutputMessage::create();
    // The length limit is checked before the room: 65537 fails on the limit, while 65536 passes it
    // and then fails because the buffer cannot hold that much behind the reserve. Neither leaves a
    // stray length field, as the size of 0 shows.
    EXPECT_EQ(thrownText([&] { fresh->addString(std::string(65537, 'x')); }), "string length > 65536");
    EXPECT_EQ(thrownText([&] { fresh->addString(std::string(65536, 'x')); }), "OutputMessage max buffer size reached");
    EXPECT_EQ(fresh->getMessageSize(), 0u);
}

TEST_F(MessageTest, PaddingHelpers)
{
    auto out = OutputMessage::create();
    out->addPaddingBytes(0, 9);
    out->addPaddingBytes(-3, 9);
    EXPECT_EQ(out->getMessageSize(), 0u);

    struct Case
    {
        int bodySize;
        uint8_t pad;
    };
    // The count byte, the body and the padding together fill whole blocks of 8. A body of 16 makes
    // 17 with the count byte, so 7 are added to reach 24; a body of 15 makes 16 and needs none.
    for (const Case c : {Case{15, 0}, Case{16, 7}, Case{1, 6}, Case{7, 0}}) {
        auto message = OutputMessage::create();
        message->addPaddingBytes(c.bodySize, 0xAA);
        message->writePaddingAmount();
        EXPECT_EQ(message->getMessageSize(), uint32_t(c.bodySize + c.pad + 1)) << c.bodySize;
        // The amount stands in front of the body, at the first byte of the view.
        EXPECT_EQ(uint8_t(message->getBuffer()[0]), c.pad) << c.bodySize;
        EXPECT_EQ(message->getMessageSize() % 8, 0u);
    }
}

TEST_F(MessageTest, HeaderFieldsArePrependedInFrontOfTheBody)
{
    auto out = OutputMessage::create();
    out->addBytes("0123456789ab"); // 12 bytes
    // Prepended fields go in from the inside out: the sequence first, then the block count in
    // front of it. The count leaves out the 4 sequence bytes, and the two fields use 6 of the 8
    // reserved bytes, so the header position ends at 2.
    out->writeSequence(0x01020304);
    out->writeBlockCount();
    EXPECT_EQ(out->getBuffer().substr(0, 6), bytes({1, 0, 4, 3, 2, 1})); // (16 - 4) / 8 = 1
    EXPECT_EQ(out->getHeaderPos(), 2u);

    auto sized = OutputMessage::create();
    sized->addBytes("abc");
    sized->writeMessageSize();
    EXPECT_EQ(sized->getBuffer(), bytes({3, 0, 'a', 'b', 'c'}));
}

TEST_F(MessageTest, SettersNeverLetPositionsLeaveTheBuffer)
{
    // Whatever a script passes, reads and views stay inside the 64 KiB array.
    auto in = InputMessage::create();
    in->setBuffer("abc");
    // Taken as given, 8 + 65535 would end at 65543, past the 65536-byte array.
    in->setMessageSize(65535);
    EXPECT_LE(in->getHeaderPos() + in->getMessageSize(), InputMessage::BUFFER_MAXSIZE);
    EXPECT_EQ(in->getBuffer().size(), in->getMessageSize());
    in->setHeaderSize(60000); // more than the reserve
    EXPECT_EQ(in->getHeaderPos(), 0u);
    EXPECT_THROW(in->skipBytes(65535), stdext::exception);
    // The skip of 65535 was refused, so fewer bytes than that are unread and the cast cannot cut
    // the number.
    in->skipBytes(uint16_t(in->getUnreadSize()));
    EXPECT_THROW(in->skipBytes(1), stdext::exception);
    EXPECT_THROW(in->getU8(), stdext::exception);
    EXPECT_LE(in->getReadPos(), InputMessage::BUFFER_MAXSIZE);

    // Filling again and again at one read position must not grow the message past the array.
    auto filled = InputMessage::create();
    const std::string chunk(40000, 'z');
    filled->setBuffer(chunk);
    filled->fillBuffer(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    EXPECT_LE(filled->getHeaderPos() + filled->getMessageSize(), InputMessage::BUFFER_MAXSIZE);

    auto out = OutputMessage::create();
    out->setWritePos(70000);
    // The position is cut to the end of the array, not refused, so the append that follows finds
    // no room and throws.
    EXPECT_EQ(out->getWritePos(), OutputMessage::BUFFER_MAXSIZE);
    EXPECT_THROW(out->addU8(1), stdext::exception);
    out->setMessageSize(65535);
    EXPECT_LE(out->getHeaderPos() + out->getMessageSize(), OutputMessage::BUFFER_MAXSIZE);

    // Rewinding the write position and appending must not grow the view past the array.
    auto rewound = OutputMessage::create();
    // Without a bound, three rounds would count 120000 bytes although each one writes over the
    // same 40000.
    for (int i = 0; i < 3; ++i) {
        rewound->setWritePos(8);
        rewound->addPaddingBytes(40000, 1);
    }
    EXPECT_LE(rewound->getHeaderPos() + rewound->getMessageSize(), OutputMessage::BUFFER_MAXSIZE);

    // A message framed twice would prepend past the reserve: refused instead of written.
    auto twice = OutputMessage::create();
    twice->addU8(1);
    twice->writeSequence(1);
    twice->writeSequence(2); // the 8-byte reserve holds two 4-byte fields
    // 8 - 4 - 4 leaves 0 bytes in front, and the size field needs 2. The header position must stay
    // at 0, since going below it would wrap around.
    EXPECT_THROW(twice->writeMessageSize(), stdext::exception);
    EXPECT_EQ(twice->getHeaderPos(), 0u);
}

TEST_F(MessageTest, InputFillIsBoundedByTheBuffer)
{
    auto in = InputMessage::create();
    // One byte more than the 65528 that fit behind the reserve; the same data less one byte is
    // accepted further down.
    const std::vector<uint8_t> big(65536 - 8 + 1, 1);
    EXPECT_EQ(thrownText([&] { in->fillBuffer(big.data(), big.size()); }), "InputMessage max buffer size reached");
    EXPECT_EQ(in->getMessageSize(), 0u);
    in->fillBuffer(big.data(), big.size() - 1);
    EXPECT_EQ(in->getUnreadSize(), int(big.size() - 1));
    in->skipBytes(10);
    // The read position is now 8 + 10 = 18, which leaves 65518 bytes to the end of the buffer;
    // this asks for 65519.
    EXPECT_EQ(thrownText([&] { in->fillBuffer(big.data(), 65536 - 8 - 9); }), "InputMessage max buffer size reached");
}

TEST_F(MessageTest, HeaderReserveFollowsTheVersionAtCreationAndReset)
{
    auto in = InputMessage::create();
    auto out = OutputMessage::create();
    EXPECT_EQ(in->getMaxHeaderSize(), 8);
    EXPECT_EQ(out->getMaxHeaderSize(), 8);
    // A new version does not move the reserve of messages that already exist, whose positions were
    // laid out with the old one. Only the resets below take it over, and the write position then
    // starts at 7.
    g_netSettings.setClientVersion(1405);
    EXPECT_EQ(in->getMaxHeaderSize(), 8);
    EXPECT_EQ(out->getMaxHeaderSize(), 8);
    in->reset();
    out->reset();
    EXPECT_EQ(in->getMaxHeaderSize(), 7);
    EXPECT_EQ(out->getMaxHeaderSize(), 7);
    EXPECT_EQ(out->getWritePos(), 7u);
}

} // namespace
