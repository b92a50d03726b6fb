#pragma once

// UIGridLayout: places the visible children of its parent into equal cells, row by row, left
// to right. The columns are fixed or derived from the parent's width (flow), the spacing may
// be stretched so the columns fill the width (auto-spacing), a number of lines may limit how
// many children are placed, and fit-children resizes the parent's height to the rows.
// Thread: the logic thread.

#include "ui/uilayout.h"
#include "util/geometry.h"

class UIGridLayout : public UILayout
{
public:
    using UILayout::UILayout;

    void applyStyle(const LUMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIGridLayout() const override { return true; }
    bool fixesChildSize(const UIWidgetPtr& child, bool vertical) const override;

    void setCellSize(const Size& size);
    void setCellWidth(int width);
    void setCellHeight(int height);
    // The narrow fields are clamped, never wrapped: -1 columns is 0, not 255.
    void setCellSpacing(int spacing);
    void setNumColumns(int columns);
    void setNumLines(int lines);
    void setAutoSpacing(bool autoSpacing);
    void setFitChildren(bool fitChildren);
    void setFlow(bool flow);

    Size getCellSize() const { return m_cellSize; }
    uint8_t getCellSpacing() const { return m_cellSpacing; }
    uint8_t getNumColumns() const { return m_numColumns; }
    uint16_t getNumLines() const { return m_numLines; }
    bool isAutoSpacing() const { return m_autoSpacing; }
    bool isFitChildren() const { return m_fitChildren; }
    bool isFlow() const { return m_flow; }

protected:
    bool internalUpdate() override;

private:
    Size m_cellSize{16, 16};
    uint8_t m_cellSpacing = 0;
    uint8_t m_numColumns = 1;
    uint16_t m_numLines = 0;
    bool m_autoSpacing = false;
    bool m_fitChildren = false;
    bool m_flow = false;
};

using UIGridLayoutPtr = std::shared_ptr<UIGridLayout>;
