#pragma once

// A widget that shows one sprite of the sprite file, stretched to its padding rectangle.
// Setters, styles and Lua run on the logic thread; drawSelf on the thread filling the UI pool.

#include <cstdint>
#include <memory>

#include "graphics/declarations.h"
#include "ui/uiwidget.h"
#include "util/color.h"

class UISprite : public UIWidget
{
public:
    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

    // Nothing at all before the sprite file is loaded; otherwise the sprite of that id (0 or a
    // sprite without image: none).
    void setSpriteId(int id);
    void clearSprite() { setSpriteId(0); }
    bool hasSprite() const { return m_sprite != nullptr; }
    uint16_t getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    void setSpriteVisible(bool visible) { m_spriteVisible = visible; }
    bool isSpriteVisible() const { return m_spriteVisible; }

protected:
    TexturePtr m_sprite;
    uint16_t m_spriteId = 0;
    Color m_spriteColor = Color::white;
    bool m_spriteVisible = true;
};

using UISpritePtr = std::shared_ptr<UISprite>;
