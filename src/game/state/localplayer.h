#pragma once

// The player of this client: a Player whose positions start off the map, with sixteen empty
// inventory slots and zeroed statistics. Walking prediction and the statistics events join it
// later; until then the walk hooks only store or forget. Logic thread.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "game/things/creature.h"
#include "game/map/position.h"

class LocalPlayer;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

class LocalPlayer : public Player
{
public:
    static constexpr size_t INVENTORY_SLOTS = 16;

    bool isLocalPlayer() override { return true; }

    // Ends an automatic walk in progress; none is kept yet.
    void stopAutoWalk() {}
    // The server refused a step: nothing was predicted, so nothing is taken back.
    void cancelWalk(Lmr::Direction /*direction*/ = Lmr::InvalidDirection) {}

    // Slots 0 to 15; a slot outside them is ignored. A null item empties the slot.
    void setInventoryItem(uint8_t slot, const ItemPtr& item)
    {
        if (slot < m_inventoryItems.size())
            m_inventoryItems[slot] = item;
    }
    ItemPtr getInventoryItem(uint8_t slot) const { return slot < m_inventoryItems.size() ? m_inventoryItems[slot] : nullptr; }

    // Steps walked ahead of the server's confirmation.
    int getStepsAhead() const { return int(m_predictedPositions.size()); }
    // The position after the last predicted step; invalid while none is pending.
    const Position& getLastPrediction() const { return m_lastPrediction; }

    // Raises "onTakeScreenshot" with the kind of picture the server asked for.
    void takeScreenshot(uint8_t type) { callLuaField("onTakeScreenshot", int(type)); }

    uint32_t getMana() const { return m_mana; }
    uint32_t getMaxMana() const { return m_maxMana; }

private:
    Position m_lastPrediction;
    Position m_lastAutoWalkPosition;
    std::deque<Position> m_predictedPositions;
    std::array<ItemPtr, INVENTORY_SLOTS> m_inventoryItems{};
    uint32_t m_mana = 0;
    uint32_t m_maxMana = 0;
};
