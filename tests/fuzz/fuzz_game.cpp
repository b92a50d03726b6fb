// Reads arbitrary bytes as thing-type records (under a few client versions and feature sets)
// and as an appearances catalogue turned into thing types. Nothing may crash, hang or allocate
// without bound; a record either loads or throws stdext::exception.

#include <cstddef>
#include <cstdint>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "appearances.pb.h"
#include "core/resources/filestream.h"
#include "core/logging/logger.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/thingtype.h"
#include "inputseed.h"
#include "util/exception.h"

namespace pb = lumaris::protobuf::appearances;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        // The protobuf library logs every string field that is not UTF-8 on its own.
        google::protobuf::SetLogHandler(nullptr);
        g_gameConfig.setLastSupportedVersion(1500);
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    fuzzinput::seedRandom(data, size);

    // The first byte picks the layout; the rest is the record.
    static constexpr uint16_t versions[] = {740, 750, 760, 800, 900, 1098};
    const uint8_t selector = data[0];
    g_game.setClientVersion(versions[selector % 6]);
    const int features[] = {Lmr::FeatureWideSpriteIds, Lmr::FeatureThingAnimationData, Lmr::FeatureCreatureFrameGroups,
                            Lmr::FeatureSignedDisplacement, Lmr::FeatureLegacyAssetFiles};
    for (int i = 0; i < 5; ++i)
        g_game.setFeature(static_cast<Lmr::GameFeature>(features[i]), (selector >> (3 + i)) & 1);

    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    FileStream in("fuzz", bytes);
    for (int category = 0; category < 4; ++category) {
        in.seek(0);
        ThingType type;
        try {
            type.unserialize(100, static_cast<ThingCategory>(category), in);
        } catch (const stdext::exception&) {
        }
    }

    pb::Appearances appearances;
    if (appearances.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        for (const pb::Appearance& appearance : appearances.outfit()) {
            ThingType type;
            try {
                type.unserializeAppearance(static_cast<uint16_t>(appearance.id()), ThingCategoryCreature, appearance);
            } catch (const stdext::exception&) {
            }
        }
    }
    g_game.setClientVersion(0);
    return 0;
}
