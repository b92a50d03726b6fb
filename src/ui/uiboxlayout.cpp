#include "ui/uiboxlayout.h"

#include <algorithm>

#include "graphics/bitmapfont.h"
#include "ui/uiwidget.h"

void UIBoxLayout::applyStyle(const LUMLNodePtr& styleNode)
{
    for (const LUMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "spacing")
            setSpacing(node->value<int>());
        else if (node->tag() == "fit-children")
            setFitChildren(node->value<bool>());
    }
}

void UIBoxLayout::setSpacing(int spacing)
{
    m_spacing = static_cast<int8_t>(std::clamp(spacing, -128, 127));
    update();
}

void UIBoxLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

bool UIBoxLayout::placeChildren(bool vertical, bool reverse)
{
    // A child's rectangle change runs its own layout, and through it possibly Lua that changes
    // the tree: hold the parent and walk the children by index against their current count.
    const UIWidgetPtr parent = m_parentWidget;
    if (!parent)
        return false;

    const Rect area = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    // Main axis: the stacking direction; cross axis: the other one.
    const int mainStart = vertical ? area.y1 : area.x1;
    const int mainEnd = vertical ? area.y2 : area.x2;
    const int crossStart = vertical ? area.x1 : area.y1;
    const int crossEnd = vertical ? area.x2 : area.y2;
    const int crossSize = crossEnd - crossStart + 1;

    bool changed = false;
    int extent = 0;
    int cursor = reverse ? mainEnd : mainStart;
    for (size_t n = 0;; ++n) {
        const UIWidgetList& children = parent->getChildren();
        if (n >= children.size())
            break;
        const UIWidgetPtr child = children[reverse ? children.size() - 1 - n : n];
        if (!child->isExplicitlyVisible())
            continue;

        const int before = vertical ? child->getMarginTop() : child->getMarginLeft();
        const int after = vertical ? child->getMarginBottom() : child->getMarginRight();
        const int crossBefore = vertical ? child->getMarginLeft() : child->getMarginTop();
        const int crossAfter = vertical ? child->getMarginRight() : child->getMarginBottom();
        const int size = vertical ? child->getHeight() : child->getWidth();

        const int mainPos = reverse ? cursor - (after + size) : cursor + before;

        int crossPos;
        int crossLength;
        if (child->isFixedSize()) {
            crossLength = vertical ? child->getWidth() : child->getHeight();
            const int align = child->getTextAlign();
            if (align & (vertical ? Fw::AlignLeft : Fw::AlignTop))
                crossPos = crossStart + crossBefore;
            else if (!vertical && (align & Fw::AlignBottom))
                crossPos = std::max(crossStart, crossEnd - crossAfter - crossLength);
            else
                crossPos = std::max(crossStart, crossStart + (crossSize - crossBefore - crossLength - crossAfter) / 2);
        } else {
            crossLength = crossSize - crossBefore - crossAfter;
            crossPos = crossStart + (crossBefore + crossAfter) / 2;
        }

        const Point topLeft = vertical ? Point(crossPos - offset.x, mainPos - offset.y)
                                       : Point(mainPos - offset.x, crossPos - offset.y);
        const Size rectSize = vertical ? Size(crossLength, size) : Size(size, crossLength);
        if (child->setRect(Rect(topLeft, rectSize)))
            changed = true;

        // The limits of the child may have clamped the size it was given.
        const int placed = vertical ? child->getHeight() : child->getWidth();
        cursor = reverse ? mainPos - before - m_spacing : mainPos + placed + after + m_spacing;
        extent += before + placed + after + m_spacing;
    }

    if (m_fitChildren) {
        const int paddings = vertical ? parent->getPaddingTop() + parent->getPaddingBottom()
                                      : parent->getPaddingLeft() + parent->getPaddingRight();
        fitParent(parent, paddings + extent - m_spacing, vertical);
    }
    return changed;
}

void UIVerticalLayout::applyStyle(const LUMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for (const LUMLNodePtr& node : styleNode->children())
        if (node->tag() == "align-bottom")
            setAlignBottom(node->value<bool>());
}

void UIVerticalLayout::setAlignBottom(bool alignBottom)
{
    m_alignBottom = alignBottom;
    update();
}

bool UIVerticalLayout::fixesChildSize(const UIWidgetPtr& child, bool vertical) const
{
    return !vertical && child->isExplicitlyVisible() && !child->isFixedSize();
}

void UIHorizontalLayout::applyStyle(const LUMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for (const LUMLNodePtr& node : styleNode->children())
        if (node->tag() == "align-right")
            setAlignRight(node->value<bool>());
}

void UIHorizontalLayout::setAlignRight(bool alignRight)
{
    m_alignRight = alignRight;
    update();
}

bool UIHorizontalLayout::fixesChildSize(const UIWidgetPtr& child, bool vertical) const
{
    return vertical && child->isExplicitlyVisible() && !child->isFixedSize();
}
