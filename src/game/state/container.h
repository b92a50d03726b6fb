#pragma once

// One open container window as the server sent it: its items on the current page, in slot
// order, each carrying the slot position (65535, id | 64, slot). The server addresses slots by
// container index (first index of the page + local slot); adds and removes beyond the page of
// a paged container change only the size. Events are raised on the container's own Lua fields.
// Logic thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/declarations.h"
#include "game/values/position.h"
#include "lua/luaobject.h"

class Container : public LuaObject
{
public:
    Container(uint8_t id, uint8_t capacity, std::string_view name, const ItemPtr& containerItem, bool hasParent,
              bool unlocked, bool hasPages, uint16_t size, uint16_t firstIndex);

    // ---- changes the server reports ----
    // The items of a freshly opened page, appended in order; no event, the size unchanged.
    void onAddItems(const std::vector<ItemPtr>& items);
    void onOpen(const ContainerPtr& previous);
    void onClose();
    // `slot` is a container index. A negative local slot is refused ("slot not found"); one
    // beyond the items held places the item last, its events carrying the slot it took.
    void onAddItem(const ItemPtr& item, int slot);
    void onRemoveItem(int slot, const ItemPtr& lastItem);
    void onUpdateItem(int slot, const ItemPtr& item);

    // ---- queries ----
    ItemPtr getItem(int slot) const;
    std::vector<ItemPtr> getItems() const { return {m_items.begin(), m_items.end()}; }
    int getItemsCount() const { return int(m_items.size()); }
    // The position an item at this local slot carries; the slot is taken modulo 256.
    Position getSlotPosition(int slot) const { return Position(65535, m_id | 64, uint8_t(slot)); }
    const std::string& getName() const { return m_name; }
    int getId() const { return m_id; }
    int getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    int getSize() const { return m_size; }
    int getFirstIndex() const { return m_firstIndex; }

    // The first held item of that id, subtype (-1 any) and tier, or null.
    ItemPtr findItemById(uint32_t itemId, int subType, uint8_t tier) const;

private:
    void updateItemsPositions();

    uint8_t m_id;
    uint8_t m_capacity;
    ItemPtr m_containerItem;
    std::string m_name;
    bool m_hasParent;
    bool m_closed = false;
    bool m_unlocked;
    bool m_hasPages;
    uint16_t m_size;
    uint16_t m_firstIndex;
    std::deque<ItemPtr> m_items;
};
