#pragma once

// A widget that shows one sprite. Its drawing and the loading of its sprite come later; for
// now the state it starts with and its plain accessors. Logic thread.

#include <cstdint>
#include <memory>

#include "graphics/declarations.h"
#include "ui/uiwidget.h"
#include "util/color.h"

class UISprite : public UIWidget
{
public:
    bool hasSprite() const { return m_sprite != nullptr; }
    uint16_t getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    void setSpriteVisible(bool visible) { m_spriteVisible = visible; }
    bool isSpriteVisible() const { return m_spriteVisible; }
    void clearSprite()
    {
        m_spriteId = 0;
        m_sprite = nullptr;
    }

protected:
    TexturePtr m_sprite;
    uint16_t m_spriteId = 0;
    Color m_spriteColor = Color::white;
    bool m_spriteVisible = true;
};

using UISpritePtr = std::shared_ptr<UISprite>;
