// The map, tile and effect messages of ProtocolGame: descriptions of the area around the
// player (whole, one floor, one row or column after a step, the floors a floor change brings
// into view), single tiles, things added, changed and removed, creature moves, effects,
// missiles, sounds and texts at positions, the world light and time, walk answers and the
// aware range. Logic-and-draw thread.
//
// Floors are described in the client's floor order: on or above the sea floor from the sea
// floor up to floor 0, underground from the floor "range" above the player down to the one
// "range" below it. A floor nz described for a player on floor z is shifted diagonally by
// z - nz. Within one description a run of empty tiles is one 16-bit marker 0xFF00 + n, and the
// run carries on into the next floor.

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/effects/animatedtext.h"
#include "game/map/map.h"
#include "game/map/soundposition.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/protocolversions.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/values/gameconfig.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/effect.h"
#include "game/things/missile.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "game/map/mapobserver.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "sound/soundmanager.h"
#include "util/exception.h"

namespace {

// Below this protocol version a magic effect message is one effect id; from it a list of
// typed entries ending with type 0.
constexpr uint16_t EffectListProtocolVersion = 1203;
// Up to this client version effect ids on the wire are one below the thing type's id.
constexpr uint16_t ShiftedEffectIdVersion = 750;
// From this client version the automap flag starts with a subtype (only 0 is known).
constexpr uint16_t AutomapSubtypeVersion = 1200;

// The tile entries a description may hold (stack positions 0..255).
constexpr int MapTileEntries = 256;
// A tile entry at or above this ends the tile: the low byte counts the empty tiles after it.
constexpr uint16_t MapSkipMarker = 0xFF00;

// A floor the configuration has, or an error naming the message: every later step would
// compute floors and offsets from it, and a byte floor past the last one wraps.
void requireFloor(int z, const char* message)
{
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (z < 0 || z > maxZ)
        throw stdext::exception(
            fmt::format("ProtocolGame::{}: floor {} is outside the floors 0..{}", message, z, maxZ));
}

// A layout the client does not know: the bytes after it are never read as server messages.
void dropMapMessageRest(const InputMessagePtr& msg)
{
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// The tiles the aware range spans around a centre: its top-left corner and its size.
struct AwareWindow
{
    int x;
    int y;
    int width;
    int height;
};

AwareWindow awareWindowAround(const Position& centre)
{
    const AwareRange& range = g_map.getAwareRange();
    return {centre.x - range.left, centre.y - range.top, range.left + range.right + 1, range.top + range.bottom + 1};
}

// The events of a description once its centre stands: the first one tells that the map is
// known, every one that a description came (both posted, so they run after this message), and
// "onTeleport" at once from `old`, the player's position (its last predicted step) before.
void announceDescription(bool& mapKnown, const LocalPlayerPtr& player, const Position& centre, const Position& old)
{
    if (!mapKnown) {
        g_dispatcher.addEvent([] { gameevents::raise("onMapKnown"); });
        mapKnown = true;
    }
    g_dispatcher.addEvent([] { gameevents::raise("onMapDescription"); });
    gameevents::raise("onTeleport", player, centre, old);
}

} // namespace

// ---- descriptions ----

namespace protocolreaders {

int setTileDescription(ProtocolGame& protocol, const InputMessagePtr& msg, const Position& position)
{
    g_map.cleanTile(position);
    const bool environment = g_game.getFeature(Lmr::FeatureTileEnvironment);
    const int maxThings = g_gameConfig.getTileMaxThings();
    for (int stackPos = 0; stackPos < MapTileEntries; ++stackPos) {
        const uint16_t marker = msg->peekU16();
        if (marker >= MapSkipMarker) {
            msg->getU16();
            return marker & 0xFF;
        }
        if (environment && stackPos == 0) {
            msg->getU16();
            continue;
        }
        if (stackPos > maxThings)
            g_logger.error("ProtocolGame::setTileDescription: too many things, pos={},{},{}, stackpos={}", position.x,
                           position.y, position.z, stackPos);
        const ThingPtr thing = getThing(protocol, msg);
        if (thing && thing->isLocalPlayer())
            std::static_pointer_cast<LocalPlayer>(thing)->resetPreWalk();
        g_map.addThing(thing, position, int16_t(stackPos));
    }
    return 0;
}

int setFloorDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height,
                        int offset, int skip)
{
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            const Position position(x + i + offset, y + j + offset, uint8_t(z));
            if (skip > 0) {
                g_map.cleanTile(position);
                --skip;
            } else {
                skip = setTileDescription(protocol, msg, position);
            }
        }
    }
    return skip;
}

void setMapDescription(ProtocolGame& protocol, const InputMessagePtr& msg, int x, int y, int z, int width, int height)
{
    const int maxZ = g_gameConfig.getMapMaxZ();
    const int seaFloor = std::min<int>(g_gameConfig.getMapSeaFloor(), maxZ);
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    int first;
    int last;
    int step;
    if (z <= seaFloor) {
        first = seaFloor;
        last = 0;
        step = -1;
    } else {
        first = std::max(0, z - range);
        last = std::min(maxZ, z + range);
        step = 1;
    }
    int skip = 0;
    for (int nz = first;; nz += step) {
        skip = setFloorDescription(protocol, msg, x, y, nz, width, height, z - nz, skip);
        if (nz == last)
            break;
    }
    protocol.recordFirstMapTime();
}

} // namespace protocolreaders

void ProtocolGame::recordFirstMapTime() { g_game.setFirstMapTime(g_clock.millis() - m_loginMillis); }

void ProtocolGame::placeDescriptionCentre(const Position& centre)
{
    const LocalPlayerPtr& player = localPlayer();
    const Position old = player->getPosition();
    if (!m_mapKnown)
        player->setPosition(centre);
    g_map.setCentralPosition(centre);
    announceDescription(m_mapKnown, player, centre, old);
}

// The tiles are read before anything is told, so a handler of "onTeleport" finds the new
// centre's tiles, and a description cut short (the read throws) tells nothing and leaves the
// map unknown.
void ProtocolGame::parseMapDescription(const InputMessagePtr& msg)
{
    const Position pos = protocolreaders::getPosition(msg);
    requireFloor(pos.z, "parseMapDescription");
    const LocalPlayerPtr& player = localPlayer();
    const Position old = player->getPosition();
    if (!m_mapKnown)
        player->setPosition(pos);
    g_map.setCentralPosition(pos);
    const AwareWindow window = awareWindowAround(pos);
    protocolreaders::setMapDescription(*this, msg, window.x, window.y, pos.z, window.width, window.height);
    announceDescription(m_mapKnown, player, pos, old);
}

// Unlike the whole description, a floor description of the player's own floor tells its
// events before its tiles are read.
void ProtocolGame::parseFloorDescription(const InputMessagePtr& msg)
{
    const Position pos = protocolreaders::getPosition(msg);
    const uint8_t floor = msg->getU8();
    requireFloor(pos.z, "parseFloorDescription");
    requireFloor(floor, "parseFloorDescription");
    if (floor == pos.z)
        placeDescriptionCentre(pos);
    const AwareWindow window = awareWindowAround(pos);
    protocolreaders::setFloorDescription(*this, msg, window.x, window.y, floor, window.width, window.height,
                                         int(pos.z) - int(floor), 0);
    recordFirstMapTime();
}

namespace protocolreaders {

namespace {

void moveMap(ProtocolGame& protocol, const InputMessagePtr& msg, int dx, int dy)
{
    const Position pos = g_game.getFeature(Lmr::FeatureMovePositions) ? getPosition(msg) : g_map.getCentralPosition();
    requireFloor(pos.z, dy < 0   ? "parseMapMoveNorth"
                        : dy > 0 ? "parseMapMoveSouth"
                        : dx > 0 ? "parseMapMoveEast"
                                 : "parseMapMoveWest");
    const AwareRange& range = g_map.getAwareRange();
    const int width = range.left + range.right + 1;
    const int height = range.top + range.bottom + 1;
    if (dy < 0)
        setMapDescription(protocol, msg, pos.x - range.left, pos.y - 1 - range.top, pos.z, width, 1);
    else if (dy > 0)
        setMapDescription(protocol, msg, pos.x - range.left, pos.y + 1 + range.bottom, pos.z, width, 1);
    else if (dx > 0)
        setMapDescription(protocol, msg, pos.x + 1 + range.right, pos.y - range.top, pos.z, 1, height);
    else
        setMapDescription(protocol, msg, pos.x - 1 - range.left, pos.y - range.top, pos.z, 1, height);
    g_map.setCentralPosition(Position(pos.x + dx, pos.y + dy, pos.z));
}

void parseMapMoveNorth(ProtocolGame& protocol, const InputMessagePtr& msg) { moveMap(protocol, msg, 0, -1); }

void parseMapMoveEast(ProtocolGame& protocol, const InputMessagePtr& msg) { moveMap(protocol, msg, 1, 0); }

void parseMapMoveSouth(ProtocolGame& protocol, const InputMessagePtr& msg) { moveMap(protocol, msg, 0, 1); }

void parseMapMoveWest(ProtocolGame& protocol, const InputMessagePtr& msg) { moveMap(protocol, msg, -1, 0); }

// Going up, the floors that come into view: coming up to the sea floor, every floor above
// those an underground client kept; still underground, the one floor "range" above the new one.
void parseFloorChangeUp(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position pos = g_game.getFeature(Lmr::FeatureMovePositions) ? getPosition(msg) : g_map.getCentralPosition();
    requireFloor(pos.z, "parseFloorChangeUp");
    if (pos.z == 0)
        throw stdext::exception("ProtocolGame::parseFloorChangeUp: there is no floor above floor 0");
    const int oldZ = pos.z;
    const int nz = oldZ - 1;
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const auto [x, y, width, height] = awareWindowAround(pos);
    if (nz == seaFloor) {
        int skip = 0;
        for (int k = seaFloor - range; k >= 0; --k)
            skip = setFloorDescription(protocol, msg, x, y, k, width, height, oldZ - k, skip);
    } else if (nz > seaFloor && nz - range >= 0) {
        setFloorDescription(protocol, msg, x, y, nz - range, width, height, oldZ - (nz - range), 0);
    }
    const Position centre(pos.x + 1, pos.y + 1, uint8_t(nz));
    g_map.setCentralPosition(centre);
    gameevents::raise("onTeleport", protocol.localPlayer(), centre, Position(pos.x, pos.y, uint8_t(nz)));
}

// Going down, the floors that come into view: leaving the sea floor, the new floor and those
// "range" below it; deeper, the one floor "range" below the new one while the map has it.
void parseFloorChangeDown(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position pos = g_game.getFeature(Lmr::FeatureMovePositions) ? getPosition(msg) : g_map.getCentralPosition();
    requireFloor(pos.z, "parseFloorChangeDown");
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (pos.z >= maxZ)
        throw stdext::exception(
            fmt::format("ProtocolGame::parseFloorChangeDown: there is no floor below floor {}", maxZ));
    const int oldZ = pos.z;
    const int nz = oldZ + 1;
    // The first floor below the sea floor, where the client starts keeping floors on both sides.
    const int firstUnderground = g_gameConfig.getMapSeaFloor() + 1;
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    const auto [x, y, width, height] = awareWindowAround(pos);
    if (nz == firstUnderground) {
        int skip = 0;
        for (int k = nz; k <= std::min(maxZ, nz + range); ++k)
            skip = setFloorDescription(protocol, msg, x, y, k, width, height, oldZ - k, skip);
    } else if (nz > firstUnderground && nz + range <= maxZ) {
        setFloorDescription(protocol, msg, x, y, nz + range, width, height, oldZ - (nz + range), 0);
    }
    const Position centre(pos.x - 1, pos.y - 1, uint8_t(nz));
    g_map.setCentralPosition(centre);
    gameevents::raise("onTeleport", protocol.localPlayer(), centre, Position(pos.x, pos.y, uint8_t(nz)));
}

// ---- tiles and things ----

void parseUpdateTile(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    setTileDescription(protocol, msg, pos);
}

void parseTileAddThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    int stackPos = -1;
    if (g_game.getFeature(Lmr::FeatureTileStackPos))
        stackPos = msg->getU8();
    const ThingPtr thing = getThing(protocol, msg);
    g_map.addThing(thing, pos, int16_t(stackPos));
}

void parseTileTransformThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const ThingPtr old = getMappedThing(msg);
    const ThingPtr thing = getThing(protocol, msg);
    if (!old) {
        g_logger.error("ProtocolGame::parseTileTransformThing: no thing");
        return;
    }
    const Position pos = old->getPosition();
    const int stackPos = old->getStackPos();
    if (!g_map.removeThing(old)) {
        g_logger.error("ProtocolGame::parseTileTransformThing: unable to remove thing");
        return;
    }
    g_map.addThing(thing, pos, int16_t(stackPos));
}

void parseTileRemoveThing(ProtocolGame&, const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    if (!thing) {
        g_logger.error("ProtocolGame::parseTileRemoveThing: no thing");
        return;
    }
    if (!g_map.removeThing(thing))
        g_logger.error("ProtocolGame::parseTileRemoveThing: unable to remove thing");
}

void parseCreatureMove(ProtocolGame&, const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    const Position newPos = getPosition(msg);
    if (!thing || !thing->isCreature()) {
        g_logger.error("ProtocolGame::parseCreatureMove: no creature found to move");
        return;
    }
    if (!g_map.removeThing(thing)) {
        g_logger.error("ProtocolGame::parseCreatureMove: unable to remove creature");
        return;
    }
    const CreaturePtr creature = std::static_pointer_cast<Creature>(thing);
    creature->allowAppearWalk();
    g_map.addThing(creature, newPos, -1);
}

// ---- effects, missiles, texts ----

void parseMagicEffect(ProtocolGame&, const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const auto addEffect = [&pos](uint16_t id, uint8_t source) {
        if (!g_things.isValidDatId(id, ThingCategoryEffect)) {
            g_protocolErrorLog.error("invalid effect id", "invalid effect id {}", id);
            return;
        }
        const auto effect = std::make_shared<Effect>();
        effect->setId(id);
        effect->setSource(source);
        g_map.addThing(effect, pos, -1);
    };

    if (g_game.getProtocolVersion() < EffectListProtocolVersion) {
        uint16_t id = g_game.getFeature(Lmr::FeatureEffectU16) ? msg->getU16() : msg->getU8();
        if (g_game.getClientVersion() <= ShiftedEffectIdVersion)
            id = uint16_t(id + 1);
        addEffect(id, 0);
        return;
    }

    const bool wideIds = g_game.getFeature(Lmr::FeatureListIdsU16);
    const bool sources = g_game.getFeature(Lmr::FeatureEffectSource);
    for (uint8_t type = msg->getU8(); type != 0; type = msg->getU8()) {
        switch (type) {
            case 1:
            case 2: msg->getU8(); break;
            case 3: {
                const uint16_t id = wideIds ? msg->getU16() : msg->getU8();
                const uint8_t source = sources ? msg->getU8() : 0;
                addEffect(id, source);
                break;
            }
            case 4:
            case 5: {
                const uint16_t id = wideIds ? msg->getU16() : msg->getU8();
                const int8_t dx = int8_t(msg->getU8());
                const int8_t dy = int8_t(msg->getU8());
                const uint8_t source = sources ? msg->getU8() : 0;
                // Logged and passed over like an invalid effect: the entry has been read whole.
                if (!g_things.isValidDatId(id, ThingCategoryMissile)) {
                    g_logger.error("invalid missile id {}", id);
                    break;
                }
                const Position other(pos.x + dx, pos.y + dy, pos.z);
                const auto missile = std::make_shared<Missile>();
                missile->setId(id);
                missile->setAlphaCategory(source);
                if (type == 4)
                    missile->setPath(pos, other);
                else
                    missile->setPath(other, pos);
                g_map.addThing(missile, pos, -1);
                break;
            }
            case 6: {
                const uint8_t source = msg->getU8();
                const uint16_t soundId = msg->getU16();
                g_sounds.playProtocolSoundEffect(source, soundId, toSoundPosition(pos));
                break;
            }
            case 7: {
                const uint8_t first = msg->getU8();
                const uint8_t source = msg->getU8();
                const uint16_t soundId = msg->getU16();
                g_sounds.playProtocolSoundEffectSecondary(first, source, soundId, toSoundPosition(pos));
                break;
            }
            default:
                g_logger.warning("[ProtocolGame::parseMagicEffect] Unknown effect list entry type {}", type);
                dropMapMessageRest(msg);
                return;
        }
    }
}

void parseRemoveMagicEffect(ProtocolGame&, const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const uint16_t id = g_game.getFeature(Lmr::FeatureListIdsU16) ? msg->getU16() : msg->getU8();
    if (!g_things.isValidDatId(id, ThingCategoryEffect)) {
        g_logger.warning("[ProtocolGame::parseRemoveMagicEffect] - Invalid effectId type {}", id);
        return;
    }
    const TilePtr& tile = g_map.getTile(pos);
    if (!tile)
        return;
    if (const EffectPtr effect = tile->getEffectById(id))
        g_map.removeThing(effect);
}

void parseAnimatedText(ProtocolGame&, const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const uint8_t color = msg->getU8();
    const std::string text = msg->getString();
    g_map.addAnimatedText(std::make_shared<AnimatedText>(text, color), pos);
}

void parseDistanceMissile(ProtocolGame&, const InputMessagePtr& msg)
{
    const Position from = getPosition(msg);
    const Position to = getPosition(msg);
    const uint16_t id = g_game.getFeature(Lmr::FeatureMissileU16) ? msg->getU16() : msg->getU8();
    if (!g_things.isValidDatId(id, ThingCategoryMissile)) {
        g_logger.error("invalid missile id {}", id);
        return;
    }
    const auto missile = std::make_shared<Missile>();
    missile->setId(id);
    missile->setPath(from, to);
    g_map.addThing(missile, from, -1);
}

// ---- world ----

void parseWorldLight(ProtocolGame&, const InputMessagePtr& msg)
{
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    const Light old = g_map.getLight();
    g_map.setLight(light);
    if (light.intensity != old.intensity || light.color != old.color)
        gameevents::raise("onWorldLightChange", light, old);
}

void parseWorldTime(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t hour = msg->getU8();
    const uint8_t minute = msg->getU8();
    gameevents::raise("onChangeWorldTime", int(hour), int(minute));
}

void parseMapShader(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const auto& views = g_map.getMapViews();
    if (!views.empty())
        views.front()->setShader(name, 0, 0);
}

void parseAutomapFlag(ProtocolGame&, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= AutomapSubtypeVersion) {
        const uint8_t subtype = msg->getU8();
        if (subtype != 0)
            throw stdext::exception(
                fmt::format("ProtocolGame::parseAutomapFlag: unhandled cyclopedia map data subtype {}", subtype));
    }
    const Position pos = getPosition(msg);
    const uint8_t icon = msg->getU8();
    const std::string description = msg->getString();
    bool remove = false;
    if (g_game.getFeature(Lmr::FeatureAutomapRemove))
        remove = msg->getU8() != 0;
    if (remove)
        g_game.processRemoveAutomapFlag(pos, icon, description);
    else
        g_game.processAddAutomapFlag(pos, icon, description);
}

void parseCancelWalk(ProtocolGame&, const InputMessagePtr& msg)
{
    // A byte past the last direction means no direction, never an index.
    const uint8_t direction = std::min<uint8_t>(msg->getU8(), Lmr::InvalidDirection);
    g_game.processWalkCancel(Lmr::Direction(direction));
}

void parseWalkWait(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t millis = msg->getU16();
    protocol.localPlayer()->lockWalk(millis);
}

void parseChangeMapAwareRange(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t xRange = msg->getU8();
    const uint8_t yRange = msg->getU8();
    // A width or height of 0 would put the left or top edge at -1.
    if (xRange == 0 || yRange == 0) {
        g_logger.warning("ProtocolGame::parseChangeMapAwareRange: aware range {}x{} ignored", xRange, yRange);
        return;
    }
    AwareRange range;
    range.left = uint8_t(xRange / 2 - (xRange % 2 == 0 ? 1 : 0));
    range.right = uint8_t(xRange / 2);
    range.top = uint8_t(yRange / 2 - (yRange % 2 == 0 ? 1 : 0));
    range.bottom = uint8_t(yRange / 2);
    g_map.setAwareRange(range);
    gameevents::raise("onMapChangeAwareRange", int(xRange), int(yRange));
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

namespace {

// From RemoveMagicEffectVersion 0x84 removes an effect; below it shows an animated text.
void readMagicEffectRemovalOrText(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= protocolversions::RemoveMagicEffectVersion)
        protocolreaders::parseRemoveMagicEffect(protocol, msg);
    else
        protocolreaders::parseAnimatedText(protocol, msg);
}

// With the distance-effect record feature 0x85 is a record the client skips: a kind, and a
// 16-bit value for the kinds up to DistanceRecordLastValuedKind.
constexpr uint8_t DistanceRecordLastValuedKind = 2;

void readDistanceMissileOrRecord(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (!g_game.getFeature(Lmr::FeatureDistanceEffectRecord)) {
        protocolreaders::parseDistanceMissile(protocol, msg);
        return;
    }
    if (msg->getU8() <= DistanceRecordLastValuedKind)
        protocolcounts::skipChecked(msg, protocolcounts::U16Size);
}

} // namespace

void registerMapReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::ChangeMapAwareRange, &protocolreaders::parseChangeMapAwareRange);
    table.add(ServerOpcode::MapShader, &protocolreaders::parseMapShader);
    table.add<&ProtocolGame::parseFloorDescription>(ServerOpcode::FloorDescription);
    table.add<&ProtocolGame::parseMapDescription>(ServerOpcode::MapDescription);
    table.add(ServerOpcode::MapMoveNorth, &protocolreaders::parseMapMoveNorth);
    table.add(ServerOpcode::MapMoveEast, &protocolreaders::parseMapMoveEast);
    table.add(ServerOpcode::MapMoveSouth, &protocolreaders::parseMapMoveSouth);
    table.add(ServerOpcode::MapMoveWest, &protocolreaders::parseMapMoveWest);
    table.add(ServerOpcode::UpdateTile, &protocolreaders::parseUpdateTile);
    table.add(ServerOpcode::TileAddThing, &protocolreaders::parseTileAddThing);
    table.add(ServerOpcode::TileTransformThing, &protocolreaders::parseTileTransformThing);
    table.add(ServerOpcode::TileRemoveThing, &protocolreaders::parseTileRemoveThing);
    table.add(ServerOpcode::CreatureMove, &protocolreaders::parseCreatureMove);
    table.add(ServerOpcode::WorldLight, &protocolreaders::parseWorldLight);
    table.add(ServerOpcode::MagicEffect, &protocolreaders::parseMagicEffect);
    table.add(ServerOpcode::RemoveMagicEffect, &readMagicEffectRemovalOrText);
    table.add(ServerOpcode::DistanceMissile, &readDistanceMissileOrRecord);
    table.add(ServerOpcode::CancelWalk, &protocolreaders::parseCancelWalk);
    table.add(ServerOpcode::WalkWait, &protocolreaders::parseWalkWait);
    table.add(ServerOpcode::FloorChangeUp, &protocolreaders::parseFloorChangeUp);
    table.add(ServerOpcode::FloorChangeDown, &protocolreaders::parseFloorChangeDown);
    table.add(ServerOpcode::AutomapFlag, &protocolreaders::parseAutomapFlag);
    table.add(ServerOpcode::WorldTime, &protocolreaders::parseWorldTime);
}
