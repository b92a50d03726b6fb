/*
 * Wraps a listening socket for Lua: create turns a construction failure into a null pointer, and
 * each acceptNext passes one accept's result to the script.
 */
#include "web/client/server.h"

#include <exception>

#include "core/logging/logger.h"

Server::Server(int port, const std::string& address)
    : m_listener(address.empty() ? std::string("127.0.0.1") : address, port)
{
    // Reached only once m_listener was constructed; a throw there skips this body.
    m_isOpen = true;
}

Server::~Server() = default;

ServerPtr Server::create(int port, const std::string& address)
{
    try {
        return std::make_shared<Server>(port, address);
    } catch (const std::exception& e) {
        g_logger.error("Failed to initialize server: {}", e.what());
    } catch (...) {
        g_logger.error("Failed to initialize server: {}", "unknown error");
    }
    return nullptr;
}

void Server::close()
{
    // Cleared first, so isOpen reads false even when closing the listener throws.
    m_isOpen = false;
    m_listener.close();
}

void Server::acceptNext()
{
    const auto connection = std::make_shared<Connection>();
    // The handler holds the server: a listener the script let go still answers its client.
    auto self = std::static_pointer_cast<Server>(shared_from_this());
    m_listener.accept(connection, [self, connection](const std::error_code& error) {
        self->callLuaField("onAccept", connection, error.message(), error.value());
    });
}
