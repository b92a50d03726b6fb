#pragma once

// The player of this client. Its steps are predicted: a step the user asks for moves it on
// screen at once (preWalk) and is confirmed, refused or forgotten later, when the server moves
// it, refuses it or stays silent for too long. It walks to a goal over the asynchronous path
// search (auto-walk), retrying refused steps and failed searches a few times. It also keeps
// the character's statistics as the server reports them and raises each change as an "on...Change"
// field event on itself (resource balances on g_game).
// Logic-and-draw thread only: the path search's result and every task the player schedules
// for itself arrive there through g_dispatcher, so nothing is locked. Those tasks hold a shared
// pointer to the player; the player holds their events weakly, so neither keeps the other.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "game/values/position.h"
#include "game/things/creature.h"

struct PathFindResult;
using PathFindResultPtr = std::shared_ptr<PathFindResult>;

namespace Lmr {

// Skills as the server numbers them; the player keeps 17 (0 to 16).
enum Skill : uint8_t
{
    SkillFist = 0,
    SkillClub,
    SkillSword,
    SkillAxe,
    SkillDistance,
    SkillShielding,
    SkillFishing,
    SkillCriticalChance,
    SkillCriticalDamage,
    SkillLifeLeechChance,
    SkillLifeLeechAmount,
    SkillManaLeechChance,
    SkillManaLeechAmount,
    SkillFatal,
    SkillDodge,
    SkillMomentum,
    SkillTranscendence,
    LastSkill // 17: the first number that is no skill
};

// Equipment slots as the server numbers them; the player keeps 16 (0 to 15, 0 unused).
enum InventorySlot : uint8_t
{
    InventorySlotHead = 1,
    InventorySlotNecklace,
    InventorySlotBackpack,
    InventorySlotArmor,
    InventorySlotRight,
    InventorySlotLeft,
    InventorySlotLegs,
    InventorySlotFeet,
    InventorySlotRing,
    InventorySlotAmmo,
    InventorySlotPurse,
    LastInventorySlot = 16 // the first number that is no slot
};

// Kinds of resource balance as the server numbers them; money is the bank and the carried gold.
enum ResourceTypes_t : uint8_t
{
    ResourceBankBalance = 0,
    ResourceGoldEquipped = 1,
};

} // namespace Lmr

class LocalPlayer;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

class LocalPlayer : public Player
{
public:
    static constexpr size_t INVENTORY_SLOTS = Lmr::LastInventorySlot;
    static constexpr size_t SKILLS = Lmr::LastSkill;
    // The longest path handed to the game as one auto-walk.
    static constexpr size_t MAX_AUTO_WALK_STEPS = 127;

    struct SkillLevels
    {
        uint16_t level = 0;
        uint16_t baseLevel = 0;
        uint16_t levelPercent = 0;
    };

    // The steps walked ahead of the server change what the creature code sees as the position.
    Position getPosition() override { return m_preWalks.empty() ? m_position : m_preWalks.back(); }
    bool isLocalPlayer() override { return true; }
    bool getPlayerBars(PlayerBars& bars) const override
    {
        bars = {getPlayerVocation(), getMana(),    getMaxMana(), getManaShield(),
                getMaxManaShield(),  getHarmony(), isSerene()};
        return true;
    }

    // ---- walking ----
    // Whether a new step may start now: alive, not locked (unless ignoreLock), within the
    // game's walk-max-steps of unconfirmed predictions, and the running step over (an
    // auto-walk may chain steps).
    bool canWalk(bool ignoreLock = false);
    // Predicts one step: appends the position, starts the step from the newest prediction and
    // re-arms the correction. Directions above 7 predict a step onto the same position.
    void preWalk(Lmr::Direction direction);
    // Walking stays locked until now + ms, or later if it already was.
    void lockWalk(uint16_t millis = 250);
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool isWalkLocked() const;
    bool isPreWalking() const { return !m_preWalks.empty(); }
    bool isServerWalking() const { return m_serverWalking; }
    // Within the aware range less one tile of the confirmed position, on its floor.
    bool hasSight(const Position& pos);
    // The server refused a step: the predictions go, walking is locked for 250 ms, and a
    // running auto-walk tries again; "onCancelWalk" (after "onWalkFinish") otherwise.
    void cancelWalk(Lmr::Direction direction = Lmr::InvalidDirection);
    // The server described the player's tile: every prediction is forgotten, with its correction.
    void resetPreWalk();

    // Searches a path to the destination and hands it to the game; always true. retry keeps
    // the retry count and the walk lock as they are.
    bool autoWalk(const Position& destination, bool retry = false);
    void stopAutoWalk();
    bool isAutoWalking() const { return m_autoWalkDestination.isDefined(); }
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    uint8_t getAutoWalkRetries() const { return m_autoWalkRetries; }

    // Steps walked ahead of the server's confirmation.
    int getStepsAhead() const { return int(m_preWalks.size()); }
    // The position after the last predicted step; the off-map marker while none is pending.
    Position getLastPrediction() const { return m_preWalks.empty() ? Position() : m_preWalks.back(); }
    // Milliseconds after the last prediction at which an unconfirmed one is dropped:
    // max(step, ping) + 100, at most 1000 (a ping below 0 is none measured yet).
    static int correctionDelay(uint16_t stepDuration, int64_t ping);

    // ---- walking hooks of the creature ----
    void walk(const Position& oldPos, const Position& newPos) override;
    void terminateWalk() override;
    void onWalking() override;
    // The correction of an unconfirmed step waits for the new step duration.
    void afterSpeedChange() override { registerAdjustInvalidPosEvent(); }
    void onPositionChange(const Position& newPos, const Position& oldPos) override;

    // ---- statistics the server reports (each raises its event when it changes) ----
    void setHealth(uint32_t health, uint32_t maxHealth);
    void setMana(uint32_t mana, uint32_t maxMana);
    void setManaShield(uint32_t manaShield, uint32_t maxManaShield);
    void setLevel(uint16_t level, uint16_t levelPercent);
    void setMagicLevel(uint16_t magicLevel, uint16_t magicLevelPercent);
    void setBaseMagicLevel(uint16_t baseMagicLevel);
    void setExperience(uint64_t experience);
    void setFreeCapacity(uint32_t freeCapacity);
    void setTotalCapacity(uint32_t totalCapacity);
    void setBaseCapacity(uint32_t baseCapacity);
    void setSoul(uint8_t soul);
    void setStamina(uint16_t stamina);
    void setRegenerationTime(uint16_t regenerationTime);
    void setOfflineTrainingTime(uint16_t offlineTrainingTime);
    void setStates(uint64_t states);
    void setBlessings(uint16_t blessings, uint8_t blessingStatus);
    void setPremium(bool premium);
    // The vocation the server reports (getPlayerVocation reads it): a change raises
    // "onVocationChange" (new, old); the value already held raises nothing.
    void setVocation(uint8_t vocation);
    // These two raise their event even for the value already held.
    void setSerene(bool serene);
    void setHarmony(uint8_t harmony);
    // Skills 17 and above are refused with "invalid skill".
    void setSkill(Lmr::Skill skill, uint16_t level, uint16_t levelPercent);
    void setBaseSkill(Lmr::Skill skill, uint16_t baseLevel);
    // Slots 16 and above are refused with "invalid slot"; a null item empties the slot. The
    // slot is the wire's byte (an Lmr::InventorySlot).
    void setInventoryItem(uint8_t slot, const ItemPtr& item);
    void setSpells(const std::vector<uint16_t>& spells);
    void setExperienceRate(uint8_t type, uint16_t rate);
    void setCombatAbsorbValues(const std::map<uint8_t, double>& values);
    void setConvertedDamage(double damage, uint8_t element);
    void setAttackInfo(uint16_t attackValue, uint8_t attackElement);
    void setDefenseInfo(uint16_t defense, uint16_t armor, uint16_t mitigation, double dodge, double damageReflection,
                        uint16_t reflection);
    void setFlatDamageHealing(uint16_t value);
    void setImbuements(double lifeLeech, double manaLeech, double critChance, double critDamage, double onslaught);
    void setForgeBonuses(double momentum, double transcendence, double amplification);
    // Raised on g_game as "onResourcesBalanceChange" (new, old, type).
    void setResourceBalance(Lmr::ResourceTypes_t type, uint64_t value);
    void setKnown(bool known) { m_known = known; }
    void setStoreExpBoostTime(uint16_t seconds) { m_storeExpBoostTime = seconds; }
    void setSupplyStashAvailable(bool available) { m_supplyStashAvailable = available; }
    // The server's own item counts, by (item id, tier); they win over counting what is held.
    void setInventoryCounts(std::map<std::pair<uint16_t, uint8_t>, uint32_t> counts)
    {
        m_inventoryCounts = std::move(counts);
    }

    // Raises "onTakeScreenshot" with the kind of picture the server asked for.
    void takeScreenshot(uint8_t type) { callLuaField("onTakeScreenshot", int(type)); }
    void onMultiOfflineTrainingDialog() { callLuaField("onMultiOfflineTrainingDialog"); }

    // ---- what Lua and the modules read ----
    uint32_t getHealth() const { return m_health; }
    uint32_t getMaxHealth() const { return m_maxHealth; }
    uint32_t getMana() const { return m_mana; }
    uint32_t getMaxMana() const { return m_maxMana; }
    uint32_t getManaShield() const { return m_manaShield; }
    uint32_t getMaxManaShield() const { return m_maxManaShield; }
    uint16_t getLevel() const { return m_level; }
    // Hundredths of a percent under feature 131: whole percents then.
    uint16_t getLevelPercent() const;
    uint16_t getMagicLevel() const { return m_magicLevel; }
    uint16_t getMagicLevelPercent() const { return m_magicLevelPercent; }
    uint16_t getBaseMagicLevel() const { return m_baseMagicLevel; }
    uint64_t getExperience() const { return m_experience; }
    uint32_t getFreeCapacity() const { return m_freeCapacity; }
    uint32_t getTotalCapacity() const { return m_totalCapacity; }
    uint32_t getBaseCapacity() const { return m_baseCapacity; }
    uint8_t getSoul() const { return m_soul; }
    uint16_t getStamina() const { return m_stamina; }
    uint16_t getRegenerationTime() const { return m_regenerationTime; }
    uint16_t getOfflineTrainingTime() const { return m_offlineTrainingTime; }
    uint16_t getStoreExpBoostTime() const { return m_storeExpBoostTime; }
    uint64_t getStates() const { return m_states; }
    uint16_t getBlessings() const { return m_blessings; }
    uint8_t getBlessingStatus() const { return m_blessingStatus; }
    bool isPremium() const { return m_premium; }
    bool isKnown() const { return m_known; }
    bool isSerene() const { return m_serene; }
    uint8_t getHarmony() const { return m_harmony; }
    bool isSupplyStashAvailable() const { return m_supplyStashAvailable; }
    // Skills 17 and above (and negative numbers from Lua, which arrive as large ones) answer 0.
    uint16_t getSkillLevel(Lmr::Skill skill) const { return skill < SKILLS ? m_skills[skill].level : 0; }
    uint16_t getSkillBaseLevel(Lmr::Skill skill) const { return skill < SKILLS ? m_skills[skill].baseLevel : 0; }
    uint16_t getSkillLevelPercent(Lmr::Skill skill) const { return skill < SKILLS ? m_skills[skill].levelPercent : 0; }
    // Slots 16 and above answer null.
    ItemPtr getInventoryItem(uint8_t slot) const { return slot < INVENTORY_SLOTS ? m_inventory[slot] : nullptr; }
    const std::vector<uint16_t>& getSpells() const { return m_spells; }
    uint64_t getResourceBalance(Lmr::ResourceTypes_t type) const;
    // The bank balance and the carried gold.
    uint64_t getTotalMoney() const;
    const std::map<uint8_t, uint16_t>& getExperienceRates() const { return m_experienceRates; }
    const std::map<uint8_t, double>& getCombatAbsorbValues() const { return m_combatAbsorbValues; }
    // Whether a slot holds an item of that id and tier (never for id 0).
    bool hasEquippedItemId(uint16_t itemId, uint8_t tier) const;
    // The server's count for (id, tier) when it sent one; otherwise the matching items worn and
    // in the open containers (a stack counts its count).
    uint32_t getInventoryCount(uint16_t itemId, uint8_t tier) const;

    // The correction of a prediction the server never confirmed, due the correction delay
    // after now: re-armed by every preWalk and every change of speed.
    void registerAdjustInvalidPosEvent();

private:
    void cancelAdjustInvalidPosEvent();
    // A refused step of an auto-walk: another attempt 200 ms later, while retries are left.
    bool retryAutoWalk();
    void onAutoWalkResult(const PathFindResultPtr& result, uint32_t search);
    void failAutoWalk(uint8_t status);
    void scheduleAutoWalk(const Position& destination, int delay);

    // ---- walking ----
    std::deque<Position> m_preWalks; // oldest first
    Position m_autoWalkDestination;
    int64_t m_walkLockExpiration = 0;
    std::weak_ptr<ScheduledEvent> m_adjustInvalidPosEvent;
    std::weak_ptr<ScheduledEvent> m_autoWalkContinueEvent;
    uint8_t m_autoWalkRetries = 0;
    // Numbers the searches of auto-walks: only the latest search's result counts, since two
    // searches to one goal may finish in either order, and stopping makes every pending one stale.
    uint32_t m_autoWalkSearch = 0;
    bool m_serverWalking = false;

    // ---- statistics ----
    bool m_premium = false;
    bool m_known = false;
    bool m_serene = false;
    bool m_supplyStashAvailable = false;
    uint8_t m_blessingStatus = 0;
    uint8_t m_soul = 0;
    uint8_t m_harmony = 0;
    uint8_t m_attackElement = 0;
    uint8_t m_convertedElement = 0;
    uint16_t m_blessings = 0;
    uint16_t m_level = 0;
    uint16_t m_levelPercent = 0;
    uint16_t m_magicLevel = 0;
    uint16_t m_magicLevelPercent = 0;
    uint16_t m_baseMagicLevel = 0;
    uint16_t m_stamina = 0;
    uint16_t m_regenerationTime = 0;
    uint16_t m_offlineTrainingTime = 0;
    uint16_t m_storeExpBoostTime = 0;
    uint16_t m_attackValue = 0;
    uint16_t m_flatDamageHealing = 0;
    uint32_t m_health = 0;
    uint32_t m_maxHealth = 0;
    uint32_t m_mana = 0;
    uint32_t m_maxMana = 0;
    uint32_t m_manaShield = 0;
    uint32_t m_maxManaShield = 0;
    uint32_t m_freeCapacity = 0;
    uint32_t m_totalCapacity = 0;
    uint32_t m_baseCapacity = 0;
    uint64_t m_experience = 0;
    uint64_t m_states = 0;
    double m_convertedDamage = 0;

    struct DefenseInfo
    {
        uint16_t defense = 0;
        uint16_t armor = 0;
        uint16_t mitigation = 0;
        double dodge = 0;
        double damageReflection = 0;
        uint16_t reflection = 0;
        bool operator==(const DefenseInfo&) const = default;
    };
    DefenseInfo m_defenseInfo;
    std::array<double, 5> m_imbuementValues{};
    std::array<double, 3> m_forgeBonuses{};

    std::array<ItemPtr, INVENTORY_SLOTS> m_inventory{};
    std::array<SkillLevels, SKILLS> m_skills{};
    std::vector<uint16_t> m_spells;
    absl::flat_hash_map<uint8_t, uint64_t> m_resourceBalances;
    std::map<uint8_t, double> m_combatAbsorbValues;
    std::map<uint8_t, uint16_t> m_experienceRates;
    std::map<std::pair<uint16_t, uint8_t>, uint32_t> m_inventoryCounts;
};
