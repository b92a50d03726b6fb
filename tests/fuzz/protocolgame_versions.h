#pragma once

// The features a server of each client version speaks (the game-session seeds' "version's
// features"), and the client versions of the record target's selector byte (its low three bits
// pick one), shared by the targets and the seed writer, so a seed's messages are written in the
// layout the target reads them in.

#include <cstdint>
#include <vector>

#include "game/protocol/protocolfeatures.h"

namespace fuzzsession {

inline constexpr uint16_t versions[] = {760, 839, 849, 1100, 1200, 1281, 1405, 1521};

// The features a version's servers speak, each from the version that brought it.
struct Since
{
    uint16_t version;
    Lmr::GameFeature feature;
};
inline const Since featureSince[] = {
    {770, FeatureLoginEncryption}, {780, FeaturePlayerAddons}, {780, FeaturePlayerStamina},
    {780, FeatureMessageLevel}, {780, FeatureLooktypeU16}, {790, FeatureWritableDate},
    {830, FeatureAccountNames}, {830, FeatureDoubleFreeCapacity}, {830, Lmr::FeatureFrameChecksum},
    {841, FeatureChallengeOnLogin}, {841, FeatureMessageStatement}, {854, FeatureCreatureEmblems},
    {860, FeatureAttackSeq}, {860, FeaturePenaltyOnDeath}, {870, FeatureMountColours},
    {870, FeatureDoubleExperience}, {870, FeaturePlayerRegenerationTime}, {870, FeatureChannelPlayerList},
    {910, FeatureTotalCapacity}, {910, FeatureSkillsBase}, {910, FeatureOfflineTrainingTime},
    {910, FeatureCreatureIcons}, {910, FeatureBrowseField}, {940, FeatureMapAwareRange},
    {953, FeatureLoginPadding}, {953, FeatureClientPing}, {960, Lmr::FeatureWideSpriteIds}, {960, FeatureAdditionalVipInfo},
    {980, FeatureClientVersionField}, {981, FeatureLoginPending}, {984, FeatureContainerPagination},
    {1000, FeatureThingMarks}, {1000, FeaturePvpMode}, {1035, FeatureDoubleSkills}, {1035, FeatureBaseSkillU16},
    {1036, FeatureDoubleHealth}, {1050, Lmr::FeatureThingAnimationData}, {1054, FeatureExperienceBonus},
    {1055, FeatureDeathType}, {1057, Lmr::FeatureCreatureFrameGroups}, {1071, FeatureContentRevision},
    {1072, FeatureAuthenticator}, {1074, FeatureSessionKey}, {1080, FeatureIngameStore},
    {1092, FeatureStoreServiceType}, {1094, FeatureAdditionalSkills}, {1100, FeatureTileEnvironment}, {1100, FeatureNewSpeedLaw},
    {1100, FeatureItemAnimationPhase}, {1200, FeatureEffectU16}, {1200, FeatureMissileU16},
    {1200, FeatureContainerLoot}, {1200, FeatureQuickLoot}, {1200, FeatureDoubleLevel},
    {1200, FeatureSoul}, {1200, FeatureLeechAmount}, {1281, FeaturePodiums}, {1281, FeatureItemTiers},
    {1281, FeatureWearOut}, {1281, FeatureItemDuration}, {1281, FeaturePodiumItemLook},
    {1281, FeatureSpellIdU16}, {1281, FeatureTournamentByte}, {1281, FeatureSkillsUnknownByte},
    {1281, FeatureVipGroups}, {1281, FeatureDistanceEffectRecord}, {1281, FeaturePreyRerollRecord},
    {1281, FeatureSequencedPackets}, {1281, FeatureDecoKit}, {1281, FeatureCountU16},
    {1281, FeatureListIdsU16}, {1405, FeatureContainerKinds}, {1405, FeatureItemTooltip},
    {1405, FeatureOutfitExtras}, {1405, FeatureContainerSeekFlag}, {1405, FeatureNoBugReportByte},
    {1405, FeatureForgeSkills}, {1405, FeatureCharacterSkillStats}, {1405, FeatureDoubleLevelPercent},
    {1405, FeatureItemShader}, {1405, FeatureCreatureShader}, {1405, FeatureCreatureAttachedEffects},
    {1500, FeatureTileStackPos}, {1500, FeatureMitigation}, {1500, FeatureEffectSource},
    {1500, FeaturePaperdolls}, {1500, FeatureStateUnknownByte},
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
