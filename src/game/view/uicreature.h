#pragma once

// A widget that shows a creature of the game or a private creature wearing an outfit, drawn
// into its padding rectangle in the foreground interface pool. The widget keeps its outfit and
// its image colour (as the marked colour) on the creature: they are put back on the logic thread
// before each frame's pools are filled (imposeOnCreatures), so the interface fill, which may run
// beside the map pass that draws the same creature, only reads it. Logic thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/declarations.h"
#include "game/things/outfit.h"
#include "ui/uiwidget.h"

class UICreature : public UIWidget
{
public:
    UICreature();
    ~UICreature() override;
    UICreature(const UICreature&) = delete;
    UICreature& operator=(const UICreature&) = delete;

    // Shows a game creature (null: none); its outfit and direction become the widget's.
    void setCreature(const CreaturePtr& creature);
    const CreaturePtr& getCreature() const { return m_creature; }
    // Puts the outfit on the creature, making a private one when there is none.
    void setOutfit(const Outfit& outfit);
    // The creature's outfit (a private creature is made first when there is none).
    Outfit getOutfit();
    // The side of the square the creature is drawn into (low 8 bits); 0 is the whole padding
    // rectangle and leaves the widget's rectangle as it is.
    void setCreatureSize(uint8_t size);
    uint8_t getCreatureSize() const { return m_creatureSize; }
    // The game's direction values (0 north, 1 east, 2 south, 3 west, ...); the creature turns
    // at once, a later private creature at the next outfit.
    void setDirection(uint8_t direction);
    // The creature's direction; 8 (none) without a creature.
    uint8_t getDirection() const;
    // The direction the widget gives to the creature it makes.
    uint8_t getWidgetDirection() const { return m_direction; }
    void setCenter(bool centered) { m_centered = centered; }
    bool isCentered() const { return m_centered; }

    void drawSelf(DrawPoolType drawPane) override;
    // The shader goes to the creature (now and to later ones), not to the widget.
    void setShader(const std::string& name) override;
    bool hasShader() const override;

    // Puts the widget's outfit and image colour back on its creature. An outfit the creature
    // refused is offered again only once it or the creature's outfit changed.
    void imposeOnCreature();
    // The same for every live creature widget: the client calls it before each frame's fill.
    static void imposeOnCreatures();

protected:
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    // Remembers the widget's outfit as refused when the creature still wears `before`.
    void noteRefusal(const Outfit& before);

    std::string m_shaderName;
    CreaturePtr m_creature;
    Outfit m_outfit;
    // The outfit refused last and the creature's outfit at that moment.
    std::optional<std::pair<Outfit, Outfit>> m_refused;
    uint8_t m_creatureSize = 0;
    uint8_t m_direction = 2;
    bool m_centered = true;
};

using UICreaturePtr = std::shared_ptr<UICreature>;
