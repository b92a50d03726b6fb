/*
 * Places a parent's visible children in equal cells, filling each row before the next. Styles and
 * setters store the settings and call update() after each change; internalUpdate() does the
 * placing from those fields and the parent's padding rectangle. With flow on and a positive cell
 * width, the pass also rewrites the stored column and line counts when at least one column fits,
 * so the getters then report derived values.
 */
#include "ui/uigridlayout.h"

#include <algorithm>
#include <cmath>

#include "ui/uiwidget.h"

void UIGridLayout::applyStyle(const LUMLNodePtr& styleNode)
{
    // Tags apply in document order, so a cell-size after a cell-width replaces that width. Unknown
    // tags are ignored.
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "cell-size")
            setCellSize(node->value<Size>());
        else if (tag == "cell-width")
            setCellWidth(node->value<int>());
        else if (tag == "cell-height")
            setCellHeight(node->value<int>());
        else if (tag == "cell-spacing")
            setCellSpacing(node->value<int>());
        else if (tag == "num-columns")
            setNumColumns(node->value<int>());
        else if (tag == "num-lines")
            setNumLines(node->value<int>());
        else if (tag == "fit-children")
            setFitChildren(node->value<bool>());
        else if (tag == "auto-spacing")
            setAutoSpacing(node->value<bool>());
        else if (tag == "flow")
            setFlow(node->value<bool>());
    }
}

void UIGridLayout::setCellSize(const Size& size)
{
    m_cellSize = size;
    update();
}

void UIGridLayout::setCellWidth(int width)
{
    m_cellSize.w = width;
    update();
}

void UIGridLayout::setCellHeight(int height)
{
    m_cellSize.h = height;
    update();
}

void UIGridLayout::setCellSpacing(int spacing)
{
    m_cellSpacing = static_cast<uint8_t>(std::clamp(spacing, 0, 255));
    update();
}

void UIGridLayout::setNumColumns(int columns)
{
    m_numColumns = static_cast<uint8_t>(std::clamp(columns, 0, 255));
    update();
}

void UIGridLayout::setNumLines(int lines)
{
    m_numLines = static_cast<uint16_t>(std::clamp(lines, 0, 65535));
    update();
}

void UIGridLayout::setAutoSpacing(bool autoSpacing)
{
    m_autoSpacing = autoSpacing;
    update();
}

void UIGridLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

void UIGridLayout::setFlow(bool flow)
{
    m_flow = flow;
    update();
}

// The answer covers both axes, since a cell sets width and height; hidden children get no cell in
// internalUpdate().
bool UIGridLayout::fixesChildSize(const UIWidgetPtr& child, bool /*vertical*/) const
{
    return child->isExplicitlyVisible();
}

bool UIGridLayout::internalUpdate()
{
    const UIWidgetPtr parent = m_parentWidget;
    if (!parent)
        return false;

    const Rect area = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    const int areaWidth = area.x2 - area.x1 + 1;

    // The pass works with its own counts: under flow the width may hold more than 255
    // columns, and the stored fields only report them clamped.
    int columns = m_numColumns;
    int lines = m_numLines;
    if (m_flow && m_cellSize.w > 0) {
        // The last column needs no spacing after it, so one spacing is added to the width: 100
        // wide with cells of 30 and spacing 5 gives 105 / 35 = 3.
        const int cols = (areaWidth + m_cellSpacing) / (m_cellSize.w + m_cellSpacing);
        if (cols > 0) {
            const int count = parent->getChildCount();
            lines = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cols)));
            m_numColumns = static_cast<uint8_t>(std::min(cols, 255));
            m_numLines = static_cast<uint16_t>(std::min(lines, 65535));
        }
        columns = cols;
    }
    // Keeps the division and modulo below valid when the setting is 0 or no column fits.
    columns = std::max(columns, 1);

    int spacing = m_cellSpacing;
    // Integer division leaves any remainder at the right edge; cells wider than the area together
    // give a negative spacing, so they overlap.
    if (m_autoSpacing && columns > 1)
        spacing = (areaWidth - columns * m_cellSize.w) / (columns - 1);

    bool changed = false;
    int contentHeight = 0;
    int k = 0;
    // Widened before multiplying, as the unclamped flow counts could overflow an int.
    const long long limit = static_cast<long long>(columns) * lines;
    for (size_t n = 0;; ++n) {
        // Fetched again on each step, so the bounds check holds even if setRect() leads to a
        // change in the children.
        const UIWidgetList& children = parent->getChildren();
        if (n >= children.size())
            break;
        const UIWidgetPtr child = children[n];
        if (!child->isExplicitlyVisible())
            continue;

        // k counts placed children, not list positions, so hidden ones leave no gaps.
        const int row = k / columns;
        const int column = k % columns;
        const int left = area.x1 + column * (m_cellSize.w + spacing) - offset.x;
        const int top = area.y1 + row * (m_cellSize.h + spacing) - offset.y;
        const Rect cell(Point(left + child->getMarginLeft(), top + child->getMarginTop()),
                        Point(left + m_cellSize.w - 1 - child->getMarginRight(),
                              top + m_cellSize.h - 1 - child->getMarginBottom()));
        if (child->setRect(cell))
            changed = true;

        // Three rows of 20 with spacing 5 give 20 + 2 * 25 = 70, with no spacing after the last.
        contentHeight = m_cellSize.h + row * (m_cellSize.h + spacing);
        ++k;
        // Zero lines means no limit; children past the limit keep their old rectangles.
        if (lines != 0 && k >= limit)
            break;
    }

    if (m_fitChildren)
        fitParent(parent, parent->getPaddingTop() + parent->getPaddingBottom() + contentHeight, true);
    return changed;
}
