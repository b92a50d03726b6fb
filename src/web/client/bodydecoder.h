#pragma once

// The decoder of an answer's Content-Encoding as its body comes in: "gzip" and "deflate"
// (zlib, either header), "br" (brotli); any other coding passes as it comes. Each piece
// received is decoded in steps of kStepBytes, every step handed on before the next is made, so
// a bomb ends as soon as the sink refuses a step. The brotli decoder takes its window (at most
// 16 MiB) once, at the size the stream declares: left to grow, it held each smaller window it
// copied from and freed, which the allocator kept resident (16 MiB more for a stream whose
// blocks grow).
// Used by g_http's request worker. Threads: the transfer's.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class BodyDecoder
{
public:
    static constexpr size_t kStepBytes = 16 * 1024;
    // Takes a step of the decoded body; false stops the decoding.
    using Sink = std::function<bool(const char* data, size_t size)>;

    // `encoding` as the answer's Content-Encoding names it.
    explicit BodyDecoder(const std::string& encoding);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Decodes a piece of the body into `sink`; false when the sink stopped it or the stream is
    // broken (broken() then tells).
    bool decode(const char* data, size_t size, const Sink& sink);
    bool broken() const { return m_broken; }

private:
    struct Zlib;
    struct Brotli;

    bool decodeZlib(const char* data, size_t size, const Sink& sink);
    bool decodeBrotli(const char* data, size_t size, const Sink& sink);

    std::unique_ptr<Zlib> m_zlib;
    std::unique_ptr<Brotli> m_brotli;
    std::unique_ptr<char[]> m_step;
    bool m_broken = false;
    bool m_ended = false;
};
