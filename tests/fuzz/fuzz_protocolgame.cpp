// Reads arbitrary bytes as what a game server sends a logged-in client: the game's own session
// (g_game's protocol, logged in through a relay that delivers the frames, with its local
// player), thing types loaded from a file of our own writer, and the client's Lua classes
// registered. Nothing may crash, hang or allocate without bound; a message either parses or
// its error is caught by the dispatcher or the session's receive path.
//
// Input: one selector byte, then the body.
//   bits 0-2  client version (protocolgame_versions.h)
//   bit 3     0: the body is one message for parseMessage; 1: the body is a list of messages
//             (u16 little-endian length, bytes), each framed as the server frames it (padding,
//             XTEA, checksum or sequence, size) and received through the relay, so onRecv and
//             its first-message checks run as well
//   bit 4     the feature set of the version (otherwise no features, the layout the seeds of
//             the single-message form were written in)
//   bits 5-7  0: nothing more; else the seed of a few extra random feature bits
// Every input starts from the same state: no features but its own, a new session and map, and
// the random generator seeded from its bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "fuzzrelay.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "inputseed.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "session_fixture.h"
#include "util/exception.h"

namespace {

// Frames one message body as the server would for the session's current options.
PacketBuffer frame(const ProtocolGamePtr& protocol, const uint8_t* body, size_t size, uint32_t sequence)
{
    const auto message = OutputMessage::create();
    message->addBytes(std::string_view(reinterpret_cast<const char*>(body), size));
    const bool blockFraming = g_game.getClientVersion() >= 1405;
    if (blockFraming)
        message->writePaddingAmount();
    if (protocol->isXteaEncryptionEnabled())
        protocol->xteaEncrypt(message);
    if (g_game.getFeature(Lmr::FeatureSequencedPackets))
        message->writeSequence(sequence);
    else if (g_game.getFeature(Lmr::FeatureFrameChecksum))
        message->writeChecksum();
    if (blockFraming)
        message->writeBlockCount();
    else
        message->writeMessageSize();
    const std::string_view bytes = message->getBuffer();
    return std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

FuzzRelay g_fuzzRelay;

void pollAll()
{
    Connection::poll();
    g_dispatcher.poll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    fuzzsession::init("protocolgame");
    Protocol::setRelayTransport(&g_fuzzRelay);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 60000)
        return 0;
    fuzzinput::seedRandom(data, size);
    const uint8_t selector = data[0];
    const bool throughFrames = selector & 8;
    data += 1;
    size -= 1;

    fuzzsession::selectVersion(selector);

    g_gameLogin.loginWorld("account", "password", "World", "proxy", 7171, "Aya", "", "", "");
    pollAll();
    const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
    if (protocol && !throughFrames) {
        const auto message = InputMessage::create();
        message->setBuffer(std::string_view(reinterpret_cast<const char*>(data), size));
        protocol->parseMessage(message);
        pollAll();
    } else if (protocol) {
        uint32_t sequence = 0;
        while (size >= 2 && g_gameLogin.getProtocolGame() == protocol && !protocol->isDisconnected()) {
            const size_t length = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
            // A body too long for one frame is cut where the framing refuses it.
            try {
                g_fuzzRelay.packet(frame(protocol, data + 2, std::min<size_t>(length, 60000), sequence++));
            } catch (const stdext::exception&) {
            }
            pollAll();
            data += 2 + length;
            size -= 2 + length;
        }
    }

    // Put everything back; Lua lets go of the objects it was handed.
    g_game.terminate();
    pollAll();
    g_game.init();
    g_lua.collectGarbage();
    return 0;
}
