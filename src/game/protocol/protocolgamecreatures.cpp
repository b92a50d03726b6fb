// The server messages that change one property of a known creature. Logic-and-draw thread.

#include "game/protocol/protocolgame.h"
#include "net/inputmessage.h"
#include "util/exception.h"

void ProtocolGame::parseCreatureData(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureHealth(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureLight(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureOutfit(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureSpeed(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureSkulls(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureShields(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureUnpass(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureMark(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreaturesMark(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureType(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureTyping(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseCreatureShader(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parsePlayerHelpers(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseTrappers(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseAttachedEffect(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseDetachEffect(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseAttachedPaperdoll(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}

void ProtocolGame::parseDetachPaperdoll(const InputMessagePtr& /*msg*/)
{
    throw stdext::exception("not yet");
}
