/*
 * Loads the phase timing of an animation and works out which phase shows at a given time. Both
 * loaders end in the same finishing step, which needs the phase count, start phase and durations
 * already set. After that there are two ways to ask: a shared phase that moves on with the program
 * clock under a lock, and a phase computed from a caller's own timer, which leaves the shared
 * state alone.
 */
#include "game/things/phasetimeline.h"

#include <algorithm>

#include "app/runtime/clock.h"
#include "app/runtime/timer.h"
#include "appearances.pb.h"
#include "core/resources/filestream.h"
#include "util/random.h"

void PhaseTimeline::readFromThingFile(uint16_t phaseCount, FileStream& in)
{
    m_phaseCount = phaseCount;
    m_synchronized = in.getU8() != 0;
    // Keeping the low byte as signed turns 0xff into -1, and negative modes make the phases run
    // back and forth.
    m_loopMode = static_cast<int8_t>(in.getI32() & 0xff);
    m_startPhase = in.getI8();
    m_phases.resize(phaseCount);
    for (Range& r : m_phases) {
        r.min = static_cast<uint16_t>(in.getU32());
        r.max = static_cast<uint16_t>(in.getU32());
    }
    finishReading();
}

void PhaseTimeline::readFromCatalogue(const lumaris::protobuf::appearances::SpriteAnimation& animation)
{
    const int count = animation.sprite_phase_size();
    m_phaseCount = static_cast<uint16_t>(count);
    m_synchronized = animation.synchronized();
    m_loopMode = animation.has_loop_type() ? static_cast<int8_t>(animation.loop_type() & 0xff) : 0;
    m_repeatCount = animation.has_loop_count() ? static_cast<int32_t>(animation.loop_count()) : 0;
    m_startPhase = static_cast<int8_t>(animation.default_start_phase() & 0xff);
    m_phases.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto& p = animation.sprite_phase(i);
        m_phases[i] = {static_cast<uint16_t>(p.duration_min()), static_cast<uint16_t>(p.duration_max())};
    }

    // Phases that give no time at all borrow the first real range, else last 1 ms.
    Range fill{1, 1};
    for (const Range& r : m_phases) {
        if (r.min != 0 || r.max > r.min) {
            fill = r;
            break;
        }
    }
    for (Range& r : m_phases)
        if (r.min == 0 && r.max == 0)
            r = fill;
    finishReading();
}

void PhaseTimeline::finishReading()
{
    m_minDuration = 0;
    for (const Range& r : m_phases)
        if (m_minDuration == 0 || r.min < m_minDuration)
            m_minDuration = r.min;
    m_phase = initialPhase();
}

// A negative start phase picks a random one. With four phases, start phase 5 becomes 1.
uint8_t PhaseTimeline::initialPhase() const
{
    if (m_phaseCount == 0)
        return 0;
    // A start phase beyond the list wraps round instead of naming a phase that does not exist.
    if (m_startPhase >= 0)
        return static_cast<uint8_t>(m_startPhase % m_phaseCount);
    return static_cast<uint8_t>(stdext::random_range(0, m_phaseCount - 1));
}

// A true range is rolled anew at each call, so two calls for the same phase may differ.
int PhaseTimeline::phaseDuration(int index) const
{
    const Range& r = m_phases[static_cast<size_t>(index)];
    if (r.min == r.max)
        return r.min;
    return stdext::random_range(r.min, r.max);
}

// Returning the current phase tells currentPhase() that the animation has ended. With loop mode 3
// the list restarts twice, then stays on its last phase after the third round.
uint8_t PhaseTimeline::nextLoopPhase()
{
    if (m_phase + 1 < m_phaseCount)
        return static_cast<uint8_t>(m_phase + 1);
    if (m_loopMode == 0)
        return 0;
    if (m_roundsDone >= m_loopMode - 1)
        return m_phase;
    ++m_roundsDone;
    return 0;
}

// Three phases run 0, 1, 2, 1, 0, 1. A single phase has nowhere to turn and returns itself, which
// ends the animation.
uint8_t PhaseTimeline::nextBouncePhase()
{
    const int step = m_goingBack ? -1 : 1;
    const int next = m_phase + step;
    if (next >= 0 && next < m_phaseCount)
        return static_cast<uint8_t>(next);
    m_goingBack = !m_goingBack;
    return static_cast<uint8_t>(std::max(0, m_phase - step));
}

void PhaseTimeline::syncToClock(int64_t now, uint8_t next)
{
    int64_t total = 0;
    for (int i = 0; i < m_phaseCount; ++i)
        total += phaseDuration(i);
    if (total <= 0) {
        // Phases of no length: step one phase per call rather than divide by zero.
        m_phase = next;
        m_phaseRemaining = 0;
    } else {
        // With fixed durations 100 and 200, a clock at 1000 gives t = 100: phase 1, with 200 ms
        // left.
        const int64_t t = ((now % total) + total) % total;
        int64_t start = 0;
        for (int i = 0; i < m_phaseCount; ++i) {
            const int d = phaseDuration(i);
            if (start <= t && t < start + d) {
                m_phase = static_cast<uint8_t>(i);
                m_phaseRemaining = static_cast<uint16_t>(start + d - t);
                break;
            }
            start += d;
        }
    }
    m_lastUpdate = now;
}

uint8_t PhaseTimeline::currentPhase()
{
    std::lock_guard lock(m_mutex);
    const int64_t now = g_clock.millis();
    // Draws within the same millisecond see the same phase, and a finished animation keeps its
    // last one.
    if (now == m_lastUpdate || m_finished || m_phaseCount == 0)
        return m_phase;

    const auto elapsed = static_cast<int32_t>(now - m_lastUpdate);
    if (elapsed < m_phaseRemaining) {
        m_phaseRemaining = static_cast<uint16_t>(m_phaseRemaining - elapsed);
    } else {
        const uint8_t next = m_loopMode < 0 ? nextBouncePhase() : nextLoopPhase();
        if (next == m_phase) {
            m_finished = true;
        } else {
            // Time overrun is taken from the next phase: 30 ms remaining, 50 elapsed and a next
            // phase of 100 leave 80. A negative result means that phase has passed as well; only
            // synchronized timelines then jump to the clock.
            const int64_t left = int64_t(m_phaseRemaining) - elapsed + phaseDuration(next);
            if (left < 0 && m_synchronized) {
                syncToClock(now, next);
            } else {
                m_phase = next;
                m_phaseRemaining = left > 0 ? static_cast<uint16_t>(std::min<int64_t>(left, 0xffff)) : 0;
            }
        }
    }
    m_lastUpdate = now;
    return m_phase;
}

// Uses the maximum durations, so the result is not random. Speed must not be 0. Maxima of 100 and
// 200 at speed 2 end at 50 and 150, so 120 ms elapsed gives phase 1.
int PhaseTimeline::phaseForElapsed(Timer& timer, float speed) const
{
    const int64_t elapsed = timer.ticksElapsed();
    int64_t end = 0;
    int index = 0;
    for (; index < m_phaseCount; ++index) {
        end = static_cast<int64_t>(static_cast<float>(end) + static_cast<float>(m_phases[index].max) / speed);
        if (elapsed < end)
            return index;
    }
    timer.restart();
    return std::max(0, m_phaseCount - 1);
}

uint32_t PhaseTimeline::fullDuration() const
{
    // Summed in 32 bits: sixteen would wrap for runs past 65 seconds.
    uint32_t total = 0;
    for (const Range& r : m_phases)
        total += r.max;
    // Endless and back-and-forth modes count as one round. Maxima of 100 and 200 with loop mode 3
    // give 900.
    return total * static_cast<uint32_t>(m_loopMode >= 1 ? m_loopMode : 1);
}

// Only currentPhase() sets this mark, so animations run from their own timers do not affect it.
bool PhaseTimeline::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}
