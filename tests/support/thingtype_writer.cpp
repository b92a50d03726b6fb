#include "support/thingtype_writer.h"

namespace thingfile {

void writeRecord(Bytes& out, const Record& record, const Layout& layout, bool creature)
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

std::string writeFile(const File& file, const Layout& layout)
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

} // namespace thingfile
