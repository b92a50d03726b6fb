// Reads arbitrary bytes as what a TCP connection delivers to a session: each frame's size
// header read first (the size field, or the block count of block framing), then as many bytes
// as the header asked for (or what is left of the input), as the connection's reads deliver
// them. Nothing may crash or read outside the buffers; a bad header ends the session.
//
// Input: one flags byte, then the stream.
//   bit 0  block framing (client 1405) or the size field (client 1100)
//   bit 1  frames carry a checksum
//   bit 2  frames carry a sequence number
//   bit 3  bodies are XTEA-encrypted

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/logging/logger.h"
#include "fuzzrelay.h"
#include "net/connection.h"
#include "net/netsettings.h"
#include "net/inputmessage.h"
#include "net/protocol.h"
#include "util/exception.h"

namespace {

class FuzzProtocol : public Protocol
{
protected:
    void onConnect() override {}
    void onError(const std::error_code&) override { disconnect(); }
    void onRecv(const InputMessagePtr& message) override
    {
        // What a handler reads of the body: all of it, in bytes.
        try {
            while (message->getUnreadSize() > 0)
                message->getU8();
        } catch (const stdext::exception&) {
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzRelay relay;
    Protocol::setRelayTransport(&relay);
    const uint8_t flags = data[0];
    data += 1;
    size -= 1;
    const bool blocks = flags & 1;
    g_netSettings.setClientVersion(blocks ? 1405 : 1100);

    const auto protocol = std::make_shared<FuzzProtocol>();
    connectFramed(*protocol, flags);

    std::vector<uint8_t> header(2);
    while (size >= 2 && protocol->isConnected()) {
        header.assign(data, data + 2);
        protocol->internalRecvHeader(header.data(), 2);
        data += 2;
        size -= 2;
        if (!protocol->isConnected())
            break;
        // The connection reads what the header announced; the stream may end before it.
        const size_t field = size_t(header[0] | header[1] << 8);
        const size_t announced = blocks ? field * 8 + 4 : field;
        const size_t length = std::min(announced, size);
        std::vector<uint8_t> body(data, data + length);
        protocol->internalRecvData(body.data(), uint16_t(length));
        Connection::poll();
        data += length;
        size -= length;
    }
    protocol->disconnect();
    Connection::poll();
    return 0;
}
