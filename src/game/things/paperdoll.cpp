/*
 * Draws creature overlays and keeps the registry of their definitions. A definition is registered
 * with a creature thing id, and its thing type is resolved when it is looked up by id; until a
 * type is set, drawing returns early. A draw first checks the mount setting and the on-top choice
 * for the current direction, then places the overlay by its offset and draws the base pattern, the
 * chosen addons and their colour masks. The animation phase comes from the caller or, when that is
 * 0, from the overlay's own timing.
 */
#include "game/things/paperdoll.h"

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/things/outfit.h"
#include "game/things/phasetimeline.h"
#include "game/things/thingtypemanager.h"
#include "game/values/fourway.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "util/numeric.h"

PaperdollManager g_paperdolls;

namespace {

// The entry index of a setter's direction; -1 (after a warning) for 8 and above.
int setterDirection(Lmr::Direction d, const char* operation)
{
    if (d >= Lmr::InvalidDirection) {
        g_logger.warning("Paperdoll::{}: direction {} is not a direction.", operation, int(d));
        return -1;
    }
    return fourWay(d);
}

} // namespace

// Starting the timer at the current clock time lets an animator-driven overlay begin at its first
// phase.
Paperdoll::Paperdoll() { m_animationStart.store(g_clock.millis(), std::memory_order_relaxed); }

Paperdoll::~Paperdoll() = default;

PaperdollPtr Paperdoll::clone() const
{
    // The atomic start time makes the class non-copyable, so the fields are copied by hand. A
    // field added to the class must be added here too, or clones get its default. The start time
    // is left out on purpose of the new animation: the constructor has just set it.
    auto copy = std::make_shared<Paperdoll>();
    copy->m_priority = m_priority;
    copy->m_headColor = m_headColor;
    copy->m_bodyColor = m_bodyColor;
    copy->m_legsColor = m_legsColor;
    copy->m_feetColor = m_feetColor;
    copy->m_speed = m_speed;
    copy->m_opacity = m_opacity;
    copy->m_id = m_id;
    copy->m_thingId = m_thingId;
    copy->m_addons = m_addons;
    copy->m_onlyAddon = m_onlyAddon;
    copy->m_canDrawOnUI = m_canDrawOnUI;
    copy->m_useMountPattern = m_useMountPattern;
    copy->m_showOnMount = m_showOnMount;
    copy->m_thingType = m_thingType;
    copy->m_sizeFactor = m_sizeFactor;
    copy->m_direction = m_direction;
    copy->m_offsets = m_offsets;
    copy->m_shader = m_shader;
    copy->copyLuaFieldsTable(*this);
    return copy;
}

void Paperdoll::setThingId(uint16_t thingId)
{
    // A resolved type belongs to the old id, so a different id drops it and nothing is drawn until
    // a type is set again. Setting the same id keeps it.
    if (thingId != m_thingId)
        m_thingType = nullptr;
    m_thingId = thingId;
}

void Paperdoll::setSpeed(float speed) { m_speed = stdext::saturating_hundredths(speed, 255); }
void Paperdoll::setOpacity(float opacity) { m_opacity = stdext::saturating_hundredths(opacity, 100); }

// Overwrites the choice in all eight entries, mounted and unmounted, so per-direction choices have
// to be set after this call.
void Paperdoll::setOnTop(bool onTop)
{
    for (auto& row : m_offsets)
        for (DirEntry& e : row)
            e.onTop = onTop;
}

// Row 0 holds the unmounted entries and row 1 the mounted ones. Only the offsets change here; each
// entry keeps its on-top choice.
void Paperdoll::setOffset(int16_t x, int16_t y)
{
    for (DirEntry& e : m_offsets[0]) {
        e.x = x;
        e.y = y;
    }
}

void Paperdoll::setMountOffset(int16_t x, int16_t y)
{
    for (DirEntry& e : m_offsets[1]) {
        e.x = x;
        e.y = y;
    }
}

// Replaces the whole entry, including an on-top choice made earlier for that direction.
void Paperdoll::setDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop)
{
    const int d = setterDirection(direction, "setDirOffset");
    if (d >= 0)
        m_offsets[0][d] = DirEntry{onTop, x, y};
}

void Paperdoll::setMountDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop)
{
    const int d = setterDirection(direction, "setMountDirOffset");
    if (d >= 0)
        m_offsets[1][d] = DirEntry{onTop, x, y};
}

void Paperdoll::setOnTopByDir(Lmr::Direction direction, bool onTop)
{
    const int d = setterDirection(direction, "setOnTopByDir");
    if (d >= 0)
        m_offsets[0][d].onTop = onTop;
}

void Paperdoll::setMountOnTopByDir(Lmr::Direction direction, bool onTop)
{
    const int d = setterDirection(direction, "setMountOnTopByDir");
    if (d >= 0)
        m_offsets[1][d].onTop = onTop;
}

// An invalid direction reads the north entry, so the returned reference is valid for any input.
const Paperdoll::DirEntry& Paperdoll::getDirEntry(bool mounted, Lmr::Direction direction) const
{
    const uint8_t d = direction >= Lmr::InvalidDirection ? uint8_t(Lmr::North) : fourWay(direction);
    return m_offsets[mounted ? 1 : 0][d];
}

void Paperdoll::setShader(std::string_view name) { m_shader = g_shaders.getShader(std::string(name)); }

void Paperdoll::setColor(uint8_t color) { m_headColor = m_bodyColor = m_legsColor = m_feetColor = color; }

void Paperdoll::setColorByOutfit(const Outfit& outfit)
{
    m_headColor = uint8_t(outfit.getHead());
    m_bodyColor = uint8_t(outfit.getBody());
    m_legsColor = uint8_t(outfit.getLegs());
    m_feetColor = uint8_t(outfit.getFeet());
}

// Colours, shader, speed, opacity, priority, direction and both mount settings stay as they are.
void Paperdoll::reset()
{
    m_onlyAddon = false;
    m_canDrawOnUI = true;
    m_addons = 0;
    m_sizeFactor = 1.0f;
    for (auto& row : m_offsets)
        row.fill(DirEntry{});
}

// Storing only main directions lets draw() index the four offset entries with m_direction without
// a check.
void Paperdoll::setDirection(Lmr::Direction direction)
{
    if (direction >= Lmr::InvalidDirection)
        return;
    m_direction = Lmr::Direction(fourWay(direction));
}

// Prefers the idle animator, then the general one for types that always animate. Without either,
// an always-animated creature type cycles by the program clock, and everything else stays at phase
// 0.
int Paperdoll::getCurrentAnimationPhase()
{
    ThingType* type = m_thingType.get();
    if (!type)
        return 0;
    PhaseTimeline* timeline = type->getIdleAnimator();
    if (!timeline && type->isAnimateAlways())
        timeline = type->getAnimator();
    const float factor = m_speed / 100.0f;
    if (timeline) {
        // phaseForElapsed() divides by the factor, so speed 0 must return before it and holds the
        // first phase.
        if (m_speed == 0)
            return 0;
        // The timeline restarts the timer when it ran past its end; only the map pass keeps
        // that restart, the other passes read the same phase without writing.
        const int64_t start = m_animationStart.load(std::memory_order_relaxed);
        Timer timer;
        // The clamp counts a start later than now as 0 elapsed and keeps a very long run within an
        // int.
        timer.restart(int(std::clamp<int64_t>(g_clock.millis() - start, 0, INT32_MAX)));
        const int phase = timeline->phaseForElapsed(timer, factor);
        if (g_drawPool.getCurrentType() == DrawPoolType::Map)
            m_animationStart.store(timer.startTicks(), std::memory_order_relaxed);
        return phase;
    }
    const int phases = type->getAnimationPhases();
    if (type->getCategory() == ThingCategoryCreature && type->isAnimateAlways() && phases > 0 && m_speed > 0) {
        // The cycle takes one second at normal speed. Four phases at factor 1 last 250 ms each, so
        // a clock at 2600 gives 600 / 250, phase 2. The minimum of 1 ms keeps the division below
        // from dividing by zero.
        const int ticks = std::max(int(std::lround(1000.0 / phases / double(factor))), 1);
        const int64_t total = int64_t(phases) * ticks;
        return int((g_clock.millis() % total) / ticks);
    }
    return 0;
}

void Paperdoll::drawLight(const Point& dest, bool mounted, LightSink* lightView)
{
    if (!lightView)
        return;
    // Passing the entry's own on-top choice makes the pass check in draw() succeed, so the light
    // is not lost to the other pass. Phase 0 asks for the overlay's own animation.
    draw(dest, 0, mounted, getDirEntry(mounted, m_direction).onTop, false, Color::white, lightView);
}

void Paperdoll::draw(const Point& dest, uint16_t animationPhase, bool mounted, bool onTop, bool drawThings,
                     const Color& color, LightSink* lightView)
{
    // The creature offers every paperdoll to both of its passes: the pass that does not take
    // it is refused before anything else is looked up or held.
    if (mounted && !m_showOnMount)
        return;
    const DirEntry& entry = m_offsets[mounted ? 1 : 0][m_direction];
    if (entry.onTop != onTop)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    if (!m_canDrawOnUI && g_drawPool.getCurrentType() == DrawPoolType::Foreground)
        return;
    // The member holds the type: a reload of the thing types runs on the logic thread between
    // passes and leaves this one alive until the registry hands out the new one.
    ThingType* type = m_thingType.get();
    if (!type)
        return;
    // Patterns the type does not have fall back to the first.
    const int z = m_useMountPattern && mounted && type->getNumPatternZ() > 1 ? 1 : 0;

    // Read before the size factor is applied, so the offset follows the pass scale only. An offset
    // of 8 at scale 2 moves the overlay by 16 whatever its size factor.
    const float scale = pool->getScale();
    const Point at = dest - Point(stdext::saturating_int(double(entry.x) * scale),
                                  stdext::saturating_int(double(entry.y) * scale));
    // 0 means "no phase given", so a caller cannot hold an overlay at phase 0 by passing it.
    const int phase = animationPhase != 0 ? animationPhase : getCurrentAnimationPhase();
    const int x = m_direction < type->getNumPatternX() ? int(m_direction) : 0;

    // The size factor scales whatever the pass draws at (a zoomed map keeps the proportion).
    pool->setScale(scale * m_sizeFactor);
    auto onceParameters = [&] {
        if (m_shader)
            pool->setShaderProgram(m_shader, true);
        if (m_opacity < 100)
            pool->setOpacity(m_opacity / 100.0f, true);
    };

    if (!drawThings) {
        onceParameters();
        type->draw(at, 0, x, 0, 0, phase, color, false, lightView);
        // This branch leaves early and has to put the scale back itself, or later draws in the
        // pool would inherit the size factor.
        pool->setScale(scale);
        return;
    }

    // The base pattern (unless only the addons show) and each addon, each with its masks.
    const int yPatterns = type->getNumPatternY();
    for (int y = 0; y < yPatterns; ++y) {
        // Pattern 0 is the base and pattern y belongs to addon bit y - 1: m_addons 2 selects
        // pattern 2 alone. Patterns past the 32 mask bits are skipped before the shift, which
        // would be undefined for them.
        if (y == 0 ? m_onlyAddon : (y - 1 >= 32 || !(m_addons & (1u << (y - 1)))))
            continue;
        onceParameters();
        // Only the base pattern passes the light view on, so addons do not add the same light
        // again.
        type->draw(at, 0, x, y, z, phase, color, true, y == 0 ? lightView : nullptr);
        // Types with more than one layer are tinted by multiplying the four mask draws over the
        // pattern just drawn, so that draw has to come first. The mode is reset afterwards because
        // the next addon's own draw must not multiply.
        if (type->getLayers() > 1) {
            pool->setCompositionMode(CompositionMode::Multiply);
            type->draw(at, 4, x, y, z, phase, getOutfitColor(m_headColor), true, nullptr);
            type->draw(at, 1, x, y, z, phase, getOutfitColor(m_bodyColor), true, nullptr);
            type->draw(at, 2, x, y, z, phase, getOutfitColor(m_legsColor), true, nullptr);
            type->draw(at, 3, x, y, z, phase, getOutfitColor(m_feetColor), true, nullptr);
            pool->resetCompositionMode();
        }
    }
    pool->setScale(scale);
}

// ---- registry ----

PaperdollPtr PaperdollManager::registerPaperdoll(uint16_t id, uint16_t thingId)
{
    // An existing definition is kept, never replaced. A new one has no thing type yet; getById()
    // supplies it.
    if (m_paperdolls.contains(id)) {
        g_logger.error("PaperdollManager::register({}, {}): has already been registered.", id, thingId);
        return nullptr;
    }
    auto paperdoll = std::make_shared<Paperdoll>();
    paperdoll->setId(id);
    paperdoll->setThingId(thingId);
    m_paperdolls.emplace(id, paperdoll);
    return paperdoll;
}

// Callers share the registered object, so a setting changed on the result changes the definition
// for every holder; clone() gives an independent one.
PaperdollPtr PaperdollManager::getById(uint16_t id)
{
    const auto it = m_paperdolls.find(id);
    if (it == m_paperdolls.end()) {
        g_logger.error("PaperdollManager::getById({}): not found.", id);
        return nullptr;
    }
    const PaperdollPtr& paperdoll = it->second;
    const uint16_t thingId = paperdoll->getThingId();
    // Thing id 0 means no creature type, so the range check and the type lookup are skipped and
    // the definition is still returned.
    if (thingId != 0) {
        const ThingTypeList& types = g_things.getThingTypes(ThingCategoryCreature);
        if (thingId >= types.size()) {
            g_logger.error("PaperdollManager::getById({}): invalid thing with id {}.", id, thingId);
            return nullptr;
        }
        // Resolved at each lookup: a reload of the thing types hands out the new type.
        if (paperdoll->getThingType() != types[thingId].get())
            paperdoll->setThingType(types[thingId]);
    }
    return paperdoll;
}
