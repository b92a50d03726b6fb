// The client's scripting surface on top of the framework's: the five globals, the service
// tables, the one function added to g_sounds and the 28 game classes with their bases, each
// with its exact Lua names. The registration runs as start-up runs it (the framework's, then
// the client's) while a hook on the global table notes every global and every singleton
// table's function in the order they are made, so a missing, misspelt, extra or misplaced
// name fails.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/application/client.h"
#include "appregistration.h"
#include "lua/luainterface.h"
#include "manifestcheck.h"
#include "support/luachunks.h"

namespace {

using manifest::Class;
using manifest::Names;
using manifest::Table;

// Lists in registration order: viewport edge first, then the three after the service tables.
// The lists are kept as written: clang-format would put each name on a line of its own.
// clang-format off
const Names kClientGlobals = {"setDrawViewportEdge", "isDrawingViewportEdge", "getOutfitColor", "getAngleFromPos",
                              "getDirectionFromPos"};

const std::vector<Table> kClientTables = {
    {"g_things",
     {"loadAppearances", "loadStaticData", "resolveProficienciesFile", "loadDat", "loadLuml", "isDatLoaded",
      "getDatSignature", "getContentRevision", "getThingType", "getThingTypes", "findThingTypeByAttr",
      "getProficiencyThings", "getCyclopediaItemName", "getRaceData", "getRacesByName", "getProficienciesFile"}},
    {"g_sprites",
     {"loadSpr", "unload", "isLoaded", "getSprSignature", "getSpritesCount"}},
    {"g_spriteAppearances",
     {"saveSpriteToFile", "saveSheetToFileBySprite"}},
    {"g_map",
     {"isLookPossible", "addThing", "addStaticText", "addAnimatedText", "getThing", "removeThingByPos", "removeThing",
      "removeThingColor", "colorizeThing", "clean", "cleanTile", "cleanTexts", "getTile", "getTiles",
      "setCentralPosition", "getCentralPosition", "getCreatureById", "removeCreatureById", "getSpectators",
      "getSpectatorsInRange", "getSpectatorsInRangeEx", "findPath", "createTile", "setWidth", "setHeight", "getSize",
      "beginGhostMode", "endGhostMode", "findItemsById", "setFloatingEffect", "isDrawingFloatingEffects",
      "getMinimapColor", "isSightClear", "findEveryPath", "getSpectatorsByPattern"}},
    {"g_minimap",
     {"clean", "loadImage", "saveImage", "loadLumm", "saveLumm"}},
    {"g_satelliteMap",
     {"loadDirectory", "loadFloors", "clear", "hasChunksForFloor", "hasChunksForView", "hasMinimapChunksForFloor"}},
    {"g_game",
     {"loginWorld", "playRecord", "cancelLogin", "forceLogout", "safeLogout", "walk", "autoWalk", "forceWalk", "turn",
      "stop", "look", "move", "moveToParentContainer", "rotate", "wrap", "use", "useWith", "useInventoryItem",
      "useInventoryItemWith", "findItemInContainers", "open", "openParent", "close", "refreshContainer", "attack",
      "cancelAttack", "follow", "cancelFollow", "cancelAttackAndFollow", "talk", "talkChannel", "talkPrivate",
      "openPrivateChannel", "requestChannels", "joinChannel", "leaveChannel", "closeNpcChannel", "openOwnChannel",
      "inviteToOwnChannel", "excludeFromOwnChannel", "partyInvite", "partyJoin", "partyRevokeInvitation",
      "partyPassLeadership", "partyLeave", "partyShareExperience", "sendPartyAnalyzerReset",
      "sendPartyAnalyzerPriceType", "sendPartyAnalyzerPriceValue", "requestOutfit", "changeOutfit", "addVip",
      "removeVip", "editVip", "editVipGroups", "setChaseMode", "setFightMode", "setPVPMode", "setSafeFight",
      "getChaseMode", "getFightMode", "getPVPMode", "getUnjustifiedPoints", "getOpenPvpSituations", "isSafeFight",
      "inspectNpcTrade", "buyItem", "sellItem", "closeNpcTrade", "requestTrade", "inspectTrade", "acceptTrade",
      "rejectTrade", "openRuleViolation", "closeRuleViolation", "cancelRuleViolation", "reportBug",
      "reportRuleViolation", "debugReport", "editText", "editList", "requestQuestLog", "requestQuestLine",
      "equipItem", "equipItemId", "mount", "requestItemInfo", "ping", "setPingDelay", "changeMapAwareRange",
      "canReportBugs", "canExivaOptions", "sendExivaOptions", "isOnline", "isLogging", "isDead", "isAttacking",
      "isFollowing", "isConnectionOk", "getPing", "getRecivedPacketsCount", "getRecivedPacketsSize", "getContainer",
      "getContainers", "getVips", "getAttackingCreature", "getFollowingCreature", "getServerBeat", "getLocalPlayer",
      "getProtocolGame", "getProtocolVersion", "setProtocolVersion", "getClientVersion", "setClientVersion",
      "setCustomOs", "getOs", "getCharacterName", "getWorldName", "getGMActions", "getFeature", "setFeature",
      "enableFeature", "disableFeature", "isGM", "answerModalDialog", "browseField", "seekInContainer",
      "buyStoreOffer", "sendRequestStoreSearch", "sendRequestStoreOfferById", "sendRequestStorePremiumBoost",
      "sendRequestUsefulThings", "sendRequestStoreHome", "requestTransactionHistory", "requestStoreOffers",
      "openStore", "transferCoins", "openTransactionHistory", "leaveMarket", "browseMarket", "createMarketOffer",
      "cancelMarketOffer", "acceptMarketOffer", "preyAction", "preyRequest", "bountyTaskAction", "weeklyTaskAction",
      "taskHuntingShopRequest", "taskHuntingShopPurchase", "bountyTalismanUpgrade", "bountyPreferredAction",
      "soulsealFightAction", "openPortableForgeRequest", "forgeRequest", "sendForgeBrowseHistoryRequest",
      "applyImbuement", "clearImbuement", "closeImbuingWindow", "selectImbuementItem", "selectImbuementScroll",
      "isUsingProtobuf", "enableTileThingLuaCallback", "isTileThingLuaCallbackEnabled", "stashWithdraw",
      "stashStowItem", "requestHighscore", "imbuementDurations", "requestBless", "sendQuickLoot",
      "requestQuickLootBlackWhiteList", "openContainerQuickLoot", "sendGmTeleport", "inspectionNormalObject",
      "inspectionObject", "inspectCharacter", "requestBestiary", "requestBestiaryOverview", "requestBestiarySearch",
      "BuyCharmRune", "requestCharacterInfo", "requestBosstiaryInfo", "requestBossSlootInfo", "requestBossSlotAction",
      "sendStatusTrackerBestiary", "sendCyclopediaHouseAuction", "getWalkMaxSteps", "setWalkMaxSteps",
      "sendOpenRewardWall", "requestOpenRewardHistory", "requestGetRewardDaily", "sendRequestTrackerQuestLog",
      "openWheel", "sendApplyWheelPoints", "gemAction", "sendWeaponProficiencyAction", "sendWeaponProficiencyApply",
      "sendStartOfflineTraining", "sendTutorialChangeVocation"}},
    {"g_gameConfig",
     {"loadFonts", "getSpriteSize", "isDrawingInformationByWidget", "isAdjustCreatureInformationBasedCropSize",
      "isUseCropSizeForUIDraw", "isExtendedViewUI", "getShieldBlinkTicks", "getCreatureNameFontName",
      "getAnimatedTextFontName", "getStaticTextFontName", "getWidgetTextFontName", "setLastSupportedVersion"}},
    {"g_client",
     {"setEffectAlpha", "setOwnSpellEffectAlpha", "setOtherPlayerSpellEffectAlpha", "setCreatureSpellEffectAlpha",
      "setBossAreaCreatureEffectAlpha", "setMissileAlpha"}},
    {"g_attachedEffects",
     {"getById", "registerByThing", "registerByImage", "remove", "clear"}},
    {"g_paperdolls",
     {"getById", "register", "remove", "clear"}},
};

// Added to the framework's g_sounds (which the framework's sound block fills).
const Names kSoundsAddition = {"getDebugSnapshot"};

const std::vector<Class> kClientClasses = {
    {"ProtocolGame",
     "Protocol",
     {"create", "sendExtendedOpcode"}},
    {"Container",
     "LuaObject",
     {"getItem", "getItems", "getItemsCount", "getSlotPosition", "getName", "getId", "getCapacity",
      "getContainerItem", "hasParent", "isClosed", "isUnlocked", "hasPages", "getSize", "getFirstIndex"}},
    {"AttachableObject",
     "LuaObject",
     {"getAttachedEffects", "attachEffect", "detachEffect", "detachEffectById", "getAttachedEffectById",
      "clearAttachedEffects", "attachParticleEffect", "detachParticleEffectByName", "clearAttachedParticlesEffect",
      "getAttachedWidgets", "attachWidget", "detachWidget", "detachWidgetById", "getAttachedWidgetById"}},
    {"Thing",
     "AttachableObject",
     {"setId", "setShader", "setPosition", "setMarked", "setAnimate", "isMarked", "getId", "getTile", "getPosition",
      "getStackPos", "getMarketData", "getNpcSaleData", "getMeanPrice", "getStackPriority", "getParentContainer",
      "isItem", "isMonster", "isNpc", "isCreature", "isEffect", "isMissile", "isPlayer", "isLocalPlayer", "isGround",
      "isGroundBorder", "isOnBottom", "isOnTop", "isContainer", "isForceUse", "isMultiUse", "isRotateable",
      "isNotMoveable", "isPickupable", "isIgnoreLook", "isStackable", "isHookSouth", "isTranslucent", "isFullGround",
      "isMarketable", "isUsable", "isWrapable", "isUnwrapable", "isTopEffect", "isLyingCorpse", "getDefaultAction",
      "getClassification", "getCyclopediaType", "getProficiencyId", "setHighlight", "isHighlighted", "getExactSize",
      "getScaleFactor", "setScaleFactor", "canAnimate", "isAmmo", "hasExpireStop", "hasWearout"}},
    {"Creature",
     "Thing",
     {"create", "getId", "getMasterId", "getName", "getHealthPercent", "getManaPercent", "getSpeed", "getBaseSpeed",
      "getSkull", "getShield", "getEmblem", "getType", "getIcon", "getIcons", "setOutfit", "getOutfit",
      "getDirection", "getStepDuration", "getStepProgress", "getWalkTicksElapsed", "getStepTicksLeft", "setDirection",
      "setSkullTexture", "setShieldTexture", "setEmblemTexture", "setTypeTexture", "setIconTexture",
      "setIconsTexture", "setStaticWalking", "setManaPercent", "showStaticSquare", "hideStaticSquare", "isWalking",
      "isInvisible", "isDead", "isRemoved", "canBeSeen", "jump", "setMountShader", "setNameShader", "getNameShader",
      "setDrawOutfitColor", "setDisableWalkAnimation", "isDisabledWalkAnimation", "isTimedSquareVisible",
      "getTimedSquareColor", "isStaticSquareVisible", "getStaticSquareColor", "setBounce", "setTyping", "getTyping",
      "sendTyping", "setTypingIconTexture", "getWidgetInformation", "setWidgetInformation", "isFullHealth",
      "isCovered", "getPaperdolls", "attachPaperdoll", "detachPaperdollById", "getPaperdollById", "clearPaperdolls",
      "setText", "getText", "clearText", "canShoot", "setVocation", "getVocation"}},
    {"ThingType",
     "LuaObject",
     {"create", "getId", "getClothSlot", "getCategory", "getSize", "getWidth", "getHeight", "getDisplacement",
      "getDisplacementX", "getDisplacementY", "getRealSize", "getLayers", "getNumPatternX", "getNumPatternY",
      "getNumPatternZ", "getAnimationPhases", "getGroundSpeed", "getMaxTextLength", "getLight", "getMinimapColor",
      "getLensHelp", "getElevation", "isGround", "isGroundBorder", "isOnBottom", "isOnTop", "isContainer",
      "isStackable", "isForceUse", "isMultiUse", "isWritable", "isChargeable", "isWritableOnce", "isFluidContainer",
      "isSplash", "isNotWalkable", "isNotMoveable", "blockProjectile", "isNotPathable", "setPathable", "isPickupable",
      "isHangable", "isHookSouth", "isHookEast", "isRotateable", "hasLight", "isDontHide", "isTranslucent",
      "hasDisplacement", "hasElevation", "hasFloorChange", "isLyingCorpse", "isAnimateAlways", "hasMiniMapColor",
      "hasLensHelp", "isFullGround", "isIgnoreLook", "isCloth", "isMarketable", "getMarketData", "getNpcSaleData",
      "getMeanPrice", "isUsable", "isWrapable", "isUnwrapable", "isTopEffect", "getSprites", "hasAttribute",
      "getClassification", "hasWearOut", "hasClockExpire", "hasExpire", "hasExpireStop", "isPodium",
      "getDefaultAction", "getName", "getDescription", "isAmmo", "isDualWield", "hasSkillWheelGem",
      "getSkillWheelGemQualityId", "getSkillWheelGemVocationId", "getCyclopediaType", "getProficiencyId",
      "getWeaponType", "getMinimumLevel", "getImbueSlots", "getRestrictVocation"}},
    {"Item",
     "Thing",
     {"create", "clone", "setCount", "setTooltip", "setTier", "getCount", "getSubType", "getCountOrSubType", "getId",
      "getTooltip", "getDurationTime", "getTier", "getCharges", "isStackable", "isMarketable", "isFluidContainer",
      "getMarketData", "getNpcSaleData", "getMeanPrice", "getClothSlot", "hasWearOut", "hasClockExpire", "hasExpire",
      "hasExpireStop", "getCyclopediaType", "getProficiencyId", "getWeaponType", "getMinimumLevel", "getImbueSlots",
      "getRestrictVocation", "isDualWield"}},
    {"Effect",
     "Thing",
     {"create", "setId", "setPermanent", "isPermanent"}},
    {"Missile",
     "Thing",
     {"create", "setId", "setPath"}},
    {"AttachedEffect",
     "LuaObject",
     {"create", "clone", "getId", "getThingId", "getSpeed", "setOnTop", "setSpeed", "setDisableWalkAnimation",
      "setOpacity", "setDuration", "getDuration", "setHideOwner", "setLoop", "setPermanent", "isPermanent",
      "setTransform", "setOffset", "setDirOffset", "setOnTopByDir", "setShader", "setSize", "canDrawOnUI",
      "setCanDrawOnUI", "attachEffect", "setDrawOrder", "setLight", "setBounce", "setPulse", "setFade",
      "setFollowOwner", "isFollowingOwner", "setDirection", "getDirection", "move"}},
    {"Paperdoll",
     "LuaObject",
     {"clone", "getId", "getSpeed", "setOnTop", "setSpeed", "setOpacity", "setOffset", "setDirOffset",
      "setOnTopByDir", "setShader", "setSizeFactor", "setPriority", "canDrawOnUI", "setCanDrawOnUI", "setOnlyAddon",
      "setAddons", "hasAddon", "setAddon", "removeAddon", "reset", "setColor", "setHeadColor", "setBodyColor",
      "setLegsColor", "setFeetColor", "getHeadColor", "getBodyColor", "getLegsColor", "getFeetColor",
      "setColorByOutfit", "setMountOffset", "setMountOnTopByDir", "setMountDirOffset", "setUseMountPattern",
      "setShowOnMount"}},
    {"StaticText",
     "LuaObject",
     {"create", "addMessage", "setText", "setFont", "setColor", "getColor"}},
    {"AnimatedText",
     "LuaObject",
     {"getText", "getOffset", "getColor"}},
    {"Player", "Creature", {}},
    {"Npc", "Creature", {}},
    {"Monster", "Creature", {}},
    {"LocalPlayer",
     "Player",
     {"unlockWalk", "lockWalk", "isWalkLocked", "canWalk", "setStates", "setSkill", "setHealth", "setTotalCapacity",
      "setFreeCapacity", "setExperience", "setLevel", "setMana", "setManaShield", "setMagicLevel", "setSoul",
      "setStamina", "setKnown", "setInventoryItem", "getStates", "getSkillLevel", "getSkillBaseLevel",
      "getSkillLevelPercent", "getHealth", "getMaxHealth", "getFreeCapacity", "getExperience", "getLevel",
      "getLevelPercent", "getMana", "getMaxMana", "getManaShield", "getMaxManaShield", "getMagicLevel",
      "getMagicLevelPercent", "getSoul", "getStamina", "getOfflineTrainingTime", "getStoreExpBoostTime",
      "getRegenerationTime", "getBaseMagicLevel", "getTotalCapacity", "getBaseCapacity", "getInventoryItem",
      "hasEquippedItemId", "getInventoryCount", "getVocation", "getBlessings", "isPremium", "isKnown", "preWalk",
      "hasSight", "isAutoWalking", "stopAutoWalk", "isServerWalking", "isPreWalking", "isSupplyStashAvailable",
      "autoWalk", "getResourceBalance", "setResourceBalance", "getTotalMoney", "getHarmony", "isSerene"}},
    {"Tile",
     "AttachableObject",
     {"clean", "addThing", "getThing", "getThings", "getItems", "getThingStackPos", "getThingCount", "getTopThing",
      "removeThing", "getTopLookThing", "getTopUseThing", "getTopCreature", "getTopMoveThing", "getTopMultiUseThing",
      "getPosition", "getCreatures", "getGround", "isWalkable", "hasElevation", "hasFloorChange", "isCovered",
      "isCompletelyCovered", "isFullGround", "isFullyOpaque", "isLookPossible", "isEmpty", "isClickable",
      "isPathable", "hasCreatures", "select", "unselect", "isSelected", "setText", "getText", "setTimer", "getTimer",
      "setFill", "canShoot"}},
    {"UIItem",
     "UIWidget",
     {"create", "setItemId", "setItemCount", "setItemSubType", "setItemVisible", "setItem", "setVirtual",
      "setShowCount", "setShowDuration", "setShowCharges", "setDisplayCount", "clearItem", "getItemId",
      "getItemCount", "getItemSubType", "getItemCountOrSubType", "getItem", "isVirtual", "isItemVisible",
      "setFlipDirection", "getFlipDirection"}},
    {"UIEffect",
     "UIWidget",
     {"create", "setEffectId", "setEffectVisible", "setEffect", "setVirtual", "clearEffect", "getEffectId",
      "getEffect", "isVirtual", "isEffectVisible"}},
    {"UIMissile",
     "UIWidget",
     {"create", "setMissileId", "setMissileVisible", "setMissile", "setVirtual", "clearMissile", "getMissileId",
      "getMissile", "isVirtual", "isMissileVisible", "setDirection", "getDirection"}},
    {"UISprite",
     "UIWidget",
     {"create", "setSpriteId", "clearSprite", "getSpriteId", "setSpriteColor", "hasSprite"}},
    {"UICreature",
     "UIWidget",
     {"create", "setCreature", "setOutfit", "setCreatureSize", "getCreature", "getCreatureSize", "getDirection",
      "setDirection", "setCenter", "isCentered"}},
    {"UIMap",
     "UIWidget",
     {"create", "drawSelf", "movePixels", "setZoom", "zoomIn", "zoomOut", "followCreature", "setCameraPosition",
      "setMaxZoomIn", "setMaxZoomOut", "lockVisibleFloor", "unlockVisibleFloor", "setVisibleDimension",
      "setFloorViewMode", "setDrawNames", "setDrawHealthBars", "setDrawLights", "setLimitVisibleDimension",
      "setDrawManaBar", "setKeepAspectRatio", "setShader", "getShader", "getNextShader", "isSwitchingShader",
      "setMinimumAmbientLight", "setShadowFloorIntensity", "setLimitVisibleRange", "setDrawViewportEdge",
      "isDrawingNames", "isDrawingHealthBars", "isDrawingLights", "isLimitedVisibleDimension", "isDrawingManaBar",
      "isLimitVisibleRangeEnabled", "isKeepAspectRatioEnabled", "isInRange", "getVisibleDimension",
      "getFloorViewMode", "getFollowingCreature", "getCameraPosition", "getTilePoint", "getTileRect", "getPosition",
      "getTile", "getMaxZoomIn", "getMaxZoomOut", "getZoom", "getMinimumAmbientLight", "getSpectators",
      "getSightSpectators", "setCrosshairTexture", "setDrawHighlightTarget", "setCursorAnimations",
      "setAntiAliasingMode", "setFloorFading", "clearTiles", "setDrawHarmony"}},
    {"UIMinimap",
     "UIWidget",
     {"create", "zoomIn", "zoomOut", "setZoom", "setMixZoom", "setMaxZoom", "setCameraPosition", "floorUp",
      "floorDown", "getTilePoint", "getTilePosition", "getTileRect", "getCameraPosition", "getMinZoom", "getMaxZoom",
      "getZoom", "getScale", "anchorPosition", "fillPosition", "centerInPosition", "setSatelliteMode",
      "setUseStaticMinimap", "isUseStaticMinimap", "isSatelliteMode", "setFloorSeparatorOpacity",
      "getFloorSeparatorOpacity"}},
    {"UIProgressRect",
     "UIWidget",
     {"create", "setPercent", "getPercent", "stop", "setDuration", "start", "showTime", "showProgress",
      "getTimeElapsed", "getDuration", "setPercentReverse", "isPercentReverse"}},
    {"UIGraph",
     "UIWidget",
     {"create", "clear", "createGraph", "getGraphsCount", "addValue", "setCapacity", "setTitle", "setShowLabels",
      "setShowInfo", "setLineWidth", "setLineColor", "setInfoText", "setInfoLineColor", "setTextBackground",
      "setGraphVisible"}},
    {"UIMapAnchorLayout", "UIAnchorLayout", {}},
};

// What the client's registration makes, global by global, in its order.
Names expectedGlobalOrder()
{
    Names order;
    for (size_t i = 0; i < 3; ++i)
        order.push_back(kClientTables[i].name);
    order.push_back(kClientGlobals[0]);
    order.push_back(kClientGlobals[1]);
    for (size_t i = 3; i < kClientTables.size(); ++i)
        order.push_back(kClientTables[i].name);
    for (size_t i = 2; i < kClientGlobals.size(); ++i)
        order.push_back(kClientGlobals[i]);
    for (const Class& klass : kClientClasses) {
        order.push_back(klass.name);
        order.push_back(klass.name + "_fieldmethods");
        order.push_back(klass.name + "_mt");
    }
    return order;
}

class ClientLuaApiManifest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_lua.init();
        Registration::registerAll();
        // Every new global and every field set into a new plain table while the client registers
        // is noted; a class table's own metatable replaces the note-taker when the class is made.
        luachunks::run(R"lua(
registeredGlobals, registeredFields = {}, {}
local function noteFields(owner)
  return { noting = true, __newindex = function(t, k, v)
    registeredFields[#registeredFields + 1] = owner .. '.' .. tostring(k)
    rawset(t, k, v)
  end }
end
setmetatable(_G, { __newindex = function(t, k, v)
  rawset(t, k, v)
  registeredGlobals[#registeredGlobals + 1] = k
  if type(v) == 'table' and getmetatable(v) == nil then setmetatable(v, noteFields(k)) end
end })
)lua");
        Client::registerLuaFunctions();
        luachunks::run(R"lua(
setmetatable(_G, nil)
for _, name in ipairs(registeredGlobals) do
  local t = rawget(_G, name)
  if type(t) == 'table' and getmetatable(t) and rawget(getmetatable(t), 'noting') then setmetatable(t, nil) end
end
)lua");
    }
    static void TearDownTestSuite() { g_lua.terminate(); }

    static Names lines(const std::string& table) { return luachunks::lines(table); }
};

} // namespace

// clang-format on
TEST_F(ClientLuaApiManifest, GlobalsTablesAndClassesAreMadeInRegistrationOrder)
{
    EXPECT_EQ(lines("registeredGlobals"), expectedGlobalOrder());
}

TEST_F(ClientLuaApiManifest, SingletonTablesHoldExactlyTheirFunctionsInOrder)
{
    manifest::expectTables(kClientTables);
    // The functions of each singleton table were bound in list order (what was noted of the
    // class tables before their own metatables replaced the note-taker is left out).
    Names expected;
    std::set<std::string> singletons;
    for (const Table& table : kClientTables) {
        singletons.insert(table.name);
        for (const std::string& name : table.functions)
            expected.push_back(table.name + "." + name);
    }
    Names bound;
    for (const std::string& entry : lines("registeredFields"))
        if (singletons.count(entry.substr(0, entry.find('.'))))
            bound.push_back(entry);
    EXPECT_EQ(bound, expected);
}

TEST_F(ClientLuaApiManifest, SoundsGainsTheDebugSnapshot)
{
    for (const std::string& name : kSoundsAddition)
        EXPECT_EQ(manifest::functionsOf("g_sounds").count(name), 1u) << name;
}

TEST_F(ClientLuaApiManifest, GlobalFunctions)
{
    for (const std::string& name : kClientGlobals)
        EXPECT_EQ(manifest::globalType(name), "function") << name;
}

TEST_F(ClientLuaApiManifest, ClassesHoldTheirOwnFunctionsAndInheritFromTheirBase)
{
    manifest::expectClasses(kClientClasses);
}

// The whole client API: 928 functions, each list's names also found in Lua.
TEST_F(ClientLuaApiManifest, NineHundredTwentyEightFunctions)
{
    size_t listed = kClientGlobals.size() + kSoundsAddition.size();
    size_t found = kSoundsAddition.size();
    for (const std::string& name : kClientGlobals)
        found += manifest::globalType(name) == "function";
    for (const Table& table : kClientTables) {
        listed += table.functions.size();
        found += manifest::functionsOf(table.name).size();
    }
    for (const Class& klass : kClientClasses) {
        listed += klass.functions.size();
        found += manifest::functionsOf(klass.name).size();
    }
    EXPECT_EQ(listed, 928u);
    EXPECT_EQ(found, 928u);
}

// Inherited members come through the bases, never as the derived table's own entries; classes
// made natively have no "create".
TEST_F(ClientLuaApiManifest, DerivedClassesReachTheirBasesMembers)
{
    const char* const expressions[] = {
        "getmetatable(Item).__index == Thing",
        "getmetatable(LocalPlayer).__index == Player",
        "getmetatable(UIMapAnchorLayout).__index == UIAnchorLayout",
        "rawget(Monster, 'getName') == nil and Monster.getName == Creature.getName",
        "Item.getPosition == Thing.getPosition and Monster.getPosition == Thing.getPosition",
        "Monster.attachEffect == AttachableObject.attachEffect",
        "UIMap.setMarginTop == UIWidget.setMarginTop and UIItem.setWidth == UIWidget.setWidth",
        "LocalPlayer.getVocation ~= Creature.getVocation and Player.getVocation == Creature.getVocation",
        "Thing.hasWearout ~= nil and rawget(Thing, 'hasWearOut') == nil and Item.hasWearOut ~= nil",
        "rawget(Tile, 'create') == nil and rawget(Paperdoll, 'create') == nil",
        "rawget(UIMapAnchorLayout, 'create') == nil",
    };
    for (const char* expression : expressions) {
        g_lua.evaluateExpression(expression);
        EXPECT_TRUE(g_lua.popBoolean()) << expression;
    }
}
