#pragma once

// UIAnchorLayout: the default layout of every widget that has children. A child ties its
// edges (or centre lines) to edges of its parent or of a sibling named by id, "prev" or
// "next"; a pass resolves the hooked siblings first and gives each anchored child its
// rectangle. Thread: the logic (Lua) thread.

#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "ui/uilayout.h"

namespace Fw {
enum AnchorEdge : uint8_t
{
    AnchorNone = 0,
    AnchorTop = 1,
    AnchorBottom = 2,
    AnchorLeft = 3,
    AnchorRight = 4,
    AnchorVerticalCenter = 5,
    AnchorHorizontalCenter = 6
};
} // namespace Fw

// Edge name of styles (case and white space ignored) to its code; 0 for any other text.
uint8_t translateAnchorEdge(std::string_view name);

class UIAnchor : public std::enable_shared_from_this<UIAnchor>
{
public:
    UIAnchor(uint8_t anchoredEdge, std::string hookedWidgetId, uint8_t hookedEdge)
        : m_anchoredEdge(anchoredEdge), m_hookedEdge(hookedEdge), m_hookedWidgetId(std::move(hookedWidgetId))
    {
    }
    virtual ~UIAnchor() = default;

    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const;
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const;

    uint8_t getAnchoredEdge() const { return m_anchoredEdge; }
    uint8_t getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }
    void setHook(std::string hookedWidgetId, uint8_t hookedEdge)
    {
        m_hookedWidgetId = std::move(hookedWidgetId);
        m_hookedEdge = hookedEdge;
    }

private:
    uint8_t m_anchoredEdge;
    uint8_t m_hookedEdge;
    std::string m_hookedWidgetId;
};
using UIAnchorPtr = std::shared_ptr<UIAnchor>;

class UIAnchorGroup
{
public:
    // True when the group changed.
    bool addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge);
    void addAnchor(const UIAnchorPtr& anchor);
    const std::vector<UIAnchorPtr>& getAnchors() const { return m_anchors; }
    void clear() { m_anchors.clear(); }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }

private:
    std::vector<UIAnchorPtr> m_anchors;
    bool m_updated = true;
};
using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;

class UIAnchorLayout : public UILayout
{
public:
    using UILayout::UILayout;

    void addAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, std::string_view hookedWidgetId,
                   uint8_t hookedEdge);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchors(const UIWidgetPtr& anchoredWidget) const { return m_anchorsGroups.contains(anchoredWidget); }
    UIAnchorGroupPtr getAnchorGroup(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);

    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& widget) override { removeAnchors(widget); }
    bool isUIAnchorLayout() const override { return true; }

protected:
    bool internalUpdate() override;
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, std::vector<UIWidget*>& chain);

private:
    absl::flat_hash_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorsGroups;
};
