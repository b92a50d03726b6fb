#pragma once

// The sound debug snapshot: the state of the audio output as one value record (channels,
// playing sources, item ambience sounds and the recent protocol sound events), which Lua gets
// as a table from g_sounds.getDebugSnapshot. Plain values with no references into the live
// sound objects. The event record is also the element of the manager's recent-event history.

#include <cstdint>
#include <string>
#include <vector>

#include "util/geometry.h"

// A map position as the sound system sees it: the game's positions converted at its edge.
struct SoundPosition
{
    uint16_t x = 65535;
    uint16_t y = 65535;
    uint8_t z = 255;

    bool isValid() const { return x != 65535 && y != 65535 && z <= 15; }
    bool operator==(const SoundPosition&) const = default;
};

struct SoundDebugChannel
{
    int32_t id = 0;
    std::string name;
    float gain = 1.0f;
    bool enabled = true;
    int32_t activeSources = 0;
    float activity = 0;
};

struct SoundDebugSource
{
    std::string name;
    std::string channelName;
    std::string kind;
    int32_t channelId = 0;
    float gain = 0;
    Point position;
    bool relative = false;
    bool looping = false;
    bool streaming = false;
    bool combined = false;
};

struct SoundDebugItem
{
    uint16_t itemId = 0;
    uint32_t effectId = 0;
    uint32_t audioFileId = 0;
    uint32_t itemCount = 0;
    float distance = 0;
    SoundPosition position;
    std::string fileName;
};

struct SoundDebugEvent
{
    uint16_t soundEffectId = 0;
    uint32_t audioFileId = 0;
    uint8_t soundSource = 0;
    uint32_t channelId = 0;
    float gain = 0;
    float distance = 0;
    uint64_t timestamp = 0;
    uint32_t ageMs = 0;
    bool secondary = false;
    SoundPosition position;
    std::string fileName;
};

struct SoundDebugSnapshot
{
    bool audioEnabled = false;
    bool debugMode = false;
    int32_t masterVolume = 100;
    float masterActivity = 0;
    int32_t totalSources = 0;
    std::vector<SoundDebugChannel> channels;
    std::vector<SoundDebugSource> sources;
    std::vector<SoundDebugItem> items;
    std::vector<SoundDebugEvent> events;
};

// The orders of the sorted lists: a strict weak order also for gains and distances that are
// not numbers (they sort last), so a sort never reads out of range.
bool sourceRowBefore(const SoundDebugSource& a, const SoundDebugSource& b);
bool itemRowBefore(const SoundDebugItem& a, const SoundDebugItem& b);
