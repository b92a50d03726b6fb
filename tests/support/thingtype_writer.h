#pragma once

// Writer of thing-type files for tests and benchmarks: records of attributes and frame groups
// in the layout that a client version and its game features select.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace thingfile {

struct Layout
{
    uint16_t version = 1098;
    bool u32Sprites = true;      // feature 18
    bool animations = true;      // feature 59
    bool creatureGroups = false; // feature 71
};

struct Animation
{
    uint8_t synchronized = 1;
    int32_t loopCount = 0;
    int8_t startPhase = 0;
    std::vector<std::pair<uint32_t, uint32_t>> durations; // one per phase
};

struct Group
{
    uint8_t type = 0; // written only with creature groups
    uint8_t width = 1, height = 1, exactSize = 32;
    uint8_t layers = 1, patternX = 1, patternY = 1, patternZ = 1, phases = 1;
    std::optional<Animation> animation; // written when phases > 1 and the layout has animations
    std::vector<uint32_t> sprites;      // padded with ascending ids up to the group's count
};

// Little-endian byte sink.
class Bytes
{
public:
    Bytes& u8(uint8_t v)
    {
        m_data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& str(const std::string& s)
    {
        u16(uint16_t(s.size()));
        m_data += s;
        return *this;
    }
    const std::string& data() const { return m_data; }
    std::string& data() { return m_data; }

private:
    std::string m_data;
};

struct Record
{
    Bytes attributes;    // raw codes with their payloads, without the end code
    bool endCode = true; // append 255
    std::vector<Group> groups{Group{}};
};


struct File
{
    uint32_t signature = 0x4a10;
    // Records per category; items start at id 100, the others at 1.
    std::vector<Record> items, creatures, effects, missiles;
    // Highest ids written in the header; by default the ids the records fill.
    std::optional<uint16_t> counts[4];
};

// One record; creature is the category test of the group count.
inline void writeRecord(Bytes& out, const Record& record, const Layout& layout, bool creature)
{
    out.data() += record.attributes.data();
    if (record.endCode)
        out.u8(255);
    const bool groups = creature && layout.creatureGroups;
    if (groups)
        out.u8(static_cast<uint8_t>(record.groups.size()));
    uint32_t nextSprite = 1;
    for (const Group& g : record.groups) {
        if (groups)
            out.u8(g.type);
        out.u8(g.width).u8(g.height);
        if (g.width > 1 || g.height > 1)
            out.u8(g.exactSize);
        out.u8(g.layers).u8(g.patternX).u8(g.patternY);
        if (layout.version >= 755)
            out.u8(g.patternZ);
        out.u8(g.phases);
        if (g.phases > 1 && layout.animations) {
            const Animation a = g.animation.value_or(Animation{});
            out.u8(a.synchronized).u32(static_cast<uint32_t>(a.loopCount)).u8(static_cast<uint8_t>(a.startPhase));
            for (uint8_t p = 0; p < g.phases; ++p) {
                const auto d = p < a.durations.size() ? a.durations[p] : std::pair<uint32_t, uint32_t>{100, 100};
                out.u32(d.first).u32(d.second);
            }
        }
        const size_t count = size_t(g.width) * g.height * g.layers * g.patternX * g.patternY *
                             (layout.version >= 755 ? g.patternZ : 1) * g.phases;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = i < g.sprites.size() ? g.sprites[i] : nextSprite++;
            if (layout.u32Sprites)
                out.u32(id);
            else
                out.u16(static_cast<uint16_t>(id));
        }
    }
}

// The smallest world the game-session tests log into: a ground (speed 150) as item 100 and a
// four-direction outfit as creature 1; callers add their own records after these.
inline File groundAndOutfit()
{
    File file;
    Record ground;
    ground.attributes.u8(0).u16(150);
    file.items.push_back(ground);
    Record outfit;
    outfit.groups[0].patternX = 4;
    file.creatures.push_back(outfit);
    return file;
}

// The layout of client 860: 16-bit sprite ids and no animation data.
inline Layout layout860()
{
    Layout layout;
    layout.version = 860;
    layout.u32Sprites = false;
    layout.animations = false;
    return layout;
}

inline std::string writeFile(const File& file, const Layout& layout)
{
    Bytes out;
    out.u32(file.signature);
    const std::vector<Record>* lists[4] = {&file.items, &file.creatures, &file.effects, &file.missiles};
    for (int c = 0; c < 4; ++c) {
        const size_t first = c == 0 ? 100 : 1;
        out.u16(file.counts[c].value_or(static_cast<uint16_t>(first + lists[c]->size() - 1)));
    }
    for (int c = 0; c < 4; ++c)
        for (const Record& r : *lists[c])
            writeRecord(out, r, layout, c == 1);
    return out.data();
}

// The smallest login world (above) as a file of client 860, which a client-run script loads
// before it switches to its profile's versions.
inline std::string groundAndOutfitFile() { return writeFile(groundAndOutfit(), layout860()); }

} // namespace thingfile
