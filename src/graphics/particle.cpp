/*
 * Steps a particle through its life and queues it for drawing. update() derives colour and size
 * from the elapsed time, then moves the centre and rebuilds the rectangle around it, so size must
 * be computed before position. render() only reads the rectangle and colour left by the last
 * update. Colours, textures and composition mode come from the shared type.
 */
#include "graphics/particle.h"

#include "graphics/drawpoolmanager.h"
#include "util/numeric.h"

// The type must not be null. It is moved into m_type, so the last initializer reads through
// m_type, which works because that member is declared first.
Particle::Particle(const Point& spawn, const Size& startSize, const Size& finalSize, const PointF& velocity,
                   const PointF& acceleration, float duration, ParticleTypePtr type)
    : m_type(std::move(type)), m_position(float(spawn.x), float(spawn.y)), m_velocity(velocity),
      m_acceleration(acceleration), m_startSize(startSize), m_finalSize(finalSize), m_duration(duration),
      m_ignorePhysicsAfter(m_type->getIgnorePhysicsAfter())
{}

void Particle::update(float dt)
{
    // A negative duration never ends. Zero ends on the first call, so the divisions by m_duration
    // further down never see zero. Age is tested before the step: with duration 1 and dt 0.4,
    // three steps run and the fourth call finishes.
    if (m_duration >= 0 && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }
    if (const AnimatedTexturePtr& animated = m_type->getAnimatedTexture())
        animated->updateAnimation();
    updateColor();
    updateSize();
    updatePosition(dt);
    m_elapsedTime += dt;
}

void Particle::updateColor()
{
    const std::vector<Color>& colors = m_type->getColors();
    const std::vector<float>& stops = m_type->getColorStops();
    const size_t i = m_colorIndex;
    // The index advances only while two colours remain, so it stops at the last one and the
    // unsigned subtraction cannot wrap. The type must supply at least one colour, and a stop for
    // each colour that is blended.
    if (colors.size() - i >= 2) {
        const float fraction = m_elapsedTime / m_duration;
        if (stops[i + 1] > fraction) {
            // With stops 0 and 0.5, duration 2 and elapsed time 0.5, the fraction is 0.25 and t is
            // 0.5, an even mix of both colours.
            const float t = (fraction - stops[i]) / (stops[i + 1] - stops[i]);
            const Color& a = colors[i];
            const Color& b = colors[i + 1];
            m_color.setRGBAF(a.rF() * (1 - t) + b.rF() * t, a.gF() * (1 - t) + b.gF() * t,
                             a.bF() * (1 - t) + b.bF() * t, a.aF() * (1 - t) + b.aF() * t);
        } else {
            // Reaching a stop only moves the index; the colour stays as it was until the next
            // update blends the new pair.
            ++m_colorIndex;
        }
    } else if (m_color.rgba() != colors[i].rgba()) {
        m_color = colors[i];
    }
}

void Particle::updateSize()
{
    // Growth per second in whole pixels; a tiny duration makes it huge, so both steps saturate.
    const auto side = [&](int start, int final) {
        // From 10 to 30 over 4 s gives 5 pixels per second, so the side is 20 after 2 s. Widening
        // to 64 bits keeps the subtraction from overflowing.
        const int perSecond = stdext::saturating_int(double(int64_t(final) - start) / double(m_duration));
        return stdext::saturating_int(double(start) +
                                      double(stdext::saturating_int(double(perSecond) * m_elapsedTime)));
    };
    // The rectangle takes the new size when the position step places it.
    m_size = Size(side(m_startSize.width(), m_finalSize.width()), side(m_startSize.height(), m_finalSize.height()));
}

void Particle::updatePosition(float dt)
{
    // A negative limit keeps physics on for the whole life. Position moves with the velocity from
    // before this step's acceleration, and y is subtracted because velocities point up.
    if (m_ignorePhysicsAfter < 0 || m_ignorePhysicsAfter > m_elapsedTime) {
        m_position.x += m_velocity.x * dt;
        m_position.y -= m_velocity.y * dt;
        m_velocity += m_acceleration * dt;
    }
    // Left and top from the centre; computed wide and saturated, so a particle that drifted
    // far away cannot overflow its rectangle.
    const int64_t left = int64_t(stdext::saturating_int(double(m_position.x))) - m_size.width() / 2;
    const int64_t top = int64_t(stdext::saturating_int(double(m_position.y))) - m_size.height() / 2;
    // Corners are inclusive, hence the minus one: width 10 centred on 100 spans 95 to 104.
    const int64_t right = left + m_size.width() - 1;
    const int64_t bottom = top + m_size.height() - 1;
    m_rect = Rect(Point(stdext::saturating_int(left), stdext::saturating_int(top)),
                  Point(stdext::saturating_int(right), stdext::saturating_int(bottom)));
}

void Particle::render() const
{
    const TexturePtr& texture = m_type->getTexture();
    if (!texture) {
        g_drawPool.addFilledRect(m_rect, m_color);
        return;
    }
    g_drawPool.setCompositionMode(m_type->getCompositionMode(), true);
    if (const AnimatedTexturePtr& animated = m_type->getAnimatedTexture()) {
        // The composition mode was set for the next draw only. Without a frame no draw consumes
        // it, so it is reset here, or it would carry over to whatever is queued next.
        if (const TexturePtr frame = animated->getCurrentFrame())
            g_drawPool.addTexturedRect(m_rect, frame, Rect(Point(0, 0), frame->getSize()), m_color);
        else if (DrawPool* pool = g_drawPool.getCurrentPool())
            pool->resetOnlyOnceParameters();
        return;
    }
    g_drawPool.addTexturedRect(m_rect, texture, Rect(Point(0, 0), texture->getSize()), m_color);
}
