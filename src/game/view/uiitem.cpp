/*
 * Draws one item inside a widget and writes its count, duration and charges over the picture. The
 * picture step goes through a square off-screen buffer that is stretched into the target
 * rectangle. Setters change the held item or the display flags, and drawSelf reads them when the
 * pool is filled. Live widgets are kept in a list behind a mutex, so that reimposeLiveItems can
 * put each widget's id and colour back on an item that others may have changed.
 */
#include "game/view/uiitem.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/view/thingpicture.h"
#include "graphics/bitmapfont.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "lua/luaobject.h"
#include "luml/lumlnode.h"

namespace {

const Color kCountColor(191, 191, 191);

// Every UIItem alive, for the per-frame re-imposition of ids and colours.
std::mutex g_liveItemsMutex;
std::vector<UIItem*> g_liveItems;

} // namespace

// ---- the shared picture step ----

int thingpicture::bufferSide(int exactSize) { return std::max<int>(g_gameConfig.getSpriteSize(), exactSize); }

void thingpicture::draw(Thing& thing, int side, const Rect& dest, FlipMode flip)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || side <= 0 || !dest.isValid())
        return;
    const int spriteSize = g_gameConfig.getSpriteSize();
    // The picture is anchored at the bottom right of the buffer. With sprite size 32, side 64 and
    // displacement (8, 8) the inset is (40, 40), which leaves room for the parts reaching up and
    // left.
    const Point inset = thing.getDisplacement() + Point(side - spriteSize, side - spriteSize);
    const int maxSide = g_graphics.getMaxTextureSize();
    // A limit of 0 or less counts as no limit, so the buffer is used.
    if (maxSide <= 0 || side <= maxSide) {
        pool->bindFrameBuffer(Size(side, side), Color::white);
        thing.draw(inset, true, nullptr);
        pool->releaseFrameBuffer(dest, flip);
        return;
    }
    // Too large for a buffer: straight into the rectangle at the scale the buffer would get.
    const float scale = pool->getScale();
    // The smaller side decides, so the picture stays inside: a 64x32 rectangle with side 128 gives
    // 0.25. The inset shrinks by the same factor.
    const float fit = std::min(float(dest.width()), float(dest.height())) / float(side);
    pool->setScale(scale * fit);
    thing.draw(dest.topLeft() + Point(int(float(inset.x) * fit), int(float(inset.y) * fit)), true, nullptr);
    pool->setScale(scale);
}

// ---- UIItem ----

UIItem::UIItem()
{
    setProp(WidgetProp::Draggable, true);
    const std::lock_guard lock(g_liveItemsMutex);
    g_liveItems.push_back(this);
}

UIItem::~UIItem()
{
    // Must leave the list before the object dies, or the next reimposeLiveItems would call through
    // a dangling pointer.
    const std::lock_guard lock(g_liveItemsMutex);
    std::erase(g_liveItems, this);
}

void UIItem::reimposeLiveItems()
{
    // Held for the whole walk. The mutex is not recursive, so nothing reached from reimpose may
    // create or destroy a UIItem. When widgets share an item, the one latest in the list has the
    // last word.
    const std::lock_guard lock(g_liveItemsMutex);
    for (UIItem* widget : g_liveItems)
        widget->reimpose();
}

void UIItem::reimpose()
{
    if (!m_item)
        return;
    if (m_item->getId() != m_itemId)
        m_item->setId(m_itemId);
    if (!(m_item->getColor() == getColor()))
        m_item->setColor(getColor());
}

std::string UIItem::formatCount(int count)
{
    if (count < 1000)
        return fmt::format("{}", count);
    if (count < 10000)
        return fmt::format("{},{:03d}", count / 1000, count % 1000);
    // Division truncates, so 19999 shows as "19K". In the branch above, the zero padding turns
    // 1005 into "1,005".
    return fmt::format("{}K", count / 1000);
}

std::string UIItem::formatDuration(uint32_t s)
{
    // 7384 seconds give 2 hours and a rest of 184, which is 3 minutes: "2h03m", with the last 4
    // seconds dropped.
    if (s >= 3600)
        return fmt::format("{}h{:02}m", s / 3600, s % 3600 / 60);
    if (s >= 60)
        return fmt::format("{}m{:02}", s / 60, s % 60);
    return fmt::format("{}s", s);
}

int UIItem::shownCount() const
{
    if (!m_item || !m_showCount)
        return 0;
    // A display count wins over the item, even when it is 1 or the item does not stack. A count
    // taken from the item shows only from 2 up.
    if (m_displayCount > 0)
        return m_displayCount;
    const int count = m_item->isStackable() ? m_item->getCountOrSubType() : 0;
    return count > 1 ? count : 0;
}

void UIItem::drawSelf(DrawPoolType drawPane)
{
    thingpicture::drawWidget(*this, drawPane, [this] {
        if (!m_itemVisible || !m_item)
            return;
        Item& item = *m_item;
        // Measured for the current animation phase, so the buffer follows frames of different
        // size.
        const int side = thingpicture::bufferSide(item.getExactSize(
            0, item.getPatternX(), item.getPatternY(), item.getPatternZ(), item.calculateAnimationPhase()));
        // Flip values above 2 are held at 2 before the cast.
        thingpicture::draw(item, side, getPaddingRect(), FlipMode(std::min<uint8_t>(m_flipDirection, 2)));

        const BitmapFontPtr& font = g_gameConfig.getItemCountFont() ? g_gameConfig.getItemCountFont() : getFontPtr();
        if (!font)
            return;
        if (const int count = shownCount(); count > 0)
            font->drawText(formatCount(count), getRect(), kCountColor, Fw::AlignBottomRight);
        if (m_showDuration)
            if (const uint32_t s = item.getDurationTime(); s != 0)
                font->drawText(formatDuration(s), getRect(), Color::white, Fw::AlignBottomLeft);
        if (m_showCharges && item.getCharges() != 0) {
            const Rect& r = getRect();
            font->drawText(fmt::format("{}", item.getCharges()),
                           Rect(r.topLeft() + Point(2, 2), r.bottomRight() + Point(2, 2)), Color::white,
                           Fw::AlignTopLeft);
        }
    });
}

void UIItem::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_item)
        m_item->setShader(name);
}

bool UIItem::hasShader() const { return m_item && m_item->getShader() != nullptr; }

void UIItem::setItemId(int id)
{
    m_itemId = uint32_t(id);
    m_displayCount = 0;
    if (id != 0) {
        // An existing item is changed in place, so an item shared through setItem changes for its
        // other holders too.
        if (m_item)
            m_item->setId(uint32_t(id));
        else
            m_item = Item::create(id);
    } else {
        m_item = nullptr;
    }
    // The stored shader name goes onto the item here, which covers a setShader call made while
    // there was no item.
    if (m_item)
        m_item->setShader(m_shaderName);
    callLuaField("onItemChange");
}

void UIItem::setItem(const ItemPtr& item)
{
    m_item = item;
    m_displayCount = 0;
    // With a null item the former id stays in m_itemId, while getItemId gives 0.
    if (m_item)
        m_itemId = m_item->getId();
    callLuaField("onItemChange");
}

void UIItem::setItemCount(int count)
{
    if (m_item)
        m_item->setCount(count & 0xffff);
    callLuaField("onItemChange");
}

// Reads the item's present id, which can differ from m_itemId until the next reimpose.
int UIItem::getItemId() const { return m_item ? int(m_item->getId() & 0xffff) : 0; }
int UIItem::getItemCount() const { return m_item ? m_item->getCount() : 0; }
int UIItem::getItemSubType() const { return m_item ? m_item->getSubType() : 0; }
int UIItem::getItemCountOrSubType() const { return m_item ? m_item->getCountOrSubType() : 0; }

void UIItem::setShowDuration(bool show)
{
    m_showDuration = show;
    // The check lets the setter run before the pools exist, when there is nothing to repaint.
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

void UIItem::setShowCharges(bool show)
{
    m_showCharges = show;
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

void UIItem::setFlipDirection(uint8_t flip)
{
    m_flipDirection = flip;
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

void UIItem::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    // Tags act in the order written: an item-count ahead of item-id finds no item yet and only
    // raises the event.
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "item-id")
            setItemId(node->value<int>());
        else if (tag == "item-count")
            setItemCount(node->value<int>());
        else if (tag == "item-visible")
            setItemVisible(node->value<bool>());
        else if (tag == "virtual")
            setVirtual(node->value<bool>());
        else if (tag == "always-show-count")
            setShowCount(node->value<bool>());
        else if (tag == "flip-direction")
            setFlipDirection(uint8_t(node->value<int>()));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
