// The loaders of g_things that read the asset catalogue ("catalog-content.json") and the
// protobuf files it names: appearances, static data and the proficiency file's location.

#include <limits>

#include <nlohmann/json.hpp>

#include "appearances.pb.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/values/gamefeatures.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "staticdata.pb.h"
#include "util/exception.h"
#include "util/jsondepth.h"

namespace pb = lumaris::protobuf::appearances;

// Defined here rather than in the header, so files that include the manager do not pull in the
// JSON library.
struct ThingTypeManager::Catalog
{
    nlohmann::json json;
};

namespace {

// A 32-bit integer from a JSON number or boolean; anything else is a type error, and a number
// outside the 32-bit range fails the entry instead of wrapping into some other sprite id.
int catalogInt(const nlohmann::json& entry, const char* key)
{
    // A missing key throws, so an incomplete entry fails the load that asked for it.
    const nlohmann::json& v = entry.at(key);
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    bool inRange;
    int value = 0;
    // The fraction is cut off towards zero, which is why the open limits lie one beyond the int
    // range: 2147483647.5 passes and becomes 2147483647, while 2147483648.0 fails. NaN fails both
    // comparisons. The cast comes after the check because converting a double outside the range to
    // int is undefined.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        inRange = d > std::numeric_limits<int>::min() - 1.0 && d < std::numeric_limits<int>::max() + 1.0;
        if (inRange)
            value = static_cast<int>(d);
    } else if (v.is_number_unsigned()) {
        // The parser stores non-negative integers as unsigned, so ordinary sprite ids take this
        // branch. Comparing as 64-bit catches 4294967297, which would otherwise be cut to 1.
        const uint64_t u = v.get<uint64_t>();
        inRange = u <= static_cast<uint64_t>(std::numeric_limits<int>::max());
        value = static_cast<int>(u);
    } else {
        // Negative integers arrive here, and so do strings, nulls, arrays and objects, for which
        // get throws the type error.
        const int64_t i = v.get<int64_t>();
        inRange = i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
        value = static_cast<int>(i);
    }
    if (!inRange)
        throw stdext::exception(std::string("catalog value \"") + key + "\" is out of range");
    return value;
}

// find on a JSON value that is not an object just returns end(), so without this check a stray
// number or string in the catalogue would pass as an entry without a type and be skipped. The
// argument is handed back so that calls can be chained.
const nlohmann::json& requireObject(const nlohmann::json& entry)
{
    if (!entry.is_object())
        throw stdext::exception("catalog entry is not an object");
    return entry;
}

// The entry's type, or null when it has none.
const nlohmann::json* entryType(const nlohmann::json& entry)
{
    // The result points into the parsed catalogue and holds only as long as that tree does.
    const auto it = requireObject(entry).find("type");
    return it == entry.end() ? nullptr : &*it;
}

// Turns the parser's false result into an exception, so that a loader handles file, JSON and
// protobuf failures in its one catch block.
template<typename Message>
void parseWhole(Message& message, const std::string& bytes, const char* failure)
{
    message.Clear();
    if (!message.ParseFromString(bytes))
        throw stdext::exception(std::string_view(failure));
}

} // namespace

// Constructor and destructor are defaulted here because destroying the unique_ptr to Catalog needs
// the complete type, which the header only declares.
ThingTypeManager::ThingTypeManager() = default;
ThingTypeManager::~ThingTypeManager() = default;

// Drops the shared pointers held by the category lists, the null type and the proficiency list; a
// type still held elsewhere lives on. Afterwards an invalid id gives an empty pointer instead of
// the null type, until init() or a loader creates a new one.
void ThingTypeManager::terminate()
{
    for (ThingTypeList& list : m_thingTypes)
        list.clear();
    m_nullThingType.reset();
    m_proficienciesFile.clear();
    m_proficiencyThings.clear();
    m_proficiencyThingsDirty = true;
    m_catalog.reset();
    m_catalogPath.clear();
}

// Keeps one parsed catalogue, keyed by its resolved path, so that appearances, static data and
// proficiencies from the same directory share a single read and parse. A second call with the same
// path does not look at the file again; only another path or terminate() replaces the tree. The
// reference holds until then.
const ThingTypeManager::Catalog& ThingTypeManager::parseCatalog(const std::string& dir)
{
    const std::string path = g_resources.resolvePath(g_resources.guessFilePath(dir + "catalog-content", "json"));
    if (m_catalog && path == m_catalogPath)
        return *m_catalog;
    auto catalog = std::make_unique<Catalog>();
    const std::string text = g_resources.readFileContents(path);
    // The depth check works on the raw text and has to come before parse, so that text it rejects
    // never becomes a tree.
    stdext::require_json_depth(text);
    // No callback, exceptions on, comments in the JSON not accepted.
    catalog->json = nlohmann::json::parse(text, nullptr, true, false);
    // Tree and path are replaced only after a successful parse, so a broken file leaves the
    // previous catalogue cached under its own path.
    m_catalog = std::move(catalog);
    m_catalogPath = path;
    return *m_catalog;
}

std::string ThingTypeManager::catalogFile(const std::string& dir, const char* type)
{
    std::string file;
    const nlohmann::json& json = parseCatalog(dir).json;
    for (const nlohmann::json& entry : json) {
        const nlohmann::json* t = entryType(entry);
        // The is_string test comes first because get_ref throws on another JSON type; here such an
        // entry is passed over. A matching entry without a string "file" still throws.
        if (t && t->is_string() && t->get_ref<const std::string&>() == type)
            file = entry.at("file").get<std::string>();
    }
    return file;
}

bool ThingTypeManager::loadAppearances(const std::string& dir)
{
    try {
        try {
            // The hash has its own try block because it is optional: failing to read it must not
            // stop the appearances from loading.
            m_appearancesHash = g_resources.readFileContents(
                g_resources.resolvePath(g_resources.guessFilePath(dir + "assets", "json.sha256")));
        } catch (const std::exception& e) {
            // The login sends an empty hash rather than a made-up one.
            m_appearancesHash.clear();
            g_logger.warning("Cannot load asset hash identifier from assets.json.sha256: {}", e.what());
        }

        pb::Appearances appearances;
        if (g_gameFeatures.getFeature(Lmr::FeatureLegacyAssetFiles)) {
            parseWhole(appearances, g_resources.readFileContents(g_resources.guessFilePath(dir, "dat")),
                       "Couldn't parse appearances.dat.");
            // This mode creates no types. It lays the flags over item types already in the list,
            // so those must be loaded first; an id beyond the list is logged and skipped.
            for (const pb::Appearance& appearance : appearances.object())
                if (ThingType* type = getRawThingType(static_cast<uint16_t>(appearance.id()), ThingCategoryItem))
                    type->applyAppearanceFlags(appearance.flags());
            return true;
        }

        g_spriteAppearances.unload();
        const nlohmann::json& json = parseCatalog(dir).json;
        std::string appearancesFile;
        int maxId = 0;
        std::vector<SpriteSheetPtr> sheets;
        // Only saves regrowth while collecting; a longer catalogue still fits.
        sheets.reserve(4000);
        for (const nlohmann::json& entry : json) {
            const nlohmann::json* t = entryType(entry);
            if (!t)
                continue;
            // Unlike catalogFile, a type that is not a string throws here and fails the whole
            // load.
            const std::string& type = t->get_ref<const std::string&>();
            if (type == "appearances") {
                appearancesFile = entry.at("file").get<std::string>();
            } else if (type == "sprite") {
                const int lastId = catalogInt(entry, "lastspriteid");
                const std::string& file = entry.at("file").get_ref<const std::string&>();
                const int spriteType = catalogInt(entry, "spritetype");
                const int firstId = catalogInt(entry, "firstspriteid");
                auto sheet = std::make_shared<SpriteSheet>(firstId, lastId, spriteType, file);
                // The last id the sheet has room for, counting the first. With firstId 1000 and
                // 144 sprites per sheet that is 1143, so a lastspriteid of 1200 is cut to 1143.
                const int capacityEnd = firstId + sheet->getSpritesPerSheet() - 1;
                if (lastId > capacityEnd) {
                    g_logger.debug("Sprite sheet '{}' lastspriteid {} exceeds capacity {}, clamping to {}", file,
                                   lastId, capacityEnd, capacityEnd);
                    sheet->lastId = capacityEnd;
                }
                maxId = std::max(maxId, sheet->lastId);
                sheets.push_back(std::move(sheet));
            }
        }
        // maxId is taken after clamping, and maxId + 1 covers the ids 0 to maxId; without any
        // sheet it is 1.
        g_spriteAppearances.setSheets(std::move(sheets), maxId + 1, dir);

        // Parsed before the first list is reset, so an unreadable file leaves the thing types as
        // they were.
        parseWhole(appearances, g_resources.readFileContents(g_resources.resolvePath(dir + appearancesFile)),
                   "Couldn't parse appearances lib.");

        // The order must match the numbering of ThingCategory, since the index is cast to the
        // category below.
        const google::protobuf::RepeatedPtrField<pb::Appearance>* lists[ThingInvalidCategory] = {
            &appearances.object(), &appearances.outfit(), &appearances.effect(), &appearances.missile()};
        for (uint8_t c = 0; c < ThingInvalidCategory; ++c) {
            const auto category = static_cast<ThingCategory>(c);
            // Slots by the 16-bit id that the type is stored under, so a large id on file
            // cannot size the list beyond 65536.
            uint16_t maxSlot = 0;
            for (const pb::Appearance& appearance : *lists[c])
                maxSlot = std::max(maxSlot, static_cast<uint16_t>(appearance.id()));
            // The highest id decides the size, not the number of entries: ids 100 and 3000 give
            // 3001 slots, and the gaps hold the null type. An id of 70000 is stored as 4464.
            resetCategory(category, lists[c]->empty() ? 1 : size_t(maxSlot) + 1);
            ThingTypeList& list = m_thingTypes[c];
            for (const pb::Appearance& appearance : *lists[c]) {
                const auto id = static_cast<uint16_t>(appearance.id());
                auto type = std::make_shared<ThingType>();
                type->unserializeAppearance(id, category, appearance);
                // If two appearances share a 16-bit id, the later one replaces the earlier.
                list[id] = std::move(type);
            }
        }

        m_datLoaded = true;
        // The cached proficiency list still holds the old types and must be rebuilt at its next
        // use.
        m_proficiencyThingsDirty = true;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (Appearances): {}", dir, e.what());
        return false;
    }
}

bool ThingTypeManager::loadStaticData(const std::string& dir)
{
    namespace sd = lumaris::protobuf::staticdata;
    try {
        const std::string file = catalogFile(dir, "staticdata");
        sd::Staticdata data;
        parseWhole(data, g_resources.readFileContents(g_resources.resolvePath(dir + file)),
                   "Couldn't parse staticdata lib.");

        // The old races go only after the new data has parsed, so a failed load keeps them.
        m_races.clear();
        m_races.reserve(static_cast<size_t>(data.monsters_size()) + static_cast<size_t>(data.bosses_size()));
        const auto add = [this](const sd::Creature& creature, bool boss) {
            RaceType race;
            race.raceId = creature.raceid();
            race.name = creature.name();
            race.category = static_cast<int>(creature.category());
            // An unset protobuf field reads as its default, so this flag is what tells a missing
            // category from a stored one.
            race.hasCategory = creature.has_category();
            race.boss = boss;
            const sd::Outfit& outfit = creature.outfit();
            // An item look excludes the rest: when lookitem is set, type, addons and colours are
            // not read.
            if (outfit.lookitem() != 0) {
                race.outfit.setAuxId(static_cast<uint16_t>(outfit.lookitem()));
            } else {
                race.outfit.setId(static_cast<uint16_t>(outfit.looktype()));
                race.outfit.setAddons(static_cast<uint8_t>(outfit.lookaddons()));
                if (outfit.has_colors()) {
                    race.outfit.setHead(outfit.colors().head());
                    race.outfit.setBody(outfit.colors().body());
                    race.outfit.setLegs(outfit.colors().legs());
                    race.outfit.setFeet(outfit.colors().feet());
                }
            }
            m_races.push_back(std::move(race));
        };
        // Monsters go in before bosses, and getRaceData returns the first match, so a monster wins
        // if both use one race id.
        for (const sd::Creature& creature : data.monsters())
            add(creature, false);
        for (const sd::Creature& creature : data.bosses())
            add(creature, true);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (StaticData): {}", dir, e.what());
        return false;
    }
}

bool ThingTypeManager::resolveProficienciesFile(const std::string& dir)
{
    // Cleared first, so that every early return leaves an empty path, which getProficienciesFile
    // takes as no file. A missing feature, entry or file gives false without a log line.
    m_proficienciesFile.clear();
    if (!g_gameFeatures.getFeature(Lmr::FeatureProficiencyLists))
        return false;
    try {
        const std::string name = catalogFile(dir, "proficiencies");
        if (name.empty())
            return false;
        const std::string path = g_resources.resolvePath(dir + name);
        if (!g_resources.fileExists(path))
            return false;
        m_proficienciesFile = path;
        return true;
    } catch (const std::exception&) {
        m_proficienciesFile.clear();
        return false;
    }
}
