#include "game/things/missile.h"

#include <cmath>
#include <numbers>

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/things/thingtypemanager.h"
#include "game/values/appview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

// The direction of a flight by its angle in degrees (0 east, counter-clockwise).
uint8_t directionOfAngle(double degrees)
{
    if (degrees >= 337.5 || degrees < 22.5)
        return 1; // east
    if (degrees < 67.5)
        return 4; // north-east
    if (degrees < 112.5)
        return 0; // north
    if (degrees < 157.5)
        return 7; // north-west
    if (degrees < 202.5)
        return 3; // west
    if (degrees < 247.5)
        return 6; // south-west
    if (degrees < 292.5)
        return 2; // south
    return 5;     // south-east
}

} // namespace

Missile::Missile() { m_flightTimer.restart(); }

void Missile::setId(uint32_t id)
{
    m_clientId = id <= 0xffff && g_things.isValidDatId(uint16_t(id), ThingCategoryMissile) ? uint16_t(id) : 0;
}

ThingType* Missile::getThingType() const
{
    if (m_clientId == 0)
        return nullptr;
    return g_things.getRawThingType(m_clientId, ThingCategoryMissile);
}

void Missile::setDirection(uint8_t direction)
{
    // (pattern x, pattern y) per direction: x 0 west, 1 centre, 2 east; y 0 north, 1 centre,
    // 2 south.
    static constexpr uint8_t kPatterns[9][2] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 1}};
    m_direction = direction > kNoDirection ? kNoDirection : direction;
    m_numPatternX = kPatterns[m_direction][0];
    m_numPatternY = kPatterns[m_direction][1];
}

void Missile::setPath(const Position& from, const Position& to)
{
    m_position = from;
    const int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    const double dd = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    // One not owned by a shared pointer has no map to leave.
    const auto self = std::static_pointer_cast<Missile>(weak_from_this().lock());

    if (dx == 0 && dy == 0) {
        if (self)
            g_dispatcher.addEvent([self] { g_map.removeThing(self); });
        return;
    }

    double angle = std::atan2(double(from.y) - double(to.y), double(to.x) - double(from.x));
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    setDirection(directionOfAngle(angle * 180.0 / std::acos(-1.0)));

    const float d = float(dd);
    m_duration = std::sqrt(d) * float(2 * int(g_gameConfig.getMissileTicksPerFrame()));
    const int spriteSize = g_gameConfig.getSpriteSize();
    m_delta = Point(int(dx * spriteSize), int(dy * spriteSize));
    m_flightTimer.restart();
    // A byte: a flight across more than 255 tiles counts as 255.
    m_distance = dd >= 255.0 ? 255 : uint8_t(dd);

    // A weak hold: a missile the map pushed out (or let go with the world) goes at once, not
    // when its flight would have ended, and the missile holding its removal makes no cycle.
    if (self) {
        const std::weak_ptr<Missile> weak = self;
        m_removal = g_dispatcher.scheduleEvent(
            [weak] {
                if (const MissilePtr missile = weak.lock())
                    g_map.removeThing(missile);
            },
            int(m_duration));
    }
}

void Missile::cancelRemoval()
{
    if (const ScheduledEventPtr removal = std::move(m_removal))
        removal->cancel();
}

void Missile::draw(const Point& dest, bool animate, LightSink* lightView)
{
    if (!canDraw(Color::white) || isOwnerHidden())
        return;
    ThingType* type = getThingType();
    if (!type || type->isNull() || type->getAnimationPhases() == 0)
        return;

    const float fraction = m_duration > 0.0f ? float(m_flightTimer.ticksElapsed()) / m_duration : 1.0f;

    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool mapPool = pool && g_drawPool.getCurrentType() == DrawPoolType::Map;
    if (mapPool) {
        pool->setDrawOrder(DrawOrder::Fourth);
        const float alpha = m_alphaCategory == 0  ? g_appView.getMissileAlpha()
                            : m_alphaCategory < 5 ? g_appView.getEffectAlpha(m_alphaCategory)
                                                  : 1.0f;
        if (animate && alpha < 1.0f)
            pool->setOpacity(alpha, true);
    }
    if (animate && pool && m_shaderId != 0) {
        if (const auto shader = getShader())
            pool->setShaderProgram(shader, true);
    }

    const float scale = pool ? pool->getScale() : 1.0f;
    const Point point(dest.x + int(float(int(float(m_delta.x) * fraction)) * scale),
                      dest.y + int(float(int(float(m_delta.y) * fraction)) * scale));
    type->draw(point, 0, m_numPatternX, m_numPatternY, 0, 0, Color::white, animate, lightView);

    if (mapPool)
        pool->setDrawOrder(DrawOrder::First);
}
