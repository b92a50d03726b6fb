// Arbitrary text as a bitmap-font descriptor over glyph sheets made at start-up. Every number
// of a descriptor must be checked before it is used: a bad descriptor is refused with
// stdext::exception, a loaded font lays text out without reading outside its sheet.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "graphics/image.h"
#include "luml/lumldocument.h"
#include "util/exception.h"
#include "scratchdir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    const std::filesystem::path dir = fuzzscratch::make("font");
    g_resources.init("fuzz");
    g_resources.addSearchPath(dir.generic_string() + "/");
    g_resources.setWriteDir(dir.generic_string() + "/");
    // A 16-column sheet of 8x16 cells with some ink, and a tiny one.
    Image sheet(Size(128, 224));
    for (int i = 0; i < 224; i += 3)
        sheet.getPixelData()[(size_t(i) * 128 + (i * 7) % 128) * 4 + 3] = 255;
    sheet.savePNG("/sheet.png");
    Image(Size(8, 8)).savePNG("/small.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const LUMLDocumentPtr doc = LUMLDocument::parseString(text, "/fuzz.lufont");
        const LUMLNodePtr node = doc->get("Font");
        if (!node)
            return 0;
        auto font = std::make_shared<BitmapFont>("fuzz");
        font->load(node);
        (void)font->measureText("The quick brown fox\njumps over\tthe lazy dog \x7f\xff");
    } catch (const stdext::exception&) {
    }
    return 0;
}
