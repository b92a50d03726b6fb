#pragma once

// Client versions at which the layout or meaning of server messages changes.

#include <cstdint>

// The client versions at which a server opcode changes its meaning.
namespace protocolversions {
// 0x86, 0x87, 0x8A and 0xF6 carry the forge and the tiered market.
constexpr uint16_t ForgeVersion = 1281;
// 0xAF is no longer a rule-violation message.
constexpr uint16_t NoRuleViolationVersion = 1200;
// 0xB1 carries the highscores.
constexpr uint16_t HighscoresVersion = 1310;
// 0x84 removes a magic effect instead of showing an animated text.
constexpr uint16_t RemoveMagicEffectVersion = 1320;
} // namespace protocolversions
