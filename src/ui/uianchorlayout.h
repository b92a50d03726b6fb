#pragma once

// UIAnchorLayout: the default layout of every widget that has children. A child ties its
// edges (or centre lines) to edges of its parent or of a sibling named by id, "prev" or
// "next", or (the HTML flow placement's anchors) to a sibling given as itself; a pass
// resolves the hooked siblings first and gives each anchored child its rectangle. Thread:
// the logic (Lua) thread.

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
    {}
    // Hooks the sibling itself, whatever its id says ("parent", "prev", "next", "none" or one
    // that another sibling shares); the id is kept only to name the hook. It hooks nothing
    // once the sibling has left the parent.
    UIAnchor(uint8_t anchoredEdge, const UIWidgetPtr& hookedSibling, uint8_t hookedEdge);
    virtual ~UIAnchor() = default;

    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const;
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const;

    uint8_t getAnchoredEdge() const { return m_anchoredEdge; }
    uint8_t getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }
    bool hooksSibling() const { return m_hooksSibling; }
    void setHook(std::string hookedWidgetId, uint8_t hookedEdge)
    {
        m_hookedWidgetId = std::move(hookedWidgetId);
        m_hookedEdge = hookedEdge;
        m_hookedSibling.reset();
        m_hooksSibling = false;
    }

private:
    uint8_t m_anchoredEdge;
    uint8_t m_hookedEdge;
    bool m_hooksSibling = false;
    std::string m_hookedWidgetId;
    std::weak_ptr<UIWidget> m_hookedSibling;
};
using UIAnchorPtr = std::shared_ptr<UIAnchor>;

class UIAnchorGroup
{
public:
    // True when the group changed.
    bool addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge);
    // Puts a ready anchor (possibly of a derived kind) in place of the one on its edge.
    void addAnchor(const UIAnchorPtr& anchor);
    const std::vector<UIAnchorPtr>& getAnchors() const { return m_anchors; }
    void clear() { m_anchors.clear(); }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }
    // Set while the child is on the chain being resolved: meeting it again is a cycle.
    bool isResolving() const { return m_resolving; }
    void setResolving(bool resolving) { m_resolving = resolving; }

private:
    std::vector<UIAnchorPtr> m_anchors;
    bool m_updated = true;
    bool m_resolving = false;
};
using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;

class UIAnchorLayout : public UILayout
{
public:
    using UILayout::UILayout;

    void addAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, std::string_view hookedWidgetId,
                   uint8_t hookedEdge);
    // An anchor to the sibling itself (see UIAnchor), in place of the one on the edge.
    void addSiblingAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, const UIWidgetPtr& hookedSibling,
                          uint8_t hookedEdge);
    // A ready anchor (possibly of a derived kind) in place of the one on its edge.
    void addAnchor(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchors(const UIWidgetPtr& anchoredWidget) const { return m_groupIndex.contains(anchoredWidget.get()); }
    UIAnchorGroupPtr getAnchorGroup(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);

    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& widget) override { removeAnchors(widget); }
    bool isUIAnchorLayout() const override { return true; }
    bool fixesChildSize(const UIWidgetPtr& child, bool vertical) const override;
    // Places one child now against the current rectangles of what it hooks (the HTML flow
    // placement's step, so the siblings placed after it see where it is); a full pass is
    // still owed for the rest. Within a pass it only asks for the next one.
    void placeChildNow(const UIWidgetPtr& child);

protected:
    bool internalUpdate() override;
    // Places the widget after the hooked siblings it depends on, resolving the chain with an
    // explicit stack (a chain may be thousands of children long); true when its rectangle
    // changed.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup);
    // Places one widget by its anchors against the current rectangles of what it hooks.
    bool placeWidget(const UIWidgetPtr& widget, UIAnchorGroup& anchorGroup, const UIWidgetPtr& parentWidget);

    // The CSS flow rules of a widget built from HTML, worked out before its anchors: the line
    // it starts or belongs to, its vertical offset in the line, auto-margin centring.
    struct HtmlLine
    {
        int64_t topMargin = 0;      // largest top margin of the inline-blocks of a line it starts
        int64_t extra = 0;          // width of the rest of a centred line it starts
        int64_t verticalOffset = 0; // centring in a taller line
        bool autoCentre = false;
    };
    HtmlLine htmlLineValues(const UIWidgetPtr& widget, const UIAnchorGroup& anchorGroup,
                            const UIWidgetPtr& parentWidget) const;

private:
    struct Entry
    {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
    };
    struct Frame
    {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        size_t nextAnchor = 0;
    };

    // Groups in the order their children were first anchored: passes visit them in that
    // order, so which widget a cycle error names is the same in every run.
    std::vector<Entry> m_groups;
    absl::flat_hash_map<const UIWidget*, size_t> m_groupIndex;
    // The resolution stack, kept between passes so a pass allocates nothing.
    std::vector<Frame> m_stack;
};
