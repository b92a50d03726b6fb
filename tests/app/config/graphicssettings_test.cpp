/*
 * Feeds INI text to loadPublicConfig and checks the atlas sizes and font names that come out. The
 * file reader is passed in as a callback, so no file is needed: loadText returns the text of the
 * case, and the last test throws instead. Sizes are limited to a range, while unusable input
 * leaves the defaults in place.
 */
#include "app/config/graphicssettings.h"
#include "core/logging/logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

PublicConfig loadText(const std::string& text)
{
    PublicConfig config;
    loadPublicConfig(config, "config.ini", [&](const std::string&) { return text; });
    return config;
}

std::string lastLogLine() { return g_logger.getHistory().empty() ? "" : g_logger.getHistory().back().message; }

} // namespace

// maxAtlasSize is kept within 2048 to 65535: 1024, 0 and -5 become 2048, while 2049 stays. The
// other two are kept within -32768 to 32767, so -1 passes unchanged. Text that is no number, or an
// empty value, gives the default 8192 and not the lower limit. Section and key names match in any
// letter case, and a key under another section is ignored.
TEST(GraphicsSettings, AtlasSizes)
{
    const struct
    {
        std::string text;
        int maxAtlas, mapAtlas, foregroundAtlas;
    } cases[] = {
        {"", 8192, 0, 2048},
        {"[graphics]\nmaxAtlasSize=8192\nmapAtlasSize=0\nforegroundAtlasSize=2048\n", 8192, 0, 2048},
        {"[graphics]\nmaxAtlasSize=1024\n", 2048, 0, 2048},
        {"[graphics]\nmaxAtlasSize=0\n", 2048, 0, 2048},
        {"[graphics]\nmaxAtlasSize=-5\n", 2048, 0, 2048},
        {"[graphics]\nmaxAtlasSize=2049\n", 2049, 0, 2048},
        {"[graphics]\nmaxAtlasSize=4096\nmapAtlasSize=-1\nforegroundAtlasSize=16384\n", 4096, -1, 16384},
        {"[graphics]\nmaxAtlasSize=abc\n", 8192, 0, 2048},
        {"[graphics]\nmaxAtlasSize=\n", 8192, 0, 2048},
        {"[Graphics]\nMAXATLASSIZE=3000\n", 3000, 0, 2048},
        {"[font]\nmaxAtlasSize=3000\n", 8192, 0, 2048},
        // Out of 16-bit range: clamped, never wrapped to the low bits (70000 would be 4464).
        {"[graphics]\nmaxAtlasSize=70000\nmapAtlasSize=40000\nforegroundAtlasSize=-40000\n", 65535, 32767, -32768},
        {"[graphics]\nmaxAtlasSize=65536\n", 65535, 0, 2048},
        {"[graphics]\nmaxAtlasSize=99999999999999999999\n", 65535, 0, 2048},
        // A malformed line does not stop the reading.
        {"[graphics]\nthis line is broken\nmaxAtlasSize=4096\n", 4096, 0, 2048},
    };
    for (const auto& c : cases) {
        const PublicConfig config = loadText(c.text);
        EXPECT_EQ(config.graphics.maxAtlasSize, c.maxAtlas) << c.text;
        EXPECT_EQ(config.graphics.mapAtlasSize, c.mapAtlas) << c.text;
        EXPECT_EQ(config.graphics.foregroundAtlasSize, c.foregroundAtlas) << c.text;
    }
}

TEST(GraphicsSettings, FontNames)
{
    const PublicConfig config = loadText("[font]\nwidget=verdana-11px-antialised\nstatic-text=\n"
                                         "animated-text=a\ncreature-text=c\nITEM-COUNT=verdana-11px-rounded\n");
    EXPECT_EQ(config.font.widget, "verdana-11px-antialised");
    EXPECT_EQ(config.font.staticText, "") << "an empty value keeps the font of the game configuration";
    EXPECT_EQ(config.font.animatedText, "a");
    EXPECT_EQ(config.font.creatureText, "c");
    // The upper-case ITEM-COUNT key fills the same field as a lower-case one would.
    EXPECT_EQ(config.font.itemCount, "verdana-11px-rounded");
}

TEST(GraphicsSettings, UnreadableFileLogsAndKeepsDefaults)
{
    PublicConfig config;
    // A value that differs from the default shows that a failed read leaves the caller's config as
    // it was, rather than resetting it.
    config.font.widget = "kept";
    loadPublicConfig(config, "config.ini",
                     [](const std::string& name) -> std::string { throw std::runtime_error("no file " + name); });
    // The loader catches the reader's exception and logs its text after the file name.
    EXPECT_EQ(lastLogLine(), "Failed to parse public config 'config.ini': no file config.ini");
    EXPECT_EQ(config.graphics.maxAtlasSize, 8192);
    EXPECT_EQ(config.font.widget, "kept");
}
