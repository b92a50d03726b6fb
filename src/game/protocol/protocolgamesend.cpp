#include "game/protocol/protocolgame.h"

#include "game/map/position.h"
#include "net/outputmessage.h"

void ProtocolGame::addPosition(const OutputMessagePtr& msg, const Position& position)
{
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
}
