#pragma once

// How a creature looks: its look type (or the item it shows instead), addons, the four colour
// indices with their palette colours, and the shader name. A plain value; logic thread.

#include <cstdint>
#include <string>

#include "util/color.h"

// The palette colour of an outfit colour index; indices of 133 and above count as 0 (white).
Color getOutfitColor(int index);

class Outfit
{
public:
    uint8_t getCategory() const { return m_category; }
    void setCategory(uint8_t category) { m_category = category; }

    // The creature look type, and the item look type that replaces it when not 0.
    uint16_t getId() const { return m_id; }
    void setId(uint16_t id) { m_id = id; }
    uint16_t getAuxId() const { return m_auxId; }
    void setAuxId(uint16_t id) { m_auxId = id; }
    uint16_t getMount() const { return m_mount; }
    void setMount(uint16_t mount) { m_mount = mount; }
    uint16_t getFamiliar() const { return m_familiar; }
    void setFamiliar(uint16_t familiar) { m_familiar = familiar; }
    uint16_t getWings() const { return m_wings; }
    void setWings(uint16_t wings) { m_wings = wings; }
    uint16_t getAura() const { return m_aura; }
    void setAura(uint16_t aura) { m_aura = aura; }
    uint16_t getEffect() const { return m_effect; }
    void setEffect(uint16_t effect) { m_effect = effect; }
    // An outfit that an attached effect put on for a while (the creature's own is kept aside).
    bool isTemporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }

    uint8_t getAddons() const { return m_addons; }
    void setAddons(uint8_t addons) { m_addons = addons; }

    // Each setter keeps the low byte of the index and recomputes that colour only when the
    // index changes.
    void setHead(int index) { setColor(m_head, m_headColor, index); }
    void setBody(int index) { setColor(m_body, m_bodyColor, index); }
    void setLegs(int index) { setColor(m_legs, m_legsColor, index); }
    void setFeet(int index) { setColor(m_feet, m_feetColor, index); }

    uint8_t getHead() const { return m_head; }
    uint8_t getBody() const { return m_body; }
    uint8_t getLegs() const { return m_legs; }
    uint8_t getFeet() const { return m_feet; }
    const Color& getHeadColor() const { return m_headColor; }
    const Color& getBodyColor() const { return m_bodyColor; }
    const Color& getLegsColor() const { return m_legsColor; }
    const Color& getFeetColor() const { return m_feetColor; }

    const std::string& getShader() const { return m_shader; }
    void setShader(std::string shader) { m_shader = std::move(shader); }

    // The derived colours and the temporary mark are not compared.
    bool operator==(const Outfit& o) const
    {
        return m_category == o.m_category && m_id == o.m_id && m_auxId == o.m_auxId && m_mount == o.m_mount &&
               m_head == o.m_head && m_body == o.m_body && m_legs == o.m_legs && m_feet == o.m_feet &&
               m_addons == o.m_addons && m_shader == o.m_shader;
    }

private:
    static void setColor(uint8_t& stored, Color& color, int index)
    {
        const auto low = static_cast<uint8_t>(index & 0xff);
        if (low == stored)
            return;
        stored = low;
        color = getOutfitColor(low);
    }

    uint8_t m_category = 4; // none of item, creature, effect and missile until set
    uint16_t m_id = 0;
    uint16_t m_auxId = 0;
    uint16_t m_mount = 0;
    uint16_t m_familiar = 0, m_wings = 0, m_aura = 0, m_effect = 0;
    bool m_temporary = false;
    uint8_t m_head = 0, m_body = 0, m_legs = 0, m_feet = 0;
    Color m_headColor = getOutfitColor(0), m_bodyColor = getOutfitColor(0), m_legsColor = getOutfitColor(0),
          m_feetColor = getOutfitColor(0);
    uint8_t m_addons = 0;
    std::string m_shader;
};
