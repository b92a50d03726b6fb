#pragma once

// "config.ini": the graphics and font settings read once, on the main thread, while the
// application initialises (before Lua, the window and the graphics exist). Never written.
// After that the record is only read, from any thread, without a lock.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct PublicConfig
{
    struct Graphics
    {
        uint16_t maxAtlasSize = 8192;       // upper bound of every texture atlas, at least 2048
        int16_t mapAtlasSize = 0;           // 0: device maximum; negative: no map atlas
        int16_t foregroundAtlasSize = 2048; // same rules, for the foreground atlas
    };
    struct Font
    {
        // Each non-empty name replaces the game configuration's font of that role.
        std::string widget;
        std::string staticText;
        std::string animatedText;
        std::string creatureText;
        std::string itemCount;
    };

    Graphics graphics;
    Font font;
};

// Reads `file` through the resource manager and applies it to `config`. Every failure is
// logged at error level and leaves the fields not yet read as they were; none is fatal.
void loadPublicConfig(PublicConfig& config, const std::string& file);

// The same with the file read by `readFile` (which throws when the file cannot be read).
void loadPublicConfig(PublicConfig& config, const std::string& file,
                      const std::function<std::string(const std::string&)>& readFile);
