#pragma once

// Numbers of CSS lengths (sizes, percentages, offsets, line heights). They are held to
// kCssLengthLimit pixels either way before any arithmetic, and every rounding to int
// saturates, so no text from a style sheet or an attribute can overflow the layouts.

#include <cstdint>
#include <string_view>

constexpr int32_t kCssLengthLimit = 1'000'000;

// The number in a length text: non-digits ignored, rounded on the first fractional digit,
// held to the limit.
int32_t readCssNumber(std::string_view text);
int32_t clampCssLength(int64_t value);
// Rounded half away from zero and held to the limit; 0 for NaN.
int32_t roundCssPixels(double value);
