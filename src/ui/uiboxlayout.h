#pragma once

// Box layouts: UIVerticalLayout stacks the visible children from the top (or from the bottom
// up), UIHorizontalLayout from the left (or from the right), with a spacing between them,
// stretching each child across the other axis unless it has a fixed size. With fit-children
// the parent is resized along the stacking direction to its content. Thread: the logic thread.

#include "ui/uilayout.h"

class UIBoxLayout : public UILayout
{
public:
    using UILayout::UILayout;

    void applyStyle(const LUMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIBoxLayout() const override { return true; }

    // Clamped to -128..127: "spacing: 300" is 127, never a wrapped-around small value.
    void setSpacing(int spacing);
    void setFitChildren(bool fitChildren);
    int getSpacing() const { return m_spacing; }
    bool isFitChildren() const { return m_fitChildren; }

protected:
    // Places the visible children along one axis. `vertical` picks the axis, `reverse` starts
    // at the far end (align-bottom, align-right).
    bool placeChildren(bool vertical, bool reverse);

    bool m_fitChildren = false;
    int8_t m_spacing = 0;
};

class UIVerticalLayout : public UIBoxLayout
{
public:
    using UIBoxLayout::UIBoxLayout;

    void applyStyle(const LUMLNodePtr& styleNode) override;
    bool isUIVerticalLayout() const override { return true; }
    bool fixesChildSize(const UIWidgetPtr& child, bool vertical) const override;

    void setAlignBottom(bool alignBottom);
    bool isAlignBottom() const { return m_alignBottom; }

protected:
    bool internalUpdate() override { return placeChildren(true, m_alignBottom); }

private:
    bool m_alignBottom = false;
};

class UIHorizontalLayout : public UIBoxLayout
{
public:
    using UIBoxLayout::UIBoxLayout;

    void applyStyle(const LUMLNodePtr& styleNode) override;
    bool isUIHorizontalLayout() const override { return true; }
    bool fixesChildSize(const UIWidgetPtr& child, bool vertical) const override;

    void setAlignRight(bool alignRight);
    bool isAlignRight() const { return m_alignRight; }

protected:
    bool internalUpdate() override { return placeChildren(false, m_alignRight); }

private:
    bool m_alignRight = false;
};

using UIBoxLayoutPtr = std::shared_ptr<UIBoxLayout>;
using UIVerticalLayoutPtr = std::shared_ptr<UIVerticalLayout>;
using UIHorizontalLayoutPtr = std::shared_ptr<UIHorizontalLayout>;
