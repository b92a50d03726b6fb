// The player's commands of g_game that walk, look at, move and use things, open containers and
// talk: each checks that the game accepts actions, changes what it changes here, raises its
// g_game events and hands one message to the game protocol. Event handlers may end the game,
// so a command that raises before it sends checks again.

#include "game/state/game.h"

#include "core/logging/logger.h"
#include "game/protocol/protocolgame.h"
#include "game/state/container.h"
#include "game/state/gameevents.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingcasts.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "lua/luainterface.h"

namespace {

// Where the server looks for items the player carries rather than sees.
constexpr Position GameCommandInventoryPosition{65535, 0, 0};
// The id by which a message refers to a creature on a tile.
constexpr uint16_t GameCommandCreatureThingId = 99;
// Protocol versions above this one look at a creature of the battle list by its id.
constexpr uint16_t GameCommandLookCreatureVersion = 960;
// Client versions below this one use an item by one the player holds.
constexpr uint16_t GameCommandUseHeldItemVersion = 780;
// The inventory slots searched for an item to use.
constexpr uint8_t GameCommandFirstUseSlot = 1;
constexpr uint8_t GameCommandLastUseSlot = 15;

bool gameCommandIsStep(Lmr::Direction direction) { return direction <= Lmr::NorthWest; }

// The thing's position, the inventory position for an item that stands nowhere.
Position gameCommandUsePosition(const ThingPtr& thing)
{
    const Position pos = thing->getPosition();
    return pos.isDefined() ? pos : GameCommandInventoryPosition;
}

uint16_t gameCommandLookId(const ThingPtr& thing)
{
    return thing->isCreature() ? GameCommandCreatureThingId : uint16_t(thing->getId());
}

uint8_t gameCommandStackPos(const ThingPtr& thing) { return uint8_t(thing->getStackPos()); }

} // namespace

// ---- walking ----

bool Game::walk(Lmr::Direction direction)
{
    if (!canPerformGameAction() || !gameCommandIsStep(direction))
        return false;
    gameevents::raise("onWalk", direction);
    forceWalk(direction);
    return true;
}

void Game::forceWalk(Lmr::Direction direction)
{
    if (!canPerformGameAction() || !gameCommandIsStep(direction))
        return;
    switch (direction) {
        case Lmr::North: getProtocolGame()->sendWalkNorth(); break;
        case Lmr::East: getProtocolGame()->sendWalkEast(); break;
        case Lmr::South: getProtocolGame()->sendWalkSouth(); break;
        case Lmr::West: getProtocolGame()->sendWalkWest(); break;
        case Lmr::NorthEast: getProtocolGame()->sendWalkNorthEast(); break;
        case Lmr::SouthEast: getProtocolGame()->sendWalkSouthEast(); break;
        case Lmr::SouthWest: getProtocolGame()->sendWalkSouthWest(); break;
        case Lmr::NorthWest: getProtocolGame()->sendWalkNorthWest(); break;
        default: return;
    }
    gameevents::raise("onForceWalk", direction);
}

void Game::turn(Lmr::Direction direction)
{
    if (!canPerformGameAction())
        return;
    switch (direction) {
        case Lmr::North: getProtocolGame()->sendTurnNorth(); break;
        case Lmr::East: getProtocolGame()->sendTurnEast(); break;
        case Lmr::South: getProtocolGame()->sendTurnSouth(); break;
        case Lmr::West: getProtocolGame()->sendTurnWest(); break;
        default: break;
    }
}

// ---- things, items and containers ----

void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if (!canPerformGameAction() || !thing)
        return;
    if (thing->isCreature() && isBattleList && getProtocolVersion() > GameCommandLookCreatureVersion)
        getProtocolGame()->sendLookCreature(thing->getId());
    else
        getProtocolGame()->sendLook(thing->getPosition(), gameCommandLookId(thing), gameCommandStackPos(thing));
}

void Game::move(const ThingPtr& thing, const Position& toPos, int count)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    if (from == toPos)
        return;
    getProtocolGame()->sendMove(from, gameCommandLookId(thing), gameCommandStackPos(thing), toPos,
                                count > 0 ? count : 1);
}

void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    if (!canPerformGameAction() || !thing || count <= 0)
        return;
    const Position pos = thing->getPosition();
    move(thing, Position(pos.x, pos.y, 254), count);
}

void Game::rotate(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    getProtocolGame()->sendRotateItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void Game::wrap(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    getProtocolGame()->sendWrapItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void Game::use(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position pos = gameCommandUsePosition(thing);
    const uint16_t id = uint16_t(thing->getId());
    const uint8_t stackPos = gameCommandStackPos(thing);
    getProtocolGame()->sendUseItem(pos, id, stackPos, uint8_t(findEmptyContainerId()));
    gameevents::raise("onUse", pos, int(id), int(stackPos), 0);
}

void Game::useWith(const ItemPtr& item, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !item || !toThing)
        return;
    const Position pos = gameCommandUsePosition(item);
    const uint16_t id = uint16_t(item->getId());
    const uint8_t stackPos = gameCommandStackPos(item);
    if (toThing->isCreature())
        getProtocolGame()->sendUseOnCreature(pos, id, stackPos, toThing->getId());
    else
        getProtocolGame()->sendUseItemWith(pos, id, stackPos, toThing->getPosition(), uint16_t(toThing->getId()),
                                        gameCommandStackPos(toThing));
    gameevents::raise("onUseWith", pos, int(id), toThing, int(stackPos));
}

void Game::useInventoryItem(uint16_t itemId)
{
    if (!canPerformGameAction() || !g_things.isValidDatId(itemId, ThingCategoryItem))
        return;
    getProtocolGame()->sendUseItem(GameCommandInventoryPosition, itemId, 0, 0);
    gameevents::raise("onUse", GameCommandInventoryPosition, int(itemId), 0, 0);
}

void Game::useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !toThing)
        return;
    // Older servers take the item by where it lies.
    if (getClientVersion() < GameCommandUseHeldItemVersion) {
        ItemPtr held;
        for (uint8_t slot = GameCommandFirstUseSlot; slot <= GameCommandLastUseSlot && !held; ++slot) {
            const ItemPtr& item = m_localPlayer->getInventoryItem(slot);
            if (item && item->getId() == itemId)
                held = item;
        }
        if (!held)
            held = findItemInContainers(itemId, -1, 0);
        if (held) {
            useWith(held, toThing);
            return;
        }
    }
    if (toThing->isCreature())
        getProtocolGame()->sendUseOnCreature(GameCommandInventoryPosition, itemId, 0, toThing->getId());
    else
        getProtocolGame()->sendUseItemWith(GameCommandInventoryPosition, itemId, 0, toThing->getPosition(),
                                        uint16_t(toThing->getId()), gameCommandStackPos(toThing));
    gameevents::raise("onUseWith", GameCommandInventoryPosition, int(itemId), toThing, 0);
}

int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!canPerformGameAction() || !item)
        return -1;
    const int id = previousContainer ? previousContainer->getId() : findEmptyContainerId();
    getProtocolGame()->sendUseItem(gameCommandUsePosition(item), uint16_t(item->getId()), gameCommandStackPos(item),
                                uint8_t(id));
    return id;
}

void Game::openParent(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    getProtocolGame()->sendUpContainer(uint8_t(container->getId()));
}

void Game::close(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    getProtocolGame()->sendCloseContainer(uint8_t(container->getId()));
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if (!canPerformGameAction() || !container)
        return;
    getProtocolGame()->sendRefreshContainer(uint8_t(container->getId()));
}

void Game::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendSeekInContainer(containerId, index);
}

void Game::browseField(const Position& position)
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendBrowseField(position);
}

void Game::equipItem(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    if (getFeature(Lmr::FeatureItemTiers) && item->getClassification() != 0)
        getProtocolGame()->sendEquipItemId(uint16_t(item->getId()), item->getTier());
    else
        getProtocolGame()->sendEquipItem(uint16_t(item->getId()), item->getCountOrSubType());
}

void Game::equipItemId(uint16_t itemId, uint8_t tier)
{
    if (!canPerformGameAction())
        return;
    bool classified = false;
    if (getFeature(Lmr::FeatureItemTiers) && g_things.isValidDatId(itemId, ThingCategoryItem)) {
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        classified = type && !type->isNull() && type->getClassification() != 0;
    }
    if (classified)
        getProtocolGame()->sendEquipItemId(itemId, tier);
    else
        getProtocolGame()->sendEquipItem(itemId, tier);
}

void Game::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!canPerformGameAction() || !item)
        return;
    getProtocolGame()->sendRequestItemInfo(uint16_t(item->getId()), uint8_t(item->getSubType()), index);
}

// ---- talk and channels ----

void Game::talk(const std::string& message)
{
    // Mode 1: said aloud, on no channel.
    talkChannel(Lmr::MessageMode(1), 0, message);
}

void Game::talkChannel(Lmr::MessageMode mode, uint16_t channelId, const std::string& message)
{
    if (!canPerformGameAction() || message.empty())
        return;
    getProtocolGame()->sendTalk(mode, channelId, "", message);
}

void Game::talkPrivate(Lmr::MessageMode mode, const std::string& receiver, const std::string& message)
{
    if (!canPerformGameAction() || receiver.empty() || message.empty())
        return;
    getProtocolGame()->sendTalk(mode, 0, receiver, message);
}

void Game::requestChannels()
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendRequestChannels();
}

void Game::joinChannel(uint16_t channelId)
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendJoinChannel(channelId);
}

void Game::leaveChannel(uint16_t channelId)
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendLeaveChannel(channelId);
}

void Game::openPrivateChannel(const std::string& receiver)
{
    if (!canPerformGameAction() || receiver.empty())
        return;
    getProtocolGame()->sendOpenPrivateChannel(receiver);
}

void Game::openOwnChannel()
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendOpenOwnChannel();
}

void Game::inviteToOwnChannel(const std::string& name)
{
    if (!canPerformGameAction() || name.empty())
        return;
    getProtocolGame()->sendInviteToOwnChannel(name);
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if (!canPerformGameAction() || name.empty())
        return;
    getProtocolGame()->sendExcludeFromOwnChannel(name);
}

void Game::closeNpcChannel()
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendCloseNpcChannel();
}
