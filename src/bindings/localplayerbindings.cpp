// What Lua sees of the local player: the class LocalPlayer under Player, with its walking,
// auto-walk and statistics members. Slots, skills and resource types arrive as numbers: a
// negative one arrives as a large one and finds nothing (nil or 0), like any number past the end.

#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/state/localplayer.h"
#include "game/things/item.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerLocalPlayerClass()
{
    LuaInterface& lua = g_lua;
    using P = LocalPlayer;
    lua.registerBoundClass<P, Player>();
    // Walking.
    lua.bindMethod<P>("unlockWalk", &P::unlockWalk);
    lua.bindMethod<P>("lockWalk", &P::lockWalk);
    lua.bindMethod<P>("isWalkLocked", &P::isWalkLocked);
    lua.bindMethod<P>("canWalk", &P::canWalk);
    // Statistics the modules may set themselves.
    lua.bindMethod<P>("setStates", &P::setStates);
    lua.bindMethod<P>("setSkill", &P::setSkill);
    lua.bindMethod<P>("setHealth", &P::setHealth);
    lua.bindMethod<P>("setTotalCapacity", &P::setTotalCapacity);
    lua.bindMethod<P>("setFreeCapacity", &P::setFreeCapacity);
    lua.bindMethod<P>("setExperience", &P::setExperience);
    lua.bindMethod<P>("setLevel", &P::setLevel);
    lua.bindMethod<P>("setMana", &P::setMana);
    lua.bindMethod<P>("setManaShield", &P::setManaShield);
    lua.bindMethod<P>("setMagicLevel", &P::setMagicLevel);
    lua.bindMethod<P>("setSoul", &P::setSoul);
    lua.bindMethod<P>("setStamina", &P::setStamina);
    lua.bindMethod<P>("setKnown", &P::setKnown);
    lua.bindMethod<P>("setInventoryItem", &P::setInventoryItem);
    // Statistics.
    lua.bindMethod<P>("getStates", &P::getStates);
    lua.bindMethod<P>("getSkillLevel", &P::getSkillLevel);
    lua.bindMethod<P>("getSkillBaseLevel", &P::getSkillBaseLevel);
    lua.bindMethod<P>("getSkillLevelPercent", &P::getSkillLevelPercent);
    lua.bindMethod<P>("getHealth", &P::getHealth);
    lua.bindMethod<P>("getMaxHealth", &P::getMaxHealth);
    lua.bindMethod<P>("getFreeCapacity", &P::getFreeCapacity);
    lua.bindMethod<P>("getExperience", &P::getExperience);
    lua.bindMethod<P>("getLevel", &P::getLevel);
    lua.bindMethod<P>("getLevelPercent", &P::getLevelPercent);
    lua.bindMethod<P>("getMana", &P::getMana);
    lua.bindMethod<P>("getMaxMana", &P::getMaxMana);
    lua.bindMethod<P>("getManaShield", &P::getManaShield);
    lua.bindMethod<P>("getMaxManaShield", &P::getMaxManaShield);
    lua.bindMethod<P>("getMagicLevel", &P::getMagicLevel);
    lua.bindMethod<P>("getMagicLevelPercent", &P::getMagicLevelPercent);
    lua.bindMethod<P>("getSoul", &P::getSoul);
    lua.bindMethod<P>("getStamina", &P::getStamina);
    lua.bindMethod<P>("getOfflineTrainingTime", &P::getOfflineTrainingTime);
    lua.bindMethod<P>("getStoreExpBoostTime", &P::getStoreExpBoostTime);
    lua.bindMethod<P>("getRegenerationTime", &P::getRegenerationTime);
    lua.bindMethod<P>("getBaseMagicLevel", &P::getBaseMagicLevel);
    lua.bindMethod<P>("getTotalCapacity", &P::getTotalCapacity);
    lua.bindMethod<P>("getBaseCapacity", &P::getBaseCapacity);
    lua.bindMethod<P>("getInventoryItem", &P::getInventoryItem);
    lua.bindMethod<P>("hasEquippedItemId", &P::hasEquippedItemId);
    lua.bindMethod<P>("getInventoryCount", &P::getInventoryCount);
    // The vocation the server reports for the player, not the creature's own value that
    // Creature's "getVocation" reads.
    lua.bindMethod<P>("getVocation", &Player::getPlayerVocation);
    lua.bindMethod<P>("getBlessings", &P::getBlessings);
    lua.bindMethod<P>("isPremium", &P::isPremium);
    lua.bindMethod<P>("isKnown", &P::isKnown);
    // Predicted walking, sight and auto-walk.
    lua.bindMethod<P>("preWalk", &P::preWalk);
    lua.bindMethod<P>("hasSight", &P::hasSight);
    lua.bindMethod<P>("isAutoWalking", &P::isAutoWalking);
    lua.bindMethod<P>("stopAutoWalk", &P::stopAutoWalk);
    lua.bindMethod<P>("isServerWalking", &P::isServerWalking);
    lua.bindMethod<P>("isPreWalking", &P::isPreWalking);
    lua.bindMethod<P>("isSupplyStashAvailable", &P::isSupplyStashAvailable);
    lua.bindMethod<P>("autoWalk", &P::autoWalk);
    // Resources and the rest.
    lua.bindMethod<P>("getResourceBalance", &P::getResourceBalance);
    lua.bindMethod<P>("setResourceBalance", &P::setResourceBalance);
    lua.bindMethod<P>("getTotalMoney", &P::getTotalMoney);
    lua.bindMethod<P>("getHarmony", &P::getHarmony);
    lua.bindMethod<P>("isSerene", &P::isSerene);
}
