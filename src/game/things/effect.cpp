/*
 * Runs a magic effect from its own timer. onAppear takes the duration from the animation, restarts
 * the timer and schedules the removal; queueBehind reads an older effect's timer to set a delay,
 * and draw shows nothing until that delay has passed. The id has to be set before the position and
 * before onAppear, because both work from the thing type it selects.
 */
#include "game/things/effect.h"

#include <algorithm>
#include <cmath>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/values/appview.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/map/map.h"
#include "game/things/phasetimeline.h"
#include "game/things/thingtypemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

// Saturates instead of wrapping: 70000 becomes 65535, where a bare cast would give 4464.
uint16_t clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xffff)); }

// value mod n, in [0, n).
int wrap(int64_t value, int n) { return int(((value % n) + n) % n); }

} // namespace

Effect::Effect() = default;

void Effect::setId(uint32_t id)
{
    // A rejected id leaves the previous one in place; it does not reset the effect to 0.
    if (id == 0 || id > 0xffff || !g_things.isValidDatId(uint16_t(id), ThingCategoryEffect))
        return;
    m_clientId = uint16_t(id);
}

ThingType* Effect::getThingType() const
{
    if (m_clientId == 0)
        return nullptr;
    return g_things.getRawThingType(m_clientId, ThingCategoryEffect);
}

void Effect::setPosition(const Position& position, uint8_t stackPos)
{
    if (m_clientId == 0)
        return;
    // The base class stores the position before the patterns are checked, so a type without
    // patterns still gets its place.
    Thing::setPosition(position, stackPos);
    const ThingType* type = getThingType();
    const int px = type ? type->getNumPatternX() : 0, py = type ? type->getNumPatternY() : 0;
    if (px == 0 || py == 0) {
        g_logger.warning("Failed to send magic effect {}. No sprites declared.", m_clientId);
        return;
    }
    m_numPatternX = uint8_t(wrap(position.x, px));
    m_numPatternY = uint8_t(wrap(position.y, py));
}

uint16_t Effect::ticksPerFrame() const
{
    const int ticks = g_gameConfig.getEffectTicksPerFrame();
    // Widened to 64 bits before multiplying, then clamped: 75 configured ticks give 300 for effect
    // 33.
    return clamp16(m_clientId == 33 ? int64_t(ticks) * 4 : ticks);
}

void Effect::onAppear()
{
    const ThingType* type = getThingType();
    if (g_gameFeatures.getFeature(Lmr::FeatureThingAnimationData)) {
        PhaseTimeline* animator = type ? type->getIdleAnimator() : nullptr;
        if (!animator)
            return;
        m_duration = clamp16(animator->fullDuration());
        // These loop modes have no end to wait for, so the effect becomes permanent and the
        // removal below is skipped. A flag already set through setPermanent is kept too.
        if (animator->getLoopMode() == 0 || animator->getLoopMode() == -1)
            m_permanent = true;
    } else {
        m_duration = clamp16(int64_t(ticksPerFrame()) * (type ? type->getAnimationPhases() : 0));
    }

    m_animationTimer.restart();
    if (m_permanent)
        return;
    const auto self = std::static_pointer_cast<Effect>(shared_from_this());
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); }, m_duration);
}

bool Effect::queueBehind(const EffectPtr& older)
{
    if (!older)
        return true;
    const int64_t t = older->m_animationTimer.ticksElapsed();

    const ThingType* type = getThingType();
    const PhaseTimeline* idle = type ? type->getIdleAnimator() : nullptr;
    const int base = idle ? idle->getMinDuration() : g_gameConfig.getEffectTicksPerFrame();
    // A third of the phases, at least one, sets how long the older effect must have run. With 9
    // phases of 75 ms, k is 3 and the threshold 225 ms: at 225 the newcomer is still refused, at
    // 226 it may join.
    uint8_t k = uint8_t((type ? type->getAnimationPhases() : 0) / 3);
    if (k == 0)
        k = 1;
    const uint16_t threshold = clamp16(int64_t(k) * base);
    if (t <= threshold)
        return false;

    const double divisor = g_appView.shouldOptimize() || g_appView.isForcedEffectOptimization() ? 1.5 : 3.0;
    // What is left of the older effect's share of time. For a duration of 900 ms with 250 elapsed,
    // the divisor 3.0 gives 300 - 250 = 50 ms of delay, and 1.5 gives 600 - 250 = 350. A share
    // already used up means no delay.
    const int64_t d = int64_t(double(older->m_duration) / divisor) - older->m_animationTimer.ticksElapsed();
    m_delay = d > 0 ? clamp16(d) : 0;
    return true;
}

std::pair<int, int> Effect::getDrawPatterns() const
{
    const ThingType* type = getThingType();
    const int px = type ? type->getNumPatternX() : 0, py = type ? type->getNumPatternY() : 0;
    if (px == 0 || py == 0)
        return {0, 0};
    const Position& center = g_map.getCentralPosition();
    const int64_t dx = int64_t(m_position.x) - center.x, dy = int64_t(m_position.y) - center.y;
    const bool plainModulo = g_gameFeatures.getFeature(Lmr::FeatureEffectPatternModulo);
    int xPattern;
    if (plainModulo || px >= 3) {
        // With three or more columns the older rule would give negative patterns.
        xPattern = wrap(dx, px);
    } else {
        // Only one or two columns get here. With two, the order is mirrored: an even distance
        // gives column 1, an odd one column 0. With one column the result is 0.
        const uint32_t r = uint32_t(dx) % uint32_t(px);
        xPattern = 1 - int(r) - px;
        if (xPattern < 0)
            xPattern += px;
    }
    // The unsigned remainder differs from wrap for negative distances when py is no power of two:
    // -1 with 3 rows gives 0 here, but 2 by wrap.
    const int yPattern = plainModulo ? wrap(dy, py) : int(uint32_t(dy) % uint32_t(py));
    return {xPattern, yPattern};
}

void Effect::draw(const Point& dest, bool drawThings, LightSink* lightView)
{
    // An attached effect hiding its owner hides the effect, as it hides items and missiles.
    if (!canDraw(Color::white) || isOwnerHidden() || m_animationTimer.ticksElapsed() < m_delay)
        return;
    ThingType* type = getThingType();
    if (!type || type->isNull() || type->getAnimationPhases() == 0)
        return;
    const int px = type->getNumPatternX(), py = type->getNumPatternY();
    // A type without patterns has nothing to draw (and nothing to divide by).
    if (px == 0 || py == 0)
        return;

    int phase = 0;
    if (m_animate && type->getAnimationPhases() > 1) {
        if (g_gameFeatures.getFeature(Lmr::FeatureThingAnimationData)) {
            PhaseTimeline* idle = type->getIdleAnimator();
            if (!idle)
                return;
            phase = idle->phaseForElapsed(m_animationTimer, 1.0f);
        } else {
            const int ticks = std::max<int>(ticksPerFrame(), 1);
            // Holds the last phase once time runs over: 5 phases of 100 ms at 730 ms give 7, cut
            // to 4.
            phase = int(std::min<int64_t>(type->getAnimationPhases() - 1, m_animationTimer.ticksElapsed() / ticks));
        }
    }

    // Worked out anew at each draw, since they depend on the map's centre; the patterns stored by
    // setPosition are not used here.
    const auto [xPattern, yPattern] = getDrawPatterns();

    DrawPool* pool = g_drawPool.getCurrentPool();
    if (drawThings && pool && g_drawPool.getCurrentType() == DrawPoolType::Map) {
        if (m_source < 5) {
            const float alpha = g_appView.getEffectAlpha(m_source);
            if (alpha < 1.0f)
                pool->setOpacity(alpha, true);
        }
        if (const auto shader = getShader())
            pool->setShaderProgram(shader, true);
    }
    type->draw(dest, 0, xPattern, yPattern, 0, phase, Color::white, drawThings, lightView);
}
