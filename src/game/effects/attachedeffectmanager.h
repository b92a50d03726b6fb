#pragma once

// g_attachedEffects: attached-effect definitions by id, made from a thing type or an image;
// getById hands out a new copy of a definition each time. Logic-and-draw thread only.

#include <cstdint>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "game/declarations.h"
#include "game/things/thingtype.h"

class AttachedEffectManager
{
public:
    // The stored definition, or null (error line) when the id is taken. The thing is checked
    // at each getById, not here.
    AttachedEffectPtr registerByThing(uint16_t id, std::string_view name, uint16_t thingId, ThingCategory category);
    // The stored definition, or null (error line) when the id is taken or no file answers the
    // path (also tried with ".png"). The path is kept as given.
    AttachedEffectPtr registerByImage(uint16_t id, std::string_view name, std::string_view path, bool smooth);
    // A new copy of the definition, or null (error line) when the id is unknown or its thing is
    // not a thing type.
    AttachedEffectPtr getById(uint16_t id);
    void remove(uint16_t id) { m_effects.erase(id); }
    void clear() { m_effects.clear(); }
    size_t size() const { return m_effects.size(); }

private:
    absl::flat_hash_map<uint16_t, AttachedEffectPtr> m_effects;
};

extern AttachedEffectManager g_attachedEffects;
