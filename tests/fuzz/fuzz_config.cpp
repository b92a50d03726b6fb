// Arbitrary bytes as "config.ini", read at start-up as the application reads it (through the
// resource manager, into a record of built-in defaults), then handed to the game configuration
// as the client hands it over. Besides not crashing: the atlas bound is never below 2048, and
// each font the file names (a non-empty value) replaces the game configuration's font of that
// role while an empty one keeps the font the game configuration had.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config/configmanager.h"
#include "app/config/graphicssettings.h"
#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "scratchdir.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkFont(const std::string& setting, const std::string& inUse, const std::string& fromSetup, const char* what)
{
    if (inUse != (setting.empty() ? fromSetup : setting))
        fail(what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refusals are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::ScratchDir::write("config.ini", std::string_view(reinterpret_cast<const char*>(data), size));

    // Every input starts from the built-in record, as a fresh start does.
    ConfigManager configs;
    configs.loadPublicConfig("config.ini");
    const PublicConfig& config = configs.getPublicConfig();
    if (config.graphics.maxAtlasSize < 2048)
        fail("an atlas bound below 2048");

    // The fonts as the game configuration applies them, over its own defaults (no setup file).
    const GameConfig defaults;
    g_gameConfig.reset();
    g_configs = configs;
    g_gameConfig.init();
    const PublicConfig::Font& font = config.font;
    checkFont(font.widget, g_gameConfig.getWidgetTextFontName(), defaults.getWidgetTextFontName(), "widget font");
    checkFont(font.staticText, g_gameConfig.getStaticTextFontName(), defaults.getStaticTextFontName(),
              "static text font");
    checkFont(font.animatedText, g_gameConfig.getAnimatedTextFontName(), defaults.getAnimatedTextFontName(),
              "animated text font");
    checkFont(font.creatureText, g_gameConfig.getCreatureNameFontName(), defaults.getCreatureNameFontName(),
              "creature text font");
    checkFont(font.itemCount, g_gameConfig.getItemCountFontName(), defaults.getItemCountFontName(), "item count font");
    g_gameConfig.terminate();
    g_configs = ConfigManager();
    return 0;
}
