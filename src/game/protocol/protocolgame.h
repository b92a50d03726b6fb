#pragma once

// The session with one game world: it keeps the login credentials, connects, sends the login
// packet, splits every received network message into server messages and hands each to its
// handler (Lua's "onOpcode" first), and writes the client messages of the game session.
// Logic-and-draw thread, which polls the network.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/declarations.h"
#include "game/map/position.h"
#include "game/protocol/messagemode.h"
#include "game/state/gamerecords.h"
#include "game/things/outfit.h"
#include "net/protocol.h"

class PacketRecorder;
class Paperdoll;
class ProtocolGame;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

class ProtocolGame : public Protocol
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

    // Records the session; the recorder learns here when the login has gone out.
    void setPacketRecorder(const std::shared_ptr<PacketRecorder>& recorder);

    // The dispatcher: reads server messages until the message is exhausted, a handler fails
    // or a handler ends the session.
    void parseMessage(const InputMessagePtr& msg);

    // ---- client messages of the session ----
    // Once per connection; the credentials are forgotten once it is sent.
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendExtendedOpcode(uint8_t opcode, std::string_view buffer);
    void sendEnterGame();
    void sendLogout();
    void sendPing();
    void sendPingBack();
    void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    void sendAttack(uint32_t creatureId, uint32_t seq);
    void sendFollow(uint32_t creatureId, uint32_t seq);
    void sendCancelAttackAndFollow();

    // Set when the server announces extended opcodes; only then may the client send them.
    void enableExtendedOpcodes(bool enabled) { m_extendedOpcodesEnabled = enabled; }
    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }
    bool isGameInitialized() const { return m_gameInitialized; }
    bool isLoginSent() const { return m_loginSent; }

    uint32_t getRecivedPacketsCount() const { return m_packetsReceived; }
    uint32_t getRecivedPacketsSize() const { return m_bytesReceived; }

    const std::string& getAccountName() const { return m_accountName; }
    const std::string& getAccountPassword() const { return m_accountPassword; }
    const std::string& getAuthenticatorToken() const { return m_authenticatorToken; }
    const std::string& getSessionKey() const { return m_sessionKey; }
    const std::string& getCharacterName() const { return m_characterName; }
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }

    // ---- server messages of the login and the session ----
    void parseLogin(const InputMessagePtr& msg);
    void parsePendingGame(const InputMessagePtr& msg);
    void parseEnterGame(const InputMessagePtr& msg);
    void parseLoginError(const InputMessagePtr& msg);
    void parseLoginAdvice(const InputMessagePtr& msg);
    void parseLoginWait(const InputMessagePtr& msg);
    void parseLoginChallenge(const InputMessagePtr& msg);
    void parseSessionEnd(const InputMessagePtr& msg);
    void parseUpdateNeeded(const InputMessagePtr& msg);
    void parseFeatures(const InputMessagePtr& msg);
    void parsePing(const InputMessagePtr& msg);
    void parsePingBack(const InputMessagePtr& msg);
    void parseExtendedOpcode(const InputMessagePtr& msg);
    void parseGMActions(const InputMessagePtr& msg);
    void parseServerError(const InputMessagePtr& msg);
    void parseClientEvent(const InputMessagePtr& msg);
    void parseBugReport(const InputMessagePtr& msg);

    // ---- map, tile and effect messages (protocolgamemap.cpp) ----
    void parseMapDescription(const InputMessagePtr& msg);
    void parseMapMoveNorth(const InputMessagePtr& msg);
    void parseMapMoveEast(const InputMessagePtr& msg);
    void parseMapMoveSouth(const InputMessagePtr& msg);
    void parseMapMoveWest(const InputMessagePtr& msg);
    void parseFloorDescription(const InputMessagePtr& msg);
    void parseFloorChangeUp(const InputMessagePtr& msg);
    void parseFloorChangeDown(const InputMessagePtr& msg);
    void parseUpdateTile(const InputMessagePtr& msg);
    void parseTileAddThing(const InputMessagePtr& msg);
    void parseTileTransformThing(const InputMessagePtr& msg);
    void parseTileRemoveThing(const InputMessagePtr& msg);
    void parseCreatureMove(const InputMessagePtr& msg);
    void parseMagicEffect(const InputMessagePtr& msg);
    void parseRemoveMagicEffect(const InputMessagePtr& msg);
    void parseAnimatedText(const InputMessagePtr& msg);
    void parseDistanceMissile(const InputMessagePtr& msg);
    void parseWorldLight(const InputMessagePtr& msg);
    void parseWorldTime(const InputMessagePtr& msg);
    void parseMapShader(const InputMessagePtr& msg);
    void parseAutomapFlag(const InputMessagePtr& msg);
    void parseCancelWalk(const InputMessagePtr& msg);
    void parseWalkWait(const InputMessagePtr& msg);
    void parseChangeMapAwareRange(const InputMessagePtr& msg);
    // Every floor the client keeps for the area whose top-left corner on floor z is (x, y).
    void setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height);
    // One floor, shifted by offset; the skip count carried in and the one left over.
    int setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset,
                            int skip);
    // The skip count that ended the tile.
    int setTileDescription(const InputMessagePtr& msg, const Position& position);

    // ---- readers of things and creatures, shared by the handlers ----
    // Each consumes exactly its record, even when the thing it names is missing; a read past
    // the end throws "InputMessage eof reached".
    Position getPosition(const InputMessagePtr& msg);
    // Throws for thing id 0; 97-99 are creature records, anything else an item.
    ThingPtr getThing(const InputMessagePtr& msg);
    // With id 0 the id is read first; throws for an id that is not an item type.
    ItemPtr getItem(const InputMessagePtr& msg, int id = 0);
    // With kind 0 the kind word is read first: 0x61 a new creature, 0x62 a known one, 0x63 a
    // turn; any other kind throws. Null when no creature could be held.
    CreaturePtr getCreature(const InputMessagePtr& msg, int kind = 0);
    // withExtras: creature records carry mount, wings, aura, effect and shader; prey monsters not.
    Outfit getOutfit(const InputMessagePtr& msg, bool withExtras = true);
    // A creature by id (x 0xFFFF) or the thing at a position and stack position; null when missing.
    ThingPtr getMappedThing(const InputMessagePtr& msg);
    void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId);
    // A copy of the registered paperdoll the record names, dressed as the record says; null
    // when none is registered under its id.
    PaperdollPtr getPaperdoll(const InputMessagePtr& msg);
    Imbuement getImbuementInfo(const InputMessagePtr& msg);
    PreyMonster getPreyMonster(const InputMessagePtr& msg);
    std::vector<PreyMonster> getPreyMonsters(const InputMessagePtr& msg);
    void setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId);
    // Whole days until the end time stamp (seconds), rounded up and capped at 255; 0 when the
    // stamp is 0 or not in the future.
    static uint8_t getDaysLeft(uint32_t endTime, int64_t nowSeconds);
    static uint8_t getDaysLeft(uint32_t endTime);
    // Number of item-detail entries of a market item for the client version.
    static int getMarketDetailCount(uint16_t clientVersion);

    // ---- creature messages ----
    void parseCreatureData(const InputMessagePtr& msg);
    void parseCreatureHealth(const InputMessagePtr& msg);
    void parseCreatureLight(const InputMessagePtr& msg);
    void parseCreatureOutfit(const InputMessagePtr& msg);
    void parseCreatureSpeed(const InputMessagePtr& msg);
    void parseCreatureSkulls(const InputMessagePtr& msg);
    void parseCreatureShields(const InputMessagePtr& msg);
    void parseCreatureUnpass(const InputMessagePtr& msg);
    void parseCreatureMark(const InputMessagePtr& msg);
    void parseCreaturesMark(const InputMessagePtr& msg);
    void parseCreatureType(const InputMessagePtr& msg);
    void parseCreatureTyping(const InputMessagePtr& msg);
    void parseCreatureShader(const InputMessagePtr& msg);
    void parsePlayerHelpers(const InputMessagePtr& msg);
    void parseTrappers(const InputMessagePtr& msg);
    void parseAttachedEffect(const InputMessagePtr& msg);
    void parseDetachEffect(const InputMessagePtr& msg);
    void parseAttachedPaperdoll(const InputMessagePtr& msg);
    void parseDetachPaperdoll(const InputMessagePtr& msg);

    // ---- player status messages (protocolgameplayer.cpp) ----
    void parsePlayerInfo(const InputMessagePtr& msg);
    void parsePlayerStats(const InputMessagePtr& msg);
    void parsePlayerSkills(const InputMessagePtr& msg);
    void parsePlayerState(const InputMessagePtr& msg);
    void parsePlayerCancelAttack(const InputMessagePtr& msg);
    void parsePlayerModes(const InputMessagePtr& msg);
    void parseSpellCooldown(const InputMessagePtr& msg);
    void parseSpellGroupCooldown(const InputMessagePtr& msg);
    void parseMultiUseCooldown(const InputMessagePtr& msg);
    void parseAddInventoryItem(const InputMessagePtr& msg);
    void parseRemoveInventoryItem(const InputMessagePtr& msg);
    // More than 10000 entries: a warning, and the rest of the network message is dropped.
    void parsePlayerInventory(const InputMessagePtr& msg);
    void parseBlessings(const InputMessagePtr& msg);
    void parseBlessDialog(const InputMessagePtr& msg);
    void parseDeath(const InputMessagePtr& msg);
    void parseRestingAreaState(const InputMessagePtr& msg);
    void parseUnjustifiedStats(const InputMessagePtr& msg);
    void parsePvpSituations(const InputMessagePtr& msg);
    void parseResourceBalance(const InputMessagePtr& msg);
    void parseCoinBalance(const InputMessagePtr& msg);
    void parsePassiveData(const InputMessagePtr& msg);
    void parseItemPrices(const InputMessagePtr& msg);
    void parseTutorialHint(const InputMessagePtr& msg);
    void parseOfflineTrainingDialog(const InputMessagePtr& msg);

    // ---- chat, channels and dialogs (protocolgamechat.cpp) ----
    // Unknown talk modes and untranslatable text codes throw.
    void parseTalk(const InputMessagePtr& msg);
    void parseTextMessage(const InputMessagePtr& msg);
    void parseChannelList(const InputMessagePtr& msg);
    void parseOpenChannel(const InputMessagePtr& msg);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& msg);
    void parseOpenPrivateChannel(const InputMessagePtr& msg);
    void parseCloseChannel(const InputMessagePtr& msg);
    void parseChannelEvent(const InputMessagePtr& msg);
    void parseRuleViolationChannel(const InputMessagePtr& msg);
    void parseRuleViolationRemove(const InputMessagePtr& msg);
    void parseRuleViolationCancel(const InputMessagePtr& msg);
    void parseRuleViolationLock(const InputMessagePtr& msg);
    void parseVipAdd(const InputMessagePtr& msg);
    void parseVipState(const InputMessagePtr& msg);
    void parseVipGroupData(const InputMessagePtr& msg);
    void parseNpcChatWindow(const InputMessagePtr& msg);
    void parseModalDialog(const InputMessagePtr& msg);
    void parseEditText(const InputMessagePtr& msg);
    void parseEditList(const InputMessagePtr& msg);

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;
    void onSend() override {}

private:
    // A message of the one opcode byte.
    void sendOpcode(uint8_t opcode);
    // Runs the handler of the opcode's table row; false when the row has none.
    bool dispatchOpcode(uint8_t opcode, const InputMessagePtr& msg);
    // The rows that only skip a record the client does not use.
    void skipRecord(uint8_t opcode, const InputMessagePtr& msg);
    void logUnhandledOpcode(uint8_t opcode, int previous, const InputMessagePtr& msg);
    void reportParseError(const InputMessagePtr& msg, int opcode, int previous, std::string_view error);
    // The local player of the session, or "no local player".
    const LocalPlayerPtr& localPlayer() const;
    void clearCredentials();
    // Takes the padding count and its padding off an unencrypted block frame; false (logged)
    // when the count cannot be one.
    bool stripBlockPadding(const InputMessagePtr& msg);
    // Ends the session through onError, as a broken frame does.
    void failSession();
    // The map messages' shared steps (protocolgamemap.cpp): a new centre for a description,
    // a one-row or one-column move, and the first map time of the login.
    void placeDescriptionCentre(const Position& centre);
    void moveMap(const InputMessagePtr& msg, int dx, int dy);
    void recordFirstMapTime();

    bool m_extendedOpcodesEnabled = false;
    bool m_gameInitialized = false;
    bool m_mapKnown = false;
    bool m_firstRecv = true;
    bool m_loginSent = false;
    int64_t m_loginMillis = 0; // the clock at login(), for the first map time
    int64_t m_partyAnalyzerTime = 0;
    uint32_t m_packetsReceived = 0;
    uint32_t m_bytesReceived = 0;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    std::string m_host;
    LocalPlayerPtr m_localPlayer;
    std::shared_ptr<PacketRecorder> m_packetRecorder;
};
