#pragma once

#include <cstdint>

namespace Lmr {

// How a line was said (spoken, whispered, yelled, by a monster, in a channel, ...): the values
// 0 to 56 are used by number; 255 stands for no mode.
enum MessageMode : uint8_t
{
    MessageNone = 0,
    MessageModeCount = 57,
    MessageInvalid = 255,
};

} // namespace Lmr
