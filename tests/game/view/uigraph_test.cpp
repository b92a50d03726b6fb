// The graph widget: its rolling series and the skipping of small values, the number format of
// its labels, the warnings for a wrong series index, the points over its padding rectangle,
// the hover read-out and its boxes kept apart, and its style keys.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/logging/logger.h"
#include "game/view/uigraph.h"
#include "graphics/fontmanager.h"
#include "luml/lumldocument.h"
#include "support/codefont.h"

namespace {

class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fonts.setDefaultWidgetFont(makeCodeFont("graph"));
        graph = std::make_shared<UIGraph>();
        graph->setId("cpuGraph");
    }
    void TearDown() override { g_fonts.setDefaultWidgetFont(nullptr); }
    std::vector<int> values(int series = 1) const
    {
        const UIGraph::Graph* g = graph->getGraph(series);
        return g ? std::vector<int>(g->values.begin(), g->values.end()) : std::vector<int>();
    }
    std::shared_ptr<UIGraph> graph;
};

TEST_F(GraphTest, SeriesKeepTheNewestValuesUpToTheCapacity)
{
    EXPECT_EQ(graph->createGraph(), 1u);
    EXPECT_EQ(graph->createGraph(), 2u);
    for (int v = 1; v <= 101; ++v)
        graph->addValue(1, v);
    ASSERT_EQ(values().size(), 100u);
    EXPECT_EQ(values().front(), 2) << "the 101st value dropped the oldest";
    EXPECT_TRUE(values(2).empty());

    graph->setCapacity(10);
    EXPECT_EQ(values().size(), 100u) << "trimmed only by the next value";
    graph->addValue(1, 102);
    EXPECT_EQ(values(), (std::vector<int>{93, 94, 95, 96, 97, 98, 99, 100, 101, 102}));

    graph->setCapacity(-1);
    for (int v = 0; v < 500; ++v)
        graph->addValue(1, v);
    EXPECT_EQ(values().size(), 510u) << "a negative capacity is a very large one";

    graph->clear();
    EXPECT_EQ(graph->getGraphsCount(), 0u);
    EXPECT_TRUE(graph->needsUpdate());
}

TEST_F(GraphTest, SmallValuesAreSkippedTenInARow)
{
    graph->createGraph();
    graph->addValue(1, 1, true);
    for (int i = 0; i < 10; ++i)
        graph->addValue(1, 1, true);
    EXPECT_EQ(values(), (std::vector<int>{1})) << "ten skipped";
    graph->addValue(1, 2, true);
    EXPECT_EQ(values(), (std::vector<int>{1, 2})) << "the eleventh kept";

    // A larger value in between starts the count again; without the flag nothing is skipped.
    for (int i = 0; i < 5; ++i)
        graph->addValue(1, 0, true);
    graph->addValue(1, 3, true);
    for (int i = 0; i < 10; ++i)
        graph->addValue(1, 0, true);
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 3, 0}));
    graph->addValue(1, 0);
    EXPECT_EQ(values().size(), 5u);
}

TEST_F(GraphTest, NumberFormat)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1K"},
        {1500, "1.5K"},
        {999999, "1000.0K"},
        {1000000, "1KK"},
        {1234567, "1.2KK"},
        {100000000, "100KK"},
        {-1500, "-1.5K"},
        {-7, "-7"},
        {INT_MAX, "2147KK"},
        {INT_MIN, "-2147KK"},
        {99500000, "99.5KK"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UIGraph::formatNumber(value), text) << value;
}

TEST_F(GraphTest, AWrongSeriesIndexIsLoggedWithTheWidgetId)
{
    g_logger.clearHistory();
    graph->createGraph();
    graph->setLineWidth(2, 3);
    graph->setLineColor(0, Color::red);
    graph->setInfoText(-1, "x");
    graph->setInfoLineColor(INT_MAX, Color::red);
    graph->setTextBackground(INT_MIN, Color::red);
    graph->setGraphVisible(2, false);
    graph->addValue(5, 1);
    std::vector<std::string> lines;
    for (const auto& entry : g_logger.getHistory())
        if (entry.level == Fw::LogWarning)
            lines.push_back(entry.message);
    const std::vector<std::string> expected{
        "[UIGraph::setLineWidth (cpuGraph)] Graph of index 2 out of bounds.",
        "[UIGraph::setLineColor (cpuGraph)] Graph of index 0 out of bounds.",
        // The index is unsigned 64-bit: a negative one from C++ is a huge one.
        "[UIGraph::setInfoText (cpuGraph)] Graph of index 18446744073709551615 out of bounds.",
        "[UIGraph::setInfoLineColor (cpuGraph)] Graph of index 2147483647 out of bounds.",
        "[UIGraph::setTextBackground (cpuGraph)] Graph of index 18446744071562067968 out of bounds.",
        "[UIGraph::setGraphVisible (cpuGraph)] Graph of index 2 out of bounds.",
        "[UIGraph::addValue (cpuGraph)] Graph of index 5 out of bounds. Use:\n    if graph:getGraphsCount() == 0 then\n"
        "        graph:createGraph()\n        graph:setLineWidth(1, 1)\n        graph:setLineColor(1, \"#FF0000\")\n"
        "    end\n    graph:addValue(1,value)",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    const UIGraph::Graph* g = graph->getGraph(1);
    EXPECT_EQ(g->width, 1);
    EXPECT_TRUE(g->visible);
    EXPECT_TRUE(g->values.empty());
}

TEST_F(GraphTest, PointsSpanThePaddingRectangle)
{
    graph->setRect(Rect(10, 20, 101, 51));
    graph->cacheGraphs();
    EXPECT_EQ(graph->getMinValueLabel(), "0");
    EXPECT_EQ(graph->getMaxValueLabel(), "1");
    EXPECT_EQ(graph->getAverageLabel(), "0.5");

    graph->createGraph();
    graph->createGraph();
    for (const int v : {0, 1500, 3000})
        graph->addValue(1, v);
    graph->addValue(2, 7);
    // Values spanning the whole int range.
    graph->createGraph();
    graph->addValue(3, INT_MIN);
    graph->addValue(3, INT_MAX);
    graph->cacheGraphs();
    EXPECT_FALSE(graph->needsUpdate());
    // Left 10, top 20, width 101, height 51: the lowest value on row 71, the newest on column 111.
    EXPECT_EQ(graph->getGraph(1)->points, (std::vector<Point>{{10, 71}, {60, 45}, {111, 20}}));
    EXPECT_EQ(graph->getGraph(2)->points, (std::vector<Point>{{10, 71}})) << "a single value lies one below";
    EXPECT_EQ(graph->getGraph(3)->points, (std::vector<Point>{{10, 71}, {111, 20}}));
    EXPECT_EQ(graph->getMinValueLabel(), "-2147KK") << "of the last series with values";
    EXPECT_EQ(graph->getMaxValueLabel(), "2147KK");
    EXPECT_EQ(graph->getAverageLabel(), "1.5K") << "of the first series";
}

// Two series with the same values put their read-outs on one spot: the second box goes 2 pixels
// above the first, or below it when there is no room above.
TEST_F(GraphTest, ReadOutBoxesAreKeptApart)
{
    graph->setRect(Rect(0, 0, 201, 101));
    for (int s = 1; s <= 3; ++s) {
        graph->createGraph();
        for (const int v : {10, 50, 30})
            graph->addValue(s, v);
    }
    ASSERT_TRUE(graph->updateHoverInfos(100)); // the middle sample, value 50: the top row
    const UIGraph::Graph& a = *graph->getGraph(1);
    const UIGraph::Graph& b = *graph->getGraph(2);
    const UIGraph::Graph& c = *graph->getGraph(3);
    EXPECT_EQ(a.infoIndex, 1);
    EXPECT_EQ(a.infoValue, "Value:  50");
    EXPECT_EQ(a.infoLine, Rect(Point(100, 0), Point(100, 100)));
    // Text 5 x 10 per glyph: "Value:  50" is 8 glyphs and 2 spaces, 46 x 10; the box 69 x 18 left
    // of the line (the right half), its top half above the top row, so the first box keeps it.
    EXPECT_EQ(a.infoBox, Rect(Point(21, -9), Point(90, 8)));
    EXPECT_EQ(a.infoBox.size(), b.infoBox.size());
    EXPECT_EQ(b.infoBox.top(), a.infoBox.bottom() + 2) << "no room above: below, 2 pixels apart";
    EXPECT_EQ(c.infoBox.top(), b.infoBox.bottom() + 2) << "clear of both";
    EXPECT_FALSE(a.infoBox.intersects(b.infoBox) || b.infoBox.intersects(c.infoBox) || a.infoBox.intersects(c.infoBox));
    // The text and icon follow their box.
    for (const UIGraph::Graph* g : {&a, &b, &c}) {
        EXPECT_TRUE(g->infoBox.contains(g->infoTextRect.topLeft()) &&
                    g->infoBox.contains(g->infoTextRect.bottomRight()));
        EXPECT_EQ(g->infoIcon.size(), Size(10, 10));
        EXPECT_TRUE(g->infoBox.contains(g->infoIcon.topLeft()) && g->infoBox.contains(g->infoIcon.bottomRight()));
        EXPECT_EQ(g->infoMarker, Rect(97, -3, 5, 5));
        EXPECT_EQ(g->infoMarkerBorder, Rect(96, -4, 7, 7));
    }
    EXPECT_FALSE(graph->updateHoverInfos(101)) << "the same sample again moves nothing";

    // At the bottom row (value 10, first sample, left half) there is room above.
    graph->setGraphVisible(3, false);
    ASSERT_TRUE(graph->updateHoverInfos(0));
    EXPECT_EQ(a.infoBox.left(), 10) << "right of the line";
    EXPECT_EQ(b.infoBox.bottom(), a.infoBox.top() - 2);
}

TEST_F(GraphTest, NoReadOutOnAnEmptyPaddingRectangle)
{
    graph->setRect(Rect(0, 0, 20, 20));
    graph->setPadding(10);
    graph->createGraph();
    for (const int v : {1, 2, 3})
        graph->addValue(1, v);
    EXPECT_FALSE(graph->updateHoverInfos(5));
    EXPECT_EQ(graph->getGraph(1)->infoIndex, -1);
    EXPECT_TRUE(graph->getGraph(1)->infoValue.empty());
}

TEST_F(GraphTest, StyleKeysActAfterTheWidgetOwn)
{
    const LUMLNodePtr style = LUMLDocument::parseString("G\n  capacity: 10\n  title: Frames\n  show-labels: false\n"
                                                        "  show-info: false\n  text: plain\n")
                                  ->children()
                                  .front();
    graph->applyStyle(style);
    EXPECT_EQ(graph->getCapacity(), 10u);
    EXPECT_EQ(graph->getTitle(), "Frames");
    EXPECT_FALSE(graph->isShowingLabels());
    EXPECT_FALSE(graph->isShowingInfo());
    EXPECT_EQ(graph->getText(), "plain");
    EXPECT_TRUE(graph->needsUpdate());
}

} // namespace
