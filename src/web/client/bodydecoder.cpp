/*
 * Undoes the content coding of a body piece by piece, holding one step of decoded output at a
 * time. The constructor picks zlib, brotli or plain passing from the coding's name and opens the
 * library state; decode then gives a received piece to the matching routine. The stream's state
 * stays in the object between calls, so pieces must come in order but may be cut anywhere. m_ended
 * marks a finished stream, m_broken one that cannot go on.
 */
#include "web/client/bodydecoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "util/string.h"

struct BodyDecoder::Zlib
{
    // Zeroed because inflateInit2 reads the allocator fields: null ones select zlib's own
    // allocator.
    z_stream stream{};
};

struct BodyDecoder::Brotli
{
    BrotliDecoderState* state = nullptr;
};

BodyDecoder::BodyDecoder(const std::string& encoding)
{
    std::string coding = stdext::lowercase_copy(encoding);
    stdext::trim(coding);
    if (coding == "gzip" || coding == "deflate") {
        m_zlib = std::make_unique<Zlib>();
        // 15 window bits, and 32 more: a gzip or a zlib header, whichever comes (some servers
        // send gzip as deflate).
        if (inflateInit2(&m_zlib->stream, 32 + 15) != Z_OK) {
            // After a failed init there is no inflate state to end, so the destructor must not
            // find m_zlib set.
            m_zlib.reset();
            m_broken = true;
        }
    } else if (coding == "br") {
        m_brotli = std::make_unique<Brotli>();
        m_brotli->state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        // The holder stays with a null state, which is why the destructor tests both; m_broken
        // keeps decode away from it.
        if (!m_brotli->state)
            m_broken = true;
        else
            BrotliDecoderSetParameter(m_brotli->state, BROTLI_DECODER_PARAM_DISABLE_RING_BUFFER_REALLOCATION, 1);
    }
    // A body that passes as it comes goes from the caller's buffer straight to the sink and needs
    // no step buffer.
    if (m_zlib || m_brotli)
        m_step = std::make_unique<char[]>(kStepBytes);
}

BodyDecoder::~BodyDecoder()
{
    if (m_zlib)
        inflateEnd(&m_zlib->stream);
    if (m_brotli && m_brotli->state)
        BrotliDecoderDestroyInstance(m_brotli->state);
}

bool BodyDecoder::decode(const char* data, size_t size, const Sink& sink)
{
    if (m_broken)
        return false;
    if (m_zlib)
        return decodeZlib(data, size, sink);
    if (m_brotli)
        return decodeBrotli(data, size, sink);
    return size == 0 || sink(data, size);
}

bool BodyDecoder::decodeZlib(const char* data, size_t size, const Sink& sink)
{
    // What follows the end of the stream is left unread.
    if (m_ended)
        return true;
    z_stream& stream = m_zlib->stream;
    const char* const end = data + size;
    do {
        // avail_in is a uInt, so a piece larger than UINT_MAX is fed in several parts.
        const size_t part = std::min<size_t>(size_t(end - data), UINT_MAX);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(part);
        data += part;
        // While a step fills, more may come of the input taken.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(m_step.get());
            stream.avail_out = static_cast<uInt>(kStepBytes);
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, as when the step before filled
            // exactly and no input is left.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                m_broken = true;
                return false;
            }
            const size_t made = kStepBytes - stream.avail_out;
            // A refusal leaves m_broken false, which lets the caller tell it from bad data.
            if (made > 0 && !sink(m_step.get(), made))
                return false;
            if (status == Z_STREAM_END) {
                m_ended = true;
                return true;
            }
        } while (stream.avail_out == 0);
    } while (data < end);
    return true;
}

bool BodyDecoder::decodeBrotli(const char* data, size_t size, const Sink& sink)
{
    const auto* next = reinterpret_cast<const uint8_t*>(data);
    size_t available = size;
    if (m_ended) {
        // Bytes past the end of the stream are a broken stream.
        m_broken = size > 0;
        return !m_broken;
    }
    for (;;) {
        // The step buffer is reused from its start in each round: 40 KiB decoded from one piece
        // reach the sink as 16, 16 and 8 KiB.
        auto* out = reinterpret_cast<uint8_t*>(m_step.get());
        size_t room = kStepBytes;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(m_brotli->state, &available, &next, &room,
                                                                         &out, nullptr);
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            m_broken = true;
            return false;
        }
        const size_t made = kStepBytes - room;
        if (made > 0 && !sink(m_step.get(), made))
            return false;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            m_ended = true;
            // The last step has gone to the sink by now, so trailing bytes fail the call only
            // after the whole body was delivered.
            m_broken = available > 0;
            return !m_broken;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return true;
    }
}
