#pragma once

// A magic effect shown on a tile for the length of its animation: when a new effect may join
// the effects already on the tile, how long it stays, and its drawing. Logic-and-draw thread;
// the removal task holds the effect until it runs.

#include <cstdint>
#include <memory>
#include <utility>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/things/thing.h"

class Effect : public Thing
{
public:
    Effect();

    void draw(const Point& dest, bool drawThings = true, LightSink* lightView = nullptr) override;
    // Kept when non-zero and below the number of effect types.
    void setId(uint32_t id) override;
    // Also picks the patterns of the position.
    void setPosition(const Position& position, uint8_t stackPos = 0) override;
    bool isEffect() override { return true; }
    void onAppear() override;
    ThingType* getThingType() const override;

    // Whether this new effect may join its tile behind `older`; when it may, this effect waits
    // (its delay) until the older one has run a third of its time (two thirds optimised).
    bool queueBehind(const EffectPtr& older);
    // The x and y patterns the effect is drawn with, from its distance to the map's centre;
    // (0, 0) for a type without patterns.
    std::pair<int, int> getDrawPatterns() const;

    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    void setSource(uint8_t source) { m_source = source; }
    uint8_t getSource() const { return m_source; }
    uint16_t getDuration() const { return m_duration; }
    uint16_t getDelay() const { return m_delay; }
    int64_t getTicksElapsed() const { return m_animationTimer.ticksElapsed(); }

private:
    // Effect 33 runs four times slower than the configured ticks per frame.
    uint16_t ticksPerFrame() const;

    Timer m_animationTimer;
    uint16_t m_duration = 0;
    uint16_t m_delay = 0;
    uint8_t m_source = 0;
    bool m_permanent = false;
};
