#pragma once

// The game facts the wire layer needs: the client version (it picks the frame layout and the
// header reserve of the message buffers) and the world name (sent as a bare line when a
// session connects). The network core sits below the game, so the game pushes these values
// here when they change instead of the network code reaching up into it.
// Read and written on the logic-and-draw thread; the version is atomic so that a message
// created on another thread (a packet recorder's loader) reads a whole value.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class NetSettings
{
public:
    // First client version that frames messages by 8-byte block count and a 7-byte reserve.
    static constexpr uint16_t BLOCK_FRAMING_VERSION = 1405;
    // First client version whose sessions open with the world-name line and switch to
    // sequence numbers.
    static constexpr uint16_t WORLD_NAME_VERSION = 1200;

    uint16_t getClientVersion() const { return m_clientVersion.load(std::memory_order_relaxed); }
    void setClientVersion(uint16_t version) { m_clientVersion.store(version, std::memory_order_relaxed); }

    bool usesBlockFraming() const { return getClientVersion() >= BLOCK_FRAMING_VERSION; }
    // Bytes kept free in front of every message for the frame header.
    uint8_t headerReserve() const { return usesBlockFraming() ? 7 : 8; }

    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string_view name) { m_worldName = name; }

private:
    std::atomic<uint16_t> m_clientVersion{0};
    std::string m_worldName;
};

extern NetSettings g_netSettings;
