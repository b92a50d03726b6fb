#include "app/config/graphicssettings.h"

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>

#include <ini.h>

namespace {

// The INI text as inih hands it over: section and key names lower-cased (they match without
// regard to case), a repeated key joined to the earlier value with a line break.
class IniValues
{
public:
    explicit IniValues(const std::string& text)
    {
        m_result = ini_parse_string(text.c_str(), &IniValues::onValue, this);
    }

    // Negative: the text could not be processed at all; positive: first malformed line.
    int parseResult() const { return m_result; }

    long getInteger(std::string_view section, std::string_view name, long fallback) const
    {
        const std::string* value = find(section, name);
        if (!value)
            return fallback;
        const char* begin = value->c_str();
        char* end = nullptr;
        const long n = std::strtol(begin, &end, 0); // "0x.." hex as inih's reader does
        return end > begin ? n : fallback;
    }

    std::string get(std::string_view section, std::string_view name, const std::string& fallback) const
    {
        const std::string* value = find(section, name);
        return value ? *value : fallback;
    }

private:
    static std::string key(std::string_view section, std::string_view name)
    {
        std::string k;
        k.reserve(section.size() + name.size() + 1);
        for (char c : section)
            k += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        k += '=';
        for (char c : name)
            k += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return k;
    }

    const std::string* find(std::string_view section, std::string_view name) const
    {
        const auto it = m_values.find(key(section, name));
        return it == m_values.end() ? nullptr : &it->second;
    }

    static int onValue(void* user, const char* section, const char* name, const char* value)
    {
        if (!name) // a section start without keys
            return 1;
        auto& values = static_cast<IniValues*>(user)->m_values;
        std::string& slot = values[key(section, name)];
        if (!slot.empty())
            slot += '\n';
        slot += value ? value : "";
        return 1;
    }

    std::map<std::string, std::string> m_values;
    int m_result = 0;
};

// Values that do not fit a 16-bit field are clamped to its range: keeping the low 16 bits
// would turn 70000 into 4464 and 65536 into 0 (an atlas of size 0).
template<typename Field>
Field clampTo(long value)
{
    return static_cast<Field>(
        std::clamp<long>(value, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max()));
}

} // namespace

void loadPublicConfig(PublicConfig& config, const std::string& file,
                      const std::function<std::string(const std::string&)>& readFile)
{
    try {
        const IniValues ini(readFile(file));
        if (ini.parseResult() < 0) {
            g_logger.error("Failed to read config luml '{}''", file);
            return;
        }

        auto& graphics = config.graphics;
        const long maxAtlas = ini.getInteger("graphics", "maxAtlasSize", graphics.maxAtlasSize);
        graphics.maxAtlasSize = clampTo<uint16_t>(maxAtlas > 2048 ? maxAtlas : 2048);
        graphics.mapAtlasSize = clampTo<int16_t>(ini.getInteger("graphics", "mapAtlasSize", graphics.mapAtlasSize));
        graphics.foregroundAtlasSize =
            clampTo<int16_t>(ini.getInteger("graphics", "foregroundAtlasSize", graphics.foregroundAtlasSize));

        auto& font = config.font;
        font.widget = ini.get("font", "widget", font.widget);
        font.staticText = ini.get("font", "static-text", font.staticText);
        font.animatedText = ini.get("font", "animated-text", font.animatedText);
        font.creatureText = ini.get("font", "creature-text", font.creatureText);
        font.itemCount = ini.get("font", "item-count", font.itemCount);
    } catch (const std::exception& e) {
        g_logger.error("Failed to parse public config '{}': {}", file, e.what());
    }
}

void loadPublicConfig(PublicConfig& config, const std::string& file)
{
    loadPublicConfig(config, file, [](const std::string& name) { return g_resources.readFileContents(name); });
}
