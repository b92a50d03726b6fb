// Reads arbitrary bytes as what a game server sends a logged-in client: the game's own session
// (g_game's protocol, logged in through a relay that delivers the frames, with its local
// player), the world's thing types (session_things.h: a thing-type file with appearance flags
// laid over it, or a whole appearances catalogue), attached effects and paperdolls to name, and
// the client's Lua classes registered. Nothing may crash, hang or allocate without bound; a
// message either parses or its error is caught by the dispatcher or the session's receive path.
//
// The input (protocolgame_input.h): a header with the client version, the framing, whether the
// player acts, a mask of all game features, allocation faults, whether the session is recorded
// or played from a record, and the pacing, then a list of network messages.
// Before each message the player may act (step, turn, walk somewhere, attack, follow, stop) and
// the game's panels and map widget ask about a tile near it;
// after it time passes (the clock moves on and the dispatcher runs what is due: walks,
// animations, timed marks, the session's own events), and every n-th message a frame of the
// map is drawn into a hidden frame buffer (with an X display only; at most three, and one more
// after the last message). Every input starts from
// the same state: its own version and features, a new session and an empty map at the same clock, the random
// generator seeded from its bytes; when it is done the session ends, the clock runs past the
// events still queued until none is left and the map is emptied, so an input leaves nothing
// behind.
//
// The mutator below treats an input as that list of messages, each an opcode and its fields:
// it inserts messages of opcodes the client reads with bodies from a pool of the messages it
// has seen for each opcode, drops, repeats and moves messages, splices two bodies of one
// opcode, cuts a message short, changes one message's bytes, a string with its length, or a
// list count with one element more or less, and changes the header's version, framing,
// player, features, pacing, faults and recording.
//
// Allocation faults: the target's programs are linked with the wrappers of
// support/allocationfaults.h, which make one allocation fail while a message is read when the
// input asks for it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "fuzzrelay.h"
#include "game/map/map.h"
#include "game/protocol/gamecommands.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/packetplayer.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/recordfile.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "inputseed.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "protocolgame_input.h"
#include "session_fixture.h"
#include "support/allocationfaults.h"
#include "util/color.h"
#include "util/exception.h"

#include <unistd.h>
// Last: the GL headers bring Xlib's macros.
#include "session_drawing.h"

// libFuzzer's own mutation, which the mutator below applies to parts of an input; absent when
// the target is built as a plain program that replays files.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Every n-th allocation while a message is read fails (0: none), at most one a message; the
// count runs on from message to message.
int g_faultPeriod = 0;
int g_faultCountdown = 0;

// The faults are armed while one message is read.
class FaultScope
{
public:
    FaultScope()
    {
        if (g_faultPeriod > 0)
            allocationfaults::arm(g_faultCountdown);
    }
    ~FaultScope()
    {
        if (g_faultPeriod == 0)
            return;
        const int left = allocationfaults::disarm();
        g_faultCountdown = left > 0 ? left : g_faultPeriod;
    }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

// Larger inputs take too long for a fuzzing run; every layout fits in far less.
constexpr size_t MaxInput = 100000;
// Where every input's clock starts.
constexpr int64_t StartMicros = 1'000'000'000;
// Past every event an input may leave queued: the longest timers run minutes, the record
// player's next pass waits at most 2^31 - 1 ms.
constexpr int64_t DrainMicros = (int64_t(1) << 31) * 1000;
// Events that post events: a few passes run them all out.
constexpr int DrainPasses = 8;
// Frames of one input, the last after its last message. A frame of the software renderer under
// the sanitizers costs as much as parsing some dozen messages, and the frames after every second
// message of a long input drew the same map again and again.
constexpr int MaxFrames = 4;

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
    // From the world-name client on the session reads sequence numbers from its first frame.
    if (g_game.getClientVersion() >= NetSettings::WORLD_NAME_VERSION || g_game.getFeature(Lmr::FeatureSequencedPackets))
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

// Recorded and played sessions use a record file of their own in the records folder of the
// working directory; the target makes the folder when it is not there and takes both away at
// exit.
std::string g_recordName;
bool g_madeRecords = false;

void removeRecord()
{
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(RecordFile::FOLDER) / g_recordName, error);
    if (g_madeRecords)
        std::filesystem::remove(std::filesystem::path(RecordFile::FOLDER), error);
}

// The input's messages as a record file, one received record a message, `stepMillis` apart. A
// message that starts with byte 0 (no server message has that opcode) goes in as the text of
// its other bytes as they stand, a line of its own: the records a file may hold besides those
// the recorder writes.
void writeRecord(const uint8_t* data, const std::vector<fuzzsession::MessageSpan>& messages, int stepMillis)
{
    std::string text;
    int64_t time = 0;
    for (const fuzzsession::MessageSpan& span : messages) {
        const uint8_t* body = data + span.offset + 2;
        if (span.size > 0 && body[0] == 0) {
            text.append(reinterpret_cast<const char*>(body + 1), span.size - 1);
            text += '\n';
            continue;
        }
        RecordFile::append(text, '<', time, body, span.size);
        time += stepMillis;
    }
    std::ofstream(std::filesystem::path(RecordFile::FOLDER) / g_recordName, std::ios::binary)
        .write(text.data(), std::streamsize(text.size()));
}

// The worker pool's tasks (the auto-walk's path search) end before the dispatcher runs what
// they post, so an input replays the same way every time. The on-map texts' tasks (animated
// numbers and texts appearing, merging and ending) run here too, as the client runs them while
// its window is hidden.
void pollAll()
{
    Connection::poll();
    if (g_workerPool)
        g_workerPool->wait();
    g_dispatcher.poll();
    g_textDispatcher.poll();
}

size_t scheduledEvents() { return g_dispatcher.scheduledEventCount() + g_textDispatcher.scheduledEventCount(); }

void passTime(int64_t micros)
{
    g_clock.setMicros(g_clock.micros() + micros);
    pollAll();
}

bool sessionOpen(const ProtocolGamePtr& protocol)
{
    return protocol && g_gameLogin.getProtocolGame() == protocol && !protocol->isDisconnected();
}

// A step as the client's walking module takes one: shown at once (the predicted step the
// server's answer confirms or takes back) when the player may take it onto a walkable tile, then
// sent.
void step(const LocalPlayerPtr& player, Lmr::Direction direction)
{
    static constexpr int dx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    static constexpr int dy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
    const Position to = player->getPosition().translated(dx[direction], dy[direction]);
    const TilePtr& tile = g_map.getTile(to);
    if (tile && tile->isWalkable() && !player->isWalking() && player->canWalk())
        player->preWalk(direction);
    g_gameCommands.walk(direction);
}

// The player's part before message `index` of `length` bytes (see protocolgame_input.h): steps
// most often, a walk to a tile near it once, before the eighth message. The path search runs
// over every known tile of the floor and, towards a goal it cannot reach, on into unseen ones
// up to its budget of 50,000 nodes, which under the sanitizers took a quarter of the run's time
// when every sixteenth message started one.
void act(size_t index, size_t length)
{
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    if (!player || !g_game.isOnline())
        return;
    const Position here = player->getPosition();
    switch (index % 8) {
        case 1: g_gameCommands.turn(Lmr::Direction(length % 4)); break;
        case 3:
        case 5: {
            const std::vector<CreaturePtr> near = g_map.getSpectators(here, false);
            if (near.empty())
                break;
            const CreaturePtr& creature = near[length % near.size()];
            if (index % 8 == 3)
                g_game.attack(creature);
            else
                g_game.follow(creature);
            break;
        }
        case 6: g_game.stop(); break;
        case 7:
            if (index == 7) {
                player->autoWalk(here.translated(int(length % 7) - 3, int(length / 7 % 7) - 3));
                break;
            }
            [[fallthrough]];
        default: step(player, Lmr::Direction(length % 8)); break;
    }
}

// What the game's panels and its map widget ask after message `index` of `length` bytes, as a
// pointer over a tile near the player asks it: the tile's look, use, move and multi-use things,
// its creatures and whether they block, whether it can be clicked, is covered from the floor the
// view starts at, and its minimap colour; the size, icons and text of the creature on it; the
// player's sight of it, its count of the item on top, its money and its level's progress.
void point(size_t length)
{
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    if (!player || !g_game.isOnline())
        return;
    const Position at = player->getPosition().translated(int(length % 5) - 2, int(length / 5 % 5) - 2);
    (void)player->hasSight(at);
    (void)player->canWalk(length % 2 == 0);
    (void)player->getTotalMoney();
    (void)player->getLevelPercent();
    (void)g_map.getMinimapColor(at);
    const TilePtr tile = g_map.getTile(at);
    if (!tile)
        return;
    (void)tile->getTopLookThing();
    (void)tile->getTopUseThing();
    (void)tile->getTopMoveThing();
    (void)tile->getTopMultiUseThing();
    (void)tile->getItems();
    (void)tile->getGround();
    (void)tile->hasSingleGround();
    (void)tile->isClickable();
    (void)tile->hasBlockingCreature();
    (void)tile->canShoot(int(length % 8));
    (void)tile->getMinimapColor();
    (void)tile->getEffectById(uint16_t(1 + length % 20));
    const uint8_t firstFloor = fuzzsession::g_view->getCachedFirstVisibleFloor();
    (void)tile->isCovered(int8_t(firstFloor));
    (void)tile->isCompletelyCovered(firstFloor, length % 4 == 0);
    for (const CreaturePtr& creature : tile->getCreatures()) {
        (void)creature->getExactSize();
        (void)creature->getIcons();
        (void)creature->getText();
        (void)creature->canShoot(int(length % 8));
    }
    if (const CreaturePtr creature = tile->getTopCreature(length % 2 == 0))
        (void)creature->getStepProgress();
    // The use-with cursor over the tile marks the creature on it, else the thing it would use
    // the item with, and takes the mark off when it moves on.
    const CreaturePtr under = tile->getTopCreature(false);
    const ThingPtr marked = under ? ThingPtr(under) : tile->getTopMultiUseThing();
    g_map.colorizeThing(marked, Color(255, 0, 0));
    g_map.removeThingColor(marked);
    if (const ThingPtr thing = tile->getTopThing(); thing && thing->isItem()) {
        const ItemPtr item = std::static_pointer_cast<Item>(thing);
        (void)player->getInventoryCount(item->getId(), item->getTier());
        (void)player->hasEquippedItemId(item->getId(), item->getTier());
    }
}

// What the client's chat module does with the session's talk: a speech bubble over the speaker
// for a message said at a position, which the map merges with the bubble already standing
// there. Set once: g_game keeps its handlers from input to input.
constexpr std::string_view SpeechBubbles = R"(
g_game.onTalk = { function(name, level, mode, text, channelId, pos)
  if pos == nil or text == '' then return end
  local bubble = StaticText.create()
  if bubble:addMessage(name, mode, text) then g_map.addStaticText(bubble, pos) end
end }
)";

// ---- the mutator ----

// The opcodes that have a reader, in ascending order.
std::vector<uint8_t> g_readOpcodes;

struct ParsedInput
{
    fuzzsession::SessionHeader header;
    std::vector<std::string> messages;
};

ParsedInput parse(const uint8_t* data, size_t size)
{
    ParsedInput in;
    in.header = fuzzsession::readHeader(data, size);
    for (const fuzzsession::MessageSpan& span : fuzzsession::readMessages(data, size))
        in.messages.emplace_back(reinterpret_cast<const char*>(data + span.offset + 2), span.size);
    return in;
}

// Messages seen per opcode, at most PoolDepth of each (a new one replaces a random old one).
constexpr size_t PoolDepth = 48;
constexpr size_t PoolMessageMax = 4096;
std::array<std::vector<std::string>, 256> g_pool;

// Whether another message of the list starts with `message` and is longer: a message cut short
// (the seeds hold every message cut at every length), which stays out of the pool.
bool cutShort(const std::string& message, const std::vector<std::string>& messages)
{
    for (const std::string& other : messages)
        if (other.size() > message.size() && other[0] == message[0] && other.compare(0, message.size(), message) == 0)
            return true;
    return false;
}

void harvest(const ParsedInput& in, std::mt19937& rng)
{
    for (const std::string& message : in.messages) {
        if (message.empty() || message.size() > PoolMessageMax || cutShort(message, in.messages))
            continue;
        std::vector<std::string>& bodies = g_pool[uint8_t(message[0])];
        if (std::find(bodies.begin(), bodies.end(), message) != bodies.end())
            continue;
        if (bodies.size() < PoolDepth)
            bodies.push_back(message);
        else
            bodies[rng() % PoolDepth] = message;
    }
}

size_t below(std::mt19937& rng, size_t n) { return n == 0 ? 0 : rng() % n; }

// A message of an opcode the client reads: from the pool when it has one, else the opcode
// and a few random bytes.
std::string freshMessage(std::mt19937& rng)
{
    const uint8_t opcode = g_readOpcodes[below(rng, g_readOpcodes.size())];
    const std::vector<std::string>& bodies = g_pool[opcode];
    if (!bodies.empty() && rng() % 8 != 0)
        return bodies[below(rng, bodies.size())];
    std::string message(1, char(opcode));
    for (size_t i = below(rng, 12); i > 0; --i)
        message += char(rng());
    return message;
}

// Candidate strings of a body: a 16-bit length whose bytes are all printable.
std::vector<size_t> stringsOf(const std::string& body)
{
    std::vector<size_t> found;
    for (size_t at = 1; at + 2 <= body.size(); ++at) {
        const size_t length = size_t(uint8_t(body[at])) | size_t(uint8_t(body[at + 1])) << 8;
        if (length == 0 || length > body.size() - at - 2)
            continue;
        bool printable = true;
        for (size_t i = 0; i < length && printable; ++i)
            printable = uint8_t(body[at + 2 + i]) >= 0x20 && uint8_t(body[at + 2 + i]) < 0x7F;
        if (printable)
            found.push_back(at);
    }
    return found;
}

void putLength(std::string& body, size_t at, size_t length)
{
    body[at] = char(length & 0xFF);
    body[at + 1] = char(length >> 8 & 0xFF);
}

// Changes the text of one string and its length with it.
bool mutateString(std::string& body, std::mt19937& rng)
{
    const std::vector<size_t> strings = stringsOf(body);
    if (strings.empty())
        return false;
    const size_t at = strings[below(rng, strings.size())];
    const size_t length = size_t(uint8_t(body[at])) | size_t(uint8_t(body[at + 1])) << 8;
    std::string text = body.substr(at + 2, length);
    switch (rng() % 4) {
        case 0: text.clear(); break;
        case 1: text += text; break;
        case 2: text.resize(below(rng, text.size() + 1)); break;
        default: {
            text.resize(std::max<size_t>(text.size(), 64));
            const size_t made = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(text.data()), length, text.size());
            text.resize(made);
            break;
        }
    }
    text.resize(std::min<size_t>(text.size(), 0xFFFF));
    body.replace(at + 2, length, text);
    putLength(body, at, text.size());
    return true;
}

// Treats a small byte as a list's count: one element more (the bytes after the count up to a
// guessed element size, repeated) or one fewer (those bytes taken out).
bool mutateCount(std::string& body, std::mt19937& rng)
{
    std::vector<size_t> counts;
    for (size_t at = 1; at < body.size(); ++at)
        if (uint8_t(body[at]) >= 1 && uint8_t(body[at]) <= 16)
            counts.push_back(at);
    if (counts.empty())
        return false;
    const size_t at = counts[below(rng, counts.size())];
    const uint8_t count = uint8_t(body[at]);
    // A 16-bit count keeps its high byte zero.
    const size_t width = at + 1 < body.size() && body[at + 1] == 0 && rng() % 2 ? 2 : 1;
    const size_t start = at + width;
    const size_t rest = body.size() - start;
    if (rest == 0)
        return false;
    // The element: the rest split into `count` equal parts when it splits, else a guess.
    size_t element = rest % count == 0 && rng() % 2 ? rest / count : 1 + below(rng, std::min<size_t>(rest, 48));
    element = std::min(element, rest);
    if (rng() % 2 && count < 255) {
        body.insert(start, body.substr(start, element));
        body[at] = char(count + 1);
    } else {
        body.erase(start, element);
        body[at] = char(count - 1);
    }
    return true;
}

void mutateHeader(fuzzsession::SessionHeader& header, std::mt19937& rng)
{
    switch (rng() % 6) {
        case 0: header.selector = uint8_t((header.selector & ~63) | below(rng, 64)); break;
        case 1: header.selector ^= rng() % 2 ? fuzzsession::FramedBit : fuzzsession::PlayerActsBit; break;
        case 2: header.pacing = uint8_t(rng()); break;
        case 3:
            // Another fault period (off one time in four), or recording or playing switched.
            if (rng() % 2)
                header.setSwitches(fuzzsession::FaultBits,
                                   uint8_t((rng() % 4 == 0 ? 0 : 1 + below(rng, 15)) << fuzzsession::FaultShift));
            else
                header.setSwitches(rng() % 2 ? fuzzsession::RecordedBit : fuzzsession::PlayedBit,
                                   uint8_t(~header.switches()));
            break;
        default: {
            const size_t f = below(rng, Lmr::GameFeatureCount);
            header.setFeature(f, !header.feature(f));
            break;
        }
    }
}

size_t serialize(const ParsedInput& in, uint8_t* data, size_t maxSize)
{
    const std::string out = fuzzsession::writeInput(in.header, in.messages);
    if (out.size() > maxSize)
        return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

} // namespace

namespace {

// libFuzzer's entropic schedule keeps a frequency for every feature an input reaches; with the
// tens of thousands of features of one session it takes four fifths of the time of each input.
// The target runs with the plain schedule unless the command line names one (under libFuzzer
// only: a replay reads its arguments as files).
std::vector<char*> g_arguments;
char g_plainSchedule[] = "-entropic=0";

void usePlainSchedule(int* argc, char*** argv)
{
    if (!LLVMFuzzerMutate || !argc || !argv)
        return;
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-entropic=", 10) == 0)
            return;
    g_arguments.assign(*argv, *argv + *argc);
    g_arguments.push_back(g_plainSchedule);
    g_arguments.push_back(nullptr);
    *argc = int(g_arguments.size() - 1);
    *argv = g_arguments.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    usePlainSchedule(argc, argv);
    g_logger.setLevel(Fw::LogFatal);
    fuzzsession::init("protocolgame");
    g_lua.loadChunk(SpeechBubbles, "=speech bubbles");
    g_lua.safeCall(0, 0);
    g_textDispatcher.init();
    Protocol::setRelayTransport(&g_fuzzRelay);
    g_madeRecords = std::filesystem::create_directories(std::filesystem::path(RecordFile::FOLDER));
    g_recordName = "velmora-session-" + std::to_string(::getpid()) + ".rec";
    std::atexit(removeRecord);
    fuzzsession::startDrawing("fuzz_protocolgame");
    for (int opcode = 0; opcode < 256; ++opcode)
        if (serverReaders().find(uint8_t(opcode)))
            g_readOpcodes.push_back(uint8_t(opcode));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaxInput)
        return 0;
    fuzzinput::seedRandom(data, size);
    const fuzzsession::SessionHeader header = fuzzsession::readHeader(data, size);
    const std::vector<fuzzsession::MessageSpan> messages = fuzzsession::readMessages(data, size);

    g_clock.setMicros(StartMicros);
    fuzzsession::selectSession(header);
    g_faultPeriod = header.faultPeriod();
    g_faultCountdown = g_faultPeriod;
    if (header.played()) {
        writeRecord(data, messages, header.stepMillis());
        g_gameLogin.playRecord(g_recordName);
    } else {
        g_gameLogin.loginWorld("account", "password", "World", "proxy", 7171, "Aya", "", "",
                               header.recorded() ? g_recordName : "");
    }
    pollAll();
    const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
    uint32_t sequence = 0;
    int frames = 0;
    // A played session's messages come in the record player's passes, the first some
    // milliseconds after the start: as many rounds as messages and the first pass's.
    const size_t rounds = messages.size() + (header.played() ? 1 : 0);
    for (size_t i = 0; i < rounds && sessionOpen(protocol); ++i) {
        const size_t length = i < messages.size() ? messages[i].size : 0;
        if (header.playerActs()) {
            act(i, length);
            pollAll();
            point(length);
        }
        if (header.played()) {
            passTime(int64_t(i == 0 ? PacketPlayer::FIRST_PASS_DELAY : header.stepMillis()) * 1000);
        } else if (header.framed()) {
            // A body too long for one frame is refused where the framing refuses it; an
            // allocation that fails on the way to the readers (in the framing, say) ends there.
            try {
                const PacketBuffer packet = frame(protocol, data + messages[i].offset + 2, length, sequence++);
                const FaultScope faults;
                g_fuzzRelay.packet(packet);
            } catch (const stdext::exception&) {
            } catch (const std::bad_alloc&) {
            }
        } else {
            const auto message = InputMessage::create();
            message->setBuffer(std::string_view(reinterpret_cast<const char*>(data + messages[i].offset + 2), length));
            try {
                const FaultScope faults;
                protocol->parseMessage(message);
            } catch (const std::bad_alloc&) {
            }
        }
        pollAll();
        if (header.stepMillis() > 0 && !header.played())
            passTime(int64_t(header.stepMillis()) * 1000);
        if (header.frameEvery() > 0 && (i + 1) % size_t(header.frameEvery()) == 0 && frames < MaxFrames - 1) {
            fuzzsession::drawFrame();
            ++frames;
        }
    }
    g_faultPeriod = 0;
    if (header.frameEvery() > 0)
        fuzzsession::drawFrame();

    // Put everything back; Lua lets go of the objects it was handed. The queued events run
    // out (each pass moves the clock past the longest timer; a walk that ends in one pass
    // schedules its last event for the next), so nothing they hold outlives the input.
    g_game.terminate();
    pollAll();
    for (int pass = 0; pass < DrainPasses && (pass == 0 || scheduledEvents() > 0); ++pass)
        passTime(DrainMicros);
    g_map.clean();
    // The map lets go of its texts in a task of their own.
    g_textDispatcher.poll();
    g_map.resetAwareRange();
    g_map.setLight(Light{});
    g_game.init();
    g_lua.collectGarbage();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::mt19937 rng(seed);
    ParsedInput in = parse(data, size);
    harvest(in, rng);
    if (size < fuzzsession::InputHeaderSize || rng() % 16 == 0) {
        if (size < fuzzsession::InputHeaderSize)
            in.header.selector = uint8_t(rng());
        mutateHeader(in.header, rng);
    } else {
        std::vector<std::string>& list = in.messages;
        const size_t n = list.size();
        switch (rng() % 12) {
            case 0:
            case 1: list.insert(list.begin() + long(below(rng, n + 1)), freshMessage(rng)); break;
            case 2:
                if (n > 0)
                    list.erase(list.begin() + long(below(rng, n)));
                break;
            case 3:
                if (n > 0) {
                    const size_t i = below(rng, n);
                    const std::string copy = list[i];
                    list.insert(list.begin() + long(i), copy);
                }
                break;
            case 4:
                if (n > 1)
                    std::swap(list[below(rng, n)], list[below(rng, n)]);
                break;
            case 5:
                // Another body of the same opcode, or its head and the other's tail.
                if (n > 0) {
                    std::string& message = list[below(rng, n)];
                    const std::vector<std::string>& bodies = message.empty() ? g_pool[0] : g_pool[uint8_t(message[0])];
                    if (!bodies.empty()) {
                        const std::string& other = bodies[below(rng, bodies.size())];
                        if (rng() % 2)
                            message = other;
                        else
                            message = message.substr(0, below(rng, message.size() + 1)) +
                                      other.substr(std::min(other.size(), below(rng, other.size() + 1)));
                    }
                }
                break;
            case 6:
                // Two server messages in one network message.
                if (n > 0) {
                    std::string& message = list[below(rng, n)];
                    message += freshMessage(rng);
                }
                break;
            case 9:
                // A message cut short: every read of its reader may be the one that fails.
                if (n > 0) {
                    std::string& message = list[below(rng, n)];
                    if (message.size() > 1) {
                        message.resize(1 + below(rng, message.size() - 1));
                        break;
                    }
                }
                [[fallthrough]];
            case 7:
                if (n > 0 && mutateString(list[below(rng, n)], rng))
                    break;
                [[fallthrough]];
            case 8:
                if (n > 0 && mutateCount(list[below(rng, n)], rng))
                    break;
                [[fallthrough]];
            default:
                if (n > 0) {
                    // The bytes of one message, keeping its opcode most of the time.
                    std::string& message = list[below(rng, n)];
                    const bool keepOpcode = !message.empty() && rng() % 4 != 0;
                    const size_t from = keepOpcode ? 1 : 0;
                    std::string tail = message.substr(from);
                    const size_t room = std::max<size_t>(tail.size() * 2, tail.size() + 32);
                    tail.resize(room);
                    tail.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(tail.data()), message.size() - from, room));
                    message = message.substr(0, from) + tail;
                } else {
                    list.push_back(freshMessage(rng));
                }
                break;
        }
    }
    if (const size_t made = serialize(in, data, maxSize))
        return made;
    return LLVMFuzzerMutate(data, size, maxSize);
}

// Another input's messages spliced into this one's: its world (the first messages) with the
// other's later ones, or the two lists mixed.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed)
{
    std::mt19937 rng(seed);
    ParsedInput first = parse(data1, size1);
    const ParsedInput second = parse(data2, size2);
    const size_t keep = below(rng, first.messages.size() + 1);
    first.messages.resize(keep);
    const size_t from = below(rng, second.messages.size() + 1);
    first.messages.insert(first.messages.end(), second.messages.begin() + long(from), second.messages.end());
    return serialize(first, out, maxOutSize);
}
