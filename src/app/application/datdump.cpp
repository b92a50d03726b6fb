/*
 * Parses the command line of the thing-type dump and carries the dump out. parseDatDumpOptions
 * turns the arguments into a DatDumpOptions, which runDatDump uses to set up the shared game
 * state, load the file into g_things and build one JSON tree. Each category list is walked there,
 * and dumpThing converts one entry at a time. The version and its features are set before the
 * load, and the tree is turned into text before an output is opened.
 */
#include "app/application/datdump.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"

namespace {

// Indexed by the numeric category, so the order here must follow the values of ThingCategory.
constexpr const char* CategoryKeys[ThingInvalidCategory] = {"items", "creatures", "effects", "missiles"};

// The item flags in the order of the document, each with its attribute code.
constexpr std::pair<const char*, uint8_t> ItemFlags[] = {
    {"floorChange", 252},    {"ground", 0},       {"groundBorder", 1},   {"onTop", 3},
    {"onBottom", 2},         {"fullGround", 30},  {"notWalkable", 12},   {"notPathable", 15},
    {"blockProjectile", 14}, {"container", 4},    {"stackable", 5},      {"forceUse", 6},
    {"multiUse", 7},         {"writable", 8},     {"writableOnce", 9},   {"chargeable", 254},
    {"fluidContainer", 10},  {"splash", 11},      {"hasElevation", 25},  {"hasDisplacement", 24},
    {"hasLight", 21},        {"notMoveable", 13}, {"pickupable", 16},    {"hangable", 17},
    {"hookSouth", 18},       {"hookEast", 19},    {"rotateable", 20},    {"dontHide", 22},
    {"translucent", 23},     {"lyingCorpse", 26}, {"animateAlways", 27}, {"ignoreLook", 31},
    {"cloth", 32},           {"market", 33},      {"usable", 34},        {"wrapable", 35},
    {"unwrapable", 36},      {"wearOut", 39},     {"clockExpire", 40},   {"expire", 41},
    {"expireStop", 42},      {"podium", 43},      {"topEffect", 37},     {"defaultAction", 251},
    {"decoKit", 44},
};

using ordered_json = nlohmann::ordered_json;

// Writes the text "none" for an absent value, so the key stays in the document. The value argument
// is evaluated before the call, so its getters run even when `present` is false.
ordered_json orNone(bool present, ordered_json value) { return present ? std::move(value) : ordered_json("none"); }

// The JSON type keeps insertion order, so the order of the assignments below is the order of the
// keys in the output.
ordered_json dumpThing(const ThingType& type, uint16_t index, uint8_t category)
{
    ordered_json thing;
    thing["id"] = index;
    thing["category"] = CategoryKeys[category];
    thing["name"] = type.getName();
    // Unlike the optional values below, an empty description leaves its key out.
    if (!type.getDescription().empty())
        thing["description"] = type.getDescription();
    thing["size"] = {{"width", type.getWidth()}, {"height", type.getHeight()}, {"layers", type.getLayers()}};
    thing["patterns"] = {{"x", type.getNumPatternX()}, {"y", type.getNumPatternY()}, {"z", type.getNumPatternZ()}};
    thing["animationPhases"] = type.getAnimationPhases();
    thing["displacement"] = orNone(type.hasDisplacement(),
                                   ordered_json{{"x", type.getDisplacementX()}, {"y", type.getDisplacementY()}});
    // Creatures, effects and missiles end here; the remaining keys exist for items only.
    if (category != ThingCategoryItem)
        return thing;

    thing["groundSpeed"] = orNone(type.isGround(), type.getGroundSpeed());
    thing["elevation"] = orNone(type.hasElevation(), type.getElevation());
    thing["light"] = orNone(type.hasLight(),
                            ordered_json{{"intensity", type.getLight().intensity}, {"color", type.getLight().color}});
    thing["minimapColor"] = orNone(type.hasMiniMapColor(), type.getMinimapColor());
    thing["lensHelp"] = orNone(type.hasLensHelp(), type.getLensHelp());
    // Every key of ItemFlags appears for every item, as true or as "none".
    ordered_json flags = ordered_json::object();
    for (const auto& [key, attr] : ItemFlags)
        flags[key] = orNone(type.hasAttribute(attr), true);
    thing["flags"] = std::move(flags);
    return thing;
}

// The value of an option given as "--name=value" or as "--name value" (the value is removed).
std::string optionValue(std::vector<std::string>& args, size_t index, const std::string& name, const char* error)
{
    // This reference stays valid through the erase below, which removes only a later element.
    const std::string& arg = args[index];
    if (arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    // Only the value is removed here; the caller still has to erase the option itself at `index`.
    if (arg == name && index + 1 < args.size()) {
        std::string value = args[index + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        return value;
    }
    throw std::runtime_error(error);
}

} // namespace

std::optional<DatDumpOptions> parseDatDumpOptions(std::vector<std::string>& args)
{
    // The search compares prefixes, so it finds both "--name=value" and "--name value";
    // optionValue then rejects a longer name that merely starts the same.
    static const std::string dumpOption = "--dump-dat-to-json";
    size_t index = 1;
    while (index < args.size() && args[index].rfind(dumpOption, 0) != 0)
        ++index;
    // Without the option the arguments are left untouched for a normal start.
    if (index >= args.size())
        return std::nullopt;

    DatDumpOptions options;
    const std::string value = optionValue(args, index, dumpOption,
                                          "--dump-dat-to-json requires an argument (e.g. --dump-dat-to-json=version)");
    // The value serves twice: "1098" gives the folder data/things/1098 and the client version
    // 1098.
    options.datPath = "data/things/" + value + "/Velmora.dat";
    options.clientVersion = std::stoi(value);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(index));

    // Whatever remains, before or after the dump option, must be a dump option too. Each pass
    // removes the element at 1, so the loop ends with only the program path left.
    while (args.size() >= 2) {
        const std::string& arg = args[1];
        // 17 is the length of "--dump-dat-output"; the next character must be '=' or the end, so
        // "--dump-dat-outputs" falls through to the error.
        if (arg.rfind("--dump-dat-output", 0) == 0 && (arg.size() == 17 || arg[17] == '=')) {
            options.outputPath = optionValue(args, 1, "--dump-dat-output", "--dump-dat-output requires an argument");
            args.erase(args.begin() + 1);
        } else if (arg == "--dump-dat-compact") {
            options.compact = true;
            args.erase(args.begin() + 1);
        } else {
            throw std::runtime_error("unknown datdump argument: " + arg);
        }
    }
    return options;
}

bool runDatDump(const DatDumpOptions& options)
{
    if (options.datPath.empty())
        throw std::invalid_argument(
            "--dump-dat-to-json requires a DAT file path (e.g. --dump-dat-to-json=data/Velmora.dat)");

    g_lua.init();
    g_things.init();

    if (options.clientVersion > 0) {
        const auto version = static_cast<uint16_t>(options.clientVersion);
        // The dump reads any version the tool is asked for.
        if (g_gameConfig.getLastSupportedVersion() < version)
            g_gameConfig.setLastSupportedVersion(version);
        g_game.setClientVersion(version);
        // The thresholds add up: 1055 enables the first two features, 1057 and above all three.
        if (options.clientVersion >= 960)
            g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        if (options.clientVersion >= 1050)
            g_game.enableFeature(Lmr::FeatureThingAnimationData);
        if (options.clientVersion >= 1057)
            g_game.enableFeature(Lmr::FeatureCreatureFrameGroups);
    }

    if (!g_things.loadDat(options.datPath))
        throw std::runtime_error("unable to load DAT file: " + options.datPath);

    ordered_json root;
    root["datSignature"] = g_things.getDatSignature();
    root["contentRevision"] = g_things.getContentRevision();
    root["clientVersion"] = g_game.getClientVersion();
    ordered_json categories = ordered_json::object();
    for (uint8_t c = 0; c < ThingInvalidCategory; ++c) {
        const ThingTypeList& list = g_things.getThingTypes(static_cast<ThingCategory>(c));
        // Ids are written as uint16_t: a list of 65536 slots ends at index 65535, which still
        // fits, while one more would wrap to 0.
        if (list.size() > 65536)
            throw std::runtime_error(std::string("thing list for category ") + CategoryKeys[c] +
                                     " exceeds uint16_t range (" + std::to_string(list.size() - 1) + " entries)");
        ordered_json things = ordered_json::array();
        // Slot 0 is never dumped, and empty or null types are skipped, so ids may have gaps; each
        // id is still the slot's index.
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i] && !list[i]->isNull())
                things.push_back(dumpThing(*list[i], static_cast<uint16_t>(i), c));
        categories[CategoryKeys[c]] = std::move(things);
    }
    root["categories"] = std::move(categories);

    // Serialising comes before the file is opened, so an exception thrown here, as for text that
    // is not valid UTF-8, leaves an existing output file as it was.
    const std::string text = options.compact ? root.dump() : root.dump(2);
    if (!options.outputPath.empty()) {
        // Binary mode keeps '\n' from being translated on Windows.
        std::ofstream out(options.outputPath, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("unable to open output file: " + options.outputPath);
        out << text << '\n';
    } else {
        std::cout << text << '\n' << std::flush;
    }

    // Shut down in the reverse order of the start above.
    g_things.terminate();
    g_lua.terminate();
    return true;
}
