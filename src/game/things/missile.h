#pragma once

// A missile: a distance effect flying from one tile to another. Its path sets the direction
// sprite, the flight time (growing with the square root of the distance) and its removal from
// the map when the flight ends; it is drawn at the fraction of the flight that has passed.
// Logic-and-draw thread. The removal at the flight's end holds the missile weakly (the map's
// list holds a missile in flight), and the map cancels it when its bounds push the missile out
// (see Map::kMaxMissiles); the same tile's removal at the next poll holds it until it runs.

#include <cstdint>
#include <memory>

#include "app/runtime/scheduledevent.h"
#include "app/runtime/timer.h"
#include "game/things/thing.h"

class Missile : public Thing
{
public:
    Missile();

    // Directions of the game: 0 north, 1 east, 2 south, 3 west, 4 north-east, 5 south-east,
    // 6 south-west, 7 north-west, 8 none.
    static constexpr uint8_t kNoDirection = 8;

    void draw(const Point& dest, bool animate = true, LightSink* lightView = nullptr) override;
    // Kept when non-zero and below the number of missile types, else 0.
    void setId(uint32_t id) override;
    bool isMissile() override { return true; }
    ThingType* getThingType() const override;

    // Starts the flight from `from` to `to`; the same tile only removes the missile at the
    // dispatcher's next poll.
    void setPath(const Position& from, const Position& to);
    // Stores the direction (8 for any value above 7) and picks its sprite of the 3 x 3 sheet.
    void setDirection(uint8_t direction);
    // Cancels the removal the last path scheduled; the dispatcher lets a cancelled event that
    // nobody else holds go before it is due.
    void cancelRemoval();

    uint8_t getDirection() const { return m_direction; }
    uint8_t getDistance() const { return m_distance; }
    float getDuration() const { return m_duration; }
    const Point& getDelta() const { return m_delta; }
    int64_t getTicksElapsed() const { return m_flightTimer.ticksElapsed(); }
    // Which opacity setting of the client the missile is drawn with: 0 missiles, 1 own
    // spells, 2 other players' spells, 3 creatures' spells, 4 boss-area creatures; 1.0 above.
    void setAlphaCategory(uint8_t category) { m_alphaCategory = category; }
    uint8_t getAlphaCategory() const { return m_alphaCategory; }

private:
    Timer m_flightTimer;
    Point m_delta;
    float m_duration = 0.0f;
    uint8_t m_direction = kNoDirection;
    uint8_t m_distance = 0;
    uint8_t m_alphaCategory = 0;
    // The removal the last path scheduled (see cancelRemoval).
    ScheduledEventPtr m_removal;
};

using MissilePtr = std::shared_ptr<Missile>;
