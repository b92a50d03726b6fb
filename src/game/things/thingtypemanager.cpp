/*
 * Fills the per-category type lists from a binary dat stream, adjusts the loaded types from LUML
 * files and answers lookups on them. Slots without a type of their own share one null object, so a
 * lookup inside the range needs no null check and loaders recognise an unknown id by comparing
 * with it. The LUML pass changes types in place and therefore has to follow the load that creates
 * them. Races are searched in load order, and the proficiency list is built on demand and kept
 * until a flag marks it stale.
 */
#include "game/things/thingtypemanager.h"

#include <charconv>

#include "core/resources/filestream.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/values/gamefeatures.h"
#include "game/things/opacityepoch.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "luml/lumldocument.h"
#include "util/exception.h"

// Starts with empty lists and no null type; init() has to run before lookups can answer with one.
ThingTypeManager g_things;


// The list is cleared before resizing because resize fills only added slots: going from 5 to 8
// would keep five old types. slots includes slot 0, so it must be the highest id plus one.
void ThingTypeManager::resetCategory(ThingCategory category, size_t slots)
{
    if (!m_nullThingType)
        m_nullThingType = std::make_shared<ThingType>();
    ThingTypeList& list = m_thingTypes[category];
    list.clear();
    list.resize(slots, m_nullThingType);
}

void ThingTypeManager::init()
{
    m_collectCategory = 0;
    m_collectPosition = 0;
    // Replaced before the lists are reset, so that all slots share this very object; loadLuml
    // compares by pointer and would miss an older one.
    m_nullThingType = std::make_shared<ThingType>();
    for (uint8_t c = 0; c < ThingInvalidCategory; ++c)
        resetCategory(static_cast<ThingCategory>(c), 1);
}

bool ThingTypeManager::loadDat(std::string file)
{
    // Turns true again only after the whole file has been read, so a failed load leaves it false.
    m_datLoaded = false;
    announceThingOpacityChange();
    m_datSignature = 0;
    m_contentRevision = 0;
    try {
        file = g_resources.guessFilePath(file, "dat");
        const FileStreamPtr in = g_resources.openFile(file);
        in->cache();

        m_datSignature = in->getU32();
        // The low 16 bits of the signature: 0x00012345 gives 0x2345.
        m_contentRevision = static_cast<uint16_t>(m_datSignature);

        uint16_t counts[ThingInvalidCategory];
        for (uint8_t c = 0; c < ThingInvalidCategory; ++c) {
            // The file stores the highest id of a category, hence one slot more: 3000 gives slots
            // 0 to 3000. All four numbers stand before the first type, so they are read in a loop
            // of their own.
            counts[c] = in->getU16();
            resetCategory(static_cast<ThingCategory>(c), size_t(counts[c]) + 1);
        }

        for (uint8_t c = 0; c < ThingInvalidCategory; ++c) {
            const auto category = static_cast<ThingCategory>(c);
            // Items begin at id 100 in the stream, so their slots 0 to 99 keep the null type; the
            // other categories begin at 1.
            const uint16_t first = category == ThingCategoryItem ? 100 : 1;
            ThingTypeList& list = m_thingTypes[c];
            // A 32-bit counter, because a 16-bit one would wrap from 65535 to 0 and never end the
            // loop when the count is 65535.
            for (uint32_t id = first; id <= counts[c]; ++id) {
                auto type = std::make_shared<ThingType>();
                // The types follow one another without an index, so each must consume exactly its
                // own bytes or all later ones are misread.
                type->unserialize(static_cast<uint16_t>(id), category, *in);
                list[id] = std::move(type);
            }
        }

        // Set before the Lua callback, so a handler that asks already finds the data loaded.
        m_datLoaded = true;
        g_lua.callGlobalField("g_things", "onLoadDat", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat '{}': {}", file, e.what());
        return false;
    }
}

bool ThingTypeManager::loadLuml(const std::string& fileName)
{
    const std::string file = g_resources.guessFilePath(fileName, "luml");
    try {
        const LUMLDocumentPtr doc = LUMLDocument::parse(file);
        for (const LUMLNodePtr& categoryNode : doc->children()) {
            const std::string& tag = categoryNode->tag();
            ThingCategory category;
            if (tag == "items")
                category = ThingCategoryItem;
            else if (tag == "creatures")
                category = ThingCategoryCreature;
            else if (tag == "effects")
                category = ThingCategoryEffect;
            else if (tag == "missiles")
                category = ThingCategoryMissile;
            else
                throw LUMLException(*categoryNode, "not a valid thing category");

            for (const LUMLNodePtr& thingNode : categoryNode->children()) {
                const std::string& idText = thingNode->tag();
                uint16_t id = 0;
                // Only a complete decimal number passes: "3031" does, "3031a" stops before the
                // end, and "70000" reports a range error because it exceeds 16 bits.
                const auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
                if (idText.empty() || ec != std::errc() || end != idText.data() + idText.size())
                    throw LUMLException(*thingNode,
                                        fmt::format("failed to cast node value '{}' to type 'uint16_t'", idText));
                const ThingTypePtr& type = getThingType(id, category);
                // Catches both an id beyond the list and an empty slot. Without it, the node's
                // values would be written into the shared null type and show up in all empty
                // slots.
                if (type == m_nullThingType)
                    throw LUMLException(*thingNode, "thing not found");
                // Nodes take effect one by one, so an error further down leaves the earlier
                // changes in place.
                type->unserializeLuml(*thingNode);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // The closing quote after the reason is part of the line's published text.
        g_logger.error("Failed to read dat luml '{}': {}'", file, e.what());
        return false;
    }
}

// The category is tested before it is used as an index. The pointer leads into the list and
// becomes invalid when a loader resets that category.
const ThingTypePtr* ThingTypeManager::findSlot(uint16_t id, ThingCategory category) const
{
    if (category >= ThingInvalidCategory || id >= m_thingTypes[category].size()) {
        g_logger.error("Invalid thing type client id {} in category {}", id, int(category));
        return nullptr;
    }
    return &m_thingTypes[category][id];
}

// The reference is to the slot itself; copy the pointer to keep a type across a reload.
const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, ThingCategory category)
{
    const ThingTypePtr* slot = findSlot(id, category);
    return slot ? *slot : m_nullThingType;
}

// The out-of-line half of getRawThingType, reached when its inline check has failed. findSlot
// repeats the check to log the id.
ThingType* ThingTypeManager::invalidRawThingType(uint16_t id, ThingCategory category) const
{
    const ThingTypePtr* slot = findSlot(id, category);
    return slot ? slot->get() : nullptr;
}

// Throws, since it returns a reference and there is no list to stand for an unknown category.
const ThingTypeList& ThingTypeManager::getThingTypes(ThingCategory category)
{
    if (category >= ThingInvalidCategory)
        throw stdext::exception("invalid thing type category {}", int(category));
    return m_thingTypes[category];
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(uint8_t attr, ThingCategory category) const
{
    ThingTypeList found;
    // An attribute without a flag gives mask 0 and so an empty result.
    const uint64_t mask = ThingType::flagOfAttr(attr);
    if (category >= ThingInvalidCategory || mask == 0)
        return found;
    for (const ThingTypePtr& type : m_thingTypes[category])
        if (type->getFlags() & mask)
            found.push_back(type);
    return found;
}

const ThingTypeList& ThingTypeManager::getProficiencyThings()
{
    // Scans the items only after loadAppearances or terminate() has set the flag. The reference
    // stays valid, but a later rebuild changes its content.
    if (m_proficiencyThingsDirty) {
        m_proficiencyThings.clear();
        for (const ThingTypePtr& type : m_thingTypes[ThingCategoryItem])
            if (type->getProficiencyId() != 0)
                m_proficiencyThings.push_back(type);
        m_proficiencyThingsDirty = false;
    }
    return m_proficiencyThings;
}

std::string ThingTypeManager::getCyclopediaItemName(uint16_t id)
{
    const ThingTypePtr& type = getThingType(id, ThingCategoryItem);
    // The pointer itself can be empty only while no null type exists, as after terminate().
    if (!type || type->isNull())
        return {};
    const std::string& marketName = type->getMarketData().name;
    return marketName.empty() ? type->getName() : marketName;
}

RaceType ThingTypeManager::getRaceData(uint32_t raceId) const
{
    for (const RaceType& race : m_races)
        if (race.raceId == raceId)
            return race;
    // An unknown id gives a default RaceType, whose raceId is 0.
    return {};
}

std::vector<RaceType> ThingTypeManager::getRacesByName(const std::string& name) const
{
    std::vector<RaceType> found;
    for (const RaceType& race : m_races)
        if (race.name.find(name) != std::string::npos)
            found.push_back(race);
    return found;
}

std::string ThingTypeManager::getProficienciesFile() const
{
    // Feature and file are tested again at each call because either can change after the path was
    // resolved.
    if (!g_gameFeatures.getFeature(Lmr::FeatureProficiencyLists) || m_proficienciesFile.empty() ||
        !g_resources.fileExists(m_proficienciesFile))
        return {};
    return m_proficienciesFile;
}
