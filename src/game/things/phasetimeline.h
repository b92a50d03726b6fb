#pragma once

// The timing of one animated frame group of a thing type: phase durations (fixed or a random
// range), how the phases repeat (endless, counted rounds, back and forth), the start phase and
// whether every user of the type animates in step with the program clock.
// Filled once by a loader on the logic thread; currentPhase() may then be asked from the map
// and UI draw tasks at once, so its state is guarded by a lock. phaseForElapsed() and
// fullDuration() read only the durations, which never change after loading.

#include <cstdint>
#include <mutex>
#include <vector>

class FileStream;
class Timer;

namespace lumaris::protobuf::appearances {
class SpriteAnimation;
}

class PhaseTimeline
{
public:
    struct Range
    {
        uint16_t min = 0;
        uint16_t max = 0;
    };

    // Thing-type file layout: byte synchronized, s32 loop mode (low 8 bits kept), s8 start
    // phase, then per phase u32 minimum and u32 maximum (low 16 bits kept).
    void readFromThingFile(uint16_t phaseCount, FileStream& in);
    // A catalogue animation without a loop type loops endlessly.
    void readFromCatalogue(const lumaris::protobuf::appearances::SpriteAnimation& animation);

    // The clock-driven phase shared by every user of the timeline; advances at most one phase
    // per call unless a synchronized timeline fell more than a phase behind the clock.
    uint8_t currentPhase();
    // The phase of a per-object animation running from its own timer; the timer restarts when
    // it ran past the last phase.
    int phaseForElapsed(Timer& timer, float speed) const;
    // One run: the maximum durations times the rounds (at least one).
    uint32_t fullDuration() const;

    uint16_t getPhaseCount() const { return m_phaseCount; }
    int8_t getStartPhase() const { return m_startPhase; }
    int8_t getLoopMode() const { return m_loopMode; }
    int32_t getRepeatCount() const { return m_repeatCount; }
    bool isSynchronized() const { return m_synchronized; }
    bool isFinished() const;
    const std::vector<Range>& getPhases() const { return m_phases; }
    // The smallest non-zero minimum duration met while reading, in phase order (0 when every
    // minimum is 0); the effect code bases its queueing threshold on it.
    uint16_t getMinDuration() const { return m_minDuration; }

private:
    void finishReading();
    uint8_t initialPhase() const;
    int phaseDuration(int index) const;
    uint8_t nextLoopPhase();
    uint8_t nextBouncePhase();
    void syncToClock(int64_t now, uint8_t next);

    int8_t m_startPhase = 0;
    int8_t m_loopMode = 0;
    int32_t m_repeatCount = 1;
    uint8_t m_roundsDone = 0;
    uint8_t m_phase = 0;
    uint16_t m_phaseRemaining = 0;
    uint16_t m_phaseCount = 0;
    uint16_t m_minDuration = 0;
    bool m_finished = false;
    bool m_synchronized = true;
    bool m_goingBack = false;
    std::vector<Range> m_phases;
    int64_t m_lastUpdate = 0;
    mutable std::mutex m_mutex;
};
