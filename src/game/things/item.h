#pragma once

// An item on the map, in a container or in an inventory slot: its client id, its count or
// subtype (which choose the sprite pattern together with hooks, fluids and the position), its
// tier, charges and duration countdown, and its drawing. Logic-and-draw thread.

#include <cstdint>
#include <memory>
#include <string>

#include "game/declarations.h"
#include "game/things/thing.h"

class Item : public Thing
{
public:
    static ItemPtr create(int id);
    // A copy of every field; the clone gets its own attachment lists (effects and particles
    // copied, widgets not: a widget has one owner).
    ItemPtr clone() const;

    void draw(const Point& dest, bool drawThings = true, LightSink* lightView = nullptr) override;
    void drawLight(const Point& dest, LightSink* lightView) override;
    // Kept when 1 or more and below the number of item types; otherwise 0.
    void setId(uint32_t id) override;
    bool isItem() override { return true; }
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    ThingType* getThingType() const override;

    void setCount(int count);
    uint16_t getCount() const { return isStackable() ? m_countOrSubType : 1; }
    uint16_t getCountOrSubType() const { return m_countOrSubType; }
    uint16_t getSubType() const;
    void setTier(uint8_t tier) { m_tier = tier; }
    uint8_t getTier() const { return m_tier; }
    void setTooltip(const std::string& tooltip) { m_tooltip = tooltip; }
    const std::string& getTooltip() const { return m_tooltip; }
    void setCharges(uint32_t charges) { m_charges = charges; }
    uint32_t getCharges() const { return m_charges; }
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }

    uint32_t getDurationTime() const;
    void setDurationTime(uint32_t seconds);
    void setDurationRunning(bool running);
    bool isDurationRunning() const { return m_durationRunning; }

    uint8_t getClothSlot() const { return Thing::getClothSlot(); }
    bool hasWearOut() const { return hasWearout(); }
    const std::vector<uint32_t>& getRestrictVocation() const;

    // 0 without phases or animation; the animator's phase when the type has one; otherwise the
    // clock's phase for the configured item frame time (0 for a frame time of 0).
    int calculateAnimationPhase() const { return animationPhaseOf(getThingType()); }

private:
    // The phase for the item's own thing type (the draw has looked it up already).
    int animationPhaseOf(const ThingType* type) const;
    void updatePatterns();

    uint16_t m_countOrSubType = 0;
    uint32_t m_durationSeconds = 0;
    int64_t m_durationEnd = 0;
    bool m_durationRunning = false;
    uint32_t m_charges = 0;
    uint8_t m_tier = 0;
    Color m_color = Color::white;
    std::string m_tooltip;
};
