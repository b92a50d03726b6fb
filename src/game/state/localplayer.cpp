/*
 * Keeps two positions for the player: m_position, which the server confirmed, and a queue of
 * predicted steps whose newest entry getPosition answers. preWalk appends to the queue and arms a
 * timed correction; walk removes the oldest entry when the server agrees, while a differing move,
 * a refusal or the timer empties the queue. An auto-walk searches a path asynchronously, hands it
 * to g_game and comes back through cancelWalk when a step is refused; a search number and the
 * stored destination weed out late results. The statistic setters store first and raise their Lua
 * event afterwards, so a handler that reads the player sees the new value.
 */
#include "game/state/localplayer.h"

#include <algorithm>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/scheduledevent.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/state/container.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "lua/luainterface.h"

namespace {

// State bit 5: set, it brings a step the server is moving the player through up to date.
constexpr uint64_t WalkCatchUpState = 32;
// Milliseconds walking stays locked after a refusal, a fresh auto-walk or death.
constexpr uint16_t WalkLockMillis = 250;
// Refused steps of one auto-walk that are tried again.
constexpr uint8_t MaxAutoWalkRetries = 3;

// Stores a statistic; on a change tells Lua the new value, then the old one.
template<typename T>
bool changeAndTell(LocalPlayer& player, T& field, T value, const char* event)
{
    if (value == field)
        return false;
    // The old value is copied before the store because the event needs both. From 10 to 12 Lua
    // receives 12, 10.
    const T old = field;
    field = value;
    player.callLuaField(event, value, old);
    return true;
}

// The same for a statistic of two values (current and maximum, level and percent): both new
// values, then both old ones.
template<typename T>
bool changeAndTell(LocalPlayer& player, T& first, T& second, T newFirst, T newSecond, const char* event)
{
    // One event covers the pair even when a single half differs: health going from 100/150 to
    // 90/150 sends 90, 150, 100, 150.
    if (newFirst == first && newSecond == second)
        return false;
    const T oldFirst = first, oldSecond = second;
    first = newFirst;
    second = newSecond;
    player.callLuaField(event, newFirst, newSecond, oldFirst, oldSecond);
    return true;
}

// The y axis grows to the south, so North is y - 1 and SouthWest is (-1, +1). A value outside the
// eight directions gives back the same position.
Position stepFrom(const Position& pos, Lmr::Direction direction)
{
    switch (direction) {
        case Lmr::North: return pos.translated(0, -1);
        case Lmr::East: return pos.translated(1, 0);
        case Lmr::South: return pos.translated(0, 1);
        case Lmr::West: return pos.translated(-1, 0);
        case Lmr::NorthEast: return pos.translated(1, -1);
        case Lmr::SouthEast: return pos.translated(1, 1);
        case Lmr::SouthWest: return pos.translated(-1, 1);
        case Lmr::NorthWest: return pos.translated(-1, -1);
        default: return pos;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// walking

bool LocalPlayer::canWalk(bool ignoreLock)
{
    // Death blocks walking even with ignoreLock, which lifts only the timed lock.
    if (isDead())
        return false;
    if (!ignoreLock && isWalkLocked())
        return false;

    // A maximum of 0 turns off walking ahead: the next step then waits until the predicted
    // position and the confirmed one are the same.
    const uint8_t maxSteps = g_game.getWalkMaxSteps();
    if (maxSteps != 0) {
        if (m_preWalks.size() > maxSteps)
            return false;
    } else if (LocalPlayer::getPosition() != m_position) {
        // Not one step ahead of the server.
        return false;
    }

    if (m_walking) {
        // An auto-walk chains its steps; a predicted step runs to its end first.
        if (isAutoWalking())
            return true;
        if (!m_preWalks.empty())
            return false;
    }
    // Reached while standing, or during a walk with no prediction pending. The timer keeps a new
    // step from starting before the last one has used up its duration.
    return m_walkTimer.ticksElapsed() >= getStepDuration();
}

void LocalPlayer::preWalk(Lmr::Direction direction)
{
    // Starts from the newest prediction, so steps chain: confirmed at (100, 100) with (101, 100)
    // pending, a step East predicts (102, 100).
    const Position origin = LocalPlayer::getPosition();
    const Position destination = stepFrom(origin, direction);
    // Appended first: the step's updates ask for the position and must see the new one.
    m_preWalks.push_back(destination);
    // The base versions are named on purpose. The override of walk would take this destination for
    // the server's confirmation and pop it when it is the only entry, and the override of
    // onPositionChange returns early while a prediction is pending.
    Creature::walk(origin, destination);
    Creature::onPositionChange(destination, origin);
    registerAdjustInvalidPosEvent();
}

void LocalPlayer::lockWalk(uint16_t millis)
{
    // The later end wins, so a short lock can't cut a longer one: locked until 1000, a 50 ms lock
    // taken at 900 leaves it at 1000.
    m_walkLockExpiration = std::max(m_walkLockExpiration, g_clock.millis() + int64_t(millis));
}

// An expiration of 0 means no lock was set, or unlockWalk cleared it. The lock ends at the very
// millisecond stored.
bool LocalPlayer::isWalkLocked() const { return m_walkLockExpiration != 0 && g_clock.millis() < m_walkLockExpiration; }

bool LocalPlayer::hasSight(const Position& pos)
{
    // Measured from the confirmed position, not from the predicted one that getPosition would
    // give.
    if (pos.z != m_position.z)
        return false;
    const AwareRange& range = g_map.getAwareRange();
    // A range byte of 0 wraps to 65535: every column (row) then.
    return m_position.isInRange(pos, uint16_t(range.left - 1), uint16_t(range.top - 1));
}

int LocalPlayer::correctionDelay(uint16_t stepDuration, int64_t ping)
{
    // A 500 ms step with a ping of 80 waits 600 ms; a ping of 950 would make 1050 and is held to
    // 1000. With a ping of -1 the step duration decides.
    return int(std::min<int64_t>(std::max<int64_t>(stepDuration, ping) + 100, 1000));
}

void LocalPlayer::registerAdjustInvalidPosEvent()
{
    // One correction is armed at a time. Each new prediction pushes it back, so it counts from the
    // last step, not from the first one unconfirmed.
    cancelAdjustInvalidPosEvent();
    // A player no shared pointer holds yet (still being made) has nothing to correct.
    const auto self = std::static_pointer_cast<LocalPlayer>(weak_from_this().lock());
    if (!self)
        return;
    // The closure holds the player strongly until it has run or is released, so it can't run on a
    // destroyed player. Step duration and ping are read now, at scheduling.
    m_adjustInvalidPosEvent = g_dispatcher.scheduleEvent(
        [self] {
            // The server never confirmed: show the player where the server has it.
            self->m_preWalks.clear();
            self->m_preWalks.shrink_to_fit();
            g_game.setMapUpdateDelay(0);
            self->m_adjustInvalidPosEvent.reset();
        },
        correctionDelay(getStepDuration(), g_game.getPing()));
}

void LocalPlayer::cancelAdjustInvalidPosEvent()
{
    // The weak pointer is empty when the event has already gone, and then there is nothing to
    // cancel.
    if (const ScheduledEventPtr pending = m_adjustInvalidPosEvent.lock())
        pending->cancel();
    m_adjustInvalidPosEvent.reset();
}

void LocalPlayer::walk(const Position& oldPos, const Position& newPos)
{
    // The server moved the player: either the oldest prediction, now confirmed, or a step of
    // its own, which makes every prediction wrong.
    m_autoWalkRetries = 0;
    // A confirmed step was already started by preWalk, so the base walk must not start it again.
    // With A and B predicted, a move to A leaves B pending; a move to B first matches no front
    // entry and drops both.
    if (!m_preWalks.empty() && newPos == m_preWalks.front()) {
        m_preWalks.pop_front();
        return;
    }
    cancelAdjustInvalidPosEvent();
    m_preWalks.clear();
    m_serverWalking = true;
    Creature::walk(oldPos, newPos);
}

void LocalPlayer::onPositionChange(const Position& newPos, const Position& oldPos)
{
    // While steps are predicted, the prediction already told of the move.
    if (!m_preWalks.empty())
        return;
    // Reached only with the queue empty, so an auto-walk's arrival is recognised once no
    // prediction is left, not while the last step is still a guess.
    Creature::onPositionChange(newPos, oldPos);
    if (newPos == m_autoWalkDestination)
        stopAutoWalk();
    m_serverWalking = false;
}

void LocalPlayer::terminateWalk()
{
    // The base ends the step and the flag is cleared before Lua hears of it, so a handler of
    // onWalkFinish no longer sees a server walk.
    Creature::terminateWalk();
    m_serverWalking = false;
    callLuaField("onWalkFinish");
}

void LocalPlayer::onWalking()
{
    if (m_preWalks.empty())
        return;
    // Only the newest predicted tile is checked, for another creature that stands there by its own
    // position and can't be walked through.
    const Position target = m_preWalks.back();
    const TilePtr tile = g_map.getTile(target);
    if (!tile)
        return;

    // The walk is left before cancelWalk runs: stopping the step takes the player out of this
    // very list.
    bool blocked = false;
    for (const CreaturePtr& creature : tile->getWalkingCreatures()) {
        if (creature.get() == this)
            continue;
        if (creature->getPosition() == target && !creature->isPassable()) {
            blocked = true;
            break;
        }
    }
    if (!blocked)
        return;

    const auto self = std::static_pointer_cast<LocalPlayer>(shared_from_this());
    cancelWalk(Lmr::InvalidDirection);
    // cancelWalk has dropped the predictions by now, so this position is the confirmed tile and no
    // longer the blocked target.
    g_map.notifyTileUpdate(LocalPlayer::getPosition(), self, 2);
}

void LocalPlayer::resetPreWalk()
{
    // Unlike cancelWalk, this neither locks walking nor touches the auto-walk, and no Lua event is
    // raised.
    cancelAdjustInvalidPosEvent();
    m_preWalks.clear();
}

void LocalPlayer::cancelWalk(Lmr::Direction direction)
{
    // Must come before the predictions are dropped: a step is stopped here only while its
    // prediction is still in the queue.
    if (m_walking && !m_preWalks.empty())
        stopWalk();
    g_map.notifyCameraMove(m_walkOffset);
    // The predictions go now, not when the correction would have come.
    if (const ScheduledEventPtr pending = m_adjustInvalidPosEvent.lock())
        pending->execute();
    lockWalk(WalkLockMillis);
    // A refusal that will be retried stays hidden from Lua: neither the turn nor onCancelWalk
    // happens.
    if (retryAutoWalk())
        return;
    if (direction != Lmr::InvalidDirection)
        setDirection(direction);
    callLuaField("onCancelWalk", int(direction));
}

// ---------------------------------------------------------------------------------------------
// auto-walk

bool LocalPlayer::autoWalk(const Position& goal, bool retry)
{
    // A copy: the caller's position may live in what the cancel below frees.
    const Position destination = goal;
    // Cleared before the early return below, so asking for the tile the player already stands on
    // also ends a running auto-walk. A result still on its way then fails the destination check.
    m_autoWalkDestination = Position();
    if (const ScheduledEventPtr pending = m_autoWalkContinueEvent.lock())
        pending->cancel();
    m_autoWalkContinueEvent.reset();
    if (!retry)
        m_autoWalkRetries = 0;

    if (destination == m_position)
        return true;

    m_autoWalkDestination = destination;
    const uint32_t search = ++m_autoWalkSearch;
    const auto self = std::static_pointer_cast<LocalPlayer>(shared_from_this());
    // The search starts from the confirmed position; predicted steps don't count. The closure
    // keeps the player alive until the result is delivered.
    g_map.findPathAsync(m_position, destination,
                        [self, search](const PathFindResultPtr& result) { self->onAutoWalkResult(result, search); });
    if (!retry)
        lockWalk(WalkLockMillis);
    return true;
}

void LocalPlayer::stopAutoWalk()
{
    m_autoWalkDestination = Position();
    // A new number makes a search still running stale, even if the same goal is asked for again
    // before it finishes.
    ++m_autoWalkSearch;
    if (const ScheduledEventPtr pending = m_autoWalkContinueEvent.lock())
        pending->cancel();
    m_autoWalkContinueEvent.reset();
}

void LocalPlayer::scheduleAutoWalk(const Position& destination, int delay)
{
    // A newer attempt replaces the waiting one, so two continuations never wait side by side.
    if (const ScheduledEventPtr pending = m_autoWalkContinueEvent.lock())
        pending->cancel();
    const auto self = std::static_pointer_cast<LocalPlayer>(shared_from_this());
    m_autoWalkContinueEvent = g_dispatcher.scheduleEvent(
        [self, destination] {
            // This event is no longer pending (autoWalk would cancel it, freeing this very
            // closure), and the player and the goal are held on the stack.
            const LocalPlayerPtr player = self;
            const Position goal = destination;
            player->m_autoWalkContinueEvent.reset();
            player->autoWalk(goal, true);
        },
        delay);
}

bool LocalPlayer::retryAutoWalk()
{
    if (!isAutoWalking())
        return false;
    // Taken first: stopping the game's walk may end the auto-walk.
    const Position destination = m_autoWalkDestination;
    g_game.stop();
    if (m_autoWalkRetries <= MaxAutoWalkRetries) {
        scheduleAutoWalk(destination, 200);
        ++m_autoWalkRetries;
        return true;
    }
    // With the retries used up the auto-walk ends, and false lets cancelWalk turn the player and
    // raise onCancelWalk.
    m_autoWalkDestination = Position();
    return false;
}

void LocalPlayer::onAutoWalkResult(const PathFindResultPtr& result, uint32_t search)
{
    // A result of an auto-walk that was stopped or replaced meanwhile, or of an earlier search
    // to the same goal that finished late.
    if (!result || search != m_autoWalkSearch || result->destination != m_autoWalkDestination)
        return;

    if (result->status != Lmr::PathFindResultOk) {
        // A retry's search failed: searched again a little later, with the retry count as it
        // is, so the walk waits for a blocked goal to clear until the player stops or replaces
        // it; only refused steps use up retries.
        if (m_autoWalkRetries >= 1 && m_autoWalkRetries <= MaxAutoWalkRetries) {
            scheduleAutoWalk(result->destination, m_autoWalkRetries * 100 + 200);
            return;
        }
        failAutoWalk(result->status);
        return;
    }

    // A path of 200 steps is cut to its first 127, while the destination stays set to the full
    // goal.
    const size_t steps = std::min(result->path.size(), MAX_AUTO_WALK_STEPS);
    // A successful search can still bring no steps; there is nothing to hand to the game, so the
    // auto-walk ends.
    if (steps == 0) {
        failAutoWalk(result->status);
        return;
    }
    const std::vector<Lmr::Direction> path(result->path.begin(), result->path.begin() + ptrdiff_t(steps));
    g_game.autoWalk(path, result->start);
}

void LocalPlayer::failAutoWalk(uint8_t status)
{
    // Cleared before the event, so a handler may start a new auto-walk without losing its
    // destination afterwards.
    m_autoWalkDestination = Position();
    callLuaField("onAutoWalkFail", int(status));
}

// ---------------------------------------------------------------------------------------------
// statistics

void LocalPlayer::setHealth(uint32_t health, uint32_t maxHealth)
{
    // An unchanged pair returns before the death check, so repeated reports of the same health
    // don't extend the walk lock.
    if (!changeAndTell(*this, m_health, m_maxHealth, health, maxHealth, "onHealthChange"))
        return;

    // The health percent, not the hit points, tells that the player died.
    if (isDead()) {
        if (!m_preWalks.empty())
            stopWalk();
        lockWalk(WalkLockMillis);
    }
}

void LocalPlayer::setMana(uint32_t mana, uint32_t maxMana)
{
    changeAndTell(*this, m_mana, m_maxMana, mana, maxMana, "onManaChange");
}

void LocalPlayer::setManaShield(uint32_t manaShield, uint32_t maxManaShield)
{
    changeAndTell(*this, m_manaShield, m_maxManaShield, manaShield, maxManaShield, "onManaShieldChange");
}

void LocalPlayer::setLevel(uint16_t level, uint16_t levelPercent)
{
    changeAndTell(*this, m_level, m_levelPercent, level, levelPercent, "onLevelChange");
}

void LocalPlayer::setMagicLevel(uint16_t magicLevel, uint16_t magicLevelPercent)
{
    changeAndTell(*this, m_magicLevel, m_magicLevelPercent, magicLevel, magicLevelPercent, "onMagicLevelChange");
}

void LocalPlayer::setBaseMagicLevel(uint16_t baseMagicLevel)
{
    changeAndTell(*this, m_baseMagicLevel, baseMagicLevel, "onBaseMagicLevelChange");
}

void LocalPlayer::setExperience(uint64_t experience)
{
    changeAndTell(*this, m_experience, experience, "onExperienceChange");
}

void LocalPlayer::setFreeCapacity(uint32_t freeCapacity)
{
    changeAndTell(*this, m_freeCapacity, freeCapacity, "onFreeCapacityChange");
}

void LocalPlayer::setTotalCapacity(uint32_t totalCapacity)
{
    changeAndTell(*this, m_totalCapacity, totalCapacity, "onTotalCapacityChange");
}

void LocalPlayer::setBaseCapacity(uint32_t baseCapacity)
{
    if (baseCapacity == m_baseCapacity)
        return;
    // Sends only the new value, unlike the capacity setters above, which add the old one.
    m_baseCapacity = baseCapacity;
    callLuaField("onBaseCapacityChange", baseCapacity);
}

void LocalPlayer::setSoul(uint8_t soul) { changeAndTell(*this, m_soul, soul, "onSoulChange"); }

void LocalPlayer::setStamina(uint16_t stamina) { changeAndTell(*this, m_stamina, stamina, "onStaminaChange"); }

void LocalPlayer::setRegenerationTime(uint16_t regenerationTime)
{
    changeAndTell(*this, m_regenerationTime, regenerationTime, "onRegenerationChange");
}

void LocalPlayer::setOfflineTrainingTime(uint16_t offlineTrainingTime)
{
    changeAndTell(*this, m_offlineTrainingTime, offlineTrainingTime, "onOfflineTrainingChange");
}

void LocalPlayer::setStates(uint64_t states)
{
    if (states == m_states)
        return;
    const uint64_t old = m_states;
    m_states = states;
    // The step the server is moving the player through catches up at once.
    if ((states & WalkCatchUpState) && m_walking && m_serverWalking)
        updateWalk();
    callLuaField("onStatesChange", states, old);
}

void LocalPlayer::setBlessings(uint16_t blessings, uint8_t blessingStatus)
{
    if (blessings == m_blessings && blessingStatus == m_blessingStatus)
        return;
    const uint16_t old = m_blessings;
    m_blessings = blessings;
    m_blessingStatus = blessingStatus;
    // The old blessings stand between the two new values, and the old status is not sent. A change
    // of status alone therefore sends equal new and old blessings.
    callLuaField("onBlessingsChange", blessings, old, blessingStatus);
}

void LocalPlayer::setPremium(bool premium)
{
    if (premium == m_premium)
        return;
    m_premium = premium;
    callLuaField("onPremiumChange", premium);
}

void LocalPlayer::setSerene(bool serene)
{
    const bool old = m_serene;
    m_serene = serene;
    callLuaField("onSereneChange", serene, old);
}

void LocalPlayer::setVocation(uint8_t vocation)
{
    // The vocation is kept by the base class, so it is read and written through its accessors, not
    // through a field here.
    const uint8_t old = getPlayerVocation();
    if (vocation == old)
        return;
    setPlayerVocation(vocation);
    callLuaField("onVocationChange", vocation, old);
}

void LocalPlayer::setHarmony(uint8_t harmony)
{
    const uint8_t old = m_harmony;
    m_harmony = harmony;
    callLuaField("onHarmonyChange", harmony, old);
}

void LocalPlayer::setSkill(Lmr::Skill skill, uint16_t level, uint16_t levelPercent)
{
    // The array has exactly SKILLS entries, so a larger number must be turned away before it is
    // used as an index.
    if (skill >= SKILLS) {
        g_logger.traceError("invalid skill");
        return;
    }
    SkillLevels& entry = m_skills[skill];
    if (level == entry.level && levelPercent == entry.levelPercent)
        return;
    const uint16_t oldLevel = entry.level, oldPercent = entry.levelPercent;
    entry.level = level;
    entry.levelPercent = levelPercent;
    callLuaField("onSkillChange", int(skill), level, levelPercent, oldLevel, oldPercent);
}

void LocalPlayer::setBaseSkill(Lmr::Skill skill, uint16_t baseLevel)
{
    if (skill >= SKILLS) {
        g_logger.traceError("invalid skill");
        return;
    }
    SkillLevels& entry = m_skills[skill];
    if (baseLevel == entry.baseLevel)
        return;
    // Changes only the base level; the level and percent in the same entry belong to setSkill.
    const uint16_t old = entry.baseLevel;
    entry.baseLevel = baseLevel;
    callLuaField("onBaseSkillChange", int(skill), baseLevel, old);
}

void LocalPlayer::setInventoryItem(uint8_t slot, const ItemPtr& item)
{
    if (slot >= INVENTORY_SLOTS) {
        g_logger.traceError("invalid slot");
        return;
    }
    // Compares pointers, not contents: an equal item in a new object counts as a change and raises
    // the event.
    if (item == m_inventory[slot])
        return;
    // Moving the old item out keeps it alive until the event has been raised, even if the slot was
    // its last owner.
    const ItemPtr old = std::move(m_inventory[slot]);
    m_inventory[slot] = item;

    // Worn where it belongs, an item with a duration counts it down (if its type expires).
    if (item && g_game.getFeature(Lmr::FeatureItemDuration) && item->getDurationTime() != 0 &&
        slot == item->getClothSlot())
        item->setDurationRunning(item->hasExpire() || item->hasClockExpire());

    callLuaField("onInventoryChange", slot, item, old);
}

void LocalPlayer::setSpells(const std::vector<uint16_t>& spells)
{
    if (spells == m_spells)
        return;
    const std::vector<uint16_t> old = std::exchange(m_spells, spells);
    callLuaField("onSpellsChange", spells, old);
}

void LocalPlayer::setExperienceRate(uint8_t type, uint16_t rate)
{
    // A new type starts at rate 0: a first rate of 0 is no change.
    uint16_t& stored = m_experienceRates.try_emplace(type, uint16_t(0)).first->second;
    if (rate == stored)
        return;
    stored = rate;
    callLuaField("onExperienceRateChange", type, rate);
}

void LocalPlayer::setCombatAbsorbValues(const std::map<uint8_t, double>& values)
{
    // Whole maps are compared, with exact doubles. A new map replaces the old one, so an element
    // absent from it is gone.
    if (values == m_combatAbsorbValues)
        return;
    m_combatAbsorbValues = values;
    callLuaField("onCombatAbsorbValuesChange", values);
}

void LocalPlayer::setConvertedDamage(double damage, uint8_t element)
{
    if (damage == m_convertedDamage && element == m_convertedElement)
        return;
    m_convertedDamage = damage;
    m_convertedElement = element;
    callLuaField("onConvertedDamageChange", damage, element);
}

void LocalPlayer::setAttackInfo(uint16_t attackValue, uint8_t attackElement)
{
    if (attackValue == m_attackValue && attackElement == m_attackElement)
        return;
    m_attackValue = attackValue;
    m_attackElement = attackElement;
    callLuaField("onAttackInfoChange", attackValue, attackElement);
}

void LocalPlayer::setDefenseInfo(uint16_t defense, uint16_t armor, uint16_t mitigation, double dodge,
                                 double damageReflection, uint16_t reflection)
{
    // Gathering the six values into one record lets a single comparison decide; if one differs,
    // all six are sent.
    const DefenseInfo info{defense, armor, mitigation, dodge, damageReflection, reflection};
    if (info == m_defenseInfo)
        return;
    m_defenseInfo = info;
    callLuaField("onDefenseInfoChange", defense, armor, mitigation, dodge, damageReflection, reflection);
}

void LocalPlayer::setFlatDamageHealing(uint16_t value)
{
    if (value == m_flatDamageHealing)
        return;
    m_flatDamageHealing = value;
    callLuaField("onFlatDamageHealingChange", value);
}

void LocalPlayer::setImbuements(double lifeLeech, double manaLeech, double critChance, double critDamage,
                                double onslaught)
{
    // The array order must match the argument order, since the values have no names once stored.
    const std::array<double, 5> values{lifeLeech, manaLeech, critChance, critDamage, onslaught};
    if (values == m_imbuementValues)
        return;
    m_imbuementValues = values;
    callLuaField("onImbuementsChange", lifeLeech, manaLeech, critChance, critDamage, onslaught);
}

void LocalPlayer::setForgeBonuses(double momentum, double transcendence, double amplification)
{
    const std::array<double, 3> values{momentum, transcendence, amplification};
    if (values == m_forgeBonuses)
        return;
    m_forgeBonuses = values;
    callLuaField("onForgeBonusesChange", momentum, transcendence, amplification);
}

void LocalPlayer::setResourceBalance(Lmr::ResourceTypes_t type, uint64_t value)
{
    // A type not reported yet reads as 0, so a first balance of 0 stores nothing and raises
    // nothing.
    const uint64_t old = getResourceBalance(type);
    if (value == old)
        return;
    m_resourceBalances[type] = value;
    gameevents::raise("onResourcesBalanceChange", value, old, int(type));
}

// ---------------------------------------------------------------------------------------------
// queries

uint16_t LocalPlayer::getLevelPercent() const
{
    // Under the feature 4250 becomes 42: the division drops the fraction. m_levelPercent keeps the
    // raw value, and onLevelChange sends that one.
    return g_game.getFeature(Lmr::FeatureLevelPercentHundredths) ? uint16_t(m_levelPercent / 100) : m_levelPercent;
}

uint64_t LocalPlayer::getResourceBalance(Lmr::ResourceTypes_t type) const
{
    const auto it = m_resourceBalances.find(type);
    return it == m_resourceBalances.end() ? 0 : it->second;
}

uint64_t LocalPlayer::getTotalMoney() const
{
    // A balance that was never reported adds 0.
    return getResourceBalance(Lmr::ResourceBankBalance) + getResourceBalance(Lmr::ResourceGoldEquipped);
}

bool LocalPlayer::hasEquippedItemId(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return false;
    // Both id and tier must match; the same item at another tier doesn't count. Empty slots are
    // skipped.
    return std::any_of(m_inventory.begin(), m_inventory.end(),
                       [&](const ItemPtr& item) { return item && item->getId() == itemId && item->getTier() == tier; });
}

uint32_t LocalPlayer::getInventoryCount(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return 0;
    // An entry of 0 also wins: the server's zero is returned and nothing is counted locally.
    if (const auto it = m_inventoryCounts.find({itemId, tier}); it != m_inventoryCounts.end())
        return it->second;

    uint32_t count = 0;
    const auto add = [&](const ItemPtr& item) {
        if (item && item->getId() == itemId && item->getTier() == tier)
            count += item->getCount();
    };
    for (const ItemPtr& item : m_inventory)
        add(item);
    // Adds the items directly in each open container. A container lying among them counts as an
    // item itself, but its contents don't unless it is open too.
    for (const auto& [id, container] : g_game.getContainers()) {
        if (!container)
            continue;
        for (const ItemPtr& item : container->getItems())
            add(item);
    }
    return count;
}
