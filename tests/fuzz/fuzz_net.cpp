// Arbitrary bytes into the receive path: frames of any layout and options through the
// framing (size header, checksum or sequence number, XTEA, inflate) and then every buffer
// getter on whatever reaches the message handler. Nothing may crash or read outside the
// buffers; bad frames end the session with an error event.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/logging/logger.h"
#include "fuzzrelay.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/protocol.h"
#include "util/exception.h"

namespace {

class FuzzProtocol : public Protocol
{
public:
    const uint8_t* script = nullptr;
    size_t scriptSize = 0;

protected:
    void onConnect() override {}
    void onError(const std::error_code&) override { disconnect(); }
    void onRecv(const InputMessagePtr& message) override
    {
        // The script bytes pick getters, the way a message parser would walk a body.
        for (size_t i = 0; i < scriptSize && i < 64; ++i) {
            try {
                switch (script[i] % 12) {
                    case 0: message->getU8(); break;
                    case 1: message->getU16(); break;
                    case 2: message->getU32(); break;
                    case 3: message->getU64(); break;
                    case 4: message->getString(); break;
                    case 5: message->getDouble(); break;
                    case 6: message->peekU32(); break;
                    case 7: message->skipBytes(uint16_t(script[i] * 257)); break;
                    case 8: message->setMessageSize(uint32_t(script[i]) << 9); break;
                    case 9: message->readChecksum(); break;
                    case 10: message->setHeaderSize(script[i]); break;
                    case 11: (void)message->getBuffer().size(); break;
                }
            } catch (const stdext::exception&) {
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static FuzzRelay relay;
    Protocol::setRelayTransport(&relay);
    g_logger.setLevel(Fw::LogFatal); // bad frames are expected here; their lines only slow the run

    const uint8_t flags = data[0];
    const uint8_t scriptLength = data[1] % 16;
    data += 2;
    size -= 2;
    if (size < scriptLength)
        return 0;

    g_netSettings.setClientVersion((flags & 1) ? 1405 : 1100);
    auto protocol = std::make_shared<FuzzProtocol>();
    protocol->script = data;
    protocol->scriptSize = scriptLength;
    data += scriptLength;
    size -= scriptLength;
    connectFramed(*protocol, flags);

    // The rest is a list of packets, each with a 2-byte little-endian length in front.
    while (size >= 2 && protocol->isConnected()) {
        const size_t length = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
        relay.packet(std::make_shared<std::vector<uint8_t>>(data + 2, data + 2 + length));
        Connection::poll();
        data += 2 + length;
        size -= 2 + length;
    }
    protocol->disconnect();
    Connection::poll();
    return 0;
}
