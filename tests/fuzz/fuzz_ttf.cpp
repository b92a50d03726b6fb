// Reads arbitrary bytes as a TrueType font file and rasterises its glyph sheet through the
// font loader, at a pixel size and stroke chosen by the input. Nothing may crash, hang or
// read outside the file; a refused file answers no font, a sheet too large for the card throws.
//
// The card's maximum texture size bounds the sheet, and only a started graphics knows it: the
// target makes a hidden GL context first and so needs an X display (run it under xvfb-run, as
// the corpus replay is). Without one, a font of a few kilobytes at 48 pixels asks for a sheet
// of gigabytes, which the client never builds.
//
// Input: two selector bytes, then the font file.
//   byte 0  pixel size: 1 + byte % 48 (sizes 0 and negative ones are refused too: 0 when 255)
//   byte 1  stroke width: byte % 4 (bit 7: the outline colour is opaque red instead of black)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/ttfloader.h"
#include "support/glcontext.h"
#include "util/exception.h"
#include "scratchdir.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("ttf");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    if (!gltest::makeHiddenGlContext(64, 64)) {
        std::fprintf(stderr, "fuzz_ttf needs an X display with GL (xvfb-run): the glyph sheet's bound is the card's\n");
        std::abort();
    }
    TTFLoader::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int pixels = data[0] == 255 ? 0 : 1 + data[0] % 48;
    const int stroke = data[1] % 4;
    const Color strokeColor = (data[1] & 0x80) ? Color(255, 0, 0) : Color::black;
    std::ofstream(g_dir / "fuzz.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));
    try {
        const BitmapFontPtr font = TTFLoader::load("/fuzz.ttf", pixels, stroke, strokeColor);
        if (font) {
            // The sheet's glyph boxes for every byte and a line of text measured with them.
            std::string text;
            for (int c = 0; c < 256; ++c)
                text.push_back(char(c));
            (void)font->measureText(text);
        }
    } catch (const stdext::exception&) {
        // A sheet larger than the card's textures is refused by throwing.
    }
    return 0;
}
