// The record file's text form: the lines the recorder writes, the token rules the player reads
// by (hostile texts included), and which names stay inside the records folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/protocol/recordfile.h"

namespace recordfile_test {

using Bytes = std::vector<uint8_t>;

// Pins the record text with literal expected values, first for writing, then for reading, then for
// name checks. `line` turns one record into text and `readAll` turns a text back into ReadRecords
// by running the reader until it stops, so the tests can compare whole strings or vectors at once.
// Round trips combine the two, while the table of odd texts drives the reader alone. The last test
// looks at the path or the refusal that `resolve` returns.
struct ReadRecord
{
    char direction; // '<', '>' or '?'
    int64_t time;
    Bytes bytes;
    // Compares member by member, so EXPECT_EQ on two vectors also catches a missing, extra or
    // reordered record.
    bool operator==(const ReadRecord&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadRecord. Without it a failed comparison prints the raw bytes of the struct.
void PrintTo(const ReadRecord& r, std::ostream* os)
{
    *os << r.direction << ' ' << r.time << " [";
    // The cast to int matters: a uint8_t would be streamed as a character.
    for (const uint8_t b : r.bytes)
        *os << int(b) << ' ';
    *os << ']';
}

std::vector<ReadRecord> readAll(std::string_view text)
{
    std::vector<ReadRecord> out;
    RecordFile::Reader reader(text);
    RecordFile::Entry entry;
    while (reader.next(entry)) {
        // `decode` gets a bare pointer and no length, so the buffer must have its full size first.
        // The payload "abc" needs 2 bytes.
        Bytes bytes(RecordFile::decodedSize(entry.payload));
        RecordFile::decode(entry.payload, bytes.data());
        // Whatever is neither Received nor Sent becomes '?', so a table row can expect tokens such
        // as "#" or "<<".
        const char direction = entry.direction == RecordFile::Direction::Received ? '<'
                               : entry.direction == RecordFile::Direction::Sent   ? '>'
                                                                                  : '?';
        out.push_back({direction, entry.time, std::move(bytes)});
    }
    // Once stopped, the reader stays stopped.
    EXPECT_FALSE(reader.next(entry));
    return out;
}

std::string line(char direction, int64_t time, const Bytes& bytes)
{
    std::string out;
    RecordFile::append(out, direction, time, bytes.data(), bytes.size());
    return out;
}

TEST(RecordFile, WritesOneLinePerRecord)
{
    // Bytes are expected as two lower-case digits with the leading zero kept, 0x0A as "0a", and
    // times as plain decimals, negative ones included.
    const struct
    {
        char direction;
        int64_t time;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {'<', 1500, {0x0A, 0xFF, 0x01}, "< 1500 0aff01\n"},
        {'>', 0, {0x00}, "> 0 00\n"},
        {'<', -7, {0x10, 0x9b}, "< -7 109b\n"},
        {'>', std::numeric_limits<int64_t>::max(), {0xAB}, "> 9223372036854775807 ab\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line(c.direction, c.time, c.bytes), c.expected);

    // Every byte value reads back as itself.
    Bytes all(256);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    EXPECT_EQ(readAll(line('<', 3, all)), (std::vector<ReadRecord>{{'<', 3, all}}));
}

TEST(RecordFile, WrittenRecordsReadBackExactly)
{
    // The times repeat (0, 0) and step back (40, then 39), so this fails if records are sorted or
    // merged by time.
    const std::vector<ReadRecord> records = {
        {'<', 0, {1, 2, 3}}, {'>', 0, {0x14}}, {'<', 40, Bytes(1024, 0x5A)}, {'<', 39, {0xFF}}, {'>', 3000, {0}}};
    std::string text;
    for (const auto& r : records)
        RecordFile::append(text, r.direction, r.time, r.bytes.data(), r.bytes.size());
    EXPECT_EQ(readAll(text), records);
}

TEST(RecordFile, ReadsTokensAsTheRulesSay)
{
    // Used twice below: as a payload it gives 100,000 bytes of 0x77, as a time it is far past 64
    // bits.
    const std::string longDigits(200'000, '7');
    // Payload digits are taken in pairs. "-1+f-" splits into "-1", "+f" and "-": minus one is
    // stored as 0xFF, plus f as 0x0F, and the lone sign as 0. Where reading ends early, the
    // expected list holds the records before that point.
    const struct
    {
        const char* name;
        std::string text;
        std::vector<ReadRecord> expected;
    } cases[] = {
        {"any white space separates", "<\t5\r\n0a  >\n\n6 \v0b\f", {{'<', 5, {0x0A}}, {'>', 6, {0x0B}}}},
        {"CR LF line ends", "< 1 01\r\n< 2 02\r\n", {{'<', 1, {1}}, {'<', 2, {2}}}},
        {"upper-case digits", "< 1 ABcD", {{'<', 1, {0xAB, 0xCD}}}},
        {"odd length: the last digit alone", "< 1 abc", {{'<', 1, {0xAB, 0x0C}}}},
        {"signs inside pairs", "< 1 -1+f-", {{'<', 1, {0xFF, 0x0F, 0x00}}}},
        {"a pair stops at a non-digit", "< 1 1g", {{'<', 1, {0x01}}}},
        {"a pair without digits is 0", "< 1 g1zz0x", {{'<', 1, {0x00, 0x00, 0x00}}}},
        {"other directions are read and ignored",
         "# 1 00 < 2 01 << 3 02",
         {{'?', 1, {0}}, {'<', 2, {1}}, {'?', 3, {2}}}},
        {"a time that is no number ends the reading", "< 1 01 < abc 02 < 3 03", {{'<', 1, {1}}}},
        {"a time with a tail ends it too", "< 1 01 < 12ab 02", {{'<', 1, {1}}}},
        {"a bare sign is no number", "< + 01", {}},
        {"signed times", "< +5 01 > -12 02", {{'<', 5, {1}}, {'>', -12, {2}}}},
        {"times at both ends of 64 bits",
         "< 9223372036854775807 01 < -9223372036854775808 02",
         {{'<', std::numeric_limits<int64_t>::max(), {1}}, {'<', std::numeric_limits<int64_t>::min(), {2}}}},
        {"a time past 64 bits ends the reading", "< 1 01 < 9223372036854775808 02", {{'<', 1, {1}}}},
        {"a triple cut short is dropped", "< 1 01 < 2", {{'<', 1, {1}}}},
        {"empty text", "", {}},
        {"only blanks", " \n\t ", {}},
        {"times out of order stay in file order", "< 50 01 < 10 02", {{'<', 50, {1}}, {'<', 10, {2}}}},
        {"a 200,000-digit payload", "< 1 " + longDigits, {{'<', 1, Bytes(100'000, 0x77)}}},
        {"a 200,000-digit time ends the reading", "< " + longDigits + " 01", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.text), c.expected) << c.name;
}

TEST(RecordFile, NamesStayInsideTheRecordsFolder)
{
    // A ".." component is refused even where the path would end up inside again, as in "a/..",
    // while "a..b" is an ordinary name. The last row passes the length 10 because the bare literal
    // would end at its NUL and arrive as just "a".
    const struct
    {
        std::string name;
        const char* resolved; // nullptr: refused
    } cases[] = {
        {"session.rec", "records/session.rec"},
        {"day1/session.rec", "records/day1/session.rec"},
        {"./a", "records/./a"},
        {"a..b", "records/a..b"},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/..", nullptr},
        {"/tmp/x", nullptr},
        {"//x", nullptr},
        {"", nullptr},
        {std::string("a\0/../../x", 10), nullptr},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so the text of an earlier refusal cannot satisfy the check below.
        std::string reason;
        const auto path = RecordFile::resolve(c.name, reason);
        if (c.resolved) {
            // An ASSERT, because the next line dereferences the path.
            ASSERT_TRUE(path) << c.name << ": " << reason;
            EXPECT_EQ(path->string(), c.resolved);
        } else {
            EXPECT_FALSE(path) << c.name;
            EXPECT_FALSE(reason.empty()) << c.name;
        }
    }
}

} // namespace recordfile_test
