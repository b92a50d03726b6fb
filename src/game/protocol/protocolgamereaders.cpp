// The readers of ProtocolGame that every handler shares: positions, things, items, creatures,
// outfits, mapped things, icons, paperdolls and the records of the later windows.
// Logic-and-draw thread.

#include "game/protocol/protocolgame.h"
#include "net/inputmessage.h"
#include "util/exception.h"

Position ProtocolGame::getPosition(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

ThingPtr ProtocolGame::getThing(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

ItemPtr ProtocolGame::getItem(const InputMessagePtr& msg, int id)
{
    throw stdext::exception("not yet");
}

CreaturePtr ProtocolGame::getCreature(const InputMessagePtr& msg, int kind)
{
    throw stdext::exception("not yet");
}

Outfit ProtocolGame::getOutfit(const InputMessagePtr& msg, bool withExtras)
{
    throw stdext::exception("not yet");
}

ThingPtr ProtocolGame::getMappedThing(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId)
{
    throw stdext::exception("not yet");
}

PaperdollPtr ProtocolGame::getPaperdoll(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

Imbuement ProtocolGame::getImbuementInfo(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

PreyMonster ProtocolGame::getPreyMonster(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

std::vector<PreyMonster> ProtocolGame::getPreyMonsters(const InputMessagePtr& msg)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId)
{
    throw stdext::exception("not yet");
}

uint8_t ProtocolGame::getDaysLeft(uint32_t endTime, int64_t nowSeconds)
{
    throw stdext::exception("not yet");
}

uint8_t ProtocolGame::getDaysLeft(uint32_t endTime)
{
    throw stdext::exception("not yet");
}

int ProtocolGame::getMarketDetailCount(uint16_t clientVersion)
{
    throw stdext::exception("not yet");
}
