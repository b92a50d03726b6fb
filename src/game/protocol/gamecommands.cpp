// The player's commands of g_game that walk, look at, move and use things, open containers and
// talk: each checks that the game accepts actions, changes what it changes of g_game, raises its
// g_game events and hands one message to the game protocol. Event handlers may end the game,
// so a command that raises before it sends checks again.

#include "game/protocol/gamecommands.h"

#include "core/logging/logger.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/state/container.h"
#include "game/state/game.h"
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
// The range is inclusive at both ends, so the search in useInventoryItemWith looks at slots 1 to
// 15.
constexpr uint8_t GameCommandLastUseSlot = 15;

// Relies on the enum's order: the eight steps come first and NorthWest, 7, is the last of them. A
// value of 8 or more fails here, so both walk and forceWalk drop it before anything is raised or
// sent.
bool gameCommandIsStep(Lmr::Direction direction) { return direction <= Lmr::NorthWest; }

// The thing's position, the inventory position for an item that stands nowhere.
Position gameCommandUsePosition(const ThingPtr& thing)
{
    const Position pos = thing->getPosition();
    // An item at (100, 200, 7) keeps that position, while one whose position is undefined goes out
    // as (65535, 0, 0).
    return pos.isDefined() ? pos : GameCommandInventoryPosition;
}

// Gives the 16-bit id that look and move send. Creature ids are 32 bits wide and would be cut by
// the cast, so creatures share the id 99 and the server tells them apart by the tile and stack
// position sent along.
uint16_t gameCommandLookId(const ThingPtr& thing)
{
    return thing->isCreature() ? GameCommandCreatureThingId : uint16_t(thing->getId());
}

// Messages carry the stack position in one byte, so a value outside 0 to 255 would keep only its
// low eight bits.
uint8_t gameCommandStackPos(const ThingPtr& thing) { return uint8_t(thing->getStackPos()); }

} // namespace

GameCommands g_gameCommands;

// Looks the protocol up anew on each call, so nothing here holds on to one from an earlier
// session. Commands dereference the result without a null test, which is why the guard has to come
// before any call of this.
ProtocolGamePtr GameCommands::protocol() { return g_gameLogin.getProtocolGame(); }

// ---- walking ----

bool GameCommands::walk(Lmr::Direction direction)
{
    if (!g_game.canPerformGameAction() || !gameCommandIsStep(direction))
        return false;
    // Handlers run before the step is sent and may end the session. The protocol is therefore not
    // touched here; forceWalk repeats the guard before it fetches one.
    gameevents::raise("onWalk", direction);
    forceWalk(direction);
    // True means that "onWalk" was raised, not that a step went out: forceWalk sends nothing if a
    // handler ended the game.
    return true;
}

// The sending half of walk, which can also be called on its own to step without raising "onWalk".
void GameCommands::forceWalk(Lmr::Direction direction)
{
    if (!g_game.canPerformGameAction() || !gameCommandIsStep(direction))
        return;
    switch (direction) {
        case Lmr::North: protocol()->sendWalkNorth(); break;
        case Lmr::East: protocol()->sendWalkEast(); break;
        case Lmr::South: protocol()->sendWalkSouth(); break;
        case Lmr::West: protocol()->sendWalkWest(); break;
        case Lmr::NorthEast: protocol()->sendWalkNorthEast(); break;
        case Lmr::SouthEast: protocol()->sendWalkSouthEast(); break;
        case Lmr::SouthWest: protocol()->sendWalkSouthWest(); break;
        case Lmr::NorthWest: protocol()->sendWalkNorthWest(); break;
        // Returning instead of breaking keeps "onForceWalk" tied to a step that was really sent.
        default: return;
    }
    gameevents::raise("onForceWalk", direction);
}

// Unlike a step, a turn raises no event, and a diagonal direction falls to the default case and
// sends nothing.
void GameCommands::turn(Lmr::Direction direction)
{
    if (!g_game.canPerformGameAction())
        return;
    switch (direction) {
        case Lmr::North: protocol()->sendTurnNorth(); break;
        case Lmr::East: protocol()->sendTurnEast(); break;
        case Lmr::South: protocol()->sendTurnSouth(); break;
        case Lmr::West: protocol()->sendTurnWest(); break;
        default: break;
    }
}

// ---- things, items and containers ----

void GameCommands::look(const ThingPtr& thing, bool isBattleList)
{
    if (!g_game.canPerformGameAction() || !thing)
        return;
    // All three conditions must hold for the message by id; version 960 itself still looks by
    // position. The id passed here is the creature's own, not 99.
    if (thing->isCreature() && isBattleList && g_game.getProtocolVersion() > GameCommandLookCreatureVersion)
        protocol()->sendLookCreature(thing->getId());
    else
        protocol()->sendLook(thing->getPosition(), gameCommandLookId(thing), gameCommandStackPos(thing));
}

void GameCommands::move(const ThingPtr& thing, const Position& toPos, int count)
{
    if (!g_game.canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    // Dropping a thing where it already lies is no move, so the server isn't asked.
    if (from == toPos)
        return;
    // A count of 0 or less becomes 1, while 5 stays 5. No upper limit is applied here, not even
    // the size of the stack.
    protocol()->sendMove(from, gameCommandLookId(thing), gameCommandStackPos(thing), toPos, count > 0 ? count : 1);
}

void GameCommands::moveToParentContainer(const ThingPtr& thing, int count)
{
    // A count below 1 is refused here, whereas move would raise it to 1.
    if (!g_game.canPerformGameAction() || !thing || count <= 0)
        return;
    const Position pos = thing->getPosition();
    // Only z changes: a thing at (65535, 64, 3) is moved to (65535, 64, 254). The rest, including
    // the test for an unchanged position, is left to move.
    move(thing, Position(pos.x, pos.y, 254), count);
}

void GameCommands::rotate(const ThingPtr& thing)
{
    if (!g_game.canPerformGameAction() || !thing)
        return;
    protocol()->sendRotateItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void GameCommands::wrap(const ThingPtr& thing)
{
    if (!g_game.canPerformGameAction() || !thing)
        return;
    protocol()->sendWrapItem(thing->getPosition(), uint16_t(thing->getId()), gameCommandStackPos(thing));
}

void GameCommands::use(const ThingPtr& thing)
{
    if (!g_game.canPerformGameAction() || !thing)
        return;
    // The three values are read once and kept, so the event reports exactly what the message
    // carried.
    const Position pos = gameCommandUsePosition(thing);
    const uint16_t id = uint16_t(thing->getId());
    const uint8_t stackPos = gameCommandStackPos(thing);
    protocol()->sendUseItem(pos, id, stackPos, uint8_t(g_game.findEmptyContainerId()));
    gameevents::raise("onUse", pos, int(id), int(stackPos), 0);
}

void GameCommands::useWith(const ItemPtr& item, const ThingPtr& toThing)
{
    if (!g_game.canPerformGameAction() || !item || !toThing)
        return;
    const Position pos = gameCommandUsePosition(item);
    const uint16_t id = uint16_t(item->getId());
    const uint8_t stackPos = gameCommandStackPos(item);
    // A creature is named by its full id alone, without a position; any other target needs
    // position, id and stack position.
    if (toThing->isCreature())
        protocol()->sendUseOnCreature(pos, id, stackPos, toThing->getId());
    else
        protocol()->sendUseItemWith(pos, id, stackPos, toThing->getPosition(), uint16_t(toThing->getId()),
                                    gameCommandStackPos(toThing));
    // The message is already out, so no second guard is needed if a handler ends the game.
    gameevents::raise("onUseWith", pos, int(id), toThing, int(stackPos));
}

void GameCommands::useInventoryItem(uint16_t itemId)
{
    // The id comes from the caller rather than from an item at hand, so it is checked against the
    // known item types first.
    if (!g_game.canPerformGameAction() || !g_things.isValidDatId(itemId, ThingCategoryItem))
        return;
    // No item object is involved, so stack position and container id both go out as 0, and no free
    // container id is looked up as in use.
    protocol()->sendUseItem(GameCommandInventoryPosition, itemId, 0, 0);
    gameevents::raise("onUse", GameCommandInventoryPosition, int(itemId), 0, 0);
}

void GameCommands::useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing)
{
    if (!g_game.canPerformGameAction() || !toThing)
        return;
    // Older servers take the item by where it lies.
    if (g_game.getClientVersion() < GameCommandUseHeldItemVersion) {
        ItemPtr held;
        // Testing held in the loop condition ends the search at the first match, so with the same
        // item in slots 3 and 6 the one in slot 3 is used.
        for (uint8_t slot = GameCommandFirstUseSlot; slot <= GameCommandLastUseSlot && !held; ++slot) {
            const ItemPtr& item = g_game.getLocalPlayer()->getInventoryItem(slot);
            if (item && item->getId() == itemId)
                held = item;
        }
        // Containers are searched only when no slot matched; what the player wears takes
        // precedence.
        if (!held)
            held = g_game.findItemInContainers(itemId, -1, 0);
        if (held) {
            // useWith sends the message and raises "onUseWith" itself, so returning afterwards
            // prevents a second message and event. When nothing was found, control falls through
            // to the form that names the item by id alone.
            useWith(held, toThing);
            return;
        }
    }
    if (toThing->isCreature())
        protocol()->sendUseOnCreature(GameCommandInventoryPosition, itemId, 0, toThing->getId());
    else
        protocol()->sendUseItemWith(GameCommandInventoryPosition, itemId, 0, toThing->getPosition(),
                                    uint16_t(toThing->getId()), gameCommandStackPos(toThing));
    gameevents::raise("onUseWith", GameCommandInventoryPosition, int(itemId), toThing, 0);
}

int GameCommands::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!g_game.canPerformGameAction() || !item)
        return -1;
    // Reusing the previous container's id asks for the item to open in that container's place;
    // without one, a free id is taken.
    const int id = previousContainer ? previousContainer->getId() : g_game.findEmptyContainerId();
    protocol()->sendUseItem(gameCommandUsePosition(item), uint16_t(item->getId()), gameCommandStackPos(item),
                            uint8_t(id));
    // This is the id asked for, known before the server has answered, so a caller can't take it as
    // proof that the container is open.
    return id;
}

void GameCommands::openParent(const ContainerPtr& container)
{
    if (!g_game.canPerformGameAction() || !container)
        return;
    protocol()->sendUpContainer(uint8_t(container->getId()));
}

void GameCommands::close(const ContainerPtr& container)
{
    if (!g_game.canPerformGameAction() || !container)
        return;
    protocol()->sendCloseContainer(uint8_t(container->getId()));
}

void GameCommands::refreshContainer(const ContainerPtr& container)
{
    if (!g_game.canPerformGameAction() || !container)
        return;
    protocol()->sendRefreshContainer(uint8_t(container->getId()));
}

void GameCommands::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendSeekInContainer(containerId, index);
}

void GameCommands::browseField(const Position& position)
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendBrowseField(position);
}

void GameCommands::equipItem(const ItemPtr& item)
{
    if (!g_game.canPerformGameAction() || !item)
        return;
    // Both conditions are needed for the tier form; an item of classification 0 is sent with its
    // count or subtype even when the feature is on.
    if (g_game.getFeature(Lmr::FeatureItemTiers) && item->getClassification() != 0)
        protocol()->sendEquipItemId(uint16_t(item->getId()), item->getTier());
    else
        protocol()->sendEquipItem(uint16_t(item->getId()), item->getCountOrSubType());
}

void GameCommands::equipItemId(uint16_t itemId, uint8_t tier)
{
    if (!g_game.canPerformGameAction())
        return;
    bool classified = false;
    // The id is checked before the type is looked up, so an unknown id stays unclassified and
    // takes the plain form below.
    if (g_game.getFeature(Lmr::FeatureItemTiers) && g_things.isValidDatId(itemId, ThingCategoryItem)) {
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        classified = type && !type->isNull() && type->getClassification() != 0;
    }
    if (classified)
        protocol()->sendEquipItemId(itemId, tier);
    else
        protocol()->sendEquipItem(itemId, tier);
}

void GameCommands::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!g_game.canPerformGameAction() || !item)
        return;
    protocol()->sendRequestItemInfo(uint16_t(item->getId()), uint8_t(item->getSubType()), index);
}

// ---- talk and channels ----

void GameCommands::talk(const std::string& message)
{
    // Mode 1: said aloud, on no channel.
    talkChannel(Lmr::MessageMode(1), 0, message);
}

void GameCommands::talkChannel(Lmr::MessageMode mode, uint16_t channelId, const std::string& message)
{
    // talk comes through here too, so its empty texts are stopped by this same test.
    if (!g_game.canPerformGameAction() || message.empty())
        return;
    // The empty receiver marks channel talk; talkPrivate does the reverse, naming a receiver and
    // sending channel 0.
    protocol()->sendTalk(mode, channelId, "", message);
}

void GameCommands::talkPrivate(Lmr::MessageMode mode, const std::string& receiver, const std::string& message)
{
    if (!g_game.canPerformGameAction() || receiver.empty() || message.empty())
        return;
    protocol()->sendTalk(mode, 0, receiver, message);
}

void GameCommands::requestChannels()
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendRequestChannels();
}

void GameCommands::joinChannel(uint16_t channelId)
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendJoinChannel(channelId);
}

void GameCommands::leaveChannel(uint16_t channelId)
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendLeaveChannel(channelId);
}

void GameCommands::openPrivateChannel(const std::string& receiver)
{
    if (!g_game.canPerformGameAction() || receiver.empty())
        return;
    protocol()->sendOpenPrivateChannel(receiver);
}

void GameCommands::openOwnChannel()
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendOpenOwnChannel();
}

void GameCommands::inviteToOwnChannel(const std::string& name)
{
    if (!g_game.canPerformGameAction() || name.empty())
        return;
    protocol()->sendInviteToOwnChannel(name);
}

void GameCommands::excludeFromOwnChannel(const std::string& name)
{
    if (!g_game.canPerformGameAction() || name.empty())
        return;
    protocol()->sendExcludeFromOwnChannel(name);
}

void GameCommands::closeNpcChannel()
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendCloseNpcChannel();
}
