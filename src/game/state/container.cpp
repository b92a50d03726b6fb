#include "game/state/container.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/state/gamelink.h"
#include "game/things/item.h"

namespace {

// The server names the slots: one that names slots that do not exist, as often as it likes,
// would fill the log with traced lines. Their rate is bounded as the protocol's own lines are.
void logSlotNotFound()
{
    if (!g_logger.isLogged(Fw::LogError))
        return;
    std::string suffix;
    if (GameLink::admitLine("container slot not found", suffix))
        g_logger.traceError(fmt::format("slot not found{}", suffix));
}

} // namespace

Container::Container(uint8_t id, uint8_t capacity, std::string_view name, const ItemPtr& containerItem, bool hasParent,
                     bool unlocked, bool hasPages, uint16_t size, uint16_t firstIndex)
    : m_id(id), m_capacity(capacity), m_containerItem(containerItem), m_name(name), m_hasParent(hasParent),
      m_unlocked(unlocked), m_hasPages(hasPages), m_size(size), m_firstIndex(firstIndex)
{}

void Container::onAddItems(const std::vector<ItemPtr>& items)
{
    m_items.insert(m_items.end(), items.begin(), items.end());
    updateItemsPositions();
}

void Container::onOpen(const ContainerPtr& previous) { callLuaField("onOpen", previous); }

void Container::onClose()
{
    m_closed = true;
    callLuaField("onClose");
}

void Container::onAddItem(const ItemPtr& item, int slot)
{
    int local = slot - m_firstIndex;
    if (local < 0) {
        logSlotNotFound();
        return;
    }
    if (m_hasPages && local >= m_capacity) {
        ++m_size;
        callLuaField("onSizeChange", int(m_size));
        return;
    }
    if (m_items.size() >= m_capacity && !m_items.empty()) {
        // The page is full: its last item moves to the next page. The removal counts itself
        // out of the size; the item only changed pages.
        onRemoveItem(m_firstIndex + int(m_items.size()) - 1, nullptr);
        ++m_size;
    }
    local = std::min(local, int(m_items.size()));
    m_items.insert(m_items.begin() + local, item);
    ++m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", int(m_size));
    callLuaField("onAddItem", local, item);
}

void Container::onRemoveItem(int slot, const ItemPtr& lastItem)
{
    const int local = slot - m_firstIndex;
    if (m_hasPages && local >= int(m_items.size())) {
        --m_size;
        callLuaField("onSizeChange", int(m_size));
        return;
    }
    if (local < 0 || local >= int(m_items.size())) {
        logSlotNotFound();
        return;
    }
    const ItemPtr removed = m_items[size_t(local)];
    m_items.erase(m_items.begin() + local);
    if (lastItem) {
        // The first item of the next page moves up onto this page: not a new item.
        onAddItem(lastItem, m_firstIndex + m_capacity - 1);
        --m_size;
    }
    --m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", int(m_size));
    callLuaField("onRemoveItem", local, removed);
}

void Container::onUpdateItem(int slot, const ItemPtr& item)
{
    const int local = slot - m_firstIndex;
    if (local < 0 || local >= int(m_items.size())) {
        logSlotNotFound();
        return;
    }
    const ItemPtr old = m_items[size_t(local)];
    m_items[size_t(local)] = item;
    if (item)
        item->setPosition(getSlotPosition(local));
    callLuaField("onUpdateItem", local, item, old);
}

ItemPtr Container::getItem(int slot) const
{
    if (slot < 0 || slot >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(slot)];
}

ItemPtr Container::findItemById(uint32_t itemId, int subType, uint8_t tier) const
{
    for (const ItemPtr& item : m_items)
        if (item && item->getId() == itemId && (subType == -1 || item->getSubType() == subType) &&
            item->getTier() == tier)
            return item;
    return nullptr;
}

void Container::updateItemsPositions()
{
    for (size_t slot = 0; slot < m_items.size(); ++slot)
        if (m_items[slot])
            m_items[slot]->setPosition(getSlotPosition(int(slot)));
}
