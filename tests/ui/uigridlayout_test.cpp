// The grid: cells row by row, flow and auto-spacing derived from the width, line limits,
// fit-children, and the narrow fields clamped from styles and from Lua.

#include "luml/lumldocument.h"
#include "ui/uigridlayout.h"
#include "uitestenv.h"

namespace {

// Fixture for the grid tests. A test builds a parent through grid(), changes the layout with its
// setters, and reads child rectangles straight back without a poll, so it relies on the setters
// placing the children at once. The member `parent` holds the widget of the latest grid() call.
class GridLayout : public UITest
{
protected:
    // A parent of that rectangle with a grid and `count` children.
    UIGridLayoutPtr grid(const Rect& rect, int count)
    {
        parent = make(root, "p", rect);
        auto layout = std::make_shared<UIGridLayout>(parent);
        parent->setLayout(layout);
        for (int i = 0; i < count; ++i)
            make(parent, "c" + std::to_string(i));
        return layout;
    }
    // Maps a zero-based index to the one-based getChildByIndex, so child(4) is the widget with id
    // "c4".
    UIWidgetPtr child(int i) const { return parent->getChildByIndex(i + 1); }
    static LUMLNodePtr node(const std::string& text) { return LUMLDocument::parseString(text)->children().front(); }

    UIWidgetPtr parent;
};

TEST_F(GridLayout, WorkedExampleWithFlowAutoSpacingAndFitChildren)
{
    auto layout = grid(Rect(0, 0, 100, 200), 7);
    layout->setCellSize(Size(32, 32));
    layout->setCellSpacing(2);
    layout->setFlow(true);
    // Three cells of 32 with two gaps of 2 take exactly the 100 pixels, and seven children in
    // threes need three lines.
    EXPECT_EQ(layout->getNumColumns(), 3);
    EXPECT_EQ(layout->getNumLines(), 3);
    EXPECT_EQ(child(4)->getRect(), Rect(Point(34, 34), Point(65, 65)));
    layout->setAutoSpacing(true);
    // Auto-spacing arrives at the same gap, (100 - 3 * 32) / 2 = 2, so the fifth child stays put.
    EXPECT_EQ(child(4)->getRect(), Rect(Point(34, 34), Point(65, 65)));
    layout->setFitChildren(true);
    poll();
    // Three lines of 32 and two gaps of 2 make 100, replacing the initial 200.
    EXPECT_EQ(parent->getHeight(), 100);
}

TEST_F(GridLayout, HiddenChildrenLineLimitsAndMargins)
{
    auto layout = grid(Rect(0, 0, 100, 100), 9);
    layout->setNumLines(2);
    // Set while the grid still has one column and two lines, and checked after the three-column
    // pass below, which must not touch it.
    child(7)->setRect(Rect(500, 500, 5, 5));
    child(1)->hide();
    child(0)->setMargin(1);
    layout->setNumColumns(3);
    EXPECT_EQ(child(0)->getRect(), Rect(1, 1, 14, 14)) << "a 16 x 16 cell less margins of 1";
    EXPECT_EQ(child(2)->getRect(), Rect(16, 0, 16, 16)) << "the hidden child takes no cell";
    // With child 1 hidden, child 6 is the sixth visible one and takes the last of the 3 x 2 cells;
    // child 7 would need a third line.
    EXPECT_EQ(child(6)->getRect(), Rect(32, 16, 16, 16));
    EXPECT_EQ(child(7)->getRect(), Rect(500, 500, 5, 5)) << "past the line limit: left where it was";

    layout->setFitChildren(true);
    for (int i = 0; i < 9; ++i)
        child(i)->hide();
    parent->setPadding(3);
    poll();
    EXPECT_EQ(parent->getHeight(), 6) << "no visible children: the paddings";
}

TEST_F(GridLayout, FlowPlacesEveryVisibleChildBeyond255Columns)
{
    auto layout = grid(Rect(0, 0, 300, 50), 300);
    layout->setCellSize(Size(1, 1));
    child(0)->hide();
    layout->setFlow(true);
    EXPECT_EQ(child(299)->getRect(), Rect(298, 0, 1, 1));
    EXPECT_EQ(layout->getNumColumns(), 255) << "the getter reports the clamped value";
    // The count comes from the 300 columns really used: dividing 300 children by the clamped 255
    // would give 2.
    EXPECT_EQ(layout->getNumLines(), 1) << "invisible children count for the lines";

    // A parent narrower than one cell gives one column.
    layout->setCellSize(Size(400, 10));
    EXPECT_EQ(child(1)->getRect(), Rect(0, 0, 400, 10));
    EXPECT_EQ(layout->getNumColumns(), 255) << "a flow pass without columns keeps the stored counts";
}

TEST_F(GridLayout, AutoSpacing)
{
    auto layout = grid(Rect(0, 0, 100, 100), 4);
    layout->setCellSpacing(5);
    layout->setAutoSpacing(true);
    EXPECT_EQ(child(1)->getY(), 21) << "one column keeps the cell spacing";
    layout->setNumColumns(3);
    layout->setCellSize(Size(40, 10));
    EXPECT_EQ(child(1)->getX(), 30) << "(100 - 120) / 2 = -10: the cells overlap";
    // The negative spacing applies between lines too: the second line starts at 10 - 10 = 0.
    EXPECT_EQ(child(3)->getY(), 0);
}

TEST_F(GridLayout, NarrowFieldsAreClampedFromStylesAndLua)
{
    struct Case
    {
        std::string key;
        std::string value;
        int stored;
    };
    // The out-of-range values tell clamping from integer wrap-around: in 8 bits 300 would become
    // 44 and 256 would become 0, and in 16 bits 70000 would become 4464. The 7 shows that a value
    // in range passes unchanged.
    const std::vector<Case> cases = {
        {"cell-spacing", "-1", 0},     {"cell-spacing", "300", 255}, {"num-columns", "-1", 0},
        {"num-columns", "256", 255},   {"num-columns", "7", 7},      {"num-lines", "-1", 0},
        {"num-lines", "70000", 65535},
    };
    const auto stored = [](const UIGridLayoutPtr& layout, const std::string& key) -> int {
        if (key == "cell-spacing")
            return layout->getCellSpacing();
        if (key == "num-columns")
            return layout->getNumColumns();
        return layout->getNumLines();
    };
    for (const Case& c : cases) {
        auto fromStyle = grid(Rect(0, 0, 10, 10), 0);
        parent->applyStyle(node("P\n  layout:\n    type: grid\n    " + c.key + ": " + c.value + "\n"));
        auto styled = std::dynamic_pointer_cast<UIGridLayout>(parent->getLayout());
        // Stops before `stored` dereferences a null pointer, should the style not have produced a
        // grid.
        ASSERT_TRUE(styled);
        EXPECT_EQ(stored(styled, c.key), c.stored) << "style " << c.key << " " << c.value;

        run("g = UIGridLayout.create(p)");
        const std::string setter = c.key == "cell-spacing"  ? "setCellSpacing"
                                   : c.key == "num-columns" ? "setNumColumns"
                                                            : "setNumLines";
        const std::string getter = c.key == "cell-spacing"  ? "getCellSpacing"
                                   : c.key == "num-columns" ? "getNumColumns"
                                                            : "getNumLines";
        run("g:" + setter + "(" + c.value + ")");
        EXPECT_EQ(eval<int>("g:" + getter + "()"), c.stored) << "Lua " << setter << " " << c.value;
        // Each case builds its parent under the id "p", which the script addresses by name, so the
        // old one goes first.
        parent->destroy();
    }

    // Defaults of a grid with no setter called. Zero lines means no limit: the AutoSpacing test
    // sets none and still gets a second line.
    run("g = UIGridLayout.create(root)");
    EXPECT_EQ(eval<Size>("g:getCellSize()"), Size(16, 16));
    EXPECT_EQ(eval<int>("g:getNumColumns()"), 1);
    EXPECT_EQ(eval<int>("g:getNumLines()"), 0);
    EXPECT_EQ(eval<int>("g:getCellSpacing()"), 0);
    EXPECT_TRUE(eval<bool>("g:isUIGridLayout() and not g:isUIBoxLayout()"));
}

} // namespace
