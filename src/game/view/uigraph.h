#pragma once

// UIGraph: a widget that plots series of integer values as line graphs over its padding
// rectangle, with the lowest, highest and average value written vertically along its left
// edge, an optional title and, while hovered, a read-out per series (a guide line at the
// hovered sample, a marker on each series' point and a box with the value). Each series keeps
// a rolling window of at most `capacity` values; series are addressed from Lua by 1-based
// index, and a wrong index is logged with the widget's id.
//
// Thread: Lua calls and styles on the logic-and-draw thread; drawSelf (with the recomputation
// of the points and the read-out) where the user-interface pool is filled, after the poll of
// the same pass. The line actions run on the render thread and own copies of what they draw.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/uiwidget.h"
#include "util/color.h"

class UIGraph : public UIWidget
{
public:
    // One plotted series.
    struct Graph
    {
        std::vector<Point> points;
        std::deque<int> values;
        Rect infoLine{Point(0, 0), Point(0, 0)};
        Rect savedInfoBox;
        Rect infoTextRect;
        Rect infoBox;
        Rect infoIcon{0, 0, 10, 10};
        Rect infoMarker{0, 0, 5, 5};
        Rect infoMarkerBorder{0, 0, 7, 7};
        std::string infoValue;
        std::string infoText = "Value: ";
        Color infoLineColor = Color::white;
        Color textBackground = Color(0, 0, 0, 100);
        Color lineColor = Color::white;
        int width = 1;
        int infoIndex = -1;
        bool visible = true;
    };

    // ---- series (1-based indices; a wrong one is logged and changes nothing) ----
    // Appends a series; its index.
    size_t createGraph();
    size_t getGraphsCount() const { return m_graphs.size(); }
    void clear();
    // Appends the value, dropping the oldest past the capacity. With ignoreSmallValues, a run
    // of values of 2 or less after one of 2 or less is skipped, ten in a row; the eleventh is
    // kept.
    void addValue(uint64_t graph, int value, bool ignoreSmallValues = false);
    // A negative capacity is a very large one (nothing is dropped).
    void setCapacity(int capacity);
    size_t getCapacity() const { return m_capacity; }
    void setLineWidth(uint64_t graph, int width);
    void setLineColor(uint64_t graph, const Color& color);
    void setInfoText(uint64_t graph, const std::string& text);
    void setInfoLineColor(uint64_t graph, const Color& color);
    void setTextBackground(uint64_t graph, const Color& color);
    void setGraphVisible(uint64_t graph, bool visible);
    const Graph* getGraph(uint64_t graph) const;

    // ---- look ----
    void setTitle(const std::string& title) { m_title = title; }
    const std::string& getTitle() const { return m_title; }
    void setShowLabels(bool show) { m_showLabels = show; }
    bool isShowingLabels() const { return m_showLabels; }
    void setShowInfo(bool show) { m_showInfo = show; }
    bool isShowingInfo() const { return m_showInfo; }
    const std::string& getMinValueLabel() const { return m_minValueLabel; }
    const std::string& getMaxValueLabel() const { return m_maxValueLabel; }
    const std::string& getAverageLabel() const { return m_averageLabel; }
    bool needsUpdate() const { return m_needsUpdate; }

    // "999", "1K", "1.5K", "1.2KK", "100KK", with a leading minus for negative values.
    static std::string formatNumber(int value);

    // Recomputes the points and labels (nothing while the widget's rectangle is empty).
    void cacheGraphs();
    // Lays out the read-out of every visible series for the mouse at column mouseX; nothing
    // on an empty padding rectangle. True when a read-out moved.
    bool updateHoverInfos(int mouseX);

    void drawSelf(DrawPoolType drawPane) override;

protected:
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onLayoutUpdate() override;
    void onVisibilityChange(bool visible) override;

private:
    // The series of a 1-based index, or null after logging `what`'s warning.
    Graph* graphAt(uint64_t graph, const char* what);
    bool updateHoverInfo(Graph& graph, float mouseX);
    void layoutInfoBoxes();
    void drawLabel(const std::string& text, const Point& anchor) const;

    std::string m_title;
    std::string m_minValueLabel;
    std::string m_maxValueLabel;
    std::string m_averageLabel;
    bool m_showLabels = true;
    bool m_showInfo = true;
    bool m_needsUpdate = false;
    uint64_t m_capacity = 100;
    uint64_t m_ignoredSmallValues = 0;
    std::vector<Graph> m_graphs;
};

using UIGraphPtr = std::shared_ptr<UIGraph>;
