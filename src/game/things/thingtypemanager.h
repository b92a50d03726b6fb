#pragma once

// g_things: owns every thing type, four lists indexed by id (item, creature, effect, missile),
// and the catalogues looked up with them: creature races of the static data, the proficiency
// file and the items that have a proficiency. Logic thread only; drawing threads read the
// stored thing types after a load has returned.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/things/outfit.h"
#include "game/things/thingtype.h"

struct RaceType
{
    uint32_t raceId = 0;
    int category = 0;
    std::string name;
    Outfit outfit;
    bool hasCategory = false;
    bool boss = false;
};

class ThingTypeManager
{
public:
    ThingTypeManager();
    ~ThingTypeManager();

    // Creates the null type and gives each category one slot holding it.
    void init();
    // Empties the lists and drops the loaders' state (catalogue, proficiency list and path).
    void terminate();

    // ---- loaders: each logs its failure and answers false ----
    bool loadDat(std::string file);
    bool loadAppearances(const std::string& dir);
    bool loadStaticData(const std::string& dir);
    bool loadLuml(const std::string& file);
    bool resolveProficienciesFile(const std::string& dir);

    // ---- lookups ----
    // An id or category outside the lists logs an error and gives the null type (or null).
    const ThingTypePtr& getThingType(uint16_t id, ThingCategory category);
    // Every tile and thing query goes through here: the valid case stays inline.
    ThingType* getRawThingType(uint16_t id, ThingCategory category)
    {
        if (category < ThingInvalidCategory && id < m_thingTypes[category].size()) [[likely]]
            return m_thingTypes[category][id].get();
        return invalidRawThingType(id, category);
    }
    // Throws stdext::exception for a category of 4 or more.
    const ThingTypeList& getThingTypes(ThingCategory category);
    bool isValidDatId(uint16_t id, ThingCategory category) const
    {
        return category < ThingInvalidCategory && id >= 1 && id < m_thingTypes[category].size();
    }
    ThingTypeList findThingTypeByAttr(uint8_t attr, ThingCategory category) const;
    const ThingTypeList& getProficiencyThings();
    std::string getCyclopediaItemName(uint16_t id);
    const ThingTypePtr& getNullThingType() const { return m_nullThingType; }

    bool isDatLoaded() const { return m_datLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }
    const std::string& getAppearancesHash() const { return m_appearancesHash; }

    // ---- static data ----
    const std::vector<RaceType>& getRaces() const { return m_races; }
    RaceType getRaceData(uint32_t raceId) const;
    std::vector<RaceType> getRacesByName(const std::string& name) const;
    std::string getProficienciesFile() const;

    // Drops the textures of thing types not drawn for a minute: one call looks at up to 500
    // types of one category, the next call goes on from there (the application's clean-up
    // runs it every 2 s).
    void collectUnusedTextures();

private:
    struct Catalog;
    const Catalog& parseCatalog(const std::string& dir);
    // The "file" of the last catalogue entry of the type; empty when there is none.
    std::string catalogFile(const std::string& dir, const char* type);
    void resetCategory(ThingCategory category, size_t slots);
    // The slot of the id, or null after logging the invalid id.
    const ThingTypePtr* findSlot(uint16_t id, ThingCategory category) const;
    ThingType* invalidRawThingType(uint16_t id, ThingCategory category) const;

    std::array<ThingTypeList, ThingInvalidCategory> m_thingTypes;
    ThingTypePtr m_nullThingType;
    bool m_datLoaded = false;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
    std::string m_appearancesHash;
    std::string m_catalogPath;
    std::unique_ptr<Catalog> m_catalog;
    std::vector<RaceType> m_races;
    std::string m_proficienciesFile;
    ThingTypeList m_proficiencyThings;
    bool m_proficiencyThingsDirty = true;
    uint8_t m_collectCategory = 0;
    size_t m_collectPosition = 0;
};

extern ThingTypeManager g_things;
