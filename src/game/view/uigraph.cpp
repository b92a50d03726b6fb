/*
 * Turns series of integers into screen points and draws them as line strips, with labels and a
 * hover read-out on top. Setters that affect the points only raise m_needsUpdate; the next
 * drawSelf calls cacheGraphs, which rebuilds points and labels together and lowers the flag. While
 * the mouse is over the widget, drawSelf also has updateHoverInfos pick the nearest sample of each
 * visible series, and layoutInfoBoxes then moves overlapping boxes apart. Lines are queued as
 * actions with their own copies of the points, because they run later than the code that queues
 * them.
 */
#include "game/view/uigraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "graphics/bitmapfont.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/hash.h"
#include "graphics/painter.h"
#include "luml/lumlnode.h"
#include "platform/window/platformwindow.h"

namespace {

constexpr float kMinDrawnOpacity = 0.003f;
const Color kTextColor(192, 192, 192);

// The line strips' vertices, kept between frames; only the render thread touches it.
std::vector<float>& lineVertices()
{
    // Clearing a vector keeps its memory, so later strips are built without a new allocation
    // unless they are longer than any before.
    static std::vector<float> vertices;
    return vertices;
}

void drawLineStrip(const std::vector<Point>& points, const Color& color, int width)
{
    // A strip needs two points to have a segment.
    if (!g_painter || points.size() < 2)
        return;
    std::vector<float>& vertices = lineVertices();
    vertices.clear();
    vertices.reserve(points.size() * 2);
    for (const Point& p : points) {
        vertices.push_back(float(p.x));
        vertices.push_back(float(p.y));
    }
    if (g_painter->getColor() != color)
        g_painter->setColor(color);
    g_painter->drawLines(vertices.data(), int(points.size()), width);
}

// The key covers everything drawLineStrip reads: the points in order, the colour and the width.
// Anything added to that drawing belongs in here too, or two different pictures would share a key.
// A result of 0 is turned into 1, so no line is queued with key 0.
uint64_t hashLine(const std::vector<Point>& points, const Color& color, int width)
{
    uint64_t h = stdext::hashCombine(uint64_t(color.rgba()), uint64_t(uint32_t(width)));
    for (const Point& p : points)
        h = stdext::hashCombine(h, stdext::hashCorner(p.x, p.y));
    return h == 0 ? 1 : h;
}

// Moves the box to the new top keeping its size, and the text and icon with its middle row.
void moveInfoBox(UIGraph::Graph& graph, int top)
{
    graph.infoBox.moveTo(Point(graph.infoBox.left(), top));
    // For a box with top 20 and height 22 the middle row is 20 + 21 / 2 = 30. A text 14 high then
    // starts at 30 - 6 = 24 and the 10 high icon at 26, the same offsets updateHoverInfo gives
    // them.
    const int middle = graph.infoBox.top() + (graph.infoBox.height() - 1) / 2;
    graph.infoTextRect.moveTo(Point(graph.infoTextRect.left(), middle - (graph.infoTextRect.height() - 1) / 2));
    graph.infoIcon.moveTo(Point(graph.infoIcon.left(), middle - 4));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// series

size_t UIGraph::createGraph()
{
    // Growing the vector may move all series, so a pointer from getGraph or graphAt must not be
    // kept across this call.
    m_graphs.emplace_back();
    return m_graphs.size();
}

void UIGraph::clear()
{
    m_graphs.clear();
    m_needsUpdate = true;
}

UIGraph::Graph* UIGraph::graphAt(uint64_t graph, const char* what)
{
    // The index is unsigned, so a negative number converted on its way in becomes huge and is
    // caught by the upper bound. The size check also covers a widget with no series.
    if (graph < 1 || size_t(graph) > m_graphs.size()) {
        // Compared as text, not as pointers; addValue gets the longer message because it is the
        // call that fails when no series was created first.
        if (std::string_view(what) == "addValue")
            g_logger.warning("[UIGraph::addValue ({})] Graph of index {} out of bounds. Use:\n"
                             "    if graph:getGraphsCount() == 0 then\n"
                             "        graph:createGraph()\n"
                             "        graph:setLineWidth(1, 1)\n"
                             "        graph:setLineColor(1, \"#FF0000\")\n"
                             "    end\n"
                             "    graph:addValue(1,value)",
                             getId(), graph);
        else
            g_logger.warning("[UIGraph::{} ({})] Graph of index {} out of bounds.", what, getId(), graph);
        return nullptr;
    }
    return &m_graphs[size_t(graph) - 1];
}

const UIGraph::Graph* UIGraph::getGraph(uint64_t graph) const
{
    if (graph < 1 || size_t(graph) > m_graphs.size())
        return nullptr;
    return &m_graphs[size_t(graph) - 1];
}

void UIGraph::addValue(uint64_t graph, int value, bool ignoreSmallValues)
{
    Graph* g = graphAt(graph, "addValue");
    if (!g)
        return;
    if (ignoreSmallValues) {
        // The counter goes up only when the last kept value and the new one are both 2 or less.
        // After a stored 1, ten more small values count to 10 and are dropped; the eleventh makes
        // 11, fails the test, is stored and resets the counter. A larger value is stored at once
        // and resets it too.
        if (!g->values.empty() && g->values.back() <= 2 && value <= 2 && ++m_ignoredSmallValues <= 10)
            return;
        m_ignoredSmallValues = 0;
    }
    g->values.push_back(value);
    // A loop, because a lowered capacity is applied here and not in setCapacity: going from 100 to
    // 20 with a full series removes 81 values at the next add.
    while (g->values.size() > m_capacity)
        g->values.pop_front();
    m_needsUpdate = true;
}

void UIGraph::setCapacity(int capacity)
{
    // Going through 64 bits keeps the sign, so -1 becomes 2^64 - 1.
    m_capacity = uint64_t(int64_t(capacity));
    m_needsUpdate = true;
}

void UIGraph::setLineWidth(uint64_t graph, int width)
{
    if (Graph* g = graphAt(graph, "setLineWidth")) {
        g->width = width;
        m_needsUpdate = true;
    }
}

void UIGraph::setLineColor(uint64_t graph, const Color& color)
{
    // Colours are read when the line is queued, so no recomputation is needed.
    if (Graph* g = graphAt(graph, "setLineColor"))
        g->lineColor = color;
}

void UIGraph::setInfoText(uint64_t graph, const std::string& text)
{
    if (Graph* g = graphAt(graph, "setInfoText"))
        g->infoText = text;
}

void UIGraph::setInfoLineColor(uint64_t graph, const Color& color)
{
    if (Graph* g = graphAt(graph, "setInfoLineColor"))
        g->infoLineColor = color;
}

void UIGraph::setTextBackground(uint64_t graph, const Color& color)
{
    if (Graph* g = graphAt(graph, "setTextBackground"))
        g->textBackground = color;
}

void UIGraph::setGraphVisible(uint64_t graph, bool visible)
{
    if (Graph* g = graphAt(graph, "setGraphVisible"))
        g->visible = visible;
}

// ---------------------------------------------------------------------------------------------
// numbers and points

std::string UIGraph::formatNumber(int value)
{
    // In 64 bits: the magnitude of -2^31 does not fit an int.
    const int64_t a = value < 0 ? -int64_t(value) : int64_t(value);
    const char* sign = value < 0 ? "-" : "";
    // Steps by magnitude: 999 stays "999", 1000 gives "1K", 1500 gives "1.5K" and -2500000 gives
    // "-2.5KK".
    if (a < 1000)
        return fmt::format("{}{}", sign, a);
    if (a <= 999999) {
        const float q = float(a) / 1000.0f;
        if (q == std::trunc(q))
            return fmt::format("{}{}K", sign, int64_t(q));
        return fmt::format("{}{:.1f}K", sign, q);
    }
    const float q = float(a) / 1000000.0f;
    // From 100 million on the fraction is cut off, not rounded: 123900000 reads "123KK".
    if (q >= 100.0f || q == std::trunc(q))
        return fmt::format("{}{}KK", sign, int64_t(q));
    return fmt::format("{}{:.1f}KK", sign, q);
}

void UIGraph::cacheGraphs()
{
    // The flag stays raised here, so the work is done at a later draw, once the widget has a size.
    if (m_rect.isEmpty())
        return;
    if (m_graphs.empty()) {
        // Formatted, like the labels below, rather than assigned from literals: GCC 12 sees an
        // impossible copy size in a literal's assignment inlined here (-Wstringop-overflow).
        m_minValueLabel = formatNumber(0);
        m_maxValueLabel = formatNumber(1);
        m_averageLabel = "0.5";
        m_needsUpdate = false;
        return;
    }
    const Rect rect = getPaddingRect();
    const float left = float(rect.left()), top = float(rect.top());
    const float width = float(rect.width()), height = float(rect.height());
    bool anyValues = false;
    int64_t lo = 0, hi = 0;
    for (Graph& graph : m_graphs) {
        if (graph.values.empty())
            continue;
        anyValues = true;
        graph.points.clear();
        // Every series is scaled by its own lowest and highest value, so equal heights in two
        // series need not mean equal values.
        const auto [minIt, maxIt] = std::minmax_element(graph.values.begin(), graph.values.end());
        lo = *minIt;
        hi = *maxIt;
        // hi - lo in 64 bits: the values may span the whole int range.
        const float range = hi == lo ? 1.0f : float(hi - lo);
        const size_t n = graph.values.size();
        // n points have n - 1 gaps: five values over a width of 200 lie 50 apart, the last on the
        // right edge. The lower limit of 1 avoids dividing by zero for a single value.
        const float step = width / float(std::max<size_t>(n - 1, 1));
        graph.points.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const float x = float(i) * step + left;
            // Rows grow downwards, so the lowest value sits at the bottom and the highest at the
            // top. With top 10, height 100 and values from 20 to 70, the value 45 lands on 110 -
            // 25 / 50 * 100 = 60. A flat series has lo equal to hi; its range of 1 avoids a
            // division by zero and puts it on the bottom edge.
            const float y = (top + height) - float(int64_t(graph.values[i]) - lo) / range * height;
            graph.points.emplace_back(int(std::trunc(x)), int(std::trunc(y)));
        }
    }
    // Without values the labels read 0 and 1.
    m_minValueLabel = formatNumber(anyValues ? int(lo) : 0);
    m_maxValueLabel = formatNumber(anyValues ? int(hi) : 1);
    const Graph& first = m_graphs.front();
    if (!first.values.empty()) {
        float sum = 0.0f;
        for (const int v : first.values)
            sum += float(v);
        // The fraction is dropped: 1, 2 and 2 average to 1.
        const float average = std::trunc(sum / float(first.values.size()));
        // 2147483520 is the largest float below 2^31; a float of 2^31 itself would not fit the
        // int.
        m_averageLabel = formatNumber(int(std::clamp(average, -2147483648.0f, 2147483520.0f)));
    } else {
        m_averageLabel = "0.5";
    }
    m_needsUpdate = false;
}

// ---------------------------------------------------------------------------------------------
// the read-out

bool UIGraph::updateHoverInfos(int mouseX)
{
    const Rect rect = getPaddingRect();
    if (!rect.isValid())
        return false;
    bool moved = false;
    for (Graph& graph : m_graphs) {
        // Every visible series is visited even after one has moved, because each has its own
        // sample count and so its own nearest index.
        if (graph.visible && updateHoverInfo(graph, float(mouseX)))
            moved = true;
    }
    // One moved box can newly overlap or free another, so all of them are placed again.
    if (moved)
        layoutInfoBoxes();
    return moved;
}

bool UIGraph::updateHoverInfo(Graph& graph, float mouseX)
{
    const size_t n = graph.values.size();
    if (n == 0)
        return false;
    const Rect rect = getPaddingRect();
    const float left = float(rect.left()), top = float(rect.top());
    const float width = float(rect.width()), height = float(rect.height());
    const float step = width / float(std::max<size_t>(n - 1, 1));
    // Adding a half before cutting rounds to the nearest sample: with left 10 and a step of 50,
    // column 90 gives 80 / 50 + 0.5 = 2.1, so index 2. The clamp keeps a mouse in the padding or
    // past the last sample on an end value, and it comes before the conversion to int.
    const float at = std::trunc((mouseX - left) / step + 0.5f);
    const int index = int(std::clamp(at, 0.0f, float(n - 1)));
    if (index == graph.infoIndex)
        return false;
    graph.infoIndex = index;
    const int value = graph.values[size_t(index)];
    const float x = float(index) * step + left;

    graph.infoLine = Rect(Point(int(std::trunc(x)), rect.top()), Point(int(std::trunc(x)), rect.bottom()));
    graph.infoValue = fmt::format("{} {}", graph.infoText, formatNumber(value));

    const auto [minIt, maxIt] = std::minmax_element(graph.values.begin(), graph.values.end());
    const int64_t lo = *minIt, hi = *maxIt;
    const float range = hi == lo ? 1.0f : float(hi - lo);
    // The same mapping as in cacheGraphs, so that the marker sits on the drawn line; change both
    // together.
    const float y = (top + height) - float(int64_t(value) - lo) / range * height;

    const Size textSize = m_font ? m_font->measureText(graph.infoValue) : Size(0, 0);
    const int w = textSize.width(), h = textSize.height();

    Rect& box = graph.infoBox;
    box.setTop(int(std::trunc(y - float(h + 8) * 0.5f)));
    // Edges are inclusive, so the box is h + 8 rows high, centred on the point. With h 14 and y 60
    // it runs from 49 to 70, leaving 4 rows above and below the text.
    box.setBottom(box.top() + h + 7);
    // In the right half the box goes to the left of the guide line, otherwise to its right, which
    // turns it towards the middle of the plot. Either way it is w + 24 wide: 20 columns for the
    // icon and its margins, the text, then 4 free columns.
    if (x >= float(rect.left() + (rect.right() - rect.left()) / 2)) {
        box.setRight(int(std::trunc(x - 10.0f)));
        box.setLeft(box.right() - w - 23);
    } else {
        box.setLeft(int(std::trunc(x + 10.0f)));
        box.setRight(box.left() + w + 23);
    }
    const int textTop = box.top() + (h + 7) / 2 - (h - 1) / 2;
    graph.infoTextRect = Rect(Point(box.right() - w - 3, textTop), Point(box.right() - 4, textTop + h - 1));
    graph.infoIcon = Rect(int(std::trunc(float(box.left()) + float(h + 7 - 9) * 0.5f)), box.top() + (h + 7) / 2 - 4, 10,
                          10);
    graph.infoMarker = Rect(int(std::trunc(x - 3.0f)), int(std::trunc(y - 3.0f)), 5, 5);
    graph.infoMarkerBorder = Rect(graph.infoMarker.left() - 1, graph.infoMarker.top() - 1, 7, 7);
    // The place before any shifting. layoutInfoBoxes starts from it each time, so shifts do not
    // add up from one layout to the next.
    graph.savedInfoBox = box;
    return true;
}

void UIGraph::layoutInfoBoxes()
{
    const Rect rect = getPaddingRect();
    // Pointers into m_graphs hold because nothing is added to it during the loop.
    std::vector<const Graph*> placed;
    for (Graph& graph : m_graphs) {
        if (!graph.visible || graph.values.empty())
            continue;
        graph.infoBox = graph.savedInfoBox;
        moveInfoBox(graph, graph.infoBox.top());
        // Earlier series keep their place and later ones give way. The first try is above: for a
        // box with top 49 and a height of 22 the new top is 49 - 2 - 21 = 26, so it ends on row 47
        // with one row free between them.
        for (const Graph* other : placed) {
            if (!graph.infoBox.intersects(other->infoBox))
                continue;
            moveInfoBox(graph, other->infoBox.top() - 2 - (graph.infoBox.height() - 1));
            if (graph.infoBox.top() < rect.top())
                moveInfoBox(graph, rect.top());
            // Holding the box inside the top edge may have pushed it back onto the other one; then
            // it goes below, held inside the bottom edge.
            if (graph.infoBox.intersects(other->infoBox)) {
                moveInfoBox(graph, other->infoBox.bottom() + 2);
                if (graph.infoBox.bottom() > rect.bottom())
                    moveInfoBox(graph, rect.bottom() - (graph.infoBox.height() - 1));
            }
        }
        placed.push_back(&graph);
    }
}

// ---------------------------------------------------------------------------------------------
// drawing

void UIGraph::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (m_backgroundColor.aF() > kMinDrawnOpacity)
        drawBackground(m_rect);
    drawImage(m_rect);
    // Must come before the lines are queued, since each action copies the points as they are at
    // that moment.
    if (m_needsUpdate)
        cacheGraphs();

    if (!m_graphs.empty()) {
        for (const Graph& graph : m_graphs) {
            if (!graph.visible || graph.points.size() < 2)
                continue;
            g_drawPool.addAction([points = graph.points, color = graph.lineColor,
                                  width = graph.width] { drawLineStrip(points, color, width); },
                                 hashLine(graph.points, graph.lineColor, graph.width));
        }

        // No read-out on an empty padding rectangle: there is no column to hover.
        const bool hover = m_showInfo && hasState(Fw::HoverState) && getPaddingRect().isValid();
        if (hover) {
            // Only the column matters; the mouse's height has no effect on which sample is shown.
            updateHoverInfos(g_window->getMousePosition().x);
            // Three separate passes put all guide lines under all markers and all markers under
            // all boxes, so one series' line does not cross another's text.
            for (const Graph& graph : m_graphs) {
                if (!graph.visible || graph.values.empty())
                    continue;
                const std::vector<Point> line{graph.infoLine.topLeft(), graph.infoLine.bottomRight()};
                g_drawPool.addAction([line, color = graph.infoLineColor] { drawLineStrip(line, color, 1); },
                                     hashLine(line, graph.infoLineColor, 1));
            }
            for (const Graph& graph : m_graphs) {
                if (!graph.visible || graph.values.empty())
                    continue;
                g_drawPool.addFilledRect(graph.infoMarkerBorder, Color::white);
                g_drawPool.addFilledRect(graph.infoMarker, graph.lineColor);
            }
            for (const Graph& graph : m_graphs) {
                if (!graph.visible || graph.values.empty())
                    continue;
                g_drawPool.addFilledRect(graph.infoBox, graph.textBackground);
                g_drawPool.addFilledRect(graph.infoIcon, graph.lineColor);
                if (m_font)
                    m_font->drawText(graph.infoValue, graph.infoTextRect, kTextColor,
                                     Fw::AlignLeft | Fw::AlignVerticalCenter);
            }
        }

        const Rect rect = getPaddingRect();
        if (!m_title.empty() && m_font)
            m_font->drawText(m_title, rect, kTextColor, Fw::AlignTop | Fw::AlignHorizontalCenter);
        if (m_showLabels) {
            // The anchors lie 10 columns left of the plot: the highest value at the top row, the
            // lowest at the bottom row and the average halfway, wherever that value itself would
            // be plotted.
            drawLabel(m_maxValueLabel, Point(rect.left() - 10, rect.top()));
            drawLabel(m_minValueLabel, Point(rect.left() - 10, rect.bottom()));
            drawLabel(m_averageLabel, Point(rect.left() - 10, rect.top() + (rect.bottom() - rect.top()) / 2));
        }
    }

    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIGraph::drawLabel(const std::string& text, const Point& anchor) const
{
    if (!m_font)
        return;
    // Push and pop must stay paired: the rotation would otherwise carry over to what is drawn
    // after the label.
    g_drawPool.pushTransformMatrix();
    g_drawPool.rotate(float(anchor.x), float(anchor.y), -std::numbers::pi_v<float> / 2.0f);
    // A box of 100 x 16 around the anchor, given a quarter turn about that same point, so the text
    // stays centred on it and runs vertically.
    const Rect box(Point(anchor.x - 50, anchor.y - 8), Point(anchor.x + 49, anchor.y + 7));
    const int align = Fw::AlignHorizontalCenter | Fw::AlignVerticalCenter;
    static constexpr Point kCorners[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    static constexpr Point kSides[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    // Eight see-through black copies, each shifted by one pixel, form an outline that keeps the
    // text readable over any background. The text itself has to come last to lie on top.
    for (const Point& d : kCorners) {
        Rect shadow = box;
        shadow.translate(d);
        m_font->drawText(text, shadow, Color(0, 0, 0, 200), align);
    }
    for (const Point& d : kSides) {
        Rect shadow = box;
        shadow.translate(d);
        m_font->drawText(text, shadow, Color(0, 0, 0, 150), align);
    }
    m_font->drawText(text, box, kTextColor, align);
    g_drawPool.popTransformMatrix();
}

// ---------------------------------------------------------------------------------------------
// style and state

void UIGraph::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        // Goes through the setter so that the points are marked for recomputation; the other tags
        // are read directly at each draw.
        if (tag == "capacity")
            setCapacity(node->value<int>());
        else if (tag == "title")
            m_title = node->value<std::string>();
        else if (tag == "show-labels")
            m_showLabels = node->value<bool>();
        else if (tag == "show-info")
            m_showInfo = node->value<bool>();
    }
}

void UIGraph::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    // The points are absolute screen positions, so a mere move makes them stale just as a new size
    // does.
    m_needsUpdate = true;
}

void UIGraph::onLayoutUpdate()
{
    UIWidget::onLayoutUpdate();
    m_needsUpdate = true;
}

void UIGraph::onVisibilityChange(bool visible)
{
    UIWidget::onVisibilityChange(visible);
    // Showing the widget forces a fresh computation at its next draw; hiding it drops a pending
    // one, which the next showing asks for again.
    m_needsUpdate = visible;
}
