// The client commands of a game session: each operation writes one fresh message (opcode,
// then its fields) and hands it to Protocol::send. Logic-and-draw thread.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "core/logging/logger.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/things/outfit.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "net/outputmessage.h"

namespace {

// Client and protocol versions at which the client messages change their layout.
// From it the quick-loot message starts with its variant.
constexpr uint16_t QuickLootVariantVersion = 1332;
// Below it sharing experience carries one more zero byte.
constexpr uint16_t ShareExperienceTrailerVersion = 910;
// From this protocol version a bug report starts with its category.
constexpr uint16_t BugCategoryProtocolVersion = 1001;
// The category every bug report of the client carries.
constexpr uint8_t BugReportCategory = 3;
// From it the market browse message names a browse type, an item and a tier.
constexpr uint16_t TypedMarketBrowseVersion = 1251;
// Up to it the transaction history asks by a 16-bit page and a 32-bit page size.
constexpr uint16_t OldTransactionHistoryVersion = 1096;
// From it the quest log request carries the tracker's three options.
constexpr uint16_t TrackerQuestOptionsVersion = 1410;
// From it an outfit change is framed by two bytes and carries the mount's colours.
constexpr uint16_t FramedOutfitVersion = 1281;
// From it an outfit change says whether to ride the mount.
constexpr uint16_t RideMountFlagVersion = 1334;
// Below it applying an imbuement carries the protection charm flag.
constexpr uint16_t ImbuementProtectionCharmVersion = 1510;

// The market browse type that names an item, followed by its tier when the item is tiered.
constexpr uint8_t MarketBrowseItemType = 3;

// The request kinds of the store request message.
constexpr uint8_t StoreRequestHome = 0;
// This request always carries one more byte with the value 1, while the home request ends right
// after its kind.
constexpr uint8_t StoreRequestPremiumBoost = 1;
constexpr uint8_t StoreRequestOffers = 2;
// Takes an 8-bit offer id, where the request by offer id takes a 32-bit one, so the two cannot
// share a sender.
constexpr uint8_t StoreRequestUsefulThings = 3;
constexpr uint8_t StoreRequestOfferById = 4;
constexpr uint8_t StoreRequestSearch = 5;

// The request kinds of the stash and weapon proficiency messages.
constexpr uint8_t StashWithdrawKind = 3;
// sendWeaponProficiencyApply writes this action together with the item and its pairs.
// sendWeaponProficiencyAction shares the opcode but writes neither, so an apply has to go through
// the former.
constexpr uint8_t WeaponProficiencyApplyAction = 3;

// The auto-walk code of each direction (north, east, south, west, then the diagonals from
// north-east clockwise); any other value is code 0.
constexpr uint8_t AutoWalkCodes[8] = {3, 1, 7, 5, 2, 8, 6, 4};

// A text of this many bytes or more is not said.
constexpr size_t MaxTalkLength = 256;

// Narrowings keep the field's maximum instead of wrapping.
uint8_t clampU8(uint64_t value) { return uint8_t(std::min<uint64_t>(value, 0xFF)); }
// 70000 becomes 65535 here, where a plain cast would send 4464, a plausible but different value.
uint16_t clampU16(uint64_t value) { return uint16_t(std::min<uint64_t>(value, 0xFFFF)); }

// Flags given to sendFields go through this first, because addField refuses a bool. The uint8_t it
// returns selects the one-byte branch.
uint8_t boolByte(bool value) { return value ? 1 : 0; }

// 16-bit with feature 104, else one clamped byte.
void addItemCount(const OutputMessagePtr& message, uint64_t count)
{
    // A count of 300 goes out as 300 in two bytes with the feature and as 255 in one byte without
    // it. The width must match what the server reads, or every later field of the message shifts.
    if (g_game.getFeature(Lmr::FeatureCountU16))
        message->addU16(clampU16(count));
    else
        message->addU8(clampU8(count));
}

// Eight bytes that name a thing on the map or in a container slot: five of position, two of id,
// one of stack position. Commands sent through sendFields get the same layout by passing position,
// id and stack position in that order.
void addThingReference(const OutputMessagePtr& message, const Position& position, uint16_t thingId, uint8_t stackPos)
{
    ProtocolGame::addPosition(message, position);
    message->addU16(thingId);
    message->addU8(stackPos);
}

// Depends on the template parameter so that the static_assert in addField fires only when an
// unsupported type is really used. A plain false there could stop the build even with no such
// call.
template<typename>
constexpr bool UnsupportedField = false;

// One field at the width of its C++ type. Only the exact wire types are taken, so an int or a bool
// never picks a width by accident: such a call does not compile.
template<typename Field>
void addField(const OutputMessagePtr& message, const Field& field)
{
    // The comparison is exact, with no conversions: a string literal deduces as a character array
    // and is refused just like an int. Both string types are listed because single arguments
    // arrive as views while list entries may be std::string.
    if constexpr (std::is_same_v<Field, uint8_t>)
        message->addU8(field);
    else if constexpr (std::is_same_v<Field, uint16_t>)
        message->addU16(field);
    else if constexpr (std::is_same_v<Field, uint32_t>)
        message->addU32(field);
    else if constexpr (std::is_same_v<Field, uint64_t>)
        message->addU64(field);
    else if constexpr (std::is_same_v<Field, std::string_view> || std::is_same_v<Field, std::string>)
        message->addString(field);
    else if constexpr (std::is_same_v<Field, Position>)
        ProtocolGame::addPosition(message, field);
    else
        static_assert(UnsupportedField<Field>, "no wire width for this field type");
}

// The message of a command whose fields are written unconditionally, in argument order.
template<typename... Fields>
void sendFields(ProtocolGame& protocol, ClientOpcode opcode, const Fields&... fields)
{
    // The comma fold runs left to right, so the order of arguments at the call is the order on the
    // wire, and each argument's declared type is its width. Swapping two arguments, or widening a
    // parameter of a caller, changes the message the server gets.
    const auto message = ProtocolGame::beginMessage(opcode);
    (addField(message, fields), ...);
    // The message is complete at this point. A command with a field that depends on a version, a
    // feature or another argument cannot use this function and builds its message by hand.
    protocol.send(message);
}

// A count of the width Count, then that many entries from the front of the list, each at the
// width of its type. The count is the list's length held to `limit` and to the count's maximum,
// so the server never reads past the message.
template<typename Count, typename List>
void addCountedList(const OutputMessagePtr& message, const List& list, size_t limit = SIZE_MAX)
{
    // The minimum is taken in size_t before the cast to Count. With a byte count, 300 entries give
    // 255, while casting first would give 44. A limit of 10 on the same list gives 10, and an
    // empty list gives 0.
    const Count count = Count(std::min<size_t>({list.size(), limit, std::numeric_limits<Count>::max()}));
    addField(message, count);
    // Runs to the count that was written, not to the list's length, so the entries always match
    // it. Entries beyond it are dropped without notice to the caller.
    for (size_t i = 0; i < count; ++i)
        addField(message, list[i]);
}

// An item whose thing type has a classification carries a tier byte in market messages. An id
// the thing types do not know is untiered (and not worth an error line).
bool isTiered(uint16_t itemId)
{
    // Has to come before getThingType, which is asked only about ids known to be in range.
    if (!g_things.isValidDatId(itemId, ThingCategoryItem))
        return false;
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    // When this is false the callers leave the tier byte out altogether instead of writing 0, so
    // the answer decides where the fields after it start.
    return type && !type->isNull() && type->getClassification() > 0;
}

// The head of an NPC trade buy or sell: the item, its sub-type and the amount, 16-bit where the
// server reads it so and otherwise held to a byte.
OutputMessagePtr beginNpcTradeMessage(ClientOpcode opcode, uint16_t itemId, uint8_t subType, uint16_t amount)
{
    // The message is returned unsent, because the caller still has to append its own flags, two
    // for a buy and one for a sell, and then send it.
    const auto message = ProtocolGame::beginMessage(opcode);
    message->addU16(itemId);
    message->addU8(subType);
    // An amount of 500 is sent whole with the feature and as 255 without it. This is a different
    // feature from the one addItemCount looks at, so the two widths can differ within one session.
    if (g_game.getFeature(Lmr::FeatureNpcTradeAmountU16))
        message->addU16(amount);
    else
        message->addU8(clampU8(amount));
    return message;
}

} // namespace

// Five bytes: x and y with 16 bits each, then the floor in one. It only appends to the message, so
// it can be called at any point where a position is due.
void ProtocolGame::addPosition(const OutputMessagePtr& msg, const Position& position)
{
    // The cast keeps the low 16 bits, so a coordinate of -1 goes out as 65535. Unlike the counts
    // in this file, coordinates are not clamped.
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
}

// ---- movement ----

void ProtocolGame::sendChangeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    // Without the feature the command is dropped silently. The check stands before beginMessage so
    // that no message is started that would not be sent.
    if (!g_game.getFeature(Lmr::FeatureMapAwareRange))
        return;
    const auto message = beginMessage(ClientOpcode::ChangeMapAwareRange);
    message->addU8(xRange);
    message->addU8(yRange);
    send(message);
}

void ProtocolGame::sendTyping(bool typing) { sendFields(*this, ClientOpcode::Typing, boolByte(typing)); }

// Sends the whole path as one command: a step count, then one code for each step. An empty path
// still goes out, with a count of 0.
void ProtocolGame::sendAutoWalk(const std::vector<Lmr::Direction>& path)
{
    const auto message = beginMessage(ClientOpcode::AutoWalk);
    // A path longer than 255 steps is cut to its first 255, so the walk starts correctly but ends
    // short of the goal.
    const uint8_t steps = clampU8(path.size());
    message->addU8(steps);
    for (size_t i = 0; i < steps; ++i) {
        // The direction's number is the index into AutoWalkCodes, so the table must follow the
        // order of Lmr::Direction. A path of north, east, north-east is written as 3, 3, 1, 2: the
        // step count and then the codes.
        const uint8_t direction = path[i];
        // The bound is tested before the table is read. A direction outside it still writes a
        // byte, because leaving the step out would make the count larger than the number of codes
        // that follow.
        message->addU8(direction < std::size(AutoWalkCodes) ? AutoWalkCodes[direction] : 0);
    }
    send(message);
}

// For single steps the direction lies in the opcode itself and no field follows, unlike the
// auto-walk, where each direction is a byte of the message.
void ProtocolGame::sendWalkNorth() { sendOpcode(ClientOpcode::WalkNorth); }
void ProtocolGame::sendWalkEast() { sendOpcode(ClientOpcode::WalkEast); }
void ProtocolGame::sendWalkSouth() { sendOpcode(ClientOpcode::WalkSouth); }
void ProtocolGame::sendWalkWest() { sendOpcode(ClientOpcode::WalkWest); }
void ProtocolGame::sendStop() { sendOpcode(ClientOpcode::Stop); }
void ProtocolGame::sendWalkNorthEast() { sendOpcode(ClientOpcode::WalkNorthEast); }
void ProtocolGame::sendWalkSouthEast() { sendOpcode(ClientOpcode::WalkSouthEast); }
void ProtocolGame::sendWalkSouthWest() { sendOpcode(ClientOpcode::WalkSouthWest); }
void ProtocolGame::sendWalkNorthWest() { sendOpcode(ClientOpcode::WalkNorthWest); }

void ProtocolGame::sendTutorialChangeVocation(uint8_t vocation)
{
    sendFields(*this, ClientOpcode::TutorialChangeVocation, vocation);
}

void ProtocolGame::sendTurnNorth() { sendOpcode(ClientOpcode::TurnNorth); }
void ProtocolGame::sendTurnEast() { sendOpcode(ClientOpcode::TurnEast); }
void ProtocolGame::sendTurnSouth() { sendOpcode(ClientOpcode::TurnSouth); }
void ProtocolGame::sendTurnWest() { sendOpcode(ClientOpcode::TurnWest); }

void ProtocolGame::sendGmTeleport(const Position& position) { sendFields(*this, ClientOpcode::GmTeleport, position); }

void ProtocolGame::sendStartOfflineTraining(uint8_t skill)
{
    // Skills 0 to 6 are accepted. A higher number is dropped without a log entry, so the caller
    // gets no sign that nothing was sent.
    if (skill > 6)
        return;
    const auto message = beginMessage(ClientOpcode::StartOfflineTraining);
    message->addU8(skill);
    send(message);
}

// ---- items and containers ----

void ProtocolGame::sendStashStow(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                                 uint8_t kind)
{
    // Stow and withdraw share one opcode, and the kind byte tells the server which layout follows.
    // Kind 3 belongs to sendStashWithdraw, whose fields are ordered differently, so it is not one
    // to pass here.
    const auto message = beginMessage(ClientOpcode::Stash);
    message->addU8(kind);
    addThingReference(message, position, itemId, stackPos);
    // Only kind 0 carries a count. For the other kinds the message ends after the thing reference
    // and the count argument has no effect.
    if (kind == 0)
        message->addU32(count);
    send(message);
}

void ProtocolGame::sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos)
{
    // No position is sent, since the item is named by its id alone. The count keeps its full 32
    // bits here and does not pass through addItemCount.
    sendFields(*this, ClientOpcode::Stash, StashWithdrawKind, itemId, count, stackPos);
}

void ProtocolGame::sendEquipItem(uint16_t itemId, uint16_t countOrSubType)
{
    // Shares its opcode with sendEquipItemId, but the second field is a count or sub-type of one
    // or two bytes, depending on the feature, while the other method always writes a one-byte
    // tier. The two are therefore not interchangeable.
    const auto message = beginMessage(ClientOpcode::EquipItem);
    message->addU16(itemId);
    addItemCount(message, countOrSubType);
    send(message);
}

void ProtocolGame::sendEquipItemId(uint16_t itemId, uint8_t tier)
{
    // The tier takes the place of the count that sendEquipItem writes, and its width does not
    // depend on a feature.
    sendFields(*this, ClientOpcode::EquipItem, itemId, tier);
}

void ProtocolGame::sendMove(const Position& from, uint16_t thingId, uint8_t stackPos, const Position& to, int count)
{
    const auto message = beginMessage(ClientOpcode::Move);
    addThingReference(message, from, thingId, stackPos);
    addPosition(message, to);
    // A negative count is raised to 0 before the cast. Cast directly, -1 would become a huge
    // unsigned number and be clamped to the field's maximum, asking to move as many as possible
    // instead of none.
    addItemCount(message, uint64_t(std::max(count, 0)));
    send(message);
}

void ProtocolGame::sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t index)
{
    sendFields(*this, ClientOpcode::UseItem, position, itemId, stackPos, index);
}

void ProtocolGame::sendUseItemWith(const Position& fromPos, uint16_t itemId, uint8_t fromStackPos,
                                   const Position& toPos, uint16_t toThingId, uint8_t toStackPos)
{
    // Sixteen bytes after the opcode: two thing references in a row, the used item first and its
    // target second.
    sendFields(*this, ClientOpcode::UseItemWith, fromPos, itemId, fromStackPos, toPos, toThingId, toStackPos);
}

void ProtocolGame::sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    // The target is a 32-bit creature id instead of a second thing reference, so it does not
    // depend on where the creature stands when the server handles the command.
    sendFields(*this, ClientOpcode::UseOnCreature, position, itemId, stackPos, creatureId);
}

void ProtocolGame::sendRotateItem(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    sendFields(*this, ClientOpcode::RotateItem, position, thingId, stackPos);
}

void ProtocolGame::sendCloseContainer(uint8_t containerId)
{
    sendFields(*this, ClientOpcode::CloseContainer, containerId);
}

void ProtocolGame::sendUpContainer(uint8_t containerId) { sendFields(*this, ClientOpcode::UpContainer, containerId); }

void ProtocolGame::sendWrapItem(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    sendFields(*this, ClientOpcode::WrapItem, position, thingId, stackPos);
}

void ProtocolGame::sendLook(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    sendFields(*this, ClientOpcode::Look, position, thingId, stackPos);
}

void ProtocolGame::sendLookCreature(uint32_t creatureId) { sendFields(*this, ClientOpcode::LookCreature, creatureId); }

void ProtocolGame::sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos)
{
    const auto message = beginMessage(ClientOpcode::QuickLoot);
    // Client 1332 writes the variant and client 1331 starts directly with the position.
    if (g_game.getClientVersion() >= QuickLootVariantVersion)
        message->addU8(variant);
    addPosition(message, position);
    // Variant 2 ends after the position. Any other variant goes on to name one item by its id and
    // stack position.
    if (variant != 2) {
        message->addU16(itemId);
        message->addU8(stackPos);
    }
    send(message);
}

void ProtocolGame::openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                          uint8_t stackPos, uint8_t flag)
{
    const auto message = beginMessage(ClientOpcode::OpenContainerQuickLoot);
    message->addU8(action);
    // The action decides which arguments are written, and the others are ignored. Action 4 makes
    // ten bytes after the opcode: action, category and an eight-byte thing reference. Action 3
    // makes two.
    switch (action) {
        case 0:
        case 4:
            message->addU8(category);
            addThingReference(message, position, itemId, stackPos);
            break;
        case 1:
        case 2:
        case 5:
        case 6: message->addU8(category); break;
        // The only action that reads the flag, and one that carries no category.
        case 3: message->addU8(flag); break;
        // Any other action is still sent, as its single byte, so a new action without fields works
        // without a case of its own.
        default: break;
    }
    send(message);
}

void ProtocolGame::sendQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds)
{
    // A size above the list's length would make the server read past the message.
    const auto message = beginMessage(ClientOpcode::QuickLootBlackWhiteList);
    message->addU8(filter);
    // The size serves as an upper limit only. With three ids, a size of 5 writes a count of 3, a
    // size of 2 writes the first two, and a size of 0 writes an empty list.
    addCountedList<uint16_t>(message, itemIds, size);
    send(message);
}

void ProtocolGame::sendRefreshContainer(uint8_t containerId)
{
    sendFields(*this, ClientOpcode::RefreshContainer, containerId);
}

void ProtocolGame::sendBrowseField(const Position& position)
{
    // Servers without the feature get nothing, and the caller is not told that the request was
    // dropped.
    if (!g_game.getFeature(Lmr::FeatureBrowseField))
        return;
    const auto message = beginMessage(ClientOpcode::BrowseField);
    addPosition(message, position);
    send(message);
}

void ProtocolGame::sendSeekInContainer(uint8_t containerId, uint16_t index)
{
    // Seeking makes sense only for containers that are split into pages, so without that feature
    // nothing is sent.
    if (!g_game.getFeature(Lmr::FeatureContainerPagination))
        return;
    const auto message = beginMessage(ClientOpcode::SeekInContainer);
    message->addU8(containerId);
    message->addU16(index);
    // A further layout change on top of pagination: servers with this feature read one more byte,
    // which is always 0 here.
    if (g_game.getFeature(Lmr::FeatureContainerSeekFlag))
        message->addU8(0);
    send(message);
}

// ---- party ----

void ProtocolGame::sendInviteToParty(uint32_t creatureId)
{
    sendFields(*this, ClientOpcode::InviteToParty, creatureId);
}

void ProtocolGame::sendJoinParty(uint32_t creatureId) { sendFields(*this, ClientOpcode::JoinParty, creatureId); }

void ProtocolGame::sendRevokeInvitation(uint32_t creatureId)
{
    sendFields(*this, ClientOpcode::RevokeInvitation, creatureId);
}

void ProtocolGame::sendPassLeadership(uint32_t creatureId)
{
    sendFields(*this, ClientOpcode::PassLeadership, creatureId);
}

void ProtocolGame::sendLeaveParty() { sendOpcode(ClientOpcode::LeaveParty); }

void ProtocolGame::sendShareExperience(bool active)
{
    const auto message = beginMessage(ClientOpcode::ShareExperience);
    message->addU8(boolByte(active));
    // Client 909 sends two bytes after the opcode and client 910 sends one.
    if (g_game.getClientVersion() < ShareExperienceTrailerVersion)
        message->addU8(0);
    send(message);
}

// ---- chat, channels, VIP list, texts and reports ----

void ProtocolGame::sendEditText(uint32_t textId, std::string_view text)
{
    sendFields(*this, ClientOpcode::EditText, textId, text);
}

void ProtocolGame::sendEditList(uint32_t listId, uint8_t listKind, std::string_view text)
{
    // The kind is written before the id, the reverse of the parameter order, so the arguments here
    // must not be rearranged to match the signature.
    sendFields(*this, ClientOpcode::EditList, listKind, listId, text);
}

// The text passes three checks before a message is begun: it is not empty, it is short enough, and
// its mode has a code in the current protocol. An empty text is dropped silently and the other two
// leave a log entry.
void ProtocolGame::sendTalk(uint8_t mode, uint16_t channelId, std::string_view receiver, std::string_view text)
{
    if (text.empty())
        return;
    // The length is counted in bytes, not characters: 255 bytes pass and 256 are refused. The text
    // is refused whole and not cut, so nothing incomplete is ever said.
    if (text.size() >= MaxTalkLength) {
        g_logger.traceError("message too large");
        return;
    }
    // The server would read 255 as a mode of its own.
    const uint8_t code = translateMessageModeToServer(Lmr::MessageMode(mode));
    if (code == Lmr::MessageInvalid) {
        g_logger.error("Unable to talk: message mode {} has no server code in protocol {}", mode,
                       g_game.getProtocolVersion());
        return;
    }
    const auto message = beginMessage(ClientOpcode::Talk);
    message->addU8(code);
    // The switch looks at the client's own mode number, not at the translated code just written.
    // Codes may differ between protocols, while these cases stay the same.
    switch (mode) {
        case 5:
        case 15:
        // These modes address one person, so the receiver's name goes between the mode and the
        // text. The channel id is ignored.
        case 48: message->addString(receiver); break;
        case 6:
        case 7:
        case 8:
        // These modes speak in a channel, which the server learns from a 16-bit id before the
        // text. All modes not listed carry only the text.
        case 13: message->addU16(channelId); break;
        default: break;
    }
    message->addString(text);
    send(message);
}

void ProtocolGame::sendRequestChannels() { sendOpcode(ClientOpcode::RequestChannels); }

void ProtocolGame::sendJoinChannel(uint16_t channelId) { sendFields(*this, ClientOpcode::JoinChannel, channelId); }

void ProtocolGame::sendLeaveChannel(uint16_t channelId) { sendFields(*this, ClientOpcode::LeaveChannel, channelId); }

void ProtocolGame::sendOpenPrivateChannel(std::string_view receiver)
{
    sendFields(*this, ClientOpcode::OpenPrivateChannel, receiver);
}

void ProtocolGame::sendOpenRuleViolation(std::string_view name)
{
    sendFields(*this, ClientOpcode::OpenRuleViolation, name);
}

void ProtocolGame::sendCloseRuleViolation(std::string_view name)
{
    sendFields(*this, ClientOpcode::CloseRuleViolation, name);
}

void ProtocolGame::sendCancelRuleViolation() { sendOpcode(ClientOpcode::CancelRuleViolation); }
void ProtocolGame::sendCloseNpcChannel() { sendOpcode(ClientOpcode::CloseNpcChannel); }
void ProtocolGame::sendOpenOwnChannel() { sendOpcode(ClientOpcode::OpenOwnChannel); }

void ProtocolGame::sendInviteToOwnChannel(std::string_view name)
{
    sendFields(*this, ClientOpcode::InviteToOwnChannel, name);
}

void ProtocolGame::sendExcludeFromOwnChannel(std::string_view name)
{
    sendFields(*this, ClientOpcode::ExcludeFromOwnChannel, name);
}

void ProtocolGame::sendAddVip(std::string_view name) { sendFields(*this, ClientOpcode::AddVip, name); }

void ProtocolGame::sendRemoveVip(uint32_t playerId) { sendFields(*this, ClientOpcode::RemoveVip, playerId); }

void ProtocolGame::sendEditVip(uint32_t playerId, std::string_view description, uint32_t iconId, bool notifyLogin,
                               const std::vector<uint8_t>& groupIds)
{
    const auto message = beginMessage(ClientOpcode::EditVip);
    message->addU32(playerId);
    message->addString(description);
    message->addU32(iconId);
    message->addU8(boolByte(notifyLogin));
    // With the feature the count byte is written even for an empty list, as 0, because the server
    // expects it. At most 255 groups fit.
    if (g_game.getFeature(Lmr::FeatureVipGroupList))
        addCountedList<uint8_t>(message, groupIds);
    send(message);
}

void ProtocolGame::sendEditVipGroups(uint8_t action, uint8_t groupId, std::string_view name)
{
    // The branches below rely on this check: once 1 and 2 are ruled out, the last one takes it for
    // granted that the action is 3.
    if (action < 1 || action > 3)
        return;
    const auto message = beginMessage(ClientOpcode::EditVipGroups);
    message->addU8(action);
    // Action 1 sends only a name, action 2 an id and a name, and action 3 only an id. The
    // arguments an action does not use are ignored.
    if (action == 1) {
        message->addString(name);
    } else if (action == 2) {
        message->addU8(groupId);
        message->addString(name);
    } else {
        message->addU8(groupId);
    }
    send(message);
}

void ProtocolGame::sendBugReport(std::string_view comment)
{
    const auto message = beginMessage(ClientOpcode::BugReport);
    // This layout change goes by the protocol version, while most version checks in this file go
    // by the client version. The two numbers are separate and must not be swapped.
    if (g_game.getProtocolVersion() >= BugCategoryProtocolVersion)
        message->addU8(BugReportCategory);
    message->addString(comment);
    send(message);
}

void ProtocolGame::sendRuleViolation(std::string_view target, uint8_t reason, uint8_t action, std::string_view comment,
                                     std::string_view statement, uint16_t statementId, bool ipBanishment)
{
    sendFields(*this, ClientOpcode::RuleViolation, target, reason, action, comment, statement, statementId,
               boolByte(ipBanishment));
}

void ProtocolGame::sendDebugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d)
{
    sendFields(*this, ClientOpcode::DebugReport, a, b, c, d);
}

void ProtocolGame::sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    sendFields(*this, ClientOpcode::AnswerModalDialog, dialogId, button, choice);
}

// ---- NPC trade, player trade and market ----

void ProtocolGame::sendInspectNpcTrade(uint16_t itemId, uint16_t count)
{
    // The count follows the item count feature, not the trade amount feature that buying and
    // selling use. It can therefore be one byte wide while a buy sends its amount in two.
    const auto message = beginMessage(ClientOpcode::InspectNpcTrade);
    message->addU16(itemId);
    addItemCount(message, count);
    send(message);
}

void ProtocolGame::sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity,
                               bool buyWithBackpack)
{
    const auto message = beginNpcTradeMessage(ClientOpcode::BuyItem, itemId, subType, amount);
    message->addU8(boolByte(ignoreCapacity));
    message->addU8(boolByte(buyWithBackpack));
    send(message);
}

void ProtocolGame::sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped)
{
    // A sell ends with one flag where a buy has two, so the shared head stops before the flags.
    const auto message = beginNpcTradeMessage(ClientOpcode::SellItem, itemId, subType, amount);
    message->addU8(boolByte(ignoreEquipped));
    send(message);
}

void ProtocolGame::sendCloseNpcTrade() { sendOpcode(ClientOpcode::CloseNpcTrade); }

void ProtocolGame::sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    sendFields(*this, ClientOpcode::RequestTrade, position, itemId, stackPos, creatureId);
}

void ProtocolGame::sendInspectTrade(bool counterOffer, uint8_t index)
{
    sendFields(*this, ClientOpcode::InspectTrade, boolByte(counterOffer), index);
}

void ProtocolGame::sendAcceptTrade() { sendOpcode(ClientOpcode::AcceptTrade); }
void ProtocolGame::sendRejectTrade() { sendOpcode(ClientOpcode::RejectTrade); }

void ProtocolGame::sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index)
{
    // The sub-type is written before the item id, unlike the order of the parameters and unlike
    // the trade messages, which start with the item.
    sendFields(*this, ClientOpcode::RequestItemInfo, subType, itemId, index);
}

void ProtocolGame::sendMarketLeave() { sendOpcode(ClientOpcode::MarketLeave); }

void ProtocolGame::sendMarketBrowse(uint8_t browseType, uint16_t browseId, uint8_t tier)
{
    const auto message = beginMessage(ClientOpcode::MarketBrowse);
    // Older clients send the bare 16-bit id, and the browse type and tier arguments have no
    // effect. Later ones start with the type, which decides how the rest is read.
    if (g_game.getClientVersion() < TypedMarketBrowseVersion) {
        message->addU16(browseId);
    } else {
        message->addU8(browseType);
        // An id of 0 means that only the type is asked for, and the message ends after that one
        // byte.
        if (browseId != 0) {
            message->addU16(browseId);
            // The type is tested first because the id is looked up as an item only for this browse
            // type. For a tiered item the message is type, id and tier, four bytes in all; for an
            // untiered one it is three.
            if (browseType == MarketBrowseItemType && isTiered(browseId))
                message->addU8(tier);
        }
    }
    send(message);
}

void ProtocolGame::sendMarketCreateOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                                         uint8_t anonymous)
{
    const auto message = beginMessage(ClientOpcode::MarketCreateOffer);
    message->addU8(type);
    message->addU16(itemId);
    // The tier sits in the middle of the message, so for an untiered item the amount moves up by
    // one byte. Client and server must agree on which items are tiered, or the amount and price
    // are read from the wrong place.
    if (isTiered(itemId))
        message->addU8(tier);
    message->addU16(amount);
    message->addU64(price);
    message->addU8(anonymous);
    send(message);
}

void ProtocolGame::sendMarketCancelOffer(uint32_t timestamp, uint16_t counter)
{
    // The time stamp and the counter together name the offer. Accepting one uses the same pair and
    // adds an amount.
    sendFields(*this, ClientOpcode::MarketCancelOffer, timestamp, counter);
}

void ProtocolGame::sendMarketAcceptOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    sendFields(*this, ClientOpcode::MarketAcceptOffer, timestamp, counter, amount);
}

// ---- store, coins, blessings and rewards ----

void ProtocolGame::sendRequestBless() { sendOpcode(ClientOpcode::RequestBless); }
void ProtocolGame::sendOpenRewardWall() { sendOpcode(ClientOpcode::OpenRewardWall); }
void ProtocolGame::sendOpenRewardHistory() { sendOpcode(ClientOpcode::OpenRewardHistory); }

void ProtocolGame::sendGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    const auto message = beginMessage(ClientOpcode::GetRewardDaily);
    message->addU8(bonusShrine);
    // Held to 255 entries. The map is ordered by item id, so a larger selection would keep the
    // lowest ids and drop the rest.
    const uint8_t count = clampU8(items.size());
    message->addU8(count);
    auto it = items.begin();
    // The iterator moves along with the counter. The count never exceeds the map's size, so it is
    // not read at the end, and an empty map skips the loop. Each entry is a 16-bit item id and a
    // one-byte amount.
    for (size_t i = 0; i < count; ++i, ++it) {
        message->addU16(it->first);
        message->addU8(it->second);
    }
    send(message);
}

void ProtocolGame::sendTransferCoins(std::string_view recipient, uint32_t amount)
{
    sendFields(*this, ClientOpcode::TransferCoins, recipient, amount);
}

void ProtocolGame::sendOpenStore(uint8_t serviceType, std::string_view category)
{
    const auto message = beginMessage(ClientOpcode::OpenStore);
    // Without the feature the command is a bare opcode, and the service type and category are
    // ignored.
    if (g_game.getFeature(Lmr::FeatureStoreServiceType)) {
        message->addU8(serviceType);
        message->addString(category);
    }
    send(message);
}

void ProtocolGame::sendRequestStoreHome() { sendFields(*this, ClientOpcode::RequestStore, StoreRequestHome); }

void ProtocolGame::sendRequestStorePremiumBoost()
{
    // The trailing 1 is cast to uint8_t because a plain literal is an int, which addField does not
    // accept.
    sendFields(*this, ClientOpcode::RequestStore, StoreRequestPremiumBoost, uint8_t(1));
}

void ProtocolGame::sendRequestStoreOffers(std::string_view category, std::string_view subCategory, uint8_t sortOrder,
                                          uint8_t filter)
{
    sendFields(*this, ClientOpcode::RequestStore, StoreRequestOffers, category, subCategory, sortOrder, filter);
}

void ProtocolGame::sendRequestUsefulThings(uint8_t offerId)
{
    sendFields(*this, ClientOpcode::RequestStore, StoreRequestUsefulThings, offerId);
}

void ProtocolGame::sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t filter)
{
    sendFields(*this, ClientOpcode::RequestStore, StoreRequestOfferById, offerId, sortOrder, filter);
}

void ProtocolGame::sendRequestStoreSearch(std::string_view text, uint8_t sortOrder, uint8_t filter)
{
    sendFields(*this, ClientOpcode::RequestStore, StoreRequestSearch, text, sortOrder, filter);
}

void ProtocolGame::sendBuyStoreOffer(uint32_t offerId, uint8_t productType, std::string_view name, uint8_t value,
                                     std::string_view location)
{
    const auto message = beginMessage(ClientOpcode::BuyStoreOffer);
    message->addU32(offerId);
    message->addU8(productType);
    // The product type adds fields step by step, and their order is fixed. Type 2 adds the name,
    // type 3 the name and value, and type 5 the name, value and location. A type outside 1 to 5
    // ends after the type byte.
    if (productType >= 1 && productType <= 5)
        message->addString(name);
    if (productType == 3 || productType == 5)
        message->addU8(value);
    if (productType == 5)
        message->addString(location);
    send(message);
}

void ProtocolGame::sendOpenTransactionHistory(uint8_t entriesPerPage)
{
    sendFields(*this, ClientOpcode::OpenTransactionHistory, entriesPerPage);
}

void ProtocolGame::sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    const auto message = beginMessage(ClientOpcode::RequestTransactionHistory);
    // The two layouts trade widths: a 16-bit page with a 32-bit page size up to this version, a
    // 32-bit page with an 8-bit page size after it. Each narrowed field is clamped, so page 70000
    // goes out as 65535 in the old form and 300 entries as 255 in the new one.
    if (g_game.getClientVersion() <= OldTransactionHistoryVersion) {
        message->addU16(clampU16(page));
        message->addU32(entriesPerPage);
    } else {
        message->addU32(page);
        message->addU8(clampU8(entriesPerPage));
    }
    send(message);
}

// ---- feature windows ----

void ProtocolGame::sendStatusTrackerBestiary(uint16_t raceId, bool tracked)
{
    sendFields(*this, ClientOpcode::TrackBestiaryRace, raceId, boolByte(tracked));
}

void ProtocolGame::sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& /*items*/)
{
    sendFields(*this, ClientOpcode::PartyAnalyzerAction, action);
}

void ProtocolGame::sendTaskBoardAction(uint8_t option, uint16_t firstValue, uint16_t secondValue)
{
    // Options 0 to 16 are known. Anything above is logged and not sent, since its layout is
    // unknown here.
    if (option > 16) {
        g_logger.error("Unknown task board action option {}", option);
        return;
    }
    const auto message = beginMessage(ClientOpcode::TaskBoardAction);
    message->addU8(option);
    // The option alone fixes the number and width of the values. Options 0, 1, 3, 4, 6 and 10 have
    // no case and send only their own byte.
    switch (option) {
        case 2:
        case 5:
        case 7:
        case 8:
        // These options read a single byte, so a value above 255 is sent as 255.
        case 9: message->addU8(clampU8(firstValue)); break;
        case 11:
            // Both values are held to a byte: 300 and 4 are sent as 11, 255, 4, counting the
            // option.
            message->addU8(clampU8(firstValue));
            message->addU8(clampU8(secondValue));
            break;
        case 12:
        case 13:
        case 14: message->addU16(firstValue); break;
        case 15:
        case 16:
            // The same pair of values as option 11, but in 16 bits each, so nothing is clamped.
            message->addU16(firstValue);
            message->addU16(secondValue);
            break;
        default: break;
    }
    send(message);
}

void ProtocolGame::sendImbuementDurations(bool isOpen)
{
    sendFields(*this, ClientOpcode::ImbuementDurations, boolByte(isOpen));
}

void ProtocolGame::sendOpenWheel(uint32_t playerId) { sendFields(*this, ClientOpcode::OpenWheel, playerId); }

void ProtocolGame::sendApplyWheelPoints(const std::vector<uint16_t>& slotPoints, uint16_t greenGem, uint16_t redGem,
                                        uint16_t aquaGem, uint16_t purpleGem)
{
    // The slot count is part of the layout and no count is written, so the server relies on
    // exactly this many entries. They take 72 bytes; with no gems set, four zero bytes and the
    // closing zero follow, 77 in all after the opcode.
    constexpr size_t WheelSlots = 36;
    // Marks an empty gem place. Id 0 is not a marker and is sent as a gem like any other value.
    constexpr uint16_t NoGem = 0xFFFF;
    const auto message = beginMessage(ClientOpcode::ApplyWheelPoints);
    // A list shorter than 36 is filled up with zeros and a longer one is cut, so the gems always
    // start at the same offset.
    for (size_t slot = 0; slot < WheelSlots; ++slot)
        message->addU16(slot < slotPoints.size() ? slotPoints[slot] : 0);
    // Each gem starts with a byte saying whether an id follows. With green gem 5 and no others,
    // this writes 1, the 16-bit value 5, and then 0, 0, 0. The order of the list is the order on
    // the wire.
    for (const uint16_t gem : {greenGem, redGem, aquaGem, purpleGem}) {
        if (gem == NoGem) {
            message->addU8(0);
        } else {
            message->addU8(1);
            message->addU16(gem);
        }
    }
    message->addU8(0);
    send(message);
}

void ProtocolGame::sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                              std::string_view text)
{
    const auto message = beginMessage(ClientOpcode::CyclopediaHouseAuction);
    message->addU8(action);
    // The number, value and text arguments are general and each action picks its own from them.
    // Action 1, for example, writes a 32-bit and a 64-bit number, twelve bytes after the action,
    // and ignores the rest.
    switch (action) {
        case 0: message->addString(text); break;
        case 1:
            message->addU32(first);
            message->addU64(value);
            break;
        case 2:
            message->addU32(first);
            message->addU32(second);
            break;
        case 3:
            // The longest form, and the only one with both a text and a value. The text stands
            // before the value, so the value's offset varies with the length of the text.
            message->addU32(first);
            message->addU32(second);
            message->addString(text);
            message->addU64(value);
            break;
        case 4:
        case 5:
        case 6:
        case 7: message->addU32(first); break;
        default: break;
    }
    send(message);
}

void ProtocolGame::sendRequestBosstiaryInfo() { sendOpcode(ClientOpcode::RequestBosstiaryInfo); }
void ProtocolGame::sendRequestBossSlootInfo() { sendOpcode(ClientOpcode::RequestBossSlootInfo); }

void ProtocolGame::sendRequestBossSlotAction(uint8_t slot, uint32_t bossId)
{
    sendFields(*this, ClientOpcode::RequestBossSlotAction, slot, bossId);
}

void ProtocolGame::sendHighscoreInfo(uint8_t kind, uint8_t category, uint32_t vocation, std::string_view world,
                                     uint8_t worldType, uint8_t battleEye, uint16_t page, uint8_t entriesPerPage)
{
    // The widths come from the parameter types alone: the vocation takes 32 bits and the page 16
    // because they are declared so. The world name sits in the middle, so the fields after it have
    // no fixed offset.
    sendFields(*this, ClientOpcode::HighscoreInfo, kind, category, vocation, world, worldType, battleEye, page,
               entriesPerPage);
}

void ProtocolGame::sendImbuementWindowAction(uint8_t action, uint16_t itemId, const Position& position,
                                             uint8_t stackPos)
{
    const auto message = beginMessage(ClientOpcode::ImbuementWindowAction);
    message->addU8(action);
    // Only action 1 names an item. The other actions are sent as a single byte, and position, item
    // and stack position are ignored.
    if (action == 1)
        addThingReference(message, position, itemId, stackPos);
    send(message);
}

void ProtocolGame::sendWeaponProficiencyAction(uint8_t action, uint16_t value)
{
    const auto message = beginMessage(ClientOpcode::WeaponProficiency);
    message->addU8(action);
    // Actions 0 and 2 carry the 16-bit value, while any other ends after the action byte.
    if (action == 0 || action == 2)
        message->addU16(value);
    send(message);
}

void ProtocolGame::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                              const std::vector<uint8_t>& second)
{
    // The shorter list sets the number of pairs, so neither list is read past its end, and the
    // result is then held to 255. Entries without a partner are dropped.
    const uint8_t pairs = clampU8(std::min(first.size(), second.size()));
    const auto message = beginMessage(ClientOpcode::WeaponProficiency);
    message->addU8(WeaponProficiencyApplyAction);
    message->addU16(itemId);
    message->addU8(pairs);
    // The two lists are interleaved, not written one after the other. {1, 2, 3} and {7, 8} give a
    // count of 2 and then 1, 7, 2, 8.
    for (size_t i = 0; i < pairs; ++i) {
        message->addU8(first[i]);
        message->addU8(second[i]);
    }
    send(message);
}

void ProtocolGame::sendSoulsealFightAction(uint16_t value)
{
    // A value of 0 is treated as nothing chosen, and no message is sent.
    if (value == 0)
        return;
    const auto message = beginMessage(ClientOpcode::SoulsealFightAction);
    message->addU16(value);
    send(message);
}

void ProtocolGame::sendForgeRequest(uint8_t action, bool convergence, uint16_t firstItemId, uint8_t tier,
                                    uint16_t secondItemId, bool useCore, bool tierLoss)
{
    const auto message = beginMessage(ClientOpcode::ForgeRequest);
    message->addU8(action);
    // Only actions 0 and 1 carry the two items and their options, eight bytes after the action.
    // For other actions those arguments are ignored.
    if (action == 0 || action == 1) {
        message->addU8(boolByte(convergence));
        message->addU16(firstItemId);
        message->addU8(tier);
        message->addU16(secondItemId);
        message->addU8(boolByte(useCore));
        message->addU8(boolByte(tierLoss));
    }
    send(message);
}

void ProtocolGame::sendForgeBrowseHistoryRequest(uint16_t page)
{
    // Clamping also sets the width: clampU8 returns a uint8_t, so one byte is written, while
    // passing the page itself would write two. Page 300 is requested as 255.
    sendFields(*this, ClientOpcode::ForgeBrowseHistory, clampU8(page));
}

void ProtocolGame::sendExivaOptions(bool allowAll, bool allowGuild, bool allowParty, bool allowVip,
                                    bool allowCharacters, bool allowGuilds, const std::vector<std::string>& characters,
                                    const std::vector<std::string>& guilds,
                                    const std::vector<std::string>& deniedCharacters,
                                    const std::vector<std::string>& deniedGuilds)
{
    // The game state decides whether these options may be sent at all. If not, the call does
    // nothing and leaves no log entry.
    if (!g_game.canExivaOptions())
        return;
    const auto message = beginMessage(ClientOpcode::ExivaOptions);
    // The order in this list is the order of the six flag bytes, and the server tells them apart
    // only by position.
    for (const bool flag : {allowAll, allowGuild, allowParty, allowVip, allowCharacters, allowGuilds})
        message->addU8(boolByte(flag));
    // Four lists follow in a fixed order, each with its own 16-bit count. An empty list still
    // writes its count of 0, which is what lets the server find the start of the next one.
    addCountedList<uint16_t>(message, characters);
    addCountedList<uint16_t>(message, guilds);
    addCountedList<uint16_t>(message, deniedCharacters);
    addCountedList<uint16_t>(message, deniedGuilds);
    send(message);
}

void ProtocolGame::sendInspectionNormalObject(const Position& position)
{
    // Kind 0 is followed by a position instead of an item, which is why it has a method of its own
    // beside sendInspectionObject.
    sendFields(*this, ClientOpcode::Inspection, uint8_t(0), position);
}

void ProtocolGame::sendInspectionObject(uint8_t kind, uint16_t itemId, uint8_t count)
{
    // Only these kinds are followed by an item id and a count. Kind 0 is refused because its
    // layout differs, and the rest are dropped silently.
    if (kind != 1 && kind != 3 && kind != 4)
        return;
    const auto message = beginMessage(ClientOpcode::Inspection);
    message->addU8(kind);
    message->addU16(itemId);
    message->addU8(count);
    send(message);
}

void ProtocolGame::sendInspectCharacter(uint32_t creatureId, uint8_t flag)
{
    // The flag goes first on the wire although it is the second parameter.
    sendFields(*this, ClientOpcode::InspectCharacter, flag, creatureId);
}

void ProtocolGame::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second,
                                              uint8_t third)
{
    const auto message = beginMessage(ClientOpcode::RequestTrackerQuestLog);
    // The count is a single byte, so no more than 255 quests can be named, and any beyond that are
    // left out.
    addCountedList<uint8_t>(message, questIds);
    // Client 1409 ends its message with the quest list, and client 1410 adds three bytes whatever
    // the options are set to.
    if (g_game.getClientVersion() >= TrackerQuestOptionsVersion) {
        message->addU8(boolByte(first));
        message->addU8(boolByte(second));
        message->addU8(third);
    }
    send(message);
}

void ProtocolGame::sendRequestOutfit() { sendOpcode(ClientOpcode::RequestOutfit); }

void ProtocolGame::sendChangeOutfit(const Outfit& outfit)
{
    // Evaluated once because three places below depend on it: the leading byte, the mount's
    // colours and the closing byte. They belong to one layout and must appear together.
    const bool framed = g_game.getClientVersion() >= FramedOutfitVersion;
    // Features and versions add fields independently, so the length varies. Client 1300 with
    // 16-bit outfit ids, addons and mounts, but without familiars or wings, writes 1 + 2 + 4 + 1 +
    // 2 + 4 + 1 = 15 bytes after the opcode.
    const auto message = beginMessage(ClientOpcode::ChangeOutfit);
    if (framed)
        message->addU8(0);
    if (g_game.getFeature(Lmr::FeatureLooktypeU16))
        message->addU16(outfit.getId());
    else
        message->addU8(uint8_t(outfit.getId())); // the low byte, as servers without the feature read it
    message->addU8(outfit.getHead());
    message->addU8(outfit.getBody());
    message->addU8(outfit.getLegs());
    message->addU8(outfit.getFeet());
    if (g_game.getFeature(Lmr::FeatureOutfitAddons))
        message->addU8(outfit.getAddons());
    if (g_game.getFeature(Lmr::FeatureOutfitMount)) {
        // The mount is its 16-bit id, and in the framed layout its colours follow at once. They
        // are always sent as four zero bytes, not taken from the outfit.
        message->addU16(outfit.getMount());
        if (framed)
            message->addPaddingBytes(4, 0); // the mount's colours
    }
    // The flag is derived from the outfit: mount 0 writes 0 and any other mount writes 1. It needs
    // a later version than the frame does, so clients 1281 to 1333 send the frame without it.
    if (g_game.getClientVersion() >= RideMountFlagVersion)
        message->addU8(outfit.getMount() > 0 ? 1 : 0);
    if (g_game.getFeature(Lmr::FeatureOutfitFamiliar))
        message->addU16(outfit.getFamiliar());
    // The closing byte stands after the familiar and before the wings, so it does not mark the end
    // of the message when wings and auras are in use.
    if (framed)
        message->addU8(0);
    if (g_game.getFeature(Lmr::FeatureOutfitWingsAndAuras)) {
        message->addU16(outfit.getWings());
        message->addU16(outfit.getAura());
        message->addU16(outfit.getEffect());
        // The shader is sent by name and not by number, which makes it the only field here of
        // variable length; it comes last.
        message->addString(outfit.getShader());
    }
    send(message);
}

void ProtocolGame::sendMountStatus(bool mounted)
{
    // Unlike the other feature checks in this file, this one leaves an error in the log, so a
    // refused mount command can be traced.
    if (!g_game.getFeature(Lmr::FeatureOutfitMount)) {
        g_logger.error("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    const auto message = beginMessage(ClientOpcode::Mount);
    message->addU8(boolByte(mounted));
    send(message);
}

void ProtocolGame::sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool protectionCharm)
{
    const auto message = beginMessage(ClientOpcode::ApplyImbuement);
    message->addU8(slot);
    message->addU32(imbuementId);
    // Client 1509 sends the flag and client 1510 leaves it out, so from there on the argument has
    // no effect.
    if (g_game.getClientVersion() < ImbuementProtectionCharmVersion)
        message->addU8(boolByte(protectionCharm));
    send(message);
}

void ProtocolGame::sendClearImbuement(uint8_t slot) { sendFields(*this, ClientOpcode::ClearImbuement, slot); }

void ProtocolGame::sendCloseImbuingWindow() { sendOpcode(ClientOpcode::CloseImbuingWindow); }
void ProtocolGame::sendRequestBestiary() { sendOpcode(ClientOpcode::RequestBestiary); }

void ProtocolGame::sendRequestBestiaryOverview(std::string_view categoryName, uint8_t kind,
                                               const std::vector<uint16_t>& raceIds)
{
    const auto message = beginMessage(ClientOpcode::RequestBestiaryOverview);
    message->addU8(kind);
    // Kind 0 asks for a category by its name. Every other kind asks for a list of races, written
    // with a 16-bit count, and ignores the name.
    if (kind == 0) {
        message->addString(categoryName);
    } else {
        addCountedList<uint16_t>(message, raceIds);
    }
    send(message);
}

void ProtocolGame::sendRequestBestiarySearch(uint16_t raceId)
{
    sendFields(*this, ClientOpcode::RequestBestiarySearch, raceId);
}

void ProtocolGame::sendBuyCharmRune(uint8_t charmId, uint8_t action, uint16_t raceId)
{
    sendFields(*this, ClientOpcode::BuyCharmRune, charmId, action, raceId);
}

void ProtocolGame::sendCyclopediaRequestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t firstPaging,
                                                      uint16_t secondPaging)
{
    const auto message = beginMessage(ClientOpcode::CyclopediaRequestCharacterInfo);
    message->addU32(playerId);
    message->addU8(infoType);
    // Only these two kinds of information come in pages. For the others the message ends after the
    // kind and both paging arguments are ignored.
    if (infoType == 3 || infoType == 4) {
        message->addU16(firstPaging);
        message->addU16(secondPaging);
    }
    send(message);
}

void ProtocolGame::sendWheelGemAction(uint8_t action, uint16_t parameter, uint8_t position)
{
    const auto message = beginMessage(ClientOpcode::WheelGemAction);
    message->addU8(action);
    // The same parameter is written in 16 bits for actions 0, 2 and 3 and in one clamped byte for
    // the rest.
    if (action == 0 || action == 2 || action == 3)
        message->addU16(parameter);
    else
        message->addU8(clampU8(parameter));
    // Action 4 adds the position after its one-byte parameter, so parameter 300 with position 2
    // goes out as 4, 255, 2, counting the action.
    if (action == 4)
        message->addU8(position);
    send(message);
}

void ProtocolGame::sendPreyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    const auto message = beginMessage(ClientOpcode::PreyAction);
    message->addU8(slot);
    message->addU8(action);
    // Actions 2 and 5 send the value as one clamped byte and action 4 sends it in 16 bits. For any
    // other action the value is not written, and the message ends after slot and action.
    if (action == 2 || action == 5)
        message->addU8(clampU8(value));
    else if (action == 4)
        message->addU16(value);
    send(message);
}

void ProtocolGame::sendPreyRequest() { sendOpcode(ClientOpcode::PreyRequest); }
void ProtocolGame::sendOpenPortableForge() { sendOpcode(ClientOpcode::PreyRequest); }
void ProtocolGame::sendRequestQuestLog() { sendOpcode(ClientOpcode::RequestQuestLog); }

void ProtocolGame::sendRequestQuestLine(uint16_t questId)
{
    sendFields(*this, ClientOpcode::RequestQuestLine, questId);
}
