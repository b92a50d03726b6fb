// What Lua sees of the network core: the classes scripts use to listen, speak their own TCP
// protocols and build and read binary messages (Server, Connection, Protocol, InputMessage,
// OutputMessage).

#include <memory>

#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "web/client/server.h"

void registerNetworkClasses()
{
    LuaInterface& lua = g_lua;

    lua.registerBoundClass<Server, LuaObject>();
    lua.bindStatic<Server>("create", &Server::create);
    lua.bindMethod<Server>("close", &Server::close);
    lua.bindMethod<Server>("isOpen", &Server::isOpen);
    lua.bindMethod<Server>("acceptNext", &Server::acceptNext);

    lua.registerBoundClass<Connection, LuaObject>();
    lua.bindMethod<Connection>("getIp", &Connection::getIp);

    lua.registerBoundClass<Protocol, LuaObject>();
    lua.bindStatic<Protocol>("create", [] { return std::make_shared<Protocol>(); });
    lua.bindMethod<Protocol>("connect", &Protocol::connect);
    lua.bindMethod<Protocol>("disconnect", &Protocol::disconnect);
    lua.bindMethod<Protocol>("isConnected", &Protocol::isConnected);
    lua.bindMethod<Protocol>("isConnecting", &Protocol::isConnecting);
    lua.bindMethod<Protocol>("getConnection", &Protocol::getConnection);
    lua.bindMethod<Protocol>("setConnection", &Protocol::setConnection);
    // Virtual: the member pointer calls through the object's table, so overrides run.
    lua.bindMethod<Protocol>("send", &Protocol::send);
    lua.bindMethod<Protocol>("recv", &Protocol::recv);
    lua.bindMethod<Protocol>("setXteaKey", &Protocol::setXteaKey);
    lua.bindMethod<Protocol>("getXteaKey", &Protocol::getXteaKey);
    lua.bindMethod<Protocol>("generateXteaKey", &Protocol::generateXteaKey);
    lua.bindMethod<Protocol>("enableXteaEncryption", &Protocol::enableXteaEncryption);
    lua.bindMethod<Protocol>("enabledSequencedPackets", &Protocol::enabledSequencedPackets);
    lua.bindMethod<Protocol>("enableChecksum", &Protocol::enableChecksum);

    lua.registerBoundClass<InputMessage, LuaObject>();
    lua.bindStatic<InputMessage>("create", [] { return std::make_shared<InputMessage>(); });
    lua.bindMethod<InputMessage>("setBuffer", &InputMessage::setBuffer);
    lua.bindMethod<InputMessage>("getBuffer", &InputMessage::getBuffer);
    lua.bindMethod<InputMessage>("skipBytes", &InputMessage::skipBytes);
    lua.bindMethod<InputMessage>("getU8", &InputMessage::getU8);
    lua.bindMethod<InputMessage>("getU16", &InputMessage::getU16);
    lua.bindMethod<InputMessage>("getU32", &InputMessage::getU32);
    lua.bindMethod<InputMessage>("getU64", &InputMessage::getU64);
    lua.bindMethod<InputMessage>("getString", &InputMessage::getString);
    lua.bindMethod<InputMessage>("peekU8", &InputMessage::peekU8);
    lua.bindMethod<InputMessage>("peekU16", &InputMessage::peekU16);
    lua.bindMethod<InputMessage>("peekU32", &InputMessage::peekU32);
    lua.bindMethod<InputMessage>("peekU64", &InputMessage::peekU64);
    lua.bindMethod<InputMessage>("decryptRsa", &InputMessage::decryptRsa);
    lua.bindMethod<InputMessage>("getReadSize", &InputMessage::getReadSize);
    lua.bindMethod<InputMessage>("getUnreadSize", &InputMessage::getUnreadSize);
    lua.bindMethod<InputMessage>("getMessageSize", &InputMessage::getMessageSize);
    lua.bindMethod<InputMessage>("eof", &InputMessage::eof);

    lua.registerBoundClass<OutputMessage, LuaObject>();
    lua.bindStatic<OutputMessage>("create", [] { return std::make_shared<OutputMessage>(); });
    lua.bindMethod<OutputMessage>("setBuffer", &OutputMessage::setBuffer);
    lua.bindMethod<OutputMessage>("getBuffer", &OutputMessage::getBuffer);
    lua.bindMethod<OutputMessage>("reset", &OutputMessage::reset);
    lua.bindMethod<OutputMessage>("addU8", &OutputMessage::addU8);
    lua.bindMethod<OutputMessage>("addU16", &OutputMessage::addU16);
    lua.bindMethod<OutputMessage>("addU32", &OutputMessage::addU32);
    lua.bindMethod<OutputMessage>("addU64", &OutputMessage::addU64);
    lua.bindMethod<OutputMessage>("addString", &OutputMessage::addString);
    lua.bindMethod<OutputMessage>("addBytes", &OutputMessage::addBytes);
    lua.bindMethod<OutputMessage>("addPaddingBytes", &OutputMessage::addPaddingBytes);
    lua.bindMethod<OutputMessage>("encryptRsa", &OutputMessage::encryptRsa);
    lua.bindMethod<OutputMessage>("getMessageSize", &OutputMessage::getMessageSize);
    lua.bindMethod<OutputMessage>("setMessageSize", &OutputMessage::setMessageSize);
    lua.bindMethod<OutputMessage>("getWritePos", &OutputMessage::getWritePos);
    lua.bindMethod<OutputMessage>("setWritePos", &OutputMessage::setWritePos);
}
