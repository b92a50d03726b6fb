#pragma once

// Game-wide constants that the rest of the client reads instead of fixed numbers. Written at
// start-up and by Lua on the logic thread; read without locks elsewhere.
// The setup document and the remaining settings join this class later.

#include <cstdint>

class GameConfig
{
public:
    // Side of one sprite square in pixels; the unit of thing-type sizes.
    uint8_t getSpriteSize() const { return m_spriteSize; }
    void setSpriteSize(uint8_t size) { m_spriteSize = size; }

    // Highest client and protocol version that g_game accepts.
    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }

private:
    uint8_t m_spriteSize = 32;
    uint16_t m_lastSupportedVersion = 740;
};

extern GameConfig g_gameConfig;
