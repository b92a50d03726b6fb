// Reads arbitrary bytes as the pixel runs of a sprite record (with and without alpha bytes, at
// a few sprite sizes) and as a sprite sheet file. Nothing may crash, hang or read outside the
// input; a sheet either decodes or throws stdext::exception.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/logging/logger.h"
#include "game/things/spriteappearances.h"
#include "game/things/spritemanager.h"
#include "util/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;

    // The first byte picks the reading: bit 0 sheet or record, bit 1 alpha, bits 2-3 the size.
    const uint8_t selector = data[0];
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    if (selector & 1) {
        static const std::unique_ptr<uint8_t[]> pixels(new uint8_t[SpriteSheet::SheetBytes]);
        try {
            SpriteAppearances::decodeSheet(std::string_view(reinterpret_cast<const char*>(bytes), length),
                                           pixels.get());
        } catch (const stdext::exception&) {
        }
        return 0;
    }
    static constexpr int sides[] = {32, 64, 1, 0};
    const uint32_t n = static_cast<uint32_t>(length > 0xffff ? 0xffff : length);
    SpriteManager::decodeRuns(bytes, n, sides[(selector >> 2) & 3], (selector & 2) != 0);
    return 0;
}
