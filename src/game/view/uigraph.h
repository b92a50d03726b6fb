#pragma once

// A widget that plots series of values. Its drawing and value handling come later; for now
// the state it starts with and its plain accessors. Logic thread.

#include <cstddef>
#include <cstdint>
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
        std::vector<int> values;
        Color lineColor = Color::white;
        int lineWidth = 1;
        bool visible = true;
    };

    void setTitle(const std::string& title) { m_title = title; }
    const std::string& getTitle() const { return m_title; }
    void setShowLabels(bool show) { m_showLabels = show; }
    bool isShowingLabels() const { return m_showLabels; }
    void setShowInfo(bool show) { m_showInfo = show; }
    bool isShowingInfo() const { return m_showInfo; }
    size_t getCapacity() const { return m_capacity; }
    size_t getGraphsCount() const { return m_graphs.size(); }

protected:
    std::string m_title;
    std::string m_lastValue;
    std::string m_maxValue;
    std::string m_minValue;
    std::string m_avgValue;
    bool m_showLabels = true;
    bool m_showInfo = true;
    size_t m_capacity = 100;
    bool m_needsUpdate = false;
    size_t m_valueCounter = 0;
    std::vector<Graph> m_graphs;
};

using UIGraphPtr = std::shared_ptr<UIGraph>;
