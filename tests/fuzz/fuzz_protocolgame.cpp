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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/application/client.h"
#include "app/application/graphicalapplication.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/things/thingtypemanager.h"
#include "game/values/gameconfig.h"
#include "inputseed.h"
#include "protocolgame_versions.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"
#include "util/exception.h"

namespace {

// Delivers the input's frames as if a relay had received them from the server.
struct FuzzRelay : RelayTransport
{
    bool isActive() const override { return true; }
    uint32_t addSession(uint16_t, PacketCallback onPacket, PacketCloseCallback) override
    {
        packet = std::move(onPacket);
        return 1;
    }
    void send(uint32_t, const PacketBuffer&) override {}
    void removeSession(uint32_t) override {}
    PacketCallback packet;
};

// The application's own Lua registration, run on the global application object.
struct LuaRegistration : GraphicalApplication
{
    static void registerAll() { (g_app.*(&LuaRegistration::registerLuaFunctions))(); }
};

// Item attribute codes of the newest layout, written in the codes of the file's version.
uint8_t attributeCode(uint8_t attr, uint16_t version)
{
    if (version >= 780 && version < 860 && attr >= 8)
        return uint8_t(attr + 1);
    return attr;
}

// Grounds, containers, stackables, fluid containers, splashes, writables and plain items
// from id 100 on, by turns, so most small ids a message names are valid; creatures with four
// directions and addon layers, effects and missiles.
std::string thingFile(uint16_t version, const thingfile::Layout& layout)
{
    thingfile::File file;
    for (int i = 0; i < 60; ++i) {
        thingfile::Record record;
        switch (i % 7) {
            case 0: record.attributes.u8(attributeCode(0, version)).u16(uint16_t(100 + i)); break;
            case 1: record.attributes.u8(attributeCode(4, version)); break;
            case 2: record.attributes.u8(attributeCode(5, version)); break;
            case 3: record.attributes.u8(attributeCode(10, version)); break;
            case 4: record.attributes.u8(attributeCode(11, version)); break;
            case 5: record.attributes.u8(attributeCode(8, version)).u16(200); break;
            default: break;
        }
        if (i % 7 == 2 || i % 7 == 3)
            record.groups[0].patternX = 4, record.groups[0].patternY = 2;
        file.items.push_back(record);
    }
    for (int i = 0; i < 20; ++i) {
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].layers = uint8_t(1 + i % 2);
        outfit.groups[0].phases = uint8_t(1 + i % 3);
        file.creatures.push_back(outfit);
    }
    for (int i = 0; i < 20; ++i) {
        thingfile::Record effect;
        effect.groups[0].phases = uint8_t(1 + i % 4);
        file.effects.push_back(effect);
        thingfile::Record missile;
        missile.groups[0].patternX = 3;
        missile.groups[0].patternY = 3;
        file.missiles.push_back(missile);
    }
    return thingfile::writeFile(file, layout);
}

std::filesystem::path g_dir;
FuzzRelay g_fuzzRelay;
std::set<std::string> g_writtenThings;
std::string g_loadedThings;

// Loads the thing types in the layout the current version and features read.
void loadThings(uint16_t version)
{
    thingfile::Layout layout;
    layout.version = version;
    layout.u32Sprites = g_game.getFeature(Lmr::FeatureWideSpriteIds);
    layout.animations = g_game.getFeature(Lmr::FeatureThingAnimationData);
    layout.creatureGroups = g_game.getFeature(Lmr::FeatureCreatureFrameGroups);
    const std::string name = "things-" + std::to_string(version) + "-" + std::to_string(layout.u32Sprites) +
                             std::to_string(layout.animations) + std::to_string(layout.creatureGroups);
    if (g_writtenThings.insert(name).second)
        std::ofstream(g_dir / (name + ".dat"), std::ios::binary) << thingFile(version, layout);
    if (g_loadedThings == name && g_things.isDatLoaded())
        return;
    g_loadedThings = name;
    g_things.loadDat("/" + name);
}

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
    if (g_game.getFeature(FeatureSequencedPackets))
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

void pollAll()
{
    Connection::poll();
    g_dispatcher.poll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = std::filesystem::temp_directory_path() / ("velmora_fuzz_protocolgame_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_gameConfig.setLastSupportedVersion(1600);
    // A modulus of all ones: the login block is encrypted as with a real key, and nobody reads it.
    g_crypt.rsaSetPublicKey("179769313486231590772930519078902473361797697894230657273430081157732675805500963132708477322407536021120113879871393357658789768814416622492847430639474124377767893424865485276302219601246094119453082952085005768838150682342462881473913110540827237163350510684586298239947245938479716304835356329624224137215", "65537");
    g_lua.init();
    LuaRegistration::registerAll();
    Client::registerLuaFunctions();
    g_dispatcher.init();
    g_things.init();
    g_game.init();
    Protocol::setRelayTransport(&g_fuzzRelay);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 60000)
        return 0;
    fuzzinput::seedRandom(data, size);
    const uint8_t selector = data[0];
    const uint16_t version = fuzzsession::versions[selector & 7];
    const bool throughFrames = selector & 8;
    data += 1;
    size -= 1;

    // A version change clears every feature, so each input starts from its own set alone.
    g_game.setClientVersion(0);
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    if (selector & 16)
        for (const uint8_t feature : fuzzsession::featureSet(version))
            g_game.enableFeature(Lmr::GameFeature(feature));
    if (const int extra = selector >> 5) {
        std::mt19937 extras{uint32_t(extra)};
        for (int i = 0; i < 4; ++i) {
            const auto feature = Lmr::GameFeature(extras() % Lmr::GameFeatureCount);
            g_game.setFeature(feature, extras() & 1);
        }
    }
    loadThings(version);

    g_game.loginWorld("account", "password", "World", "proxy", 7171, "Aya", "", "", "");
    pollAll();
    const ProtocolGamePtr protocol = g_game.getProtocolGame();
    if (protocol && !throughFrames) {
        const auto message = InputMessage::create();
        message->setBuffer(std::string_view(reinterpret_cast<const char*>(data), size));
        protocol->parseMessage(message);
        pollAll();
    } else if (protocol) {
        uint32_t sequence = 0;
        while (size >= 2 && g_game.getProtocolGame() == protocol && !protocol->isDisconnected()) {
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
