// The player's commands of g_game that walk, look at, move and use things, open containers and
// talk: each checks that the game accepts actions, changes what it changes here, raises its
// g_game events and hands one message to the game protocol. Event handlers may end the game,
// so a command that raises before it sends checks again.

#include "game/state/game.h"

#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/protocol/protocolfeatures.h"
#include "game/protocol/protocolgame.h"
#include "game/state/container.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "lua/luainterface.h"

namespace {

// Passes the event and its arguments by reference to the handlers under g_game, which run before
// it returns. What the arguments refer to must therefore outlive every handler, even one that ends
// the game.
template<typename... T>
void gameCommandRaise(std::string_view event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

// Where the server looks for items the player carries rather than sees.
constexpr Position GameCommandInventoryPosition{65535, 0, 0};
// The id by which a message refers to a creature on a tile.
constexpr uint16_t GameCommandCreatureThingId = 99;
// The longest path one auto-walk message carries.
constexpr size_t GameCommandMaxAutoWalkSteps = 127;
// Protocol versions above this one look at a creature of the battle list by its id.
constexpr uint16_t GameCommandLookCreatureVersion = 960;
// Client versions below this one use an item by one the player holds.
constexpr uint16_t GameCommandUseHeldItemVersion = 780;
// The inventory slots searched for an item to use.
constexpr uint8_t GameCommandFirstUseSlot = 1;
// Inclusive bound: slot 15 is searched too.
constexpr uint8_t GameCommandLastUseSlot = 15;

// Relies on the eight steps having the lowest values of the enumeration, with NorthWest the last
// of them. A direction added among them would also need entries in the offset tables below and
// cases in forceWalk.
bool gameCommandIsStep(Lmr::Direction direction) { return direction <= Lmr::NorthWest; }

// The neighbouring position one step away, or pos itself for a direction that is no step, so the
// tables are never read past their end.
Position gameCommandStepFrom(const Position& pos, Lmr::Direction direction)
{
    // Both tables are indexed by the direction's value, and y grows southwards. Entry 6 is -1 and
    // 1, so a step from x 100, y 100 leads to x 99, y 101.
    static constexpr int Dx[] = {0, 1, 0, -1, 1, 1, -1, -1};
    static constexpr int Dy[] = {-1, 0, 1, 0, -1, 1, 1, -1};
    if (!gameCommandIsStep(direction))
        return pos;
    return pos.translated(Dx[direction], Dy[direction]);
}

// The thing's position, the inventory position for an item that stands nowhere.
Position gameCommandUsePosition(const ThingPtr& thing)
{
    const Position pos = thing->getPosition();
    // Callers send this position and hand the same one to their event, so handlers see what the
    // message carried.
    return pos.isDefined() ? pos : GameCommandInventoryPosition;
}

// Creature ids are wider than the 16 bits of this field, so a creature is named by the fixed id
// and found by its position and stack position. Other things go by their own id.
uint16_t gameCommandLookId(const ThingPtr& thing)
{
    return thing->isCreature() ? GameCommandCreatureThingId : uint16_t(thing->getId());
}

// Narrows to the single byte that the messages carry; a value outside 0 to 255 would wrap, -1
// becoming 255.
uint8_t gameCommandStackPos(const ThingPtr& thing) { return uint8_t(thing->getStackPos()); }

} // namespace

// ---- walking ----

bool Game::walk(Lmr::Direction direction)
{
    // The direction is checked before onWalk is raised, so handlers only hear of real steps.
    if (!canPerformGameAction() || !gameCommandIsStep(direction))
        return false;
    // Raised before anything is sent. A handler may end the game here, which is why forceWalk
    // tests canPerformGameAction again. True thus means that the walk was accepted, not that a
    // message went out.
    gameCommandRaise("onWalk", direction);
    forceWalk(direction);
    return true;
}

// Sends one step without raising onWalk. It repeats the checks of walk because it can also be
// called directly.
void Game::forceWalk(Lmr::Direction direction)
{
    if (!canPerformGameAction() || !gameCommandIsStep(direction))
        return;
    switch (direction) {
        case Lmr::North: m_protocolGame->sendWalkNorth(); break;
        case Lmr::East: m_protocolGame->sendWalkEast(); break;
        case Lmr::South: m_protocolGame->sendWalkSouth(); break;
        case Lmr::West: m_protocolGame->sendWalkWest(); break;
        case Lmr::NorthEast: m_protocolGame->sendWalkNorthEast(); break;
        case Lmr::SouthEast: m_protocolGame->sendWalkSouthEast(); break;
        case Lmr::SouthWest: m_protocolGame->sendWalkSouthWest(); break;
        case Lmr::NorthWest: m_protocolGame->sendWalkNorthWest(); break;
        // Leaves before the event below, so onForceWalk is raised only for a step that was sent.
        default: return;
    }
    // Comes last, after the message, so nothing here depends on the game still running once the
    // handlers return.
    gameCommandRaise("onForceWalk", direction);
}

// Only the four straight directions have a turn message; a diagonal is ignored without an event or
// an error.
void Game::turn(Lmr::Direction direction)
{
    if (!canPerformGameAction())
        return;
    switch (direction) {
        case Lmr::North: m_protocolGame->sendTurnNorth(); break;
        case Lmr::East: m_protocolGame->sendTurnEast(); break;
        case Lmr::South: m_protocolGame->sendTurnSouth(); break;
        case Lmr::West: m_protocolGame->sendTurnWest(); break;
        default: break;
    }
}

void Game::autoWalk(const std::vector<Lmr::Direction>& directions, const Position& startPos)
{
    // The request is recorded and counted before any check, so a path refused below, even an empty
    // one, still replaces the last path and start and raises the count.
    m_lastAutoWalkPath = directions;
    m_lastAutoWalkStart = startPos;
    ++m_autoWalkCount;

    if (!canPerformGameAction() || directions.empty())
        return;
    // A path of 127 steps passes; one of 128 is logged and dropped whole, not cut to fit.
    if (directions.size() > GameCommandMaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    // The message would carry some other step in place of a byte it cannot encode.
    for (const Lmr::Direction direction : directions) {
        if (!gameCommandIsStep(direction)) {
            g_logger.error("Auto walk path has an invalid direction");
            return;
        }
    }
    // Following ends before the path is sent. This comes after the path checks, so a refused path
    // leaves the player following.
    if (m_followingCreature) {
        follow(nullptr);
        // Ending the follow can run handlers that end the game, and the lines below use the player
        // and the protocol.
        if (!canPerformGameAction())
            return;
    }

    // The first step is shown at once when the player stands where the path starts and may
    // step onto it now.
    const Lmr::Direction first = directions.front();
    const TilePtr& tile = g_map.getTile(gameCommandStepFrom(startPos, first));
    // A copy of the pointer, not a reference to the member: it keeps the player alive while the
    // onAutoWalk handlers run, even if one of them ends the game.
    const LocalPlayerPtr player = m_localPlayer;
    if (tile && player->getPosition() == startPos && tile->isWalkable() && !player->isWalking() &&
        player->canWalk())
        player->preWalk(first);

    gameCommandRaise("onAutoWalk", player, directions);
    // Tested again after the handlers, since the protocol may be gone by now. In that case the
    // path is not sent, though the first step may already have been shown.
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendAutoWalk(directions);
}

void Game::stop()
{
    // Counted even when the game accepts no action, as autoWalk does with its own count.
    ++m_stopCount;
    if (!canPerformGameAction())
        return;
    // The follow is cancelled first, with its own effects and events, and the stop message goes
    // out only if the game still accepts actions afterwards.
    if (isFollowing()) {
        cancelFollow();
        if (!canPerformGameAction())
            return;
    }
    m_protocolGame->sendStop();
}

void Game::sendTyping(bool typing)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendTyping(typing);
}

// ---- things, items and containers ----

void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if (!canPerformGameAction() || !thing)
        return;
    // Version 960 itself still looks by position; only versions above it send the creature's full
    // id. A creature looked at on the map goes by position in every version.
    if (thing->isCreature() && isBattleList && getProtocolVersion() > GameCommandLookCreatureVersion)
        m_protocolGame->sendLookCreature(thing->getId());
    else
        m_protocolGame->sendLook(thing->getPosition(), gameCommandLookId(thing), gameCommandStackPos(thing));
}

// Moves count pieces of the thing. A count of zero or less is sent as 1, and a move to where the
// thing already lies sends nothing.
void Game::move(const ThingPtr& thing, const Position& toPos, int count)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    if (from == toPos)
        return;
    m_protocolGame->sendMove(from, gameCommandLookId(thing), gameCommandStackPos(thing), toPos, count > 0 ? count : 1);
}

// Unlike move, this refuses a count of zero or less instead of taking it as 1.
void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    if (!canPerformGameAction() || !thing || count <= 0)
        return;
    const Position pos = thing->getPosition();
    // Keeps x and y and replaces only z with 254: a thing at 65535, 64, 3 is moved to 65535, 64,
    // 254. A thing whose z is already 254 goes nowhere, as move drops equal positions.
    move(thing, Position(pos.x, pos.y, 254), count);
}

void Game::rotate(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    // Sends the thing's own id, without the creature id that look and move substitute, and its
    // position as it stands.
    m_protocolGame->sendRotateItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void Game::wrap(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    m_protocolGame->sendWrapItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void Game::use(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    // Position, id and stack position are read once, before sending, so that the message and the
    // event carry the same values.
    const Position pos = gameCommandUsePosition(thing);
    const uint16_t id = uint16_t(thing->getId());
    const uint8_t stackPos = gameCommandStackPos(thing);
    // The free container id goes along for the case that the item is a container and opens. It is
    // not part of the event.
    m_protocolGame->sendUseItem(pos, id, stackPos, uint8_t(findEmptyContainerId()));
    // The narrow integers are widened to int for Lua. The trailing 0 keeps the argument count
    // equal to that of useInventoryItem.
    gameCommandRaise("onUse", pos, int(id), int(stackPos), 0);
}

void Game::useWith(const ItemPtr& item, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !item || !toThing)
        return;
    const Position pos = gameCommandUsePosition(item);
    const uint16_t id = uint16_t(item->getId());
    const uint8_t stackPos = gameCommandStackPos(item);
    // A creature is targeted by its full id alone; any other target needs its position, id and
    // stack position.
    if (toThing->isCreature())
        m_protocolGame->sendUseOnCreature(pos, id, stackPos, toThing->getId());
    else
        m_protocolGame->sendUseItemWith(pos, id, stackPos, toThing->getPosition(), uint16_t(toThing->getId()),
                                        gameCommandStackPos(toThing));
    gameCommandRaise("onUseWith", pos, int(id), toThing, int(stackPos));
}

// Uses an item by its id, without knowing where it lies. The event has the form that use raises,
// with the inventory position and stack position 0.
void Game::useInventoryItem(uint16_t itemId)
{
    if (!canPerformGameAction() || !g_things.isValidDatId(itemId, ThingCategoryItem))
        return;
    m_protocolGame->sendUseItem(GameCommandInventoryPosition, itemId, 0, 0);
    gameCommandRaise("onUse", GameCommandInventoryPosition, int(itemId), 0, 0);
}

void Game::useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !toThing)
        return;
    // Older servers take the item by where it lies.
    if (getClientVersion() < GameCommandUseHeldItemVersion) {
        // A copy of the pointer, so the item found stays alive through useWith and its handlers.
        ItemPtr held;
        // Slots are searched upwards and the loop ends at the first match, so the lowest slot
        // wins; open containers are searched only when no slot holds the item.
        for (uint8_t slot = GameCommandFirstUseSlot; slot <= GameCommandLastUseSlot && !held; ++slot) {
            const ItemPtr& item = m_localPlayer->getInventoryItem(slot);
            if (item && item->getId() == itemId)
                held = item;
        }
        if (!held)
            held = findItemInContainers(itemId, -1, 0);
        if (held) {
            // Sends the message and raises onUseWith with the item's real position, so returning
            // here avoids a second message and event.
            useWith(held, toThing);
            return;
        }
    }
    // Reached from version 780 on, and also below it when no such item was found; the item is then
    // named by its id at the inventory position.
    if (toThing->isCreature())
        m_protocolGame->sendUseOnCreature(GameCommandInventoryPosition, itemId, 0, toThing->getId());
    else
        m_protocolGame->sendUseItemWith(GameCommandInventoryPosition, itemId, 0, toThing->getPosition(),
                                        uint16_t(toThing->getId()), gameCommandStackPos(toThing));
    gameCommandRaise("onUseWith", GameCommandInventoryPosition, int(itemId), toThing, 0);
}

// Returns the container id the item is asked to open in, or -1 when nothing was sent. No event is
// raised.
int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!canPerformGameAction() || !item)
        return -1;
    // With a previous container its id is reused, so the new content takes its place; otherwise a
    // free id is chosen.
    const int id = previousContainer ? previousContainer->getId() : findEmptyContainerId();
    m_protocolGame->sendUseItem(gameCommandUsePosition(item), uint16_t(item->getId()), gameCommandStackPos(item),
                                uint8_t(id));
    return id;
}

void Game::openParent(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendUpContainer(uint8_t(container->getId()));
}

void Game::close(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendCloseContainer(uint8_t(container->getId()));
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    m_protocolGame->sendRefreshContainer(uint8_t(container->getId()));
}

void Game::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendSeekInContainer(containerId, index);
}

void Game::browseField(const Position& position)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendBrowseField(position);
}

void Game::equipItem(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    // The tier is sent only when the feature is on and the item has a classification; all other
    // items send their count or subtype.
    if (getFeature(FeatureItemTiers) && item->getClassification() != 0)
        m_protocolGame->sendEquipItemId(uint16_t(item->getId()), item->getTier());
    else
        m_protocolGame->sendEquipItem(uint16_t(item->getId()), item->getCountOrSubType());
}

void Game::equipItemId(uint16_t itemId, uint8_t tier)
{
    if (!canPerformGameAction())
        return;
    // There is only an id here, so the classification comes from the item's type. Without the
    // feature, or with an unknown id or a null type, the item counts as unclassified.
    bool classified = false;
    if (getFeature(FeatureItemTiers) && g_things.isValidDatId(itemId, ThingCategoryItem)) {
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        // The pointer is tested before the type it leads to, and the null type before its
        // classification is read.
        classified = type && !type->isNull() && type->getClassification() != 0;
    }
    if (classified)
        m_protocolGame->sendEquipItemId(itemId, tier);
    else
        m_protocolGame->sendEquipItem(itemId, tier);
}

void Game::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!canPerformGameAction() || !item)
        return;
    m_protocolGame->sendRequestItemInfo(uint16_t(item->getId()), uint8_t(item->getSubType()), index);
}

// ---- talk and channels ----

void Game::talk(const std::string& message)
{
    // Mode 1: said aloud, on no channel.
    talkChannel(Lmr::MessageMode(1), 0, message);
}

// An empty message is dropped silently. The receiver goes out empty, since the channel says who
// hears it.
void Game::talkChannel(Lmr::MessageMode mode, uint16_t channelId, const std::string& message)
{
    if (!canPerformGameAction() || message.empty())
        return;
    m_protocolGame->sendTalk(mode, channelId, "", message);
}

// Needs both a receiver and a text; the channel id is sent as 0 because the receiver's name
// addresses the message.
void Game::talkPrivate(Lmr::MessageMode mode, const std::string& receiver, const std::string& message)
{
    if (!canPerformGameAction() || receiver.empty() || message.empty())
        return;
    m_protocolGame->sendTalk(mode, 0, receiver, message);
}

void Game::requestChannels()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestChannels();
}

void Game::joinChannel(uint16_t channelId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendJoinChannel(channelId);
}

void Game::leaveChannel(uint16_t channelId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendLeaveChannel(channelId);
}

void Game::openPrivateChannel(const std::string& receiver)
{
    if (!canPerformGameAction() || receiver.empty())
        return;
    m_protocolGame->sendOpenPrivateChannel(receiver);
}

void Game::openOwnChannel()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenOwnChannel();
}

void Game::inviteToOwnChannel(const std::string& name)
{
    if (!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendInviteToOwnChannel(name);
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if (!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendExcludeFromOwnChannel(name);
}

void Game::closeNpcChannel()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendCloseNpcChannel();
}
