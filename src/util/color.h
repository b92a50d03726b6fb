#pragma once

// The one colour type of the program: four float channels (0..1) plus a packed RGBA word that
// always matches them, so drawing and comparison never pack. A plain value; no thread rules.
//
// Text forms read by operator>>: the colour words ("white", "darkRed", ... case-sensitive),
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(r,g,b)", "rgba(r,g,b,a)", "hsl(h,s,l)",
// "hsla(h,s,l,a)" and the CSS named colours (any case) with "transparent". operator<< writes
// "#rrggbbaa".

#include <cstdint>
#include <iosfwd>
#include <string_view>

class Color
{
public:
    // Opaque white.
    constexpr Color() noexcept = default;
    // Low byte of each argument / 255.
    constexpr Color(int r, int g, int b, int a = 255) noexcept { setRGBA(r, g, b, a); }
    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    constexpr Color(uint32_t rgba) noexcept { setRGBA(rgba); }
    // Parses the text; text that is no colour gives opaque white. The parser's exceptions
    // (stdext::string_error, std::invalid_argument, std::out_of_range) pass through.
    explicit Color(std::string_view text);

    constexpr void setRGBA(int r, int g, int b, int a) noexcept
    {
        m_r = byteToFloat(r);
        m_g = byteToFloat(g);
        m_b = byteToFloat(b);
        m_a = byteToFloat(a);
        update();
    }
    constexpr void setRGBA(uint32_t rgba) noexcept
    {
        setRGBA(int(rgba & 0xff), int((rgba >> 8) & 0xff), int((rgba >> 16) & 0xff), int(rgba >> 24));
    }
    constexpr void setRed(int r) noexcept
    {
        m_r = byteToFloat(r);
        update();
    }
    constexpr void setGreen(int g) noexcept
    {
        m_g = byteToFloat(g);
        update();
    }
    constexpr void setBlue(int b) noexcept
    {
        m_b = byteToFloat(b);
        update();
    }
    constexpr void setAlpha(int a) noexcept
    {
        m_a = byteToFloat(a);
        update();
    }
    // Stored unchanged (no clamping); packing wraps values outside 0..1.
    constexpr void setAlpha(float a) noexcept
    {
        m_a = a;
        update();
    }
    // The four float channels at once, stored unchanged (no clamping), then packed.
    constexpr void setRGBAF(float r, float g, float b, float a) noexcept
    {
        m_r = r;
        m_g = g;
        m_b = b;
        m_a = a;
        update();
    }

    // Recompute the packed word from the floats: channel * 255 truncated, low byte kept.
    constexpr void update() noexcept
    {
        m_rgba = floatToByte(m_r) | (floatToByte(m_g) << 8) | (floatToByte(m_b) << 16) | (floatToByte(m_a) << 24);
    }

    // Channel * 255 truncated (callers take the low byte).
    constexpr int r() const noexcept { return floatToInt(m_r); }
    constexpr int g() const noexcept { return floatToInt(m_g); }
    constexpr int b() const noexcept { return floatToInt(m_b); }
    constexpr int a() const noexcept { return floatToInt(m_a); }
    constexpr float rF() const noexcept { return m_r; }
    constexpr float gF() const noexcept { return m_g; }
    constexpr float bF() const noexcept { return m_b; }
    constexpr float aF() const noexcept { return m_a; }
    constexpr uint32_t rgba() const noexcept { return m_rgba; }

    constexpr bool operator==(const Color& other) const noexcept { return m_rgba == other.m_rgba; }

    // The colour words of the parser.
    // The 6x6x6 palette of the game's 8-bit colour indices: 1 to 215 give each channel
    // ((i / 36, i / 6, i) mod 6) * 51 scaled by the brightness, opaque; any other index gives
    // transparent black.
    static Color from8bit(int index, float brightness = 1.0f)
    {
        if (index < 1 || index > 215)
            return Color(0, 0, 0, 0);
        const auto channel = [brightness](int v) {
            const float c = float(v * 51) * brightness;
            return c >= 255.0f ? 255 : c > 0.0f ? int(c) : 0; // NaN gives 0
        };
        return Color(channel(index / 36 % 6), channel(index / 6 % 6), channel(index % 6), 255);
    }

    static const Color alpha, black, white, red, darkRed, green, darkGreen, blue, darkBlue, pink, darkPink, yellow,
        darkYellow, teal, darkTeal, gray, darkGray, lightGray, orange;

private:
    static constexpr float byteToFloat(int v) noexcept { return float(v & 0xff) / 255.0f; }
    static constexpr int floatToInt(float v) noexcept
    {
        const float scaled = v * 255.0f;
        // Out-of-range and NaN channels (only reachable through setAlpha(float)) must not be
        // converted directly: that is undefined behaviour.
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
            return 0;
        return int(scaled);
    }
    static constexpr uint32_t floatToByte(float v) noexcept { return uint32_t(floatToInt(v)) & 0xff; }

    float m_r = 1.0f;
    float m_g = 1.0f;
    float m_b = 1.0f;
    float m_a = 1.0f;
    uint32_t m_rgba = 0xffffffff;
};

// Reads one colour. On text that is no colour the colour is unchanged and the stream is moved
// back to the start of the rejected token (the fail bit is not set by this operator).
std::istream& operator>>(std::istream& in, Color& color);
// Writes "#rrggbbaa" in lower case; leaves the stream in decimal mode with a blank fill.
std::ostream& operator<<(std::ostream& out, const Color& color);

inline constexpr Color Color::alpha{0, 0, 0, 0};
inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::red{255, 0, 0, 255};
inline constexpr Color Color::darkRed{128, 0, 0, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::darkGreen{0, 128, 0, 255};
inline constexpr Color Color::blue{0, 0, 255, 255};
inline constexpr Color Color::darkBlue{0, 0, 128, 255};
inline constexpr Color Color::pink{255, 0, 255, 255};
inline constexpr Color Color::darkPink{128, 0, 128, 255};
inline constexpr Color Color::yellow{255, 255, 0, 255};
inline constexpr Color Color::darkYellow{128, 128, 0, 255};
inline constexpr Color Color::teal{0, 255, 255, 255};
inline constexpr Color Color::darkTeal{0, 128, 128, 255};
inline constexpr Color Color::gray{160, 160, 160, 255};
inline constexpr Color Color::darkGray{128, 128, 128, 255};
inline constexpr Color Color::lightGray{192, 192, 192, 255};
inline constexpr Color Color::orange{255, 140, 0, 255};
