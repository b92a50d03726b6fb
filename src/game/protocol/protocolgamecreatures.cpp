// The server messages that change one property of a creature the client knows. Every one reads
// all its fields even when the creature is not known, so the next message starts where the
// server put it; an unknown creature is a debug trace. Logic-and-draw thread.

#include "core/logging/logger.h"
#include "game/effects/attachedeffect.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/things/creature.h"
#include "game/things/paperdoll.h"
#include "net/inputmessage.h"
#include "util/color.h"

namespace {

// From this client version the speed message carries the base speed before the speed.
constexpr uint16_t BaseSpeedVersion = 1059;
// From this client version the creature mark carries its kind; before it every mark is kind 1.
constexpr uint16_t MarkKindVersion = 1076;
// A mark without the field ends up in the timed branch of parseCreaturesMark, as does one that
// carries kind 1.
constexpr uint8_t MarkKindWithoutField = 1;

// The kinds of the creature-data message.
constexpr uint8_t CreatureDataRecord = 0;
// Both ends of the range belong to it: kinds 11, 12 and 13 are all read by setCreatureVocation.
constexpr uint8_t CreatureDataVocationFirst = 11;
constexpr uint8_t CreatureDataVocationLast = 13;
// Directly follows the vocation range, which is tested first. Widening that range to 14 would hide
// the icon kind.
constexpr uint8_t CreatureDataIcons = 14;

// The kinds of the creatures-mark message.
constexpr uint8_t MarkHide = 0;
// Together with the hide kind, this is the only value with a branch of its own; the rest draw a
// timed square.
constexpr uint8_t MarkStatic = 2;

// More trappers than the server's trap list holds.
constexpr uint8_t MaxTrappers = 8;

} // namespace

namespace protocolreaders {

namespace {

// The kind byte decides which helper reads the rest. This is the one reader in the table below
// that uses its ProtocolGame, because getCreature needs it for a full record.
void parseCreatureData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t kind = msg->getU8();
    // The lookup only serves the trace. There is no return here, since the body selected by the
    // kind is still unread and has to be consumed.
    if (!g_map.getCreatureById(id))
        g_logger.traceDebug("ProtocolGame::parseCreatureData: could not get creature with id {}", id);
    if (kind == CreatureDataRecord) {
        getCreature(protocol, msg, 0);
    } else if (kind >= CreatureDataVocationFirst && kind <= CreatureDataVocationLast) {
        // The helper gets the id and not the creature, so it is called for an unknown creature as
        // well and still reads its part of the message.
        setCreatureVocation(msg, id);
    } else if (kind == CreatureDataIcons) {
        addCreatureIcon(msg, id);
    }
    // Any other kind carries nothing more: the next message starts right after it.
}

// The simplest form of the pattern most readers here follow: the id, the new value, then the
// lookup, and either one setter call or a trace.
void parseCreatureHealth(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t percent = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setHealthPercent(percent);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureHealth: could not get creature with id {}", id);
}

void parseCreatureLight(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    Light light;
    // Intensity is sent before colour. Swapping the two reads would still consume the right number
    // of bytes, so the mistake would only show in the picture.
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setLight(light);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureLight: could not get creature with id {}", id);
}

void parseCreatureOutfit(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The outfit is read before the creature is looked up because its helper decides how many
    // bytes it takes; an unknown creature's outfit cannot be skipped by a fixed size.
    const Outfit outfit = getOutfit(msg, true);
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setOutfit(outfit);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureOutfit: could not get creature with id {}", id);
}

// Before version 1059 the message holds a single 16-bit value, the speed. From then on the base
// speed precedes it: the values 220 and 240 mean base 220 and current speed 240.
void parseCreatureSpeed(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    uint16_t baseSpeed = 0;
    if (g_game.getClientVersion() >= BaseSpeedVersion)
        baseSpeed = msg->getU16();
    const uint16_t speed = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceDebug("ProtocolGame::parseCreatureSpeed: could not get creature with id {}", id);
        return;
    }
    creature->setSpeed(speed);
    // Zero stands both for a message without the field and for a base speed sent as 0. In either
    // case the creature keeps the base speed it had.
    if (baseSpeed != 0)
        creature->setBaseSpeed(baseSpeed);
}

void parseCreatureSkulls(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t skull = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setSkull(skull);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureSkulls: could not get creature with id {}", id);
}

void parseCreatureShields(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t shield = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setShield(shield);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureShields: could not get creature with id {}", id);
}

void parseCreatureUnpass(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The wire flag says the creature blocks the way, and the setter wants the opposite. Byte 0
    // gives passable true; any other value gives false.
    const bool passable = msg->getU8() == 0;
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setPassable(passable);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureUnpass: could not get creature with id {}", id);
}

} // namespace

// A mark without a kind field at any version: the colour byte always starts a timed square. It
// stands outside the unnamed namespaces and so has external linkage, unlike the readers around it.
void parseCreatureMark(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t colour = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->addTimedSquare(colour);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureMark: could not get creature with id {}", id);
}

namespace {

// Shows or hides the squares around a creature. The kind, when present, sits between the id and
// the colour, so the version test must come before the colour is read.
void parseCreaturesMark(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool hasKind = g_game.getClientVersion() >= MarkKindVersion;
    const uint8_t kind = hasKind ? msg->getU8() : MarkKindWithoutField;
    // The colour byte is also there for the hide kind, which has no use for it, so it is read
    // before the kinds are told apart.
    const uint8_t colour = msg->getU8();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceDebug("ProtocolGame::parseCreaturesMark: could not get creature with id {}", id);
        return;
    }
    // Hiding clears both squares, whichever of them was shown. Messages from before version 1076
    // cannot hide anything, as they have no kind.
    if (hasKind && kind == MarkHide) {
        creature->hideStaticSquare();
        creature->hideTimedSquare();
    } else if (hasKind && kind == MarkStatic) {
        // A static square never gets colour 0; index 1 is used instead. Kind 2 with colour 0 shows
        // 8-bit colour 1, and with colour 180 it shows 180.
        creature->showStaticSquare(Color::from8bit(colour == 0 ? 1 : colour));
    } else {
        // Takes the raw colour byte and not a Color, with 0 passed on unchanged.
        creature->addTimedSquare(colour);
    }
}

void parsePlayerHelpers(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t helpers = msg->getU16();
    // The creature only decides whether the update is passed on. processPlayerHelpersUpdate gets
    // the number alone, without the id it came with.
    if (g_map.getCreatureById(id))
        g_game.processPlayerHelpersUpdate(helpers);
    else
        g_logger.traceDebug("ProtocolGame::parsePlayerHelpers: could not get creature with id {}", id);
}

void parseCreatureType(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t type = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setType(type);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureType: could not get creature with id {}", id);
}

void parseCreatureTyping(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // Any non-zero byte counts as typing.
    const bool typing = msg->getU8() != 0;
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setTyping(typing);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureTyping: could not get creature with id {}", id);
}

void parseCreatureShader(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The name is a string of varying length, so it is read in full before the lookup result
    // matters.
    const std::string shader = msg->getString();
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->setShader(shader);
    else
        g_logger.traceDebug("ProtocolGame::parseCreatureShader: could not get creature with id {}", id);
}

} // namespace

// Reads the list of trapper ids and traces the unknown ones; no creature is changed. Like
// parseCreatureMark, it has external linkage.
void parseTrappers(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    // A count above the limit is logged and the loop still runs over all of them. With a count of
    // 9, nine ids or 36 bytes are read, which leaves the next message at its proper start.
    if (count > MaxTrappers)
        g_logger.error("ProtocolGame::parseTrappers: too many trappers");
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        if (!g_map.getCreatureById(id))
            g_logger.traceDebug("ProtocolGame::parseTrappers: could not get creature with id {}", id);
    }
}

namespace {

// Both fields are read before the early return, so an unknown creature leaves nothing behind in
// the message. An effect id the registry does not know attaches nothing and is not logged.
void parseAttachedEffect(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceDebug("ProtocolGame::parseAttachedEffect: could not get creature with id {}", id);
        return;
    }
    // The registry hands out a copy of its definition.
    if (const AttachedEffectPtr effect = g_attachedEffects.getById(effectId))
        creature->attachEffect(effect);
}

void parseDetachEffect(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    // Needs only the effect id, not the registry: the creature finds the effect among its own.
    if (const CreaturePtr creature = g_map.getCreatureById(id))
        creature->detachEffectById(effectId);
    else
        g_logger.traceDebug("ProtocolGame::parseDetachEffect: could not get creature with id {}", id);
}

void parseAttachedPaperdoll(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The helper reads a record from the message, so this has to happen before the lookup can end
    // the function.
    const PaperdollPtr paperdoll = getPaperdoll(msg);
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceError("could not get creature with id {}", id);
        return;
    }
    // A paperdoll id is attached only once. When the same id comes again, the one already on the
    // creature stays and the new one is dropped; a null result from the reader is ignored too.
    if (paperdoll && !creature->hasPaperdoll(paperdoll->getId()))
        creature->attachPaperdoll(paperdoll);
}

// The flag decides what the 16-bit value means, a priority or a paperdoll id. The value has the
// same width in both cases, so the reading does not depend on the flag.
void parseDetachPaperdoll(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool byPriority = msg->getU8() != 0;
    const uint16_t value = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.traceError("could not get creature with id {}", id);
        return;
    }
    if (byPriority)
        creature->detachPaperdollByPriority(uint8_t(value & 0xFF));
    else
        creature->detachPaperdollById(value);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

void registerCreatureReaders(ServerReaderTable& table)
{
    // The readers live in unnamed namespaces inside protocolreaders, whose names can still be
    // reached through the enclosing one from this source file. A new reader needs the common
    // signature and a line here to be reached by its opcode.
    table.add(ServerOpcode::AttachedEffect, &protocolreaders::parseAttachedEffect);
    table.add(ServerOpcode::DetachEffect, &protocolreaders::parseDetachEffect);
    table.add(ServerOpcode::CreatureShader, &protocolreaders::parseCreatureShader);
    table.add(ServerOpcode::CreatureTyping, &protocolreaders::parseCreatureTyping);
    table.add(ServerOpcode::AttachedPaperdoll, &protocolreaders::parseAttachedPaperdoll);
    table.add(ServerOpcode::DetachPaperdoll, &protocolreaders::parseDetachPaperdoll);
    table.add(ServerOpcode::CreatureData, &protocolreaders::parseCreatureData);
    table.add(ServerOpcode::CreatureHealth, &protocolreaders::parseCreatureHealth);
    table.add(ServerOpcode::CreatureLight, &protocolreaders::parseCreatureLight);
    table.add(ServerOpcode::CreatureOutfit, &protocolreaders::parseCreatureOutfit);
    table.add(ServerOpcode::CreatureSpeed, &protocolreaders::parseCreatureSpeed);
    table.add(ServerOpcode::CreatureSkulls, &protocolreaders::parseCreatureSkulls);
    table.add(ServerOpcode::CreatureShields, &protocolreaders::parseCreatureShields);
    table.add(ServerOpcode::CreatureUnpass, &protocolreaders::parseCreatureUnpass);
    table.add(ServerOpcode::CreaturesMark, &protocolreaders::parseCreaturesMark);
    table.add(ServerOpcode::PlayerHelpers, &protocolreaders::parsePlayerHelpers);
    table.add(ServerOpcode::CreatureType, &protocolreaders::parseCreatureType);
}
