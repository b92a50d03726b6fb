/*
 * Turns an outfit colour index into a palette colour. The palette has seven rows of 19: the row
 * fixes saturation and intensity, and the place within the row picks a grey or one of 18 hues. The
 * first lookup computes all 133 entries into a table, and each lookup then reads from it.
 */
#include "game/things/outfit.h"

#include <array>

namespace {

constexpr int HueCount = 19;

constexpr int ColorCount = 133;

int toByte(double channel) { return static_cast<int>(channel * 255); }

Color computeOutfitColor(int index)
{
    const int h = index % HueCount;
    const int row = index / HueCount;

    if (h == 0) {
        // The first column is a grey ramp from white down.
        const float i = 1.0f - (static_cast<float>(index) / 19.0f) / 7.0f;
        // Index 19 gives 1 - 1/7 = 0.857, so grey 218.
        const int grey = static_cast<int>(i * 255);
        return Color(grey, grey, grey, 255);
    }

    static constexpr double saturation[7] = {0.25, 0.25, 0.5, 0.667, 1.0, 1.0, 1.0};
    static constexpr double intensity[7] = {1.0, 0.75, 0.75, 0.75, 1.0, 0.75, 0.5};
    // Index 94 is place 18 of row 4: H is 1.0, lo is 0 and t is 6, so the last branch gives (255,
    // 0, 0).
    const double H = h / 18.0;
    const double s = saturation[row];
    const double i = intensity[row];
    const double lo = (1 - s) * i;
    const double span = i - lo;
    const double t = 6 * H;

    double r, g, b;
    if (H < 1.0 / 6.0) {
        r = i, g = lo + span * t, b = lo;
    } else if (H < 1.0 / 3.0) {
        r = i - span * (t - 1), g = i, b = lo;
    } else if (static_cast<float>(H) < 0.5f) {
        r = lo, g = i, b = lo + span * (t - 2);
    } else if (H < 2.0 / 3.0) {
        r = lo, g = i - span * (t - 3), b = i;
    } else if (H < 5.0 / 6.0) {
        r = lo + span * (t - 4), g = lo, b = i;
    } else {
        r = i, g = lo, b = i - span * (t - 5);
    }
    return Color(toByte(r), toByte(g), toByte(b), 255);
}

} // namespace

// Computed once: paperdolls and outfits ask for colours in every drawn frame.
Color getOutfitColor(int index)
{
    static const std::array<Color, ColorCount> table = [] {
        std::array<Color, ColorCount> colors;
        for (int i = 0; i < ColorCount; ++i)
            colors[size_t(i)] = computeOutfitColor(i);
        return colors;
    }();
    if (index < 0 || index >= ColorCount)
        index = 0;
    return table[size_t(index)];
}
