/*
 * Draws one effect, an image or a thing type, over or under its owner, with movement, oscillation,
 * light and child effects. The setters fill m_cfg, which clone copies, while the running state
 * (animation start, frame, loops left, last phase) lives in atomics beside it. Each draw loads
 * that state into an AnimationView, has computePhase advance this local copy, and stores it back
 * only if ownsAnimation grants the pass ownership. Pool settings changed for the effect are put
 * back before its children draw. Light runs through the same draw code with drawThing off.
 */
#include "game/effects/attachedeffect.h"

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/values/gameconfig.h"
#include "game/things/phasetimeline.h"
#include "game/things/thingtypemanager.h"
#include "graphics/animatedtexture.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "util/numeric.h"

namespace {

// A UI pass takes the animation over when the map has not drawn the effect for this long (its
// owner is shown only in a widget).
constexpr int64_t kMapDrawGraceMs = 1000;

// An empty pointer that outlives every call, so draw can bind a reference to it or to
// m_cfg.texture without copying a shared pointer.
const TexturePtr kNoTexture;

} // namespace

AttachedEffect::AttachedEffect()
{
    m_cfg.ownerOutfit.setCategory(ThingInvalidCategory);
    restartAnimation();
}

AttachedEffect::~AttachedEffect() = default;

// Returns null, after an error line, when the id is not valid in that category, so callers must
// test the result.
AttachedEffectPtr AttachedEffect::create(uint16_t thingId, ThingCategory category)
{
    if (!g_things.isValidDatId(thingId, category)) {
        g_logger.error("AttachedEffectManager::getInstance({}, {}): invalid thing with id or category.", thingId,
                       int(category));
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setThing(thingId, category);
    return effect;
}

AttachedEffectPtr AttachedEffect::clone() const
{
    auto copy = std::make_shared<AttachedEffect>();
    // Copies the settings as a whole. The children are held by pointer, so a clone draws the same
    // child objects as its source.
    copy->m_cfg = m_cfg;
    copy->m_loop.store(m_loop.load(std::memory_order_relaxed), std::memory_order_relaxed);
    copy->m_lastPhase.store(m_lastPhase.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Handlers and values set from Lua on a template reach every copy.
    copy->shareLuaFieldsTable(*this);
    // The clone starts at the beginning of its animation and oscillations instead of joining the
    // source in mid-cycle. The loop count above is carried over as it stands.
    copy->m_frame.store(0, std::memory_order_relaxed);
    copy->restartAnimation();
    copy->m_cfg.bounce.timer.restart();
    copy->m_cfg.pulse.timer.restart();
    copy->m_cfg.fade.timer.restart();
    if (!m_cfg.texturePath.empty()) {
        copy->m_cfg.texture = g_textures.getTexture(m_cfg.texturePath, m_cfg.smooth);
        if (copy->m_cfg.texture && copy->m_cfg.texture->isAnimatedTexture())
            std::static_pointer_cast<AnimatedTexture>(copy->m_cfg.texture)->restart();
    }
    return copy;
}

void AttachedEffect::setThing(uint16_t thingId, ThingCategory category)
{
    m_cfg.thingId = thingId;
    m_cfg.category = category;
    // Rearms the one-time log in getThingType, so a new invalid id is reported again.
    m_invalidThingLogged.store(false, std::memory_order_relaxed);
}

void AttachedEffect::setTexture(const std::string& path, bool smooth)
{
    m_cfg.texturePath = path;
    m_cfg.smooth = smooth;
    m_cfg.texture = path.empty() ? nullptr : g_textures.getTexture(path, smooth);
}

// Stored in hundredths: 1.5 becomes 150, and anything above 2.55 stays at 255. Opacity works the
// same way, with 100 as its top.
void AttachedEffect::setSpeed(float speed) { m_cfg.speed = stdext::saturating_hundredths(speed, 255); }
void AttachedEffect::setOpacity(float opacity) { m_cfg.opacity = stdext::saturating_hundredths(opacity, 100); }

void AttachedEffect::setDrawOrder(uint8_t order)
{
    m_cfg.drawOrder = DrawOrder(std::min<uint8_t>(order, DrawOrder::Fifth));
}

void AttachedEffect::setDirection(Lmr::Direction direction)
{
    m_cfg.direction = direction > Lmr::NorthWest ? Lmr::NorthWest : direction;
}

void AttachedEffect::setOnTop(bool onTop)
{
    // Overwrites every direction, so a call made after setOnTopByDir or setDirOffset wipes out
    // their per-direction layer.
    for (DirEntry& d : m_cfg.dirs)
        d.onTop = onTop;
}

void AttachedEffect::setOffset(int16_t x, int16_t y)
{
    for (DirEntry& d : m_cfg.dirs) {
        d.x = x;
        d.y = y;
    }
}

void AttachedEffect::setOnTopByDir(Lmr::Direction direction, bool onTop)
{
    // A direction beyond the table falls on its last entry, index 7, instead of writing past the
    // end.
    m_cfg.dirs[direction > 7 ? 7 : direction].onTop = onTop;
}

void AttachedEffect::setDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop)
{
    DirEntry& d = m_cfg.dirs[direction > 7 ? 7 : direction];
    d.x = x;
    d.y = y;
    d.onTop = onTop;
}

namespace {
void setOscillation(AttachedEffect::Oscillation& o, uint8_t minimum, uint8_t height, uint16_t speed)
{
    o.minimum = minimum;
    o.height = height;
    o.speed = speed;
    // Restarting the timer makes the oscillation begin at its minimum, even when the same values
    // are set again.
    o.timer.restart();
}
} // namespace

void AttachedEffect::setBounce(uint8_t minimum, uint8_t height, uint16_t speed)
{
    setOscillation(m_cfg.bounce, minimum, height, speed);
}
void AttachedEffect::setPulse(uint8_t minimum, uint8_t height, uint16_t speed)
{
    setOscillation(m_cfg.pulse, minimum, height, speed);
}
void AttachedEffect::setFade(uint8_t minimum, uint8_t height, uint16_t speed)
{
    setOscillation(m_cfg.fade, minimum, height, speed);
}

void AttachedEffect::setShader(std::string_view name) { m_cfg.shader = g_shaders.getShader(std::string(name)); }

void AttachedEffect::move(const Position& from, const Position& to)
{
    const float size = float(g_gameConfig.getSpriteSize());
    // The path in unscaled pixels; z is ignored. With 32-pixel sprites, going from (100, 100) to
    // (102, 101) gives (64, 32). Restarting the animation matters here, because draw measures
    // progress along the path from that same start time.
    m_cfg.moveOffset = Point(int((float(to.x) - float(from.x)) * size), int((float(to.y) - float(from.y)) * size));
    restartAnimation();
}

// Depth-first search that counts the effect itself. It ends only because the children form no
// cycle, which attachEffect ensures by calling this before it adds one.
bool AttachedEffect::holdsInSubtree(const AttachedEffect* effect) const
{
    if (this == effect)
        return true;
    for (const AttachedEffectPtr& child : m_cfg.children)
        if (child->holdsInSubtree(effect))
            return true;
    return false;
}

void AttachedEffect::attachEffect(const AttachedEffectPtr& child)
{
    if (!child)
        return;
    // Also refuses attaching an effect to itself. If A already holds B, then B.attachEffect(A)
    // finds B below A and stops.
    if (child->holdsInSubtree(this)) {
        g_logger.error("AttachedEffect::attachEffect({}): the child holds this effect, it would draw itself for ever.",
                       child->getId());
        return;
    }
    m_cfg.children.push_back(child);
}

ThingType* AttachedEffect::getThingType() const
{
    if (m_cfg.thingId == 0)
        return nullptr;
    if (!g_things.isValidDatId(m_cfg.thingId, m_cfg.category)) {
        // The manager logs an unknown id; once per effect, not once per frame.
        if (!m_invalidThingLogged.exchange(true, std::memory_order_relaxed))
            g_things.getRawThingType(m_cfg.thingId, m_cfg.category);
        return nullptr;
    }
    return g_things.getRawThingType(m_cfg.thingId, m_cfg.category);
}

void AttachedEffect::restartAnimation() { m_animationStart.store(g_clock.millis(), std::memory_order_relaxed); }

// The map pass owns the animation whenever it draws. The foreground pass owns it only after more
// than kMapDrawGraceMs without a map draw, and other passes just read.
bool AttachedEffect::ownsAnimation(DrawPoolType pass) const
{
    if (pass == DrawPoolType::Map)
        return true;
    return pass == DrawPoolType::Foreground &&
           g_clock.millis() - m_lastMapDraw.load(std::memory_order_relaxed) > kMapDrawGraceMs;
}

// Writes nothing to the effect, only to view; the caller decides whether to keep the result.
// Sources are tried in order: image, idle animator, the general animator for types that animate
// always, then plain phase counting.
int AttachedEffect::computePhase(ThingType* type, AnimationView& view) const
{
    const int64_t now = g_clock.millis();
    if (m_cfg.thingId == 0 && m_cfg.texture) {
        if (!m_cfg.texture->isAnimatedTexture())
            return 0;
        auto* animated = static_cast<AnimatedTexture*>(m_cfg.texture.get());
        Timer timer;
        // The elapsed time is clamped because restart takes an int; a start later than now counts
        // as zero.
        timer.restart(int(std::clamp<int64_t>(now - view.start, 0, INT32_MAX)));
        animated->get(view.frame, timer);
        view.start = timer.startTicks();
        return int(view.frame);
    }
    if (!type)
        return 0;
    const float factor = m_cfg.speed / 100.0f;
    // Speed zero holds a thing at phase 0, and leaving here keeps the divisions by factor below
    // away from zero.
    if (m_cfg.speed == 0)
        return 0;

    PhaseTimeline* timeline = type->getIdleAnimator();
    if (!timeline && type->isAnimateAlways())
        timeline = type->getAnimator();
    if (timeline) {
        Timer timer;
        timer.restart(int(std::clamp<int64_t>(now - view.start, 0, INT32_MAX)));
        const int phase = timeline->phaseForElapsed(timer, factor);
        view.start = timer.startTicks();
        return phase;
    }

    const int n = type->getAnimationPhases();
    if (n <= 0)
        return 0;
    if (m_cfg.category == ThingCategoryEffect) {
        const int ticks = std::max(int(float(g_gameConfig.getEffectTicksPerFrame()) / factor), 1);
        // With 4 phases of 100 ms, 250 ms gives phase 2 and 300 ms gives phase 3. Reaching the
        // last phase moves the start to now, so the owning pass begins again at 0 on its next
        // frame.
        const int phase = int(std::min<int64_t>((now - view.start) / ticks, n - 1));
        if (phase == n - 1)
            view.start = now;
        return phase;
    }
    if (m_cfg.category == ThingCategoryCreature && type->isAnimateAlways()) {
        // A full cycle lasts about a second at speed 100. With 3 phases a step is 333 ms and the
        // cycle 999 ms, so clock 1500 leaves 501, phase 1. Counting from the clock and not from
        // view.start keeps equal effects in step.
        const int ticks = std::max(int(std::lround(1000.0 / n / double(factor))), 1);
        const int64_t total = int64_t(n) * ticks;
        return int((g_clock.millis() % total) / ticks);
    }
    return 0;
}

int AttachedEffect::getCurrentAnimationPhase()
{
    const bool owns = ownsAnimation(g_drawPool.getCurrentType());
    AnimationView view{m_animationStart.load(std::memory_order_relaxed), m_frame.load(std::memory_order_relaxed)};
    const int phase = computePhase(getThingType(), view);
    if (owns) {
        m_animationStart.store(view.start, std::memory_order_relaxed);
        m_frame.store(view.frame, std::memory_order_relaxed);
    }
    return phase;
}

// A triangle wave from minimum up to minimum plus height and back. With minimum 10, height 20,
// scale 1 and speed 100 the period is 40 ms: 0 ms gives 10, 20 ms gives 30, 30 ms gives 20. A
// height that scales to nothing returns the minimum, which avoids a modulo by zero.
int AttachedEffect::oscillationValue(const Oscillation& o, float scale)
{
    const float m = float(o.minimum) * scale;
    const float h = float(o.height) * scale;
    const int period = int(2.0f * h);
    if (period == 0)
        return int(m);
    const float t = float(o.timer.ticksElapsed()) / (float(o.speed) / 100.0f);
    const int64_t along = int64_t(t) % period;
    return int(m + h - std::fabs(h - float(along)));
}

void AttachedEffect::drawLight(const Point& dest, LightSink* lightView)
{
    if (!lightView)
        return;
    // Passing the effect's own layer lets it through draw's onTop test. Children are visited here
    // because draw returns before them when drawThing is off.
    draw(dest, getDirEntry(m_cfg.direction).onTop, lightView, false);
    for (const AttachedEffectPtr& child : m_cfg.children)
        child->drawLight(dest, lightView);
}

void AttachedEffect::draw(const Point& dest, bool onTop, LightSink* lightView, bool drawThing)
{
    if (m_cfg.transform)
        return;
    // A thing id wins over an image.
    ThingType* type = getThingType();
    const TexturePtr& texture = m_cfg.thingId == 0 ? m_cfg.texture : kNoTexture;
    // With nothing of its own to show, the effect is a mere container: it hands its children on
    // without testing its own layer.
    if (!texture && !type) {
        if (!drawThing)
            return;
        for (const AttachedEffectPtr& child : m_cfg.children)
            child->draw(dest, onTop, lightView, true);
        return;
    }
    const DirEntry& entry = getDirEntry(m_cfg.direction);
    if (entry.onTop != onTop)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const DrawPoolType pass = g_drawPool.getCurrentType();
    if (!m_cfg.canDrawOnUI && pass == DrawPoolType::Foreground)
        return;

    // The pass that owns the animation moves it on; the others see the same phase without
    // writing anything, so a cycle counts once however many passes draw the effect.
    const bool owns = ownsAnimation(pass);
    const int64_t now = g_clock.millis();
    if (pass == DrawPoolType::Map)
        m_lastMapDraw.store(now, std::memory_order_relaxed);
    AnimationView view{m_animationStart.load(std::memory_order_relaxed), m_frame.load(std::memory_order_relaxed)};
    const int phase = computePhase(type, view);
    if (owns) {
        m_animationStart.store(view.start, std::memory_order_relaxed);
        m_frame.store(view.frame, std::memory_order_relaxed);
    }
    const int8_t loop = m_loop.load(std::memory_order_relaxed);
    // A loop is used up when the phase comes back to 0 from another one; repeated frames of phase
    // 0 do not count. A negative count is never reduced. The pass that uses up the last loop
    // returns without drawing, so the first frame does not flash up again.
    if (loop >= 0 && phase != m_lastPhase.load(std::memory_order_relaxed)) {
        if (owns)
            m_lastPhase.store(uint8_t(phase), std::memory_order_relaxed);
        if (phase == 0) {
            const int8_t left = int8_t(loop - 1);
            if (owns)
                m_loop.store(left, std::memory_order_relaxed);
            if (left == 0)
                return;
        }
    }

    if (!texture && (type->isNull() || type->getAnimationPhases() == 0))
        return;

    // The drawing scale is the pool's sizing value (the map view's tile size over the sprite
    // size), the one thing drawing sizes by; the scale factor is a text pass's transform and
    // stays 1 while the map is filled. A pulse changes the sizing value only, so the effect
    // grows from its own place instead of being carried away from the frame's origin.
    const float scale = pool->getScale();
    const float savedOpacity = pool->getOpacity();
    bool pulsed = false;
    bool faded = false;
    if (drawThing) {
        if (m_cfg.shader)
            pool->setShaderProgram(m_cfg.shader, true);
        if (m_cfg.opacity < 100)
            pool->setOpacity(m_cfg.opacity / 100.0f, true);
        if (m_cfg.pulse.active()) {
            // The amplitude is scaled too, so the proportion holds at any zoom: minimum 0 and
            // height 50 peak at 1.5 for scale 1 and at 3.0 for scale 2.
            pool->setScale(scale + float(oscillationValue(m_cfg.pulse, scale)) / 100.0f);
            pulsed = true;
        }
        if (m_cfg.fade.active()) {
            pool->setOpacity(std::clamp(float(oscillationValue(m_cfg.fade, scale)) / 100.0f, 0.0f, 1.0f));
            faded = true;
        }
    }

    // Read again because a pulse may just have changed it; offsets, path and bounce below must use
    // the same size as the image.
    const float s = pool->getScale();
    // Offsets are subtracted, so positive values shift left and up: (8, 8) at scale 2 turns (100,
    // 100) into (84, 84).
    Point p = dest - Point(int(float(entry.x) * s), int(float(entry.y) * s));
    if (m_cfg.moveOffset != Point(0, 0)) {
        // With a duration of 400, 100 ms covers a quarter of the path. Without a duration the
        // effect stands at the end at once.
        const float t = m_cfg.duration == 0 ? 1.0f : std::min(1.0f, float(now - view.start) / float(m_cfg.duration));
        p += Point(int(float(int(float(m_cfg.moveOffset.x) * t)) * s),
                   int(float(int(float(m_cfg.moveOffset.y) * t)) * s));
    }
    if (m_cfg.bounce.active()) {
        const int lift = oscillationValue(m_cfg.bounce, s);
        p -= Point(lift, lift);
    }
    // Placed at dest, not p, so the light stays put while the effect bounces or travels.
    if (lightView && m_cfg.light.intensity > 0)
        lightView->addLightSource(dest, m_cfg.light, 1.0f);

    const DrawOrder savedOrder = pool->getDrawOrder();
    if (pass == DrawPoolType::Map)
        pool->setDrawOrder(m_cfg.drawOrder);
    if (texture) {
        if (drawThing) {
            TexturePtr image = texture;
            if (image->isAnimatedTexture()) {
                const auto& frames = static_cast<AnimatedTexture*>(image.get())->getFrames();
                // The frame index may come from a longer animation, so it is held to the last
                // frame; an empty list gives no image.
                image = frames.empty() ? nullptr : frames[std::min<size_t>(view.frame, frames.size() - 1)];
            }
            if (image) {
                const Size own = m_cfg.size == Size(-1, -1) ? texture->getSize() : m_cfg.size;
                const Size drawn(int(float(own.width()) * s), int(float(own.height()) * s));
                g_drawPool.addTexturedRect(Rect(p, drawn), image, Rect(Point(0, 0), image->getSize()));
            } else {
                // Nothing was submitted on this branch, so the only-once settings are cleared here
                // instead of staying set for the next draw.
                pool->resetOnlyOnceParameters();
            }
        }
    } else {
        type->draw(p, 0, m_cfg.direction, 0, 0, phase, Color::white, drawThing, lightView);
    }
    pool->setDrawOrder(savedOrder);
    if (!drawThing)
        return;

    // What the pulse and the fade changed goes back to what they found.
    if (pulsed)
        pool->setScale(scale);
    if (faded)
        pool->setOpacity(savedOpacity);

    for (const AttachedEffectPtr& child : m_cfg.children)
        child->draw(dest, onTop, lightView, true);
}
