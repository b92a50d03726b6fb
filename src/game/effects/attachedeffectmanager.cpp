/*
 * Keeps one template effect per id and hands out clones of it. Both register functions refuse a
 * taken id before building anything and return the stored object itself, so settings applied to
 * that result carry over into later clones. getById looks the template up, checks its thing
 * against the types loaded at that moment, and returns a fresh clone rather than the template.
 */
#include "game/effects/attachedeffectmanager.h"

#include <string>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/attachedeffect.h"
#include "game/things/thingtypemanager.h"

AttachedEffectManager g_attachedEffects;

AttachedEffectPtr AttachedEffectManager::registerByThing(uint16_t id, std::string_view name, uint16_t thingId,
                                                         ThingCategory category)
{
    if (m_effects.contains(id)) {
        g_logger.error("AttachedEffectManager::registerByThing({}, {}): has already been registered.", id, name);
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setId(id);
    effect->setName(std::string(name));
    effect->setThing(thingId, category);
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByImage(uint16_t id, std::string_view name, std::string_view path,
                                                         bool smooth)
{
    if (m_effects.contains(id)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): has already been registered.", id, name);
        return nullptr;
    }
    // The resolved name serves only the existence test, which runs before anything is stored, so a
    // path without a file leaves the id free for another try.
    const std::string resolved = g_resources.guessFilePath(g_resources.resolvePath(path), "png");
    if (!g_resources.fileExistsInWorkDir(resolved)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): Texture({}) not found.", id, name, path);
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setId(id);
    effect->setName(std::string(name));
    effect->setTexture(std::string(path), smooth);
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::getById(uint16_t id)
{
    const auto it = m_effects.find(id);
    if (it == m_effects.end()) {
        g_logger.error("AttachedEffectManager::getById({}): not found.", id);
        return nullptr;
    }
    const AttachedEffect& definition = *it->second;
    const uint16_t thingId = definition.getThingId();
    // An image-made definition keeps thing id 0 and has no thing to check.
    if (thingId != 0) {
        const ThingCategory category = definition.getCategory();
        // The category is tested first, since it selects the list whose size bounds the id: with
        // 100 types, id 99 passes and id 100 is refused.
        if (category >= ThingInvalidCategory || thingId >= g_things.getThingTypes(category).size()) {
            g_logger.error("AttachedEffectManager::getById({}): invalid thing with id {}.", id, thingId);
            return nullptr;
        }
    }
    return definition.clone();
}
