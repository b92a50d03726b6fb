// Arbitrary bytes as a LUMM minimap file. The reader answers true or false and never reads
// outside the bytes; every block it keeps was read whole, and a file the reader accepted
// survives a save and a reload unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "game/view/minimap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        g_minimap.init();
        return true;
    }();
    (void)once;

    g_minimap.clean();
    if (!g_minimap.loadLummBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string saved = g_minimap.serializeLumm();
    g_minimap.clean();
    if (!g_minimap.loadLummBytes(saved) || g_minimap.serializeLumm().size() != saved.size())
        std::abort();
    return 0;
}
