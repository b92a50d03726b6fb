// Reads arbitrary bytes as the frames a relay link delivers (each a 2-byte little-endian length,
// then the body): every body read as a frame of the relay protocol, and the data frames of one
// session handed to a relayed session, which puts them back in order, drops duplicates and
// passes each message on once. Nothing may crash, read outside a frame or hold frames without
// bound; a message passed on holds exactly its own size field's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <asio/error.hpp>
#include <asio/io_context.hpp>

#include "core/logging/logger.h"
#include "net/relayframes.h"
#include "net/relaysession.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    asio::io_context io;
    const auto session = Session::create(
        io, 7171,
        [](const PacketBuffer& message) {
            if (!message || message->size() < 2 || message->size() != 2 + size_t(relay::readU16(message->data())))
                std::abort();
        },
        [](const std::error_code&) {});
    // The frames name this session by its id; the input's ids are taken as offsets from it, so
    // a frame names the session, or another one, as often as the fuzzer likes.
    const uint32_t id = session->getId();
    while (size >= relay::LENGTH_SIZE && !session->isClosed()) {
        const size_t length = std::min<size_t>(relay::readU16(data), size - relay::LENGTH_SIZE);
        std::vector<uint8_t> body(data + relay::LENGTH_SIZE, data + relay::LENGTH_SIZE + length);
        if (body.size() >= 4 && relay::readU32(body.data()) != 0) {
            const uint32_t named = relay::readU32(body.data()) - 1 + id;
            for (int i = 0; i < 4; ++i)
                body[size_t(i)] = uint8_t(named >> (8 * i));
        }
        const relay::FrameBody frame = relay::readFrameBody(body.data(), body.size());
        if (frame.kind == relay::FrameBody::Data || frame.kind == relay::FrameBody::Close) {
            if (frame.message && frame.message + frame.messageSize > body.data() + body.size())
                std::abort();
            if (Session::find(frame.sessionId) == session) {
                if (frame.kind == relay::FrameBody::Close)
                    session->close(asio::error::eof);
                else
                    session->onRelayPacket(
                        frame.packetId, frame.ack,
                        std::make_shared<std::vector<uint8_t>>(frame.message, frame.message + frame.messageSize));
            }
        }
        data += relay::LENGTH_SIZE + length;
        size -= relay::LENGTH_SIZE + length;
    }
    session->close(asio::error::eof);
    io.poll();
    return 0;
}
