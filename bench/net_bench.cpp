// Network core throughput: XTEA over message-sized buffers (against the textbook
// block-by-block form), inflating a compressed body into the message (against zlib alone),
// and the cost of an idle network poll.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/protocol.h"
#include "net/xtea.h"

namespace {

// Times in-place XTEA and the protocol's inflate step, each against a plain baseline, plus a poll
// of the connection layer. The three cipher benchmarks share this key and fill their buffers
// through randomBytes, while the two inflate benchmarks unpack identical bytes built by
// messageBody and deflateRaw. Inputs are made before the timed loops from fixed seeds, so runs
// stay comparable.
const stdext::xtea_key kKey = {0xA56BABCD, 0x0000FFFF, 0xFFFFFFFF, 0xABCDEF01};

std::vector<uint8_t> randomBytes(size_t size)
{
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

void BM_XteaEncrypt(benchmark::State& state)
{
    auto buffer = randomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        // Works in place, so each iteration encrypts the previous one's output; XTEA's rounds do
        // the same work whatever the data.
        stdext::xtea_encrypt(buffer.data(), buffer.size(), kKey);
        // Makes the compiler treat the buffer's bytes as read, so the writes can't be dropped as
        // dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// XTEA works on 8-byte blocks, so sizes must be multiples of 8; 65528 is 8191 blocks, the largest
// such size below 65536.
BENCHMARK(BM_XteaEncrypt)->Arg(64)->Arg(1024)->Arg(65528);

void BM_XteaDecrypt(benchmark::State& state)
{
    auto buffer = randomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        // The input is random rather than real ciphertext, which costs the same to decrypt.
        stdext::xtea_decrypt(buffer.data(), buffer.size(), kKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XteaDecrypt)->Arg(64)->Arg(1024)->Arg(65528);

// Baseline: the usual one-block-at-a-time loop with the sum updated round by round.
void BM_XteaEncryptTextbook(benchmark::State& state)
{
    auto buffer = randomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        for (size_t off = 0; off + 8 <= buffer.size(); off += 8) {
            uint32_t v0, v1;
            std::memcpy(&v0, buffer.data() + off, 4);
            std::memcpy(&v1, buffer.data() + off + 4, 4);
            uint32_t sum = 0;
            for (int i = 0; i < 32; ++i) {
                // The key word is picked from sum before the addition here and after it below:
                // round one uses kKey[0], then sum 0x9E3779B9 shifted right by 11 ends in binary
                // 11, giving kKey[3].
                v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + kKey[sum & 3]);
                sum += 0x9E3779B9;
                v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + kKey[(sum >> 11) & 3]);
            }
            std::memcpy(buffer.data() + off, &v0, 4);
            std::memcpy(buffer.data() + off + 4, &v1, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XteaEncryptTextbook)->Arg(65528);

// A game-like body: repetitive records with some noise, compressed as one raw-deflate stream.
std::vector<uint8_t> messageBody(size_t size)
{
    std::mt19937 random(11);
    std::vector<uint8_t> body(size);
    // Of every 16 bytes, 12 come from the 18-character text and 4 are noise from 0 to 7. The index
    // i % 18 stops short of the literal's terminating null.
    for (size_t i = 0; i < size; ++i)
        body[i] = (i % 16 < 12) ? uint8_t("tile item creature"[i % 18]) : uint8_t(random() % 8);
    return body;
}

std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& plain)
{
    z_stream stream{};
    // Negative window bits select raw deflate, without zlib header or checksum; the baseline's
    // inflateInit2 must use the same -15.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single Z_FINISH call can complete the stream;
    // the unused tail is cut off afterwards.
    std::vector<uint8_t> out(deflateBound(&stream, uLong(plain.size())));
    stream.next_in = const_cast<uint8_t*>(plain.data());
    stream.avail_in = uInt(plain.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// Empty handlers make the class concrete, so decompressMessage can run without a connection.
class BenchProtocol : public Protocol
{
protected:
    void onConnect() override {}
    void onRecv(const InputMessagePtr&) override {}
    void onError(const std::error_code&) override {}
};

// Throughput counted in inflated bytes.
void BM_InflateIntoMessage(benchmark::State& state)
{
    g_netSettings.setClientVersion(1100);
    const auto plain = messageBody(size_t(state.range(0)));
    const auto packed = deflateRaw(plain);
    auto protocol = std::make_shared<BenchProtocol>();
    auto message = InputMessage::create();
    const std::string_view view(reinterpret_cast<const char*>(packed.data()), packed.size());
    for (auto _ : state) {
        // Reloaded each time, because decompression replaces the packed body with the inflated
        // one.
        message->setBuffer(view);
        if (!protocol->decompressMessage(message))
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["ratio"] = double(plain.size()) / double(packed.size());
}
BENCHMARK(BM_InflateIntoMessage)->Arg(4096)->Arg(32768);

void BM_ZlibInflateBaseline(benchmark::State& state)
{
    const auto plain = messageBody(size_t(state.range(0)));
    auto packed = deflateRaw(plain);
    // Larger than the biggest body, 32768 bytes, so one inflate call reaches Z_STREAM_END.
    std::vector<uint8_t> out(65536);
    z_stream stream{};
    inflateInit2(&stream, -15);
    for (auto _ : state) {
        stream.next_in = packed.data();
        stream.avail_in = uInt(packed.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        // Rewinds the stream but keeps its allocated state, leaving setup cost out of the loop.
        inflateReset(&stream);
    }
    inflateEnd(&stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibInflateBaseline)->Arg(4096)->Arg(32768);

// The application polls the network twice per logic pass; with nothing to do it must be cheap.
void BM_IdleConnectionPoll(benchmark::State& state)
{
    for (auto _ : state)
        Connection::poll();
}
BENCHMARK(BM_IdleConnectionPoll);

} // namespace
