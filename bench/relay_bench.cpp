// Relay proxies on loopback: relayed echo through the scripted relay over two links (messages
// per second, and the logic thread's relayed send per call), and the relay thread's work per
// frame out (numbering, keeping and handing to two links) and in (reading the frame body,
// copying the message, finding the session, ordering and delivering).

#include <benchmark/benchmark.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "net/proxymanager.h"
#include "net/relayframes.h"
#include "net/relaysession.h"
#include "support/relay_testserver.h"

namespace {

constexpr size_t kMessageSize = 200;

PacketBuffer benchMessage()
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(kMessageSize, uint8_t(0x33));
    (*bytes)[0] = uint8_t(kMessageSize - 2);
    (*bytes)[1] = 0;
    return bytes;
}

// Takes frames and keeps nothing, as a link whose writes cost nothing would.
class NullLink : public RelayLink
{
public:
    bool isReady() const override { return true; }
    int64_t getScore() const override { return 1; }
    void addSession(uint32_t, uint16_t) override {}
    void removeSession(uint32_t) override {}
    void send(const PacketBuffer& frame) override { benchmark::DoNotOptimize(frame.get()); }
};

void BM_RelayedEcho(benchmark::State& state)
{
    relaytest::RelayTestServer relay(2);
    relay.setEcho(true);
    ProxyManager manager;
    manager.addProxy("127.0.0.1", relay.port(0), 0);
    manager.addProxy("127.0.0.1", relay.port(1), 0);
    manager.setMaxActiveProxies(2);
    manager.init();
    // The benchmark thread sleeps until a batch is back: spinning would take a core from the
    // relay thread.
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> target{0};
    const uint32_t id = manager.addSession(
        7172,
        [&](const PacketBuffer&) {
            if (received.fetch_add(1, std::memory_order_acq_rel) + 1 == target.load(std::memory_order_acquire))
                received.notify_one();
        },
        [](const std::error_code&) {});
    const bool twoLinks = relay.waitFor([&] {
        std::set<size_t> ports;
        for (const auto& frame : relay.frames())
            if (frame.sessionId == id && frame.packetId == 0)
                ports.insert(frame.listener);
        return ports.size() == 2;
    });
    if (!twoLinks) {
        state.SkipWithError("the session did not open on both links");
        manager.terminate();
        return;
    }
    const PacketBuffer message = benchMessage();
    constexpr int kBatch = 256;
    int64_t sent = 0;
    std::chrono::nanoseconds sendTime{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            manager.send(id, message);
        sendTime += std::chrono::steady_clock::now() - start;
        sent += kBatch;
        target.store(sent, std::memory_order_release);
        for (int64_t now = received.load(std::memory_order_acquire); now < sent;
             now = received.load(std::memory_order_acquire))
            received.wait(now, std::memory_order_acquire);
    }
    state.SetItemsProcessed(sent);
    state.counters["send_ns"] = benchmark::Counter(double(sendTime.count()) / double(sent));
    manager.terminate();
}
BENCHMARK(BM_RelayedEcho)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs `body` on the thread that runs `io`, as the relay thread runs its handlers.
void onRelayThread(asio::io_context& io, const std::function<void()>& body)
{
    auto guard = asio::make_work_guard(io);
    asio::post(io, [&] {
        body();
        guard.reset();
        io.stop();
    });
    io.run();
}

void BM_RelayFrameOut(benchmark::State& state)
{
    asio::io_context io;
    runningRelayLinks() = {std::make_shared<NullLink>(), std::make_shared<NullLink>()};
    const SessionPtr session = Session::create(io, 7172, nullptr, nullptr);
    const PacketBuffer message = benchMessage();
    const PacketBuffer ackCarrier = benchMessage();
    onRelayThread(io, [&] {
        session->start(2);
        session->selectProxies();
        uint32_t outId = 0, inId = 0;
        for (auto _ : state) {
            session->send(message);
            // The relay acknowledges now and then, as a live one does.
            if ((++outId & 255) == 0)
                session->onRelayPacket(++inId, outId, ackCarrier);
        }
        session->close({});
    });
    state.SetItemsProcessed(int64_t(state.iterations()));
    runningRelayLinks().clear();
}
BENCHMARK(BM_RelayFrameOut);

void BM_RelayFrameIn(benchmark::State& state)
{
    asio::io_context io;
    int64_t delivered = 0;
    const SessionPtr session = Session::create(
        io, 7172, [&](const PacketBuffer&) { ++delivered; }, nullptr);
    const PacketBuffer frame = relay::dataFrame(session->getId(), 1, 0, benchMessage()->data(), kMessageSize);
    onRelayThread(io, [&] {
        session->start(2);
        uint32_t id = 0;
        for (auto _ : state) {
            // The frame's packet id, as a link's reader sees it after the length field.
            const uint32_t packetId = ++id;
            std::memcpy(frame->data() + 6, &packetId, 4);
            const relay::FrameBody body = relay::readFrameBody(frame->data() + 2, frame->size() - 2);
            if (const SessionPtr target = Session::find(body.sessionId))
                target->onRelayPacket(
                    body.packetId, body.ack,
                    std::make_shared<std::vector<uint8_t>>(body.message, body.message + body.messageSize));
        }
        session->close({});
    });
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_RelayFrameIn);

} // namespace
