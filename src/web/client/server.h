#pragma once

// A TCP listener for scripts (a local side channel, a test peer). Thread: logic-and-draw
// thread; its accepts complete in the network poll on the same thread.
//
// Each acceptNext waits, without blocking, for one incoming connection and raises the Lua
// event "onAccept"(connection, error text, error code) when the wait ends; a script that
// keeps accepting calls acceptNext again from its handler.
//
// Ownership: scripts hold the server through a shared pointer. A pending accept holds the
// server too: a server the script dropped keeps listening until its accept has completed and
// raised "onAccept" ("close" ends the wait at once).

#include <cstdint>
#include <memory>
#include <string>

#include "lua/luaobject.h"
#include "net/connection.h"

class Server;
using ServerPtr = std::shared_ptr<Server>;

class Server : public LuaObject
{
public:
    // Listens on `address` (an IPv4 text) and `port`; throws when the socket cannot be opened,
    // bound or set listening.
    Server(int port, const std::string& address);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Empty `address` means 127.0.0.1: a script listener is reachable from this machine only
    // unless the script names another address ("0.0.0.0" for all). Returns nil, after logging
    // the reason, when the server cannot be made.
    static ServerPtr create(int port, const std::string& address = {});

    // Clears the open flag, cancels a pending accept (its "onAccept" reports the cancel) and
    // closes the listening socket; throws std::system_error when either step fails.
    void close();
    bool isOpen() const { return m_isOpen; }
    // Arms one accept into a new connection, which counts as connecting until the accept ends.
    void acceptNext();

    // The listening port (the system's choice when created with port 0); 0 once closed.
    uint16_t getPort() const { return m_listener.getPort(); }

private:
    bool m_isOpen = false;
    Connection::Listener m_listener;
};
