/*
 * Converts messages to text lines and back. Writing goes through append, which adds one line per
 * call to the caller's string. Reading goes through Reader::next, which cuts three tokens, checks
 * the time with parseTime and hands out the payload still undecoded; the caller then sizes a
 * buffer with decodedSize and passes it to decode. Apart from a Reader's position and stop flag,
 * nothing is kept between calls.
 */
#include "game/protocol/recordfile.h"

#include <array>
#include <limits>

#include <fmt/format.h>

namespace {

// "00" to "ff", two characters per byte value.
constexpr std::array<char, 512> makeHexPairs()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[size_t(i) * 2] = digits[i >> 4];
        pairs[size_t(i) * 2 + 1] = digits[i & 15];
    }
    return pairs;
}
constexpr std::array<char, 512> kHexPairs = makeHexPairs();

// The value of a hex digit, -1 for any other character.
constexpr std::array<int8_t, 256> makeHexValues()
{
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[size_t(c)] = int8_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            values[size_t(c)] = int8_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            values[size_t(c)] = int8_t(c - 'A' + 10);
        else
            values[size_t(c)] = -1;
    }
    return values;
}
constexpr std::array<int8_t, 256> kHexValues = makeHexValues();

// The cast keeps characters above 0x7F, negative where char is signed, from indexing before the
// table.
int hexValue(char c) { return kHexValues[uint8_t(c)]; }

// The blanks, tabs, line ends and CR that separate tokens.
bool isSeparator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

// One or two characters: a sign, then hex digits up to the first other character.
uint8_t decodeGroup(std::string_view group)
{
    size_t i = 0;
    bool negative = false;
    if (i < group.size() && (group[i] == '+' || group[i] == '-')) {
        negative = group[i] == '-';
        ++i;
    }
    unsigned value = 0;
    for (; i < group.size(); ++i) {
        const int digit = hexValue(group[i]);
        if (digit < 0)
            break;
        value = value * 16 + unsigned(digit);
    }
    // Unsigned wraparound keeps the negation well defined: "-1" becomes 0u - 1, whose low 8 bits
    // are 0xFF.
    return uint8_t(negative ? 0u - value : value);
}

} // namespace

std::optional<std::filesystem::path> RecordFile::resolve(std::string_view name, std::string& reason)
{
    if (name.empty()) {
        reason = "the name is empty";
        return std::nullopt;
    }
    // The C library would end the name at a NUL, whatever follows it.
    if (name.find('\0') != std::string_view::npos) {
        reason = "the name holds a NUL character";
        return std::nullopt;
    }
    const std::filesystem::path path(name);
    // On Windows a name can have a root without being absolute, such as "C:x" or "\x"; the join
    // below would then drop the folder, so both tests are needed.
    if (path.is_absolute() || path.has_root_path()) {
        reason = "an absolute name leaves the records folder";
        return std::nullopt;
    }
    // Whole parts are compared, so "a..b" passes while "a/../b" is refused.
    for (const auto& part : path) {
        if (part == "..") {
            reason = "a '..' part leaves the records folder";
            return std::nullopt;
        }
    }
    return std::filesystem::path(FOLDER) / path;
}

void RecordFile::append(std::string& out, char direction, int64_t time, const uint8_t* bytes, size_t size)
{
    out.push_back(direction);
    out.push_back(' ');
    fmt::format_to(std::back_inserter(out), "{}", time);
    out.push_back(' ');
    const size_t start = out.size();
    out.resize(start + size * 2);
    // Taken after the resize, which may move the string's buffer.
    char* hex = out.data() + start;
    for (size_t i = 0; i < size; ++i) {
        const char* pair = kHexPairs.data() + size_t(bytes[i]) * 2;
        hex[i * 2] = pair[0];
        hex[i * 2 + 1] = pair[1];
    }
    out.push_back('\n');
}

void RecordFile::decode(std::string_view payload, uint8_t* out)
{
    // For "0aF" there is one pair, giving 0x0A, and the last single character gives 0x0F in
    // out[1].
    const size_t pairs = payload.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
        const int high = hexValue(payload[i * 2]);
        const int low = hexValue(payload[i * 2 + 1]);
        // The written form: two digits. Anything else goes the long way.
        if (high >= 0 && low >= 0)
            out[i] = uint8_t(high * 16 + low);
        else
            out[i] = decodeGroup(payload.substr(i * 2, 2));
    }
    if (payload.size() % 2 != 0)
        out[pairs] = decodeGroup(payload.substr(payload.size() - 1));
}

std::optional<int64_t> RecordFile::parseTime(std::string_view token)
{
    size_t i = 0;
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        ++i;
    }
    // Refuses an empty token as well as a lone sign.
    if (i == token.size())
        return std::nullopt;
    // Accumulated as a negative number, which also holds the smallest 64-bit value.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. At value
        // -922337203685477580 a digit 8 passes and reaches exactly the lowest value, while for 9
        // the bound becomes -922337203685477579 and the token is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so "9223372036854775808" is refused
        // although the same digits after a minus are accepted.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::string_view RecordFile::Reader::nextToken()
{
    while (m_pos < m_text.size() && isSeparator(m_text[m_pos]))
        ++m_pos;
    const size_t start = m_pos;
    while (m_pos < m_text.size() && !isSeparator(m_text[m_pos]))
        ++m_pos;
    // Empty once the text is used up. The token is a view into the reader's text, so that text
    // must outlive it and any Entry payload.
    return m_text.substr(start, m_pos - start);
}

bool RecordFile::Reader::next(Entry& entry)
{
    if (m_stopped)
        return false;
    const std::string_view direction = nextToken();
    const std::string_view time = nextToken();
    const std::string_view payload = nextToken();
    const std::optional<int64_t> value = parseTime(time);
    // An empty payload token means the text ended inside the triple.
    if (direction.empty() || !value || payload.empty()) {
        // The failed triple's tokens are already consumed, so reading on could start in the middle
        // of a record. The entry keeps its previous contents.
        m_stopped = true;
        return false;
    }
    if (direction == "<")
        entry.direction = Direction::Received;
    else if (direction == ">")
        entry.direction = Direction::Sent;
    else
        entry.direction = Direction::Other;
    entry.time = *value;
    entry.payload = payload;
    return true;
}
