/*
 * Converts text from the settings document into numbers and switches. getSetting fetches the text,
 * the parse functions convert it or fall back to the caller's default, and refresh stores the
 * results in the two arrays. Lookups by key read those arrays, so an edited setting shows only
 * after the next refresh.
 */
#include "sound/soundsettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/config/config.h"
#include "app/config/configmanager.h"

namespace {

std::string_view trim(std::string_view text)
{
    // The cast matters: std::isspace is undefined for the negative values a signed char gives to
    // bytes above 127.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

int32_t ProtocolSoundSettings::volume(std::string_view key) const
{
    // The key's place in the list is also its index in volumes, so both must keep the same order.
    const auto it = std::find(kVolumeKeys.begin(), kVolumeKeys.end(), key);
    return it != kVolumeKeys.end() ? volumes[it - kVolumeKeys.begin()] : 100;
}

bool ProtocolSoundSettings::enabled(std::string_view key) const
{
    const auto it = std::find(kSwitchKeys.begin(), kSwitchKeys.end(), key);
    return it != kSwitchKeys.end() ? switches[it - kSwitchKeys.begin()] : true;
}

void ProtocolSoundSettings::refresh()
{
    for (size_t i = 0; i < kVolumeKeys.size(); ++i)
        volumes[i] = getIntSetting(std::string(kVolumeKeys[i]), 100);
    // The console-message switch defaults to the interface-interaction notification switch.
    const bool interactions = getBoolSetting("soundNotificationUIInteractions", true);
    for (size_t i = 0; i < kSwitchKeys.size(); ++i) {
        // The fallback counts only when the console key is absent or unreadable.
        const bool fallback = kSwitchKeys[i] == "soundNotificationConsoleMessages" ? interactions : true;
        switches[i] = getBoolSetting(std::string(kSwitchKeys[i]), fallback);
    }
}

std::string getSetting(const std::string& key)
{
    const ConfigPtr settings = g_configs.getSettings();
    return settings ? settings->getValue(key) : std::string();
}

int parseIntSetting(std::string_view text, int defaultValue)
{
    text = trim(text);
    if (text.empty())
        return defaultValue;
    // std::from_chars accepts a minus but no plus, so the plus goes here: "+5" gives 5, "+-5" the
    // default.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return defaultValue;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "12abc" gives 12, as parsing stops at the first non-digit; "3000000000" overflows and gives
    // the default.
    if (error != std::errc() || end == text.data())
        return defaultValue;
    return value;
}

int getIntSetting(const std::string& key, int defaultValue) { return parseIntSetting(getSetting(key), defaultValue); }

bool parseBoolSetting(std::string_view text, bool defaultValue)
{
    text = trim(text);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true" || lower == "1")
        return true;
    if (lower == "false" || lower == "0")
        return false;
    return defaultValue;
}

bool getBoolSetting(const std::string& key, bool defaultValue)
{
    return parseBoolSetting(getSetting(key), defaultValue);
}
