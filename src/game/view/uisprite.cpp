/*
 * Turns a sprite id into a texture and queues that texture into the draw pool, stretched and
 * tinted, when the widget is drawn. Styles go through the same setters as code, so setSpriteId is
 * the one place here that builds or drops the texture.
 */
#include "game/view/uisprite.h"

#include "game/things/spritemanager.h"
#include "game/view/thingpicture.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "graphics/texture.h"

void UISprite::drawSelf(DrawPoolType drawPane)
{
    thingpicture::drawWidget(*this, drawPane, [this] {
        if (m_spriteVisible && m_sprite) {
            const Size size = m_sprite->getSize();
            g_drawPool.addTexturedRect(getPaddingRect(), m_sprite, Rect(0, 0, size.width(), size.height()),
                                       m_spriteColor);
        }
    });
}

void UISprite::setSpriteId(int id)
{
    // Before the sprite file is loaded the widget keeps what it shows.
    if (!g_sprites.isLoaded())
        return;
    m_spriteId = uint16_t(id);
    // Dropping the old texture first means an id of 0 or one without an image leaves none, while
    // m_spriteId still reports the id set.
    m_sprite = nullptr;
    if (m_spriteId == 0)
        return;
    if (const ImagePtr image = g_sprites.getSpriteImage(m_spriteId)) {
        m_sprite = std::make_shared<Texture>(image, false, false);
        m_sprite->enableAtlasCache();
    }
}

void UISprite::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Children apply in order, so the later of two equal tags wins.
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "sprite-id")
            setSpriteId(node->value<int>());
        else if (tag == "sprite-visible")
            setSpriteVisible(node->value<bool>());
        else if (tag == "sprite-color")
            setSpriteColor(node->value<Color>());
    }
}
