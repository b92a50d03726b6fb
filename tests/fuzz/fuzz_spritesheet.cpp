// Arbitrary bytes as a sprite sheet file of the appearances catalogue, loaded as the sprite
// requests of the client load it (SpriteAppearances::loadSpriteSheet from the assets folder on
// the first request for one of its sprites), then its sprites cut out. A sheet beside it names
// a file that does not exist. Besides not crashing, hanging or reading outside the file:
// - a sheet that does not load answers null for every sprite and stays unloaded, so a later
//   request tries again; a missing file likewise;
// - a loaded sheet answers an image of its type's sprite size for each position it holds and
//   null past them, and a second load finds it loaded;
// - ids outside every sheet, and id 0, answer null.
//
// Input: two selector bytes, then the file.
//   byte 0  the sheet's sprite type: byte % 40 - 2 (-2 to 37: outside 0..35 counts as 32 x 32)
//   byte 1  the sheet's last id: first id + byte * 2 (the sheet may claim more than it holds)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/logging/logger.h"
#include "game/things/spriteappearances.h"
#include "graphics/image.h"
#include "scratchdir.h"

namespace {

[[noreturn]] void fail(const char* what, int id)
{
    std::fprintf(stderr, "%s (sprite %d)\n", what, id);
    std::abort();
}

constexpr int kFirstId = 1000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused sheets are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int type = data[0] % 40 - 2;
    const int lastId = kFirstId + data[1] * 2;
    fuzzinput::ScratchDir::write("things/sheet.lzma",
                                 std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));

    const auto sheet = std::make_shared<SpriteSheet>(kFirstId, lastId, type, "sheet.lzma");
    const auto missing = std::make_shared<SpriteSheet>(lastId + 1, lastId + 10, 0, "missing.lzma");
    g_spriteAppearances.setSheets({sheet, missing}, lastId + 11, "/things/");

    const Size spriteSize = sheet->getSpriteSize();
    const int perSheet = sheet->getSpritesPerSheet();
    // The first positions, the last one the sheet holds, the first past it, the last id.
    std::vector<int> ids = {kFirstId, kFirstId + 1, kFirstId + perSheet - 1, kFirstId + perSheet, lastId};
    for (const int id : ids) {
        if (id > lastId)
            continue;
        const ImagePtr image = g_spriteAppearances.getSpriteImage(id);
        const bool holds = id - kFirstId < perSheet;
        if (!sheet->isLoaded()) {
            if (image)
                fail("a sheet that did not load gave an image", id);
            if (sheet->state.load() != 0)
                fail("a sheet that did not load is not back to unloaded", id);
            continue;
        }
        if (holds && (!image || image->getSize() != spriteSize))
            fail("a loaded sheet gave no image of its sprite size", id);
        if (!holds && image)
            fail("a sheet gave an image past the sprites it holds", id);
    }
    if (sheet->isLoaded() && !g_spriteAppearances.loadSpriteSheet(sheet))
        fail("a loaded sheet did not load again", kFirstId);
    for (const int id : {0, kFirstId - 1, lastId + 1, lastId + 11})
        if (g_spriteAppearances.getSpriteImage(id))
            fail("an id of no sheet, or of a sheet without its file, gave an image", id);
    if (missing->state.load() != 0)
        fail("a sheet without its file is not back to unloaded", lastId + 1);
    g_spriteAppearances.unload();
    return 0;
}
