#pragma once

// The features a server of each client version speaks (the game-session seeds' "version's
// features"), and the client versions of the record target's selector byte (its low three bits
// pick one), shared by the targets and the seed writer, so a seed's messages are written in the
// layout the target reads them in.

#include <cstdint>
#include <vector>

#include "game/values/gamefeatures.h"

namespace fuzzsession {

inline constexpr uint16_t versions[] = {760, 839, 849, 1100, 1200, 1281, 1405, 1521};

// The features a version's servers speak, each from the version that brought it.
struct Since
{
    uint16_t version;
    Lmr::GameFeature feature;
};
inline const Since featureSince[] = {
    {770, Lmr::FeatureLoginEncryption},
    {780, Lmr::FeatureOutfitAddons},
    {780, Lmr::FeaturePlayerStamina},
    {780, Lmr::FeatureMessageLevel},
    {780, Lmr::FeatureLooktypeU16},
    {790, Lmr::FeatureWritableDate},
    {830, Lmr::FeatureAccountNames},
    {830, Lmr::FeatureDoubleFreeCapacity},
    {830, Lmr::FeatureFrameChecksum},
    {841, Lmr::FeatureLoginChallenge},
    {841, Lmr::FeatureMessageStatement},
    {854, Lmr::FeatureCreatureEmblems},
    {860, Lmr::FeatureAttackSequence},
    {860, Lmr::FeaturePenaltyOnDeath},
    {870, Lmr::FeatureOutfitMount},
    {870, Lmr::FeatureDoubleExperience},
    {870, Lmr::FeaturePlayerRegenerationTime},
    {870, Lmr::FeatureChannelPlayerList},
    {910, Lmr::FeatureTotalCapacity},
    {910, Lmr::FeatureSkillsBase},
    {910, Lmr::FeatureOfflineTrainingTime},
    {910, Lmr::FeatureCreatureIcons},
    {910, Lmr::FeatureBrowseField},
    {940, Lmr::FeatureMapAwareRange},
    {953, Lmr::FeatureLoginPadding},
    {953, Lmr::FeatureClientPings},
    {960, Lmr::FeatureWideSpriteIds},
    {960, Lmr::FeatureVipDetails},
    {980, Lmr::FeatureClientVersionField},
    {981, Lmr::FeaturePendingLogin},
    {984, Lmr::FeatureContainerPagination},
    {1000, Lmr::FeatureThingMarks},
    {1000, Lmr::FeatureFightPvpMode},
    {1035, Lmr::FeatureDoubleSkills},
    {1035, Lmr::FeatureBaseSkillU16},
    {1036, Lmr::FeatureDoubleHealth},
    {1050, Lmr::FeatureThingAnimationData},
    {1054, Lmr::FeatureExperienceBonus},
    {1055, Lmr::FeatureDeathType},
    {1057, Lmr::FeatureCreatureFrameGroups},
    {1071, Lmr::FeatureContentRevision},
    {1072, Lmr::FeatureAuthenticator},
    {1074, Lmr::FeatureSessionKey},
    {1080, Lmr::FeatureIngameStore},
    {1092, Lmr::FeatureStoreServiceType},
    {1094, Lmr::FeatureAdditionalSkills},
    {1100, Lmr::FeatureTileEnvironment},
    {1100, Lmr::FeatureSpeedFormula},
    {1100, Lmr::FeatureItemAnimationPhase},
    {1200, Lmr::FeatureEffectU16},
    {1200, Lmr::FeatureMissileU16},
    {1200, Lmr::FeatureContainerLoot},
    {1200, Lmr::FeatureQuickLoot},
    {1200, Lmr::FeatureDoubleLevel},
    {1200, Lmr::FeatureSoul},
    {1200, Lmr::FeatureLeechAmount},
    {1281, Lmr::FeaturePodiums},
    {1281, Lmr::FeatureItemTiers},
    {1281, Lmr::FeatureWearOut},
    {1281, Lmr::FeatureItemDuration},
    {1281, Lmr::FeaturePodiumItemLook},
    {1281, Lmr::FeatureSpellIdU16},
    {1281, Lmr::FeatureTournamentCoins},
    {1281, Lmr::FeatureSkillsUnknownByte},
    {1281, Lmr::FeatureVipGroupList},
    {1281, Lmr::FeatureDistanceEffectRecord},
    {1281, Lmr::FeaturePreyRerollRecord},
    {1281, Lmr::FeatureSequencedPackets},
    {1281, Lmr::FeatureDecoKit},
    {1281, Lmr::FeatureCountU16},
    {1281, Lmr::FeatureListIdsU16},
    {1405, Lmr::FeatureContainerKinds},
    {1405, Lmr::FeatureItemTooltip},
    {1405, Lmr::FeatureOutfitWingsAndAuras},
    {1405, Lmr::FeatureContainerSeekFlag},
    {1405, Lmr::FeatureNoBugReportByte},
    {1405, Lmr::FeatureForgeSkills},
    {1405, Lmr::FeatureCharacterSkillStats},
    {1405, Lmr::FeatureLevelPercentHundredths},
    {1405, Lmr::FeatureItemShader},
    {1405, Lmr::FeatureCreatureShader},
    {1405, Lmr::FeatureCreatureAttachedEffects},
    {1500, Lmr::FeatureTileStackPos},
    {1500, Lmr::FeatureMonk},
    {1500, Lmr::FeatureEffectSource},
    {1500, Lmr::FeaturePaperdolls},
    {1500, Lmr::FeatureStateUnknownByte},
};

// The features of a version's set, as numbers.
inline std::vector<uint8_t> featureSet(uint16_t version)
{
    std::vector<uint8_t> set;
    for (const Since& since : featureSince)
        if (version >= since.version)
            set.push_back(uint8_t(since.feature));
    // Thing types come from the thing-type file, whatever the version.
    set.push_back(uint8_t(Lmr::FeatureLegacyAssetFiles));
    return set;
}

} // namespace fuzzsession
