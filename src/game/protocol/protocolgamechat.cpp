// The server's chat traffic and small dialogs: spoken and channel lines, text messages with the
// floating numbers they carry, channels, rule violations, the VIP list, the NPC chat window,
// modal dialogs and the text and list editors. Logic-and-draw thread.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "game/effects/animatedtext.h"
#include "game/map/map.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/protocolversions.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/windowrecordcasts.h"
#include "game/things/item.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the chat and dialog messages change their layout.
// A said line with a statement id carries one more byte.
constexpr uint16_t StatementTrailerVersion = 1281;
// The numbers of the wide-value text message modes are 64-bit.
constexpr uint16_t WideTextNumbersVersion = 1332;

// The text message modes that carry a position, one value and its colour, the value 64-bit from
// WideTextNumbersVersion on (the other one-value modes keep a 32-bit value).
constexpr int WideValueTextMode = 24;
constexpr int WideValueTextModeSecond = 27;
// The modal dialog names its escape button before its enter button.
constexpr uint16_t EscapeButtonFirstVersion = 971;
// The edit-text window names its item as a full item record.
constexpr uint16_t EditTextItemRecordVersion = 1010;
// The edit-text window carries one more byte after the writer.
constexpr uint16_t EditTextTrailerVersion = 1281;

} // namespace

namespace protocolchat {

// Turns the value into decimal text and adds it to the map as an animated text at pos.
// parseTextMessage is the caller: it passes a 32-bit or a 64-bit number, and the 64-bit parameter
// takes both without loss.
void showNumber(uint64_t value, uint8_t color, const Position& pos)
{
    g_map.addAnimatedText(std::make_shared<AnimatedText>(fmt::format("{}", value), color), pos);
}

// Count, then that many {string text, uint8 id} as {id, text}.
std::vector<Game::IdName> readTextIdList(const InputMessagePtr& msg)
{
    // The count is an argument, so it is read before the first entry. The 3 is the smallest size
    // of an entry in bytes: two for the length of an empty string and one for the id. The other
    // lists here pass their own minimum in the same way.
    return protocolcounts::readBoundedList(msg, msg->getU8(), 3, [&] {
        std::string text = msg->getString();
        const uint8_t id = msg->getU8();
        // The text comes first on the wire but second in IdName, so both fields are read in
        // statements of their own. Reading them inside the constructor call would leave their
        // order to the compiler.
        return Game::IdName(int(id), std::move(text));
    });
}

// Feature 11: the joined and the invited players, read and left unused.
void skipChannelPlayers(const InputMessagePtr& msg)
{
    // Without the feature the message ends at the channel name, so nothing may be read here. Both
    // channel-opening readers call this after the name and before they hand the channel on.
    if (!g_game.getFeature(Lmr::FeatureChannelPlayerList))
        return;
    // Each of the two lists has its own 16-bit count. Counts of 2 and 0 mean two names after the
    // first count, then the second count, then nothing.
    for (int list = 0; list < 2; ++list) {
        const uint16_t count = msg->getU16();
        for (uint16_t i = 0; i < count; ++i)
            msg->getString();
    }
}

} // namespace protocolchat

namespace protocolreaders {

// Unknown talk modes and untranslatable text codes throw.

namespace {

// Reads a spoken or channel line. Which fields come before the text depends on the translated
// mode, so the mode has to be known before the text can be found. The statement id only steers the
// reading and is not passed on to processTalk.
void parseTalk(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    const uint32_t statement = g_game.getFeature(Lmr::FeatureMessageStatement) ? msg->getU32() : 0;
    const std::string name = g_game.capitalizeWords(msg->getString());
    // Without the statement feature the id stays 0, so this byte is not expected. A line with
    // statement 0 has no such byte either, even at version 1281 or later.
    if (statement != 0 && g_game.getClientVersion() >= StatementTrailerVersion)
        msg->getU8();
    const uint16_t level = g_game.getFeature(Lmr::FeatureMessageLevel) ? msg->getU16() : 0;
    const uint8_t code = msg->getU8();
    const Lmr::MessageMode mode = ProtocolGame::translateMessageModeFromServer(code);

    uint16_t channelId = 0;
    // Placeholder for modes that carry no position. A mode 7 line, for example, reads its channel
    // id and passes (65535, 65535, 255) on, while a mode 1 line passes its real position and
    // channel id 0.
    Position pos(0xFFFF, 0xFFFF, 255);
    // The case groups are wire layouts: a position, a 16-bit channel id, four bytes that are
    // dropped, or nothing before the text. A mode placed in the wrong group would make the text
    // start at the wrong byte.
    switch (int(mode)) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 11:
        case 34:
        case 35:
        case 43:
        case 44:
        case 51:
        case 56: pos = getPosition(msg); break;
        case 6:
        case 7:
        case 8:
        case 13: channelId = msg->getU16(); break;
        case 47: msg->getU32(); break;
        case 4:
        case 5:
        case 10:
        case 12:
        case 14:
        case 48:
        case 49: break;
        // An unlisted mode has no known layout, so there is no way to tell where its text begins.
        // The error names the server's code, not the translated mode.
        default: throw stdext::exception(fmt::format("ProtocolGame::parseTalk: unknown message mode {}", code));
    }
    const std::string text = msg->getString();
    g_game.processTalk(name, level, uint8_t(mode), text, channelId, pos);
}

// Reads a text message whose mode decides what precedes the text: a 16-bit field, a position with
// two coloured numbers, a position with one, or nothing. The number modes finish inside their
// case, and the others share the text read at the end.
void parseTextMessage(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    const uint8_t code = msg->getU8();
    const Lmr::MessageMode mode = ProtocolGame::translateMessageModeFromServer(code);
    switch (int(mode)) {
        case 6:
        case 31:
        case 32:
        // These two bytes are not used, but they must be consumed because the text follows them.
        case 33: msg->getU16(); break;
        case 21:
        case 22:
        case 25: {
            const Position pos = getPosition(msg);
            // Both value and colour pairs are on the wire even when a value is 0, so all four
            // fields are read before either value is tested.
            const uint32_t first = msg->getU32();
            const uint8_t firstColor = msg->getU8();
            const uint32_t second = msg->getU32();
            const uint8_t secondColor = msg->getU8();
            // The text comes last; a short message shows nothing.
            const std::string text = msg->getString();
            // A zero part draws no number. With values 120 and 0, only 120 floats up, in its own
            // colour; with 120 and 30, both are added at the same position.
            if (first != 0)
                showNumber(first, firstColor, pos);
            if (second != 0)
                showNumber(second, secondColor, pos);
            g_game.processTextMessage(uint8_t(mode), text);
            return;
        }
        case 23:
        case 26:
        case 41:
        case WideValueTextMode:
        case WideValueTextModeSecond: {
            const Position pos = getPosition(msg);
            // Modes 23, 26 and 41 share this case but keep the 32-bit value at every version. Mode
            // 24 takes four bytes at version 1331 and eight at 1332; a wrong width would shift the
            // colour and the text.
            const bool wide = (mode == WideValueTextMode || mode == WideValueTextModeSecond) &&
                              g_game.getClientVersion() >= WideTextNumbersVersion;
            const uint64_t value = wide ? msg->getU64() : msg->getU32();
            const uint8_t color = msg->getU8();
            const std::string text = msg->getString();
            // Unlike the two-number modes, a single value is shown even when it is 0. It is added
            // only after the text has been read.
            showNumber(value, color, pos);
            g_game.processTextMessage(uint8_t(mode), text);
            return;
        }
        // 255 is the translated mode for a code without a match. Other modes not listed above
        // carry only the text and go on to the shared read below.
        case 255: throw stdext::exception(fmt::format("ProtocolGame::parseTextMessage: unknown message mode {}", code));
        default: break;
    }
    const std::string text = msg->getString();
    g_game.processTextMessage(uint8_t(mode), text);
}

void parseChannelList(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    // The smallest entry is 4 bytes: a 16-bit id and the length of an empty name.
    const std::vector<Game::IdName> channels = protocolcounts::readBoundedList(msg, msg->getU8(), 4, [&] {
        const uint16_t id = msg->getU16();
        return Game::IdName(int(id), msg->getString());
    });
    g_game.processChannelList(channels);
}

void parseOpenChannel(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const std::string name = msg->getString();
    // The player lists follow the name, so they are consumed before the channel is processed.
    protocolchat::skipChannelPlayers(msg);
    g_game.processOpenChannel(id, name);
}

void parseOpenOwnPrivateChannel(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const std::string name = msg->getString();
    protocolchat::skipChannelPlayers(msg);
    g_game.processOpenOwnPrivateChannel(id, name);
}

void parseOpenPrivateChannel(ProtocolGame&, const InputMessagePtr& msg)
{
    // Names get the same capitalizing here as in parseTalk and parseVipAdd, so one player is
    // spelled alike in all three.
    g_game.processOpenPrivateChannel(g_game.capitalizeWords(msg->getString()));
}

void parseCloseChannel(ProtocolGame&, const InputMessagePtr& msg) { g_game.processCloseChannel(msg->getU16()); }

void parseChannelEvent(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const std::string name = msg->getString();
    const uint8_t type = msg->getU8();
    // Goes straight out as an event, without passing through the game state as the other channel
    // messages do. The id and type are widened to int so that they arrive as plain numbers.
    gameevents::raise("onChannelEvent", int(id), name, int(type));
}

void parseRuleViolationChannel(ProtocolGame&, const InputMessagePtr& msg)
{
    g_game.processRuleViolationChannel(msg->getU16());
}

void parseRuleViolationRemove(ProtocolGame&, const InputMessagePtr& msg)
{
    g_game.processRuleViolationRemove(msg->getString());
}

void parseRuleViolationCancel(ProtocolGame&, const InputMessagePtr& msg)
{
    g_game.processRuleViolationCancel(msg->getString());
}

// The message has no body, so nothing is read from it.
void parseRuleViolationLock(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processRuleViolationLock(); }

// Reads one VIP entry. The details sit between the name and the status, and the groups come after
// the status, so each optional block must be read in its place. Without the features the entry
// keeps an empty description, icon 0, no notification and no groups.
void parseVipAdd(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    const uint32_t id = msg->getU32();
    const std::string name = g_game.capitalizeWords(msg->getString());
    std::string description;
    uint32_t icon = 0;
    bool notify = false;
    if (g_game.getFeature(Lmr::FeatureVipDetails)) {
        description = msg->getString();
        icon = msg->getU32();
        notify = msg->getU8() != 0;
    }
    const uint8_t status = msg->getU8();
    std::vector<uint8_t> groups;
    if (g_game.getFeature(Lmr::FeatureVipGroupList)) {
        groups = protocolcounts::readBoundedList(msg, msg->getU8(), 1, [&] { return msg->getU8(); });
    }
    g_game.processVipAdd(id, name, status, description, icon, notify, groups);
}

void parseVipState(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // Without the feature the message has no status byte and its arrival alone means status 1. The
    // matching change to status 0 then comes through parseVipGroupData.
    const uint8_t status = g_game.getFeature(Lmr::FeaturePendingLogin) ? msg->getU8() : 1;
    g_game.processVipStateChange(id, status);
}

void parseVipGroupData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    // One opcode has two meanings. Without the group feature the body is only a player id, and the
    // player is set to status 0; with it, the body is the full group list.
    if (!g_game.getFeature(Lmr::FeatureVipGroupList)) {
        g_game.processVipStateChange(msg->getU32(), 0);
        return;
    }
    // The smallest group is 4 bytes: the id, the length of an empty name and the editable flag.
    const std::vector<std::tuple<uint8_t, std::string, bool>> groups =
        protocolcounts::readBoundedList(msg, msg->getU8(), 4, [&] {
            const uint8_t id = msg->getU8();
            std::string name = msg->getString();
            const bool editable = msg->getU8() != 0;
            return std::tuple{id, std::move(name), editable};
        });
    // This byte comes after the last group and belongs to the whole list, so it can only be read
    // once all the groups are.
    const uint8_t last = msg->getU8();
    g_game.processVipGroupChange(groups, last);
}

void parseNpcChatWindow(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    // A non-zero first byte closes the window and nothing follows it. Zero means the NPC ids and
    // the buttons come next.
    if (msg->getU8() != 0) {
        gameevents::raise("onNpcChatWindowClose");
        return;
    }
    NpcChatWindow window;
    window.npcIds = protocolcounts::readBoundedList(msg, msg->getU8(), 4, [&] { return msg->getU32(); });
    window.buttons = protocolcounts::readBoundedList(msg, msg->getU8(), 3, [&] {
        NpcChatButton button;
        button.id = msg->getU8();
        button.text = msg->getString();
        return button;
    });
    gameevents::raise("onNpcChatWindow", window);
}

// Reads a dialog with two lists of the same layout, first the buttons and then the choices. The
// enter and escape ids come after both lists.
void parseModalDialog(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    const uint32_t id = msg->getU32();
    const std::string title = msg->getString();
    const std::string message = msg->getString();
    const std::vector<Game::IdName> buttons = readTextIdList(msg);
    const std::vector<Game::IdName> choices = readTextIdList(msg);
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const bool priority = msg->getU8() != 0;
    const bool swapped = g_game.getClientVersion() >= EscapeButtonFirstVersion;
    // processModalDialog takes the enter button before the escape button, whatever the wire order.
    // If the bytes are 5 and then 7, a client from 971 on passes 7 and 5, and an older one passes
    // 5 and 7.
    g_game.processModalDialog(id, title, message, buttons, swapped ? second : first, swapped ? first : second, choices,
                              priority);
}

void parseEditText(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolchat;
    const uint16_t client = g_game.getClientVersion();
    const uint32_t windowId = msg->getU32();
    uint32_t itemId = 0;
    // Either the version or the shader feature selects the full item record. The record and the
    // plain 16-bit id differ in layout, so this choice also decides where maxLength is read.
    if (client >= EditTextItemRecordVersion || g_game.getFeature(Lmr::FeatureItemShader)) {
        const ItemPtr item = getItem(msg);
        // An item that could not be made gives id 0, and the window is still processed with its
        // text.
        itemId = item ? uint32_t(item->getId()) : 0;
    } else {
        itemId = msg->getU16();
    }
    const uint16_t maxLength = msg->getU16();
    const std::string text = msg->getString();
    const std::string writer = msg->getString();
    if (client >= EditTextTrailerVersion)
        msg->getU8();
    // The date is the last field, after the extra byte that newer clients get. Without the feature
    // it stays empty.
    const std::string date = g_game.getFeature(Lmr::FeatureWritableDate) ? msg->getString() : std::string();
    g_game.processEditText(windowId, itemId, maxLength, text, writer, date);
}

void parseEditList(ProtocolGame&, const InputMessagePtr& msg)
{
    // The door id comes first on the wire, but processEditList takes the window id first.
    const uint8_t doorId = msg->getU8();
    const uint32_t windowId = msg->getU32();
    const std::string text = msg->getString();
    g_game.processEditList(windowId, doorId, text);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

namespace {

// From NoRuleViolationVersion 0xAF is a record of two 64-bit values the client skips.
void readRuleViolationRemoveOrRecord(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    // The version is checked for each message and not at registration, so the table needs only one
    // entry for both meanings of the opcode.
    if (g_game.getClientVersion() < protocolversions::NoRuleViolationVersion) {
        protocolreaders::parseRuleViolationRemove(protocol, msg);
        return;
    }
    // Two values of 8 bytes each make 16 bytes to pass over.
    protocolcounts::skipChecked(msg, 2 * protocolcounts::U64Size);
}

void readRuleViolationLockOrHighscores(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    // The lock message is empty while the highscores have a body, so choosing the wrong reader
    // would leave that body to be taken for the next message.
    if (g_game.getClientVersion() >= protocolversions::HighscoresVersion)
        protocolreaders::parseHighscores(protocol, msg);
    else
        protocolreaders::parseRuleViolationLock(protocol, msg);
}

} // namespace

// Ties each opcode to its reader. The readers share one signature, which is why many take a
// ProtocolGame they leave unnamed. RuleViolationRemove and RuleViolationLock go to the
// version-checking functions above, because their opcodes carry another message in newer versions.
void registerChatReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::NpcChatWindow, &protocolreaders::parseNpcChatWindow);
    table.add(ServerOpcode::EditText, &protocolreaders::parseEditText);
    table.add(ServerOpcode::EditList, &protocolreaders::parseEditList);
    table.add(ServerOpcode::Talk, &protocolreaders::parseTalk);
    table.add(ServerOpcode::ChannelList, &protocolreaders::parseChannelList);
    table.add(ServerOpcode::OpenChannel, &protocolreaders::parseOpenChannel);
    table.add(ServerOpcode::OpenPrivateChannel, &protocolreaders::parseOpenPrivateChannel);
    table.add(ServerOpcode::RuleViolationChannel, &protocolreaders::parseRuleViolationChannel);
    table.add(ServerOpcode::RuleViolationRemove, &readRuleViolationRemoveOrRecord);
    table.add(ServerOpcode::RuleViolationCancel, &protocolreaders::parseRuleViolationCancel);
    table.add(ServerOpcode::RuleViolationLock, &readRuleViolationLockOrHighscores);
    table.add(ServerOpcode::OpenOwnPrivateChannel, &protocolreaders::parseOpenOwnPrivateChannel);
    table.add(ServerOpcode::CloseChannel, &protocolreaders::parseCloseChannel);
    table.add(ServerOpcode::TextMessage, &protocolreaders::parseTextMessage);
    table.add(ServerOpcode::VipAdd, &protocolreaders::parseVipAdd);
    table.add(ServerOpcode::VipState, &protocolreaders::parseVipState);
    table.add(ServerOpcode::VipGroupData, &protocolreaders::parseVipGroupData);
    table.add(ServerOpcode::ChannelEvent, &protocolreaders::parseChannelEvent);
    table.add(ServerOpcode::ModalDialog, &protocolreaders::parseModalDialog);
}
