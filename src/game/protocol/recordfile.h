#pragma once

// The text form of a packet recording, shared by the recorder that writes it and the player
// that reads it back. Any thread (plain functions on their arguments).
//
// A record per message, in the order the messages passed the protocol:
//   <direction> <time> <payload>\n
// direction "<" for a message received from the server, ">" for one sent to it; time the
// milliseconds since the recording started, signed decimal; payload two lowercase hex digits
// per byte. Reading ignores the line structure: the text is a sequence of white-space
// separated tokens taken three at a time, and stops at the first triple that cannot be read
// whole (the text ends, or the time is not a signed decimal that fits 64 bits).
//
// Record files live in the folder "records" of the process's working directory; a name that
// would leave that folder (an absolute name, a ".." part) is refused.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class RecordFile
{
public:
    enum class Direction : uint8_t
    {
        Received, // "<"
        Sent,     // ">"
        Other     // any other token: the record is read and ignored
    };

    // One record as read, its payload still text.
    struct Entry
    {
        Direction direction = Direction::Other;
        int64_t time = 0;
        std::string_view payload;
    };

    // The folder every record file lives in, relative to the working directory.
    static constexpr std::string_view FOLDER = "records";

    // "records" joined with the name; nothing, with the reason in `reason`, for a name that is
    // empty, absolute or has a ".." part.
    static std::optional<std::filesystem::path> resolve(std::string_view name, std::string& reason);

    // Appends one record line for `size` bytes.
    static void append(std::string& out, char direction, int64_t time, const uint8_t* bytes, size_t size);

    // Bytes the payload decodes to: one per pair of characters, one for a last single one.
    static size_t decodedSize(std::string_view payload) { return (payload.size() + 1) / 2; }
    // Decodes the payload into decodedSize(payload) bytes. Each pair (or last single character)
    // is read as a hexadecimal number up to its first character that is not a hex digit, after
    // an optional sign; its low 8 bits are the byte. A pair without digits gives 0.
    static void decode(std::string_view payload, uint8_t* out);

    // Reads the records of a text one by one.
    class Reader
    {
    public:
        explicit Reader(std::string_view text) : m_text(text) {}
        // The next whole record; false once the text is exhausted or a time cannot be read
        // (every later call is false too).
        bool next(Entry& entry);

    private:
        std::string_view nextToken();

        std::string_view m_text;
        size_t m_pos = 0;
        bool m_stopped = false;
    };

    // A signed decimal that fits 64 bits, the whole token ("+5", "-12", "0"); nothing otherwise.
    static std::optional<int64_t> parseTime(std::string_view token);
};
