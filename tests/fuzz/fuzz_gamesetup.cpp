// Arbitrary bytes as the game setup document "/data/setup", read by the game configuration as
// the client reads it at start-up, then its fonts resolved as Lua's "loadFonts" resolves them
// (TrueType descriptors parsed; no font file exists, so each stays a name). Besides not
// crashing or hanging: no value that others divide by (the sprite size, the frame times) is 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "scratchdir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad values are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::ScratchDir::write("data/setup.luml", std::string_view(reinterpret_cast<const char*>(data), size));

    // Every input starts from the built-in defaults, as a fresh start does.
    g_gameConfig.reset();
    g_gameConfig.init();
    if (g_gameConfig.getSpriteSize() == 0 || g_gameConfig.getInvisibleTicksPerFrame() == 0 ||
        g_gameConfig.getItemTicksPerFrame() == 0 || g_gameConfig.getEffectTicksPerFrame() == 0 ||
        g_gameConfig.getMissileTicksPerFrame() == 0) {
        std::fprintf(stderr, "a divisor of 0 from the setup\n");
        std::abort();
    }
    g_gameConfig.loadFonts();
    g_gameConfig.terminate();
    return 0;
}
