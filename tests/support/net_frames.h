#pragma once

// The server's side of the game wire framing, written independently of src/net so the tests
// check the client against a second implementation: a textbook XTEA, a frame builder and a
// frame parser for both layouts (below client version 1405 and from it on), and the two ways
// a server compresses bodies (one whole raw-deflate stream per message, or one stream across
// messages with sync flushes whose 00 00 FF FF marker may be stripped).
// Header-only; used by the network tests and the fuzz target.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace nettest {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint32_t, 4>;

// XTEA as it is usually published: v[0], v[1] and sum updated round by round.
inline void referenceXteaEncipher(uint32_t v[2], const Key& k)
{
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    const uint32_t delta = 0x9E3779B9;
    for (unsigned i = 0; i < 32; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

inline void referenceXteaDecipher(uint32_t v[2], const Key& k)
{
    uint32_t v0 = v[0], v1 = v[1];
    const uint32_t delta = 0x9E3779B9;
    uint32_t sum = delta * 32;
    for (unsigned i = 0; i < 32; i++) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline void appendLe16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void appendLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Whole blocks of `data`, each as two little-endian words.
inline void referenceXteaBytes(uint8_t* data, size_t size, const Key& key, bool encrypt)
{
    for (size_t off = 0; off + 8 <= size; off += 8) {
        uint32_t v[2] = {le32(data + off), le32(data + off + 4)};
        if (encrypt)
            referenceXteaEncipher(v, key);
        else
            referenceXteaDecipher(v, key);
        putLe32(data + off, v[0]);
        putLe32(data + off + 4, v[1]);
    }
}

inline uint32_t adler(const uint8_t* data, size_t size)
{
    return uint32_t(::adler32(::adler32(0, nullptr, 0), data, uInt(size)));
}

struct FrameOptions
{
    uint16_t clientVersion = 1100;
    bool checksum = false;
    bool sequence = false;
    bool xtea = false;
    Key key{};
};

inline bool blockLayout(const FrameOptions& options) { return options.clientVersion >= 1405; }

// Builds one frame as a server sends it. `sequence` is written when options.sequence is set
// (bit 31 marks a compressed body; the caller passes the body already compressed).
inline Bytes buildFrame(const Bytes& body, const FrameOptions& options, uint32_t sequence = 0)
{
    Bytes inner;
    if (blockLayout(options)) {
        const uint8_t pad = uint8_t(7 - (body.size() % 8));
        inner.push_back(pad);
        inner.insert(inner.end(), body.begin(), body.end());
        inner.insert(inner.end(), pad, 0);
    } else if (options.xtea) {
        appendLe16(inner, uint16_t(body.size()));
        inner.insert(inner.end(), body.begin(), body.end());
        while (inner.size() % 8 != 0)
            inner.push_back(0);
    } else {
        inner = body;
    }
    if (options.xtea)
        referenceXteaBytes(inner.data(), inner.size(), options.key, true);

    Bytes field;
    if (options.sequence)
        appendLe32(field, sequence);
    else if (options.checksum || blockLayout(options))
        appendLe32(field, adler(inner.data(), inner.size()));

    Bytes frame;
    const size_t following = field.size() + inner.size();
    if (blockLayout(options))
        appendLe16(frame, uint16_t((following - 4) / 8));
    else
        appendLe16(frame, uint16_t(following));
    frame.insert(frame.end(), field.begin(), field.end());
    frame.insert(frame.end(), inner.begin(), inner.end());
    return frame;
}

// Parses the first frame that a client sent in `stream` (removed from it). Returns the plain
// body, or nothing while the frame is incomplete. Throws std::runtime_error on a frame the
// server would reject (bad checksum, bad padding, bad inner length).
struct ParsedFrame
{
    Bytes body;
    std::optional<uint32_t> sequence;
};

inline std::optional<ParsedFrame> parseClientFrame(Bytes& stream, const FrameOptions& options)
{
    if (stream.size() < 2)
        return std::nullopt;
    const uint16_t field = uint16_t(stream[0] | stream[1] << 8);
    const size_t size = blockLayout(options) ? size_t(field) * 8 + 4 : field;
    if (stream.size() < 2 + size)
        return std::nullopt;
    Bytes frame(stream.begin() + 2, stream.begin() + 2 + long(size));
    stream.erase(stream.begin(), stream.begin() + 2 + long(size));

    ParsedFrame parsed;
    size_t pos = 0;
    if (options.sequence || options.checksum || blockLayout(options)) {
        if (frame.size() < 4)
            throw std::runtime_error("frame too short");
        const uint32_t value = le32(frame.data());
        pos = 4;
        if (options.sequence)
            parsed.sequence = value;
        else if (value != adler(frame.data() + 4, frame.size() - 4))
            throw std::runtime_error("bad checksum");
    }
    Bytes inner(frame.begin() + long(pos), frame.end());
    if (options.xtea) {
        if (inner.size() % 8 != 0)
            throw std::runtime_error("not whole blocks");
        referenceXteaBytes(inner.data(), inner.size(), options.key, false);
    }
    if (blockLayout(options)) {
        if (inner.empty() || inner[0] > 7 || size_t(inner[0]) + 1 > inner.size())
            throw std::runtime_error("bad padding");
        parsed.body.assign(inner.begin() + 1, inner.end() - inner[0]);
    } else if (options.xtea) {
        const size_t length = size_t(inner[0] | inner[1] << 8);
        if (length + 2 > inner.size())
            throw std::runtime_error("bad inner length");
        parsed.body.assign(inner.begin() + 2, inner.begin() + 2 + long(length));
    } else {
        parsed.body = inner;
    }
    return parsed;
}

// Raw deflate, as a server compresses message bodies.
class Deflater
{
public:
    // wholeStreams: every message is a complete stream. Otherwise one stream runs across
    // messages, each ending with a sync flush; stripMarker drops its trailing 00 00 FF FF.
    Deflater(bool wholeStreams, bool stripMarker) : m_whole(wholeStreams), m_strip(stripMarker)
    {
        std::memset(&m_stream, 0, sizeof(m_stream));
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Bytes compress(const Bytes& plain)
    {
        Bytes out(plain.size() + plain.size() / 100 + 64);
        m_stream.next_in = const_cast<uint8_t*>(plain.data());
        m_stream.avail_in = uInt(plain.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = uInt(out.size());
        const int result = deflate(&m_stream, m_whole ? Z_FINISH : Z_SYNC_FLUSH);
        if (result != (m_whole ? Z_STREAM_END : Z_OK))
            throw std::runtime_error("deflate");
        out.resize(out.size() - m_stream.avail_out);
        if (m_whole)
            deflateReset(&m_stream);
        else if (m_strip && out.size() >= 4)
            out.resize(out.size() - 4);
        return out;
    }

private:
    z_stream m_stream;
    bool m_whole;
    bool m_strip;
};

} // namespace nettest
