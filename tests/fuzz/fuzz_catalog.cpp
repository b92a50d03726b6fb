// Reads arbitrary bytes as one part of the asset catalogue, the other parts being ours
// (catalog_fixture.h): the catalogue index, the appearances file, the static-data file, or
// the LUML overrides of thing types read over a thing-type file. Nothing may crash, hang or
// allocate without bound; a loader either loads or logs its error and answers false.
//
// Input: one selector byte, then the part.
//   bits 0-1  0: the index (then the appearances and the static data are loaded from it);
//             1: the appearances file; 2: the static-data file; 3: the LUML overrides
//   bit 2     the appearances' flags over the thing-type file (legacy assets) instead of the
//             appearances alone (part 1 only)

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <google/protobuf/stubs/logging.h>

#include "catalog_fixture.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "game/values/gameconfig.h"
#include "support/thingtype_writer.h"
#include "scratchdir.h"

namespace {

std::filesystem::path g_dir;

void write(const std::string& name, std::string_view bytes)
{
    std::ofstream(g_dir / "assets" / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Items 100 to 105, two outfits, an effect and a missile in the layout of client 1100.
std::string thingFile()
{
    thingfile::File file = thingfile::groundAndOutfit();
    for (int i = 0; i < 5; ++i)
        file.items.push_back(thingfile::Record{});
    file.creatures.push_back(thingfile::Record{});
    file.effects.push_back(thingfile::Record{});
    file.missiles.push_back(thingfile::Record{});
    thingfile::Layout layout;
    layout.version = 1100;
    return thingfile::writeFile(file, layout);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    // The protobuf library logs every string field that is not UTF-8 on its own.
    google::protobuf::SetLogHandler(nullptr);
    g_dir = fuzzscratch::make("catalog", "assets");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_gameConfig.setLastSupportedVersion(1600);
    write("things.dat", thingFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const std::string_view part(reinterpret_cast<const char*>(data + 1), size - 1);
    const int which = selector & 3;
    write("catalog-content.json", which == 0 ? part : std::string_view(fuzzcatalog::index));
    write("appearances.dat", which == 1 ? std::string(part) : fuzzcatalog::appearances());
    write("staticdata.dat", which == 2 ? std::string(part) : fuzzcatalog::staticData());
    write("overrides.luml", which == 3 ? part : std::string_view());

    // A new manager each time: the catalogue index is kept by path otherwise.
    g_game.setClientVersion(0);
    g_game.setClientVersion(1100);
    g_game.enableFeature(Lmr::FeatureWideSpriteIds);
    g_game.enableFeature(Lmr::FeatureThingAnimationData);
    g_spriteAppearances.init();
    g_things.init();
    if (which == 3 || (which == 1 && (selector & 4))) {
        g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
        g_things.loadDat("/assets/things");
    }
    if (which == 3)
        g_things.loadLuml("/assets/overrides");
    else if (which == 1 && (selector & 4))
        g_things.loadAppearances("/assets/appearances");
    else {
        g_things.loadAppearances("/assets/");
        g_things.loadStaticData("/assets/");
    }
    g_things.terminate();
    g_spriteAppearances.terminate();
    return 0;
}
