#pragma once

// A widget that shows one item with its count, duration and charges. Setters, styles and Lua
// run on the logic-and-draw thread; drawSelf on the thread filling the UI pool, and it writes
// nothing: the widget's id and colour are put back on a shared item on the logic thread before
// the pool tasks start (reimposeLiveItems).

#include <cstdint>
#include <memory>
#include <string>

#include "game/declarations.h"
#include "ui/uiwidget.h"

class UIItem : public UIWidget
{
public:
    UIItem();
    ~UIItem() override;

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;

    // Makes or changes the own item (0 drops it), resets the display count, raises "onItemChange".
    void setItemId(int id);
    // Shares the item (may be null), resets the display count, raises "onItemChange".
    void setItem(const ItemPtr& item);
    // The item's count or subtype (16 bits) with its patterns; raises "onItemChange" always.
    void setItemCount(int count);
    void setItemSubType(int subType) { setItemCount(subType); }
    void clearItem() { setItemId(0); }

    int getItemId() const;
    int getItemCount() const;
    int getItemSubType() const;
    int getItemCountOrSubType() const;
    const ItemPtr& getItem() const { return m_item; }
    // The id the widget keeps for its item, also when the item is shared and changed.
    uint32_t getWidgetItemId() const { return m_itemId; }

    void setItemVisible(bool visible) { m_itemVisible = visible; }
    bool isItemVisible() const { return m_itemVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }
    void setShowCount(bool show) { m_showCount = show; }
    bool isShowingCount() const { return m_showCount; }
    void setShowDuration(bool show);
    bool isShowingDuration() const { return m_showDuration; }
    void setShowCharges(bool show);
    bool isShowingCharges() const { return m_showCharges; }
    void setDisplayCount(int count) { m_displayCount = count; }
    int getDisplayCount() const { return m_displayCount; }
    void setFlipDirection(uint8_t flip);
    uint8_t getFlipDirection() const { return m_flipDirection; }

    // The count text: below 1000 as is, then "1,234", from 10000 "12K".
    static std::string formatCount(int count);
    // The duration text: "1h02m", "2m05", "9s".
    static std::string formatDuration(uint32_t seconds);
    // The count shown now (0: none), from the display count or the stackable item's count.
    int shownCount() const;

    // Puts each live widget's id and colour back on its item. Logic thread, before the pool
    // tasks of a frame start.
    static void reimposeLiveItems();

    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    void reimpose();

    std::string m_shaderName;
    ItemPtr m_item;
    uint32_t m_itemId = 0;
    bool m_virtual = false;
    bool m_itemVisible = true;
    bool m_showCount = true;
    bool m_showDuration = false;
    bool m_showCharges = false;
    int32_t m_displayCount = 0;
    uint8_t m_flipDirection = 0;
};

using UIItemPtr = std::shared_ptr<UIItem>;
