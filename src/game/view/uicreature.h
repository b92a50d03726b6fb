#pragma once

// A widget that shows a creature or an outfit. Its drawing and the rest of its behaviour come
// later; for now the state it starts with and its plain accessors. Logic thread.

#include <cstdint>
#include <memory>

#include "game/declarations.h"
#include "game/things/outfit.h"
#include "ui/uiwidget.h"

class UICreature : public UIWidget
{
public:
    void setCreature(const CreaturePtr& creature) { m_creature = creature; }
    const CreaturePtr& getCreature() const { return m_creature; }
    void setOutfit(const Outfit& outfit) { m_outfit = outfit; }
    const Outfit& getOutfit() const { return m_outfit; }
    void setCreatureSize(int size) { m_creatureSize = size; }
    int getCreatureSize() const { return m_creatureSize; }
    // The game's direction values (0 north, 1 east, 2 south, 3 west, ...).
    void setDirection(uint8_t direction) { m_direction = direction; }
    uint8_t getDirection() const { return m_direction; }
    void setCenter(bool centered) { m_centered = centered; }
    bool isCentered() const { return m_centered; }

private:
    CreaturePtr m_creature;
    Outfit m_outfit;
    int m_creatureSize = 0;
    uint8_t m_direction = 2;
    bool m_centered = true;
};

using UICreaturePtr = std::shared_ptr<UICreature>;
