#pragma once

// The session with one game world: it keeps the login credentials, connects, sends the login
// packet, splits every received network message into server messages and hands each to its
// handler (Lua's "onOpcode" first), and writes the client messages of the game session.
// Logic-and-draw thread, which polls the network.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "game/declarations.h"
#include "game/values/messagemode.h"
#include "game/values/position.h"
#include "game/protocol/protocolopcodes.h"
#include "game/state/gamelink.h"
#include "net/protocol.h"

class Outfit;
class PacketRecorder;
class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

// The session (g_game) holds its protocol as the GameLink it implements.
class ProtocolGame : public Protocol, public GameLink
{
public:
    static ProtocolGamePtr create() { return std::make_shared<ProtocolGame>(); }

    // Rebuilds the table that maps message modes to their wire numbers for a protocol version.
    static void buildMessageModesMap(int version);
    // 255 when no mode has the code.
    static Lmr::MessageMode translateMessageModeFromServer(uint8_t code);
    // 255 when the mode has no code in the current version.
    static uint8_t translateMessageModeToServer(Lmr::MessageMode mode);

    // Stores the five strings and connects; the login packet goes out once connected.
    void login(std::string_view accountName, std::string_view accountPassword, std::string_view host, uint16_t port,
               std::string_view characterName, std::string_view authenticatorToken, std::string_view sessionKey);

    // Also forgets the credentials.
    void disconnect() override;
    // The connection's, as Protocol answers them; the session asks them through its GameLink.
    bool isConnected() override { return Protocol::isConnected(); }
    bool isClosed() const override { return isDisconnected(); }
    // This protocol as a session's link, for a reader that raises a g_game event and reads on
    // only while its own session lives (gameevents::raiseIn).
    GameLinkPtr asGameLink() { return std::static_pointer_cast<ProtocolGame>(asProtocol()); }
    bool isPlayingRecord() const override { return Protocol::isPlayingRecord(); }
    int64_t getMillisSinceLastRead() override { return Protocol::getMillisSinceLastRead(); }

    // Records the session; the recorder learns here when the login has gone out.
    void setPacketRecorder(const std::shared_ptr<PacketRecorder>& recorder);

    // The dispatcher: reads server messages until the message is exhausted, a handler fails
    // or a handler ends the session.
    void parseMessage(const InputMessagePtr& msg);

    // ---- client messages of the session ----
    // Once per connection; the credentials are forgotten once it is sent.
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendExtendedOpcode(uint8_t opcode, std::string_view buffer);
    void sendEnterGame() override;
    void sendLogout() override;
    void sendPing() override;
    void sendPingBack() override;
    void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode) override;
    void sendAttack(uint32_t creatureId, uint32_t seq) override;
    void sendFollow(uint32_t creatureId, uint32_t seq) override;
    void sendCancelAttackAndFollow() override;

    // ---- client commands (protocolgamesend.cpp) ----
    // Each writes one fresh message and sends it; the versions and features are read at the
    // moment of writing. A value wider than its field is clamped to the field's maximum, and a
    // count written before a list always equals the entries written. A string or message the
    // buffer cannot hold throws stdext::exception out of the operation, and nothing is sent.
    // Arguments that name a choice from a list (an action, a kind, a mode) are plain bytes: a
    // value outside the list takes the "any other" form or is refused, as each one says.

    // A fresh client message with its opcode written: every client message starts here.
    static OutputMessagePtr beginMessage(ClientOpcode opcode);
    // uint16 x, uint16 y, uint8 z; each coordinate keeps the low bits its field holds.
    static void addPosition(const OutputMessagePtr& msg, const Position& position);

    // Movement. Sent only with feature 30.
    void sendChangeMapAwareRange(uint8_t xRange, uint8_t yRange);
    void sendTyping(bool typing) override;
    // At most 255 steps go out; a direction above 7 goes out as code 0.
    void sendAutoWalk(const std::vector<Lmr::Direction>& path) override;
    void sendWalkNorth();
    void sendWalkEast();
    void sendWalkSouth();
    void sendWalkWest();
    void sendStop() override;
    void sendWalkNorthEast();
    void sendWalkSouthEast();
    void sendWalkSouthWest();
    void sendWalkNorthWest();
    void sendTutorialChangeVocation(uint8_t vocation);
    void sendTurnNorth();
    void sendTurnEast();
    void sendTurnSouth();
    void sendTurnWest();
    void sendGmTeleport(const Position& position);
    // Skills 0 to 6 only; any other sends nothing.
    void sendStartOfflineTraining(uint8_t skill);

    // Items and containers. Counts are 16-bit with feature 104, else one clamped byte.
    void sendStashStow(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t kind);
    void sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos);
    void sendEquipItem(uint16_t itemId, uint16_t countOrSubType);
    void sendEquipItemId(uint16_t itemId, uint8_t tier);
    // A negative count goes out as 0 (the game sends 1 for counts of 0 or less).
    void sendMove(const Position& from, uint16_t thingId, uint8_t stackPos, const Position& to, int count);
    void sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t index);
    void sendUseItemWith(const Position& fromPos, uint16_t itemId, uint8_t fromStackPos, const Position& toPos,
                         uint16_t toThingId, uint8_t toStackPos);
    void sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendRotateItem(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendCloseContainer(uint8_t containerId);
    void sendUpContainer(uint8_t containerId);
    void sendWrapItem(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendLook(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendLookCreature(uint32_t creatureId);
    // Variant 2 carries the position only.
    void sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos);
    // Actions 0 to 6 write what they use of the arguments; 7 and above the action alone.
    void openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                uint8_t stackPos, uint8_t flag);
    // The size field is min(size, list length), followed by exactly that many ids.
    void sendQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds);
    void sendRefreshContainer(uint8_t containerId);
    // Sent only with feature 58.
    void sendBrowseField(const Position& position);
    // Sent only with feature 40.
    void sendSeekInContainer(uint8_t containerId, uint16_t index);

    // Party.
    void sendInviteToParty(uint32_t creatureId);
    void sendJoinParty(uint32_t creatureId);
    void sendRevokeInvitation(uint32_t creatureId);
    void sendPassLeadership(uint32_t creatureId);
    void sendLeaveParty();
    void sendShareExperience(bool active);

    // Chat, channels, VIP list, texts and reports.
    void sendEditText(uint32_t textId, std::string_view text);
    void sendEditList(uint32_t listId, uint8_t listKind, std::string_view text);
    // An empty text sends nothing; 256 bytes or more, or a mode without a server code in the
    // current protocol version, send nothing and log an error.
    void sendTalk(uint8_t mode, uint16_t channelId, std::string_view receiver, std::string_view text);
    void sendRequestChannels();
    void sendJoinChannel(uint16_t channelId);
    void sendLeaveChannel(uint16_t channelId);
    void sendOpenPrivateChannel(std::string_view receiver);
    void sendOpenRuleViolation(std::string_view name);
    void sendCloseRuleViolation(std::string_view name);
    void sendCancelRuleViolation();
    void sendCloseNpcChannel();
    void sendOpenOwnChannel();
    void sendInviteToOwnChannel(std::string_view name);
    void sendExcludeFromOwnChannel(std::string_view name);
    void sendAddVip(std::string_view name);
    void sendRemoveVip(uint32_t playerId);
    // The group ids (feature 96) go out as at most 255.
    void sendEditVip(uint32_t playerId, std::string_view description, uint32_t iconId, bool notifyLogin,
                     const std::vector<uint8_t>& groupIds);
    // Actions 1 (add), 2 (rename) and 3 (remove); any other sends nothing.
    void sendEditVipGroups(uint8_t action, uint8_t groupId, std::string_view name);
    void sendBugReport(std::string_view comment);
    void sendRuleViolation(std::string_view target, uint8_t reason, uint8_t action, std::string_view comment,
                           std::string_view statement, uint16_t statementId, bool ipBanishment);
    void sendDebugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
    void sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);

    // NPC trade, player trade and market. Amounts are 16-bit with feature 39, else one clamped byte.
    void sendInspectNpcTrade(uint16_t itemId, uint16_t count);
    void sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped);
    void sendCloseNpcTrade();
    void sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendInspectTrade(bool counterOffer, uint8_t index);
    void sendAcceptTrade();
    void sendRejectTrade();
    void sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index);
    void sendMarketLeave();
    // Below client 1251 the browse id alone (the second argument); from 1251 the browse type,
    // the item id unless 0, and the tier for browse type 3 with a tiered item.
    void sendMarketBrowse(uint8_t browseType, uint16_t browseId, uint8_t tier);
    void sendMarketCreateOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                               uint8_t anonymous);
    void sendMarketCancelOffer(uint32_t timestamp, uint16_t counter);
    void sendMarketAcceptOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);

    // Store, coins, blessings and rewards.
    void sendRequestBless();
    void sendOpenRewardWall();
    void sendOpenRewardHistory();
    // At most the 255 lowest item ids go out, ascending.
    void sendGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items);
    void sendTransferCoins(std::string_view recipient, uint32_t amount);
    void sendOpenStore(uint8_t serviceType, std::string_view category);
    void sendRequestStoreHome();
    void sendRequestStorePremiumBoost();
    void sendRequestStoreOffers(std::string_view category, std::string_view subCategory, uint8_t sortOrder,
                                uint8_t filter);
    void sendRequestUsefulThings(uint8_t offerId);
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t filter);
    void sendRequestStoreSearch(std::string_view text, uint8_t sortOrder, uint8_t filter);
    // Product types 1 to 5 carry the first text, 3 and 5 the value, 5 the second text.
    void sendBuyStoreOffer(uint32_t offerId, uint8_t productType, std::string_view name, uint8_t value,
                           std::string_view location);
    void sendOpenTransactionHistory(uint8_t entriesPerPage);
    void sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage);

    // Feature windows.
    void sendStatusTrackerBestiary(uint16_t raceId, bool tracked);
    // The action byte alone; the entries are not sent.
    void sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& items = {});
    // Options 0 to 16; above 16 nothing is sent and an error is logged.
    void sendTaskBoardAction(uint8_t option, uint16_t firstValue, uint16_t secondValue);
    void sendImbuementDurations(bool isOpen);
    void sendOpenWheel(uint32_t playerId);
    // Always 36 slots (missing entries are 0) and the four gems; a gem id 0xFFFF is no gem.
    void sendApplyWheelPoints(const std::vector<uint16_t>& slotPoints, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    void sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                    std::string_view text);
    void sendRequestBosstiaryInfo();
    void sendRequestBossSlootInfo();
    void sendRequestBossSlotAction(uint8_t slot, uint32_t bossId);
    void sendHighscoreInfo(uint8_t kind, uint8_t category, uint32_t vocation, std::string_view world, uint8_t worldType,
                           uint8_t battleEye, uint16_t page, uint8_t entriesPerPage);
    void sendImbuementWindowAction(uint8_t action, uint16_t itemId, const Position& position, uint8_t stackPos);
    void sendWeaponProficiencyAction(uint8_t action, uint16_t value);
    // As many pairs as the shorter list holds, at most 255.
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                    const std::vector<uint8_t>& second);
    // Nothing for 0.
    void sendSoulsealFightAction(uint16_t value);
    void sendForgeRequest(uint8_t action, bool convergence, uint16_t firstItemId, uint8_t tier, uint16_t secondItemId,
                          bool useCore, bool tierLoss);
    void sendForgeBrowseHistoryRequest(uint16_t page);
    // Sent only while the game allows exiva options.
    void sendExivaOptions(bool allowAll, bool allowGuild, bool allowParty, bool allowVip, bool allowCharacters,
                          bool allowGuilds, const std::vector<std::string>& characters,
                          const std::vector<std::string>& guilds, const std::vector<std::string>& deniedCharacters,
                          const std::vector<std::string>& deniedGuilds);
    void sendInspectionNormalObject(const Position& position);
    // Kinds 1, 3 and 4 only; any other sends nothing.
    void sendInspectionObject(uint8_t kind, uint16_t itemId, uint8_t count);
    void sendInspectCharacter(uint32_t creatureId, uint8_t flag);
    // At most 255 quest ids go out.
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t third);
    void sendRequestOutfit();
    void sendChangeOutfit(const Outfit& outfit);
    // Needs feature 12; without it nothing is sent and an error is logged.
    void sendMountStatus(bool mounted);
    void sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool protectionCharm);
    void sendClearImbuement(uint8_t slot);
    void sendCloseImbuingWindow();
    void sendRequestBestiary();
    // Kind 0 asks by category name; any other kind by race ids.
    void sendRequestBestiaryOverview(std::string_view categoryName, uint8_t kind, const std::vector<uint16_t>& raceIds);
    void sendRequestBestiarySearch(uint16_t raceId);
    void sendBuyCharmRune(uint8_t charmId, uint8_t action, uint16_t raceId);
    void sendCyclopediaRequestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t firstPaging,
                                            uint16_t secondPaging);
    void sendWheelGemAction(uint8_t action, uint16_t parameter, uint8_t position);
    void sendPreyAction(uint8_t slot, uint8_t action, uint16_t value);
    void sendPreyRequest();
    void sendOpenPortableForge();
    void sendRequestQuestLog();
    void sendRequestQuestLine(uint16_t questId);

    // Set when the server announces extended opcodes; only then may the client send them.
    void enableExtendedOpcodes(bool enabled) { m_extendedOpcodesEnabled = enabled; }
    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }
    bool isGameInitialized() const { return m_gameInitialized; }
    bool isLoginSent() const { return m_loginSent; }

    uint32_t getRecivedPacketsCount() const override { return m_packetsReceived; }
    uint32_t getRecivedPacketsSize() const override { return m_bytesReceived; }

    const std::string& getAccountName() const { return m_accountName; }
    const std::string& getAccountPassword() const { return m_accountPassword; }
    const std::string& getAuthenticatorToken() const { return m_authenticatorToken; }
    const std::string& getSessionKey() const { return m_sessionKey; }
    const std::string& getCharacterName() const { return m_characterName; }
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }

    // ---- readers that keep this protocol's own state ----
    // Every other server message is read by a function of its area's file (protocolgame<area>.cpp)
    // that the area's row function puts in the reader table; the records several messages share
    // are read by the functions of protocolgamereaders.h.
    void parseEnterGame(const InputMessagePtr& msg);
    void parseMapDescription(const InputMessagePtr& msg);
    void parseFloorDescription(const InputMessagePtr& msg);
    // At most one event a second (g_clock); the first message of the session always counts.
    void parsePartyAnalyzer(const InputMessagePtr& msg);

    // ---- what the readers ask of this protocol ----
    // The local player of the session, or "no local player".
    const LocalPlayerPtr& localPlayer() const;
    // Gives g_game the login timer's milliseconds at the first map of the login.
    void recordFirstMapTime();
    // Look types the outfit windows of the network message being read may still spell out from
    // ranges: at most `wanted`, taken from what is left. A server sends one window at a time; a
    // network message packed with windows of wide ranges must not build millions of entries.
    uint32_t takeOutfitRangeBudget(uint32_t wanted)
    {
        const uint32_t taken = std::min(wanted, m_outfitRangeBudget);
        m_outfitRangeBudget -= taken;
        return taken;
    }
    static constexpr uint32_t OutfitRangeBudget = 1024;

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;
    void onSend() override {}
    bool readMessageHead(const InputMessagePtr& inputMessage) override;

private:
    // A message of the one opcode byte.
    void sendOpcode(ClientOpcode opcode);
    // Runs the reader of the opcode from the reader table; false when it has none.
    bool dispatchOpcode(uint8_t opcode, const InputMessagePtr& msg);
    void logUnhandledOpcode(uint8_t opcode, int previous, const InputMessagePtr& msg);
    void reportParseError(const InputMessagePtr& msg, int opcode, int previous, std::string_view error);
    // Whether this is g_game's own session, not one a script made.
    bool isGameSession() const;
    // Before the game began, a message of g_game's own login that the client cannot read ends
    // the login at once (a replay and a script's session go on as before): what came after it
    // in its network message is lost, the enter-game message with it, and the login would
    // wait for ever. `what` names the message in the reason "onLoginError" tells.
    bool endsLoginWhenUnreadable() const;
    void endUnreadableLogin(std::string_view what);
    void clearCredentials();
    // Takes the padding count and its padding off an unencrypted block frame; false (logged)
    // when the count cannot be one.
    bool stripBlockPadding(const InputMessagePtr& msg);
    // Ends the session through onError, as a broken frame does.
    void failSession();
    // A new centre for a description of the map (protocolgamemap.cpp).
    void placeDescriptionCentre(const Position& centre);

    bool m_extendedOpcodesEnabled = false;
    bool m_gameInitialized = false;
    bool m_mapKnown = false;
    bool m_firstRecv = true;
    bool m_loginSent = false;
    int64_t m_loginMillis = 0;                  // the clock at login(), for the first map time
    std::optional<int64_t> m_partyAnalyzerTime; // the last accepted party analyser message
    uint32_t m_packetsReceived = 0;
    uint32_t m_bytesReceived = 0;
    uint32_t m_outfitRangeBudget = OutfitRangeBudget; // renewed by each network message
    // The received message whose pings the last ping answer answered (its count).
    std::optional<uint32_t> m_pingAnsweredMessage;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    std::string m_host;
    LocalPlayerPtr m_localPlayer;
    std::shared_ptr<PacketRecorder> m_packetRecorder;
};
