// HTML table sizes. Logic thread only.

#include "ui/uihtmltable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlnode.h"

namespace {

// The current size, or the resolved one while the rectangle has none.
int widthOf(UIWidget& w)
{
    int v = w.getWidth();
    if (v < 0 && w.getWidthSpec().resolved >= 0)
        v = w.getWidthSpec().resolved;
    return v;
}

int heightOf(UIWidget& w)
{
    int v = w.getHeight();
    if (v < 0 && w.getHeightSpec().resolved >= 0)
        v = w.getHeightSpec().resolved;
    return v;
}

int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, 0, INT32_MAX)); }

void sizeWidth(UIWidget& w, int width, bool store)
{
    width = std::max(0, width);
    w.setRect(Rect(w.getX(), w.getY(), width, w.getHeight()));
    if (store) {
        LengthSpec& s = w.getWidthSpec();
        s.resolved = width;
        s.stamp = UIWidget::getHtmlSizeGeneration();
        s.pending = false;
    }
}

void sizeHeight(UIWidget& w, int height)
{
    height = std::max(0, height);
    w.setRect(Rect(w.getX(), w.getY(), w.getWidth(), height));
    LengthSpec& s = w.getHeightSpec();
    s.resolved = height;
    s.stamp = UIWidget::getHtmlSizeGeneration();
    s.pending = false;
}

struct CellRecord
{
    UIWidget* cell = nullptr;
    uint64_t column = 0;
    uint64_t columnSpan = 1;
    uint64_t rowSpan = 1;
    int32_t preferredWidth = 0;
    bool isExplicit = false;
    int32_t preferredHeight = 0;
};

struct TableRow
{
    UIWidget* row = nullptr;
    UIWidget* group = nullptr;
    size_t groupIndex = 0;
    size_t firstCell = 0, cellCount = 0; // the row's cells in the pass's cell list
};

// The working lists of one table pass, kept from pass to pass so that a pass over a table
// whose shape did not change allocates nothing. A pass started while another runs (a table
// inside a cell, laid out as the cell is sized) takes its own.
struct TableScratch
{
    struct Frame
    {
        UIWidget* container;
        UIWidget* group;
        size_t groupIndex;
        size_t next;
    };
    std::vector<TableRow> rows;
    std::vector<CellRecord> cells;
    std::vector<UIWidget*> groups, captions;
    std::vector<Frame> stack;
    std::vector<size_t> runEnd;
    std::vector<uint64_t> occupancy;
    std::vector<int64_t> widths, rowHeights, groupSums;
    std::vector<uint8_t> explicitColumn;
    // the column pass
    struct PlacedCell
    {
        UIWidget* cell;
        size_t l; // the cell's place in its row
    };
    std::vector<const UIWidget*> rowList;
    std::vector<PlacedCell> placed;
    std::vector<int64_t> fixed, percent, content;
};

class TableScratchLease
{
public:
    TableScratchLease()
    {
        if (s_depth == s_pool.size())
            s_pool.push_back(std::make_unique<TableScratch>());
        m_scratch = s_pool[s_depth++].get();
        TableScratch& t = *m_scratch;
        t.rows.clear();
        t.cells.clear();
        t.groups.clear();
        t.captions.clear();
        t.stack.clear();
        t.occupancy.clear();
        t.rowList.clear();
        t.placed.clear();
    }
    ~TableScratchLease() { --s_depth; }
    TableScratchLease(const TableScratchLease&) = delete;
    TableScratchLease& operator=(const TableScratchLease&) = delete;
    TableScratch& operator*() const { return *m_scratch; }

private:
    TableScratch* m_scratch;
    static inline thread_local std::vector<std::unique_ptr<TableScratch>> s_pool;
    static inline thread_local size_t s_depth = 0;
};

// Calls fn(row) for each row of the table and of its row groups, in document order.
template<typename Fn>
void forEachDirectRow(const UIWidget& table, Fn&& fn)
{
    for (const UIWidgetPtr& child : table.getChildren()) {
        if (!child)
            continue;
        if (child->getDisplay() == DisplayType::TableRow)
            fn(*child);
        else if (isRowGroup(child->getDisplay()))
            for (const UIWidgetPtr& row : child->getChildren())
                if (row && row->getDisplay() == DisplayType::TableRow)
                    fn(*row);
    }
}

// Widgets are large and lie apart in memory, and so do the lists of a row's cells: a sweep
// over a big table would wait on memory at every row and every cell. While row i is worked,
// the cells of row i + 1, the cell list of row i + 2 and the list header of row i + 3 are
// asked for, each found through what the step before brought in.
template<typename RowAt>
void prefetchRowsAhead(size_t i, size_t count, RowAt&& rowAt)
{
    if (i + 3 < count)
        rowAt(i + 3).prefetchChildList();
    if (i + 2 < count) {
        const UIWidgetList& cells = rowAt(i + 2).getChildren();
        if (!cells.empty()) {
            const char* first = reinterpret_cast<const char*>(&cells.front());
            const size_t bytes = std::min<size_t>(cells.size() * sizeof(UIWidgetPtr), 512);
            for (size_t b = 0; b < bytes; b += 64)
                __builtin_prefetch(first + b);
        }
    }
    if (i + 1 < count)
        for (const UIWidgetPtr& cell : rowAt(i + 1).getChildren())
            if (cell)
                cell->prefetchLayoutFields();
}

} // namespace

int readSpanAttribute(int limit, const HtmlNodePtr& element, std::string_view primary, std::string_view fallback)
{
    if (!element)
        return 1;
    std::string text = element->getAttribute(primary);
    if (text.empty())
        text = element->getAttribute(fallback);
    if (text.empty())
        return 1;
    const int64_t v = stdext::round_number(text);
    return v > 0 ? int(std::min<int64_t>(v, limit)) : 1;
}

int flowContentHeight(const UIWidget& widget)
{
    if (!widget.hasChildren())
        return -1;
    const int contentWidth = widget.getWidth() - widget.getPaddingLeft() - widget.getPaddingRight();
    const bool hasWidth = contentWidth >= 0;
    int64_t closed = 0, lineWidth = 0, lineHeight = 0;
    bool counted = false;
    for (const UIWidgetPtr& child : widget.getChildren()) {
        if (!child || !child->takesPartInHtmlLayout() || child->getFloat() != FloatType::None ||
            child->getPositionType() == PositionType::Absolute)
            continue;
        counted = true;
        const int64_t outerHeight = int64_t(child->getHeight()) + child->getMarginTop() + child->getMarginBottom();
        if (isBlockLevel(child->getDisplay())) {
            closed += lineHeight + outerHeight;
            lineWidth = lineHeight = 0;
        } else {
            const int64_t outerWidth = int64_t(child->getWidth()) + child->getMarginLeft() + child->getMarginRight();
            if (lineWidth > 0 && hasWidth && lineWidth + outerWidth > contentWidth) {
                closed += lineHeight;
                lineWidth = lineHeight = 0;
            }
            lineWidth += outerWidth;
            lineHeight = std::max(lineHeight, outerHeight);
        }
    }
    return counted ? int(std::clamp<int64_t>(closed + lineHeight, INT32_MIN, INT32_MAX)) : -1;
}

int preferredContentWidth(const UIWidgetPtr& widget, int depth)
{
    if (!widget || depth > 32 || !widget->isVisible())
        return 0;
    const int64_t margins = std::max(0, widget->getMarginLeft()) + int64_t(std::max(0, widget->getMarginRight()));
    const LengthSpec& spec = widget->getWidthSpec();
    if (spec.unit == LengthUnit::Px)
        return clampInt(margins + std::max(0, spec.value));
    if (!widget->hasChildren())
        return 0;
    int m = 0;
    for (const UIWidgetPtr& child : widget->getChildren())
        m = std::max(m, preferredContentWidth(child, depth + 1));
    if (m <= 0)
        return 0;
    return clampInt(int64_t(widget->getPaddingLeft()) + widget->getPaddingRight() + m + margins);
}

int countTableColumns(const UIWidget& table)
{
    int n = 0;
    forEachDirectRow(table, [&](const UIWidget& row) {
        int cells = 0;
        for (const UIWidgetPtr& c : row.getChildren())
            if (c && c->getDisplay() == DisplayType::TableCell)
                ++cells;
        n = std::max(n, cells);
    });
    return n;
}

void UIWidget::updateTableLayout()
{
    if (m_display != DisplayType::Table)
        return;
    UIWidget& table = *this;

    // Rows, row groups and captions in document order. A row span never leaves its row
    // group, so each row remembers where its group's run of rows ends.
    const TableScratchLease lease;
    TableScratch& scratch = *lease;
    std::vector<TableRow>& rows = scratch.rows;
    std::vector<CellRecord>& cells = scratch.cells;
    std::vector<UIWidget*>& groups = scratch.groups;
    std::vector<UIWidget*>& captions = scratch.captions;
    std::vector<TableScratch::Frame>& stack = scratch.stack;
    stack.push_back({ &table, nullptr, 0, 0 });
    while (!stack.empty()) {
        TableScratch::Frame& f = stack.back();
        const UIWidgetList& children = f.container->getChildren();
        if (f.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        UIWidget* child = children[f.next++].get();
        if (!child)
            continue;
        const DisplayType d = child->getDisplay();
        if (isRowGroup(d)) {
            groups.push_back(child);
            stack.push_back({ child, child, groups.size() - 1, 0 });
        } else if (d == DisplayType::TableRow)
            rows.push_back({ child, f.group, f.groupIndex, 0, 0 });
        else if (d == DisplayType::TableCaption && f.container == &table)
            captions.push_back(child);
    }
    if (rows.empty())
        return;

    const int tableWidth = widthOf(table);
    const int64_t contentWidth = tableWidth > 0 ? std::max<int64_t>(0, int64_t(tableWidth) - m_padding.left - m_padding.right) : 0;

    // The last row of each row's group run.
    std::vector<size_t>& runEnd = scratch.runEnd;
    runEnd.assign(rows.size(), 0);
    for (size_t i = rows.size(); i-- > 0;)
        runEnd[i] = (i + 1 < rows.size() && rows[i + 1].group == rows[i].group) ? runEnd[i + 1] : i;

    // Grid.
    uint64_t columnCount = 0;
    std::vector<uint64_t>& occupancy = scratch.occupancy;
    for (size_t i = 0; i < rows.size(); ++i) {
        uint64_t u = 0;
        const auto skipOccupied = [&] {
            while (u < occupancy.size() && occupancy[u] > 0)
                ++u;
        };
        rows[i].firstCell = cells.size();
        prefetchRowsAhead(i, rows.size(), [&rows](size_t k) -> const UIWidget& { return *rows[k].row; });
        for (const UIWidgetPtr& cellPtr : rows[i].row->getChildren()) {
            if (!cellPtr || cellPtr->getDisplay() != DisplayType::TableCell)
                continue;
            UIWidget& cell = *cellPtr;
            skipOccupied();
            uint64_t s = 1;
            if (const HtmlNodePtr& element = cell.getHtmlNode()) {
                const std::string text = element->getAttribute("colspan");
                if (!text.empty())
                    s = uint64_t(std::clamp<int64_t>(stdext::round_number(text), 1, kMaxTableSpan));
            }
            uint64_t t = uint64_t(readSpanAttribute(kMaxTableSpan, cell.getHtmlNode(), "rowspan", "colrows"));
            t = std::max<uint64_t>(1, std::min<uint64_t>(t, runEnd[i] - i + 1));
            while (true) {
                if (occupancy.size() < u + s)
                    occupancy.resize(u + s, 0);
                uint64_t blocked = u + s;
                for (uint64_t c = u; c < u + s; ++c)
                    if (occupancy[c] > 0)
                        blocked = c;
                if (blocked == u + s)
                    break;
                u = blocked + 1;
                skipOccupied();
            }
            columnCount = std::max(columnCount, u + s);

            const int64_t e = int64_t(cell.getMarginLeft()) + cell.getMarginRight() + cell.getPaddingLeft() + cell.getPaddingRight();
            const LengthSpec& ws = cell.getWidthSpec();
            int64_t preferredWidth;
            bool isExplicit = false;
            if (ws.unit == LengthUnit::Px) {
                preferredWidth = int64_t(ws.value) + e;
                isExplicit = true;
            } else if (ws.unit == LengthUnit::Percent && contentWidth > 0) {
                preferredWidth = std::llround(double(contentWidth) * ws.value / 100.0) + e;
                isExplicit = true;
            } else
                preferredWidth = std::max(0, widthOf(cell)) + e;

            const LengthSpec& hs = cell.getHeightSpec();
            int64_t h;
            if (hs.unit == LengthUnit::Px)
                h = hs.value;
            else if (isContentUnit(hs.unit)) {
                const int flow = flowContentHeight(cell);
                h = flow >= 0 ? flow : heightOf(cell);
            } else
                h = heightOf(cell);
            const int64_t preferredHeight = std::max<int64_t>(0, h) + cell.getPaddingTop() + cell.getPaddingBottom();

            cells.push_back({ &cell, u, s, t, clampInt(preferredWidth), isExplicit, clampInt(preferredHeight) });
            for (uint64_t c = u; c < u + s; ++c)
                occupancy[c] = std::max(occupancy[c], t);
            u += s;
        }
        rows[i].cellCount = cells.size() - rows[i].firstCell;
        for (uint64_t& o : occupancy)
            if (o > 0)
                --o;
    }
    if (columnCount == 0)
        return;

    // Column widths.
    const size_t n = size_t(columnCount);
    std::vector<int64_t>& widths = scratch.widths;
    widths.assign(n, 0);
    std::vector<uint8_t>& explicitColumn = scratch.explicitColumn;
    explicitColumn.assign(n, 0);
    for (const CellRecord& r : cells) {
        const uint64_t k = r.columnSpan;
        const int64_t share = k == 1 ? r.preferredWidth : (int64_t(r.preferredWidth) + int64_t(k) - 1) / int64_t(k);
        for (uint64_t c = r.column; c < r.column + k; ++c) {
            widths[c] = std::max(widths[c], share);
            if (r.isExplicit)
                explicitColumn[c] = 1;
        }
    }
    const auto sumOf = [&] {
        int64_t s = 0;
        for (const int64_t w : widths)
            s += w;
        return s;
    };

    // Widening to the content width: the columns without an explicit width take the rest.
    if (const int64_t sum = sumOf(); contentWidth > 0 && sum < contentWidth) {
        const int64_t extra = contentWidth - sum;
        const int64_t flexible = std::count(explicitColumn.begin(), explicitColumn.end(), uint8_t(0));
        const bool all = flexible == 0;
        const int64_t count = all ? int64_t(n) : flexible;
        int64_t remainder = extra % count;
        for (size_t c = 0; c < n; ++c)
            if (all || !explicitColumn[c]) {
                widths[c] += extra / count + (remainder > 0 ? 1 : 0);
                --remainder;
            }
    }

    // Narrowing to the available width.
    bool explicitNarrowed = false;
    int64_t available = -1;
    const LengthUnit tableUnit = getWidthSpec().unit;
    if (tableUnit == LengthUnit::Percent && contentWidth > 0)
        available = contentWidth;
    else if (isContentUnit(tableUnit) && m_parent) {
        available = std::max<int64_t>(0, int64_t(m_parent->getWidth()) - m_parent->getPaddingLeft() - m_parent->getPaddingRight()) -
                    m_padding.left - m_padding.right - std::max(0, m_margin.left) - std::max(0, m_margin.right);
    }
    if (int64_t total = sumOf(); available > 0 && total > available) {
        int64_t explicitSum = 0;
        for (size_t c = 0; c < n; ++c)
            if (explicitColumn[c])
                explicitSum += widths[c];
        bool everyColumn;
        int64_t target;
        if (explicitSum >= available || explicitSum == total) {
            everyColumn = true;
            target = available;
            explicitNarrowed = explicitSum > 0;
        } else {
            everyColumn = false;
            target = available - explicitSum;
            total -= explicitSum;
        }
        const auto inScope = [&](size_t c) { return everyColumn || !explicitColumn[c]; };
        int64_t scoped = 0;
        for (size_t c = 0; c < n; ++c)
            if (inScope(c)) {
                widths[c] = std::max<int64_t>(1, widths[c] * target / total);
                scoped += widths[c];
            }
        for (size_t c = 0; c < n && scoped < target; ++c)
            if (inScope(c)) {
                ++widths[c];
                ++scoped;
            }
    }

    const int64_t laidWidth = sumOf();
    const int layoutWidth = clampInt(laidWidth);
    if (isContentUnit(tableUnit) && laidWidth + m_padding.left + m_padding.right > 0)
        sizeWidth(table, layoutWidth, true);

    // Rows and cells, one row at a time: a row's height is final once the rows above it and
    // the row itself are done, as row spans only reach down.
    std::vector<int64_t>& rowHeights = scratch.rowHeights;
    rowHeights.assign(rows.size(), 0);
    std::vector<int64_t>& groupSums = scratch.groupSums;
    groupSums.assign(groups.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        UIWidget& row = *rows[i].row;
        if (isContextUnit(row.getWidthSpec().unit) && layoutWidth > 0)
            sizeWidth(row, layoutWidth, true);
        const auto rowCells = std::span<const CellRecord>(cells).subspan(rows[i].firstCell, rows[i].cellCount);
        if (i + 1 < rows.size())
            for (const CellRecord& r : std::span<const CellRecord>(cells).subspan(rows[i + 1].firstCell, rows[i + 1].cellCount))
                r.cell->prefetchLayoutFields();
        for (const CellRecord& r : rowCells) {
            UIWidget& cell = *r.cell;
            int64_t g = 0;
            for (uint64_t c = r.column; c < r.column + r.columnSpan; ++c)
                g += widths[c];
            const int64_t inner =
                std::max<int64_t>(0, std::max<int64_t>(0, g - cell.getMarginLeft() - cell.getMarginRight()) - cell.getPaddingLeft() - cell.getPaddingRight());
            const LengthUnit unit = cell.getWidthSpec().unit;
            if (isContextUnit(unit) && g > 0)
                sizeWidth(cell, clampInt(inner), true);
            else if (explicitNarrowed && unit == LengthUnit::Px && g > 0 && cell.getWidth() > inner)
                sizeWidth(cell, clampInt(inner), false);

            int64_t p = r.preferredHeight;
            if (r.rowSpan >= 2)
                p = (p + int64_t(r.rowSpan) - 1) / int64_t(r.rowSpan);
            for (size_t j = i; j < i + r.rowSpan && j < rows.size(); ++j)
                rowHeights[j] = std::max(rowHeights[j], p);
        }

        int64_t b;
        if (rowHeights[i] > 0) {
            for (const CellRecord& r : rowCells)
                if (isContentUnit(r.cell->getHeightSpec().unit))
                    sizeHeight(*r.cell, clampInt(rowHeights[i] - r.cell->getPaddingTop() - r.cell->getPaddingBottom()));
            if (isContentUnit(row.getHeightSpec().unit))
                sizeHeight(row, clampInt(rowHeights[i]));
            b = rowHeights[i];
        } else
            b = std::max(0, heightOf(row));
        if (rows[i].group)
            groupSums[rows[i].groupIndex] += b + row.getMarginTop() + row.getMarginBottom() + row.getPaddingTop() + row.getPaddingBottom();
    }
    for (size_t k = 0; k < groups.size(); ++k) {
        UIWidget* group = groups[k];
        if (isContextUnit(group->getWidthSpec().unit) && layoutWidth > 0)
            sizeWidth(*group, layoutWidth, true);
        if (isContentUnit(group->getHeightSpec().unit) && groupSums[k] > 0)
            sizeHeight(*group, clampInt(groupSums[k]));
    }
    if (layoutWidth > 0)
        for (UIWidget* caption : captions)
            if (isContextUnit(caption->getWidthSpec().unit))
                sizeWidth(*caption, layoutWidth, true);

    // The rows, groups and captions stacked in the table, and a table set straight inside it.
    int64_t tableHeight = 0;
    for (const UIWidgetPtr& child : m_children)
        if (child && isTableDisplay(child->getDisplay()))
            tableHeight += std::max(0, heightOf(*child)) + int64_t(child->getPaddingTop()) + child->getPaddingBottom() +
                           child->getMarginTop() + child->getMarginBottom();
    if (isContentUnit(getHeightSpec().unit) && tableHeight > 0)
        sizeHeight(table, clampInt(tableHeight));
}

void computeAndApplyTableColumns(const UIWidgetPtr& tablePtr)
{
    if (!tablePtr)
        return;
    UIWidget& table = *tablePtr;
    const int64_t c = int64_t(table.getWidth()) - table.getPaddingLeft() - table.getPaddingRight();
    if (c <= 0)
        return;
    // One sweep over the cells of every row in document order: each cell's place in its row,
    // and what it asks of its column (a fixed width, a percentage, the width of its content).
    // The longest row gives the number of columns.
    const TableScratchLease lease;
    TableScratch& scratch = *lease;
    std::vector<const UIWidget*>& rows = scratch.rowList;
    forEachDirectRow(table, [&](const UIWidget& row) { rows.push_back(&row); });
    std::vector<TableScratch::PlacedCell>& cells = scratch.placed;
    std::vector<int64_t>& fixed = scratch.fixed;
    std::vector<int64_t>& percent = scratch.percent;
    std::vector<int64_t>& content = scratch.content;
    fixed.clear();
    percent.clear();
    content.clear();
    for (size_t k = 0; k < rows.size(); ++k) {
        prefetchRowsAhead(k, rows.size(), [&rows](size_t r) -> const UIWidget& { return *rows[r]; });
        size_t l = 0;
        for (const UIWidgetPtr& cellPtr : rows[k]->getChildren()) {
            if (!cellPtr || cellPtr->getDisplay() != DisplayType::TableCell)
                continue;
            UIWidget& cell = *cellPtr;
            cells.push_back({ &cell, l });
            if (l == fixed.size()) {
                fixed.push_back(-1);
                percent.push_back(0);
                content.push_back(0);
            }
            const LengthSpec& ws = cell.getWidthSpec();
            const int64_t pads = int64_t(cell.getPaddingLeft()) + cell.getPaddingRight();
            if (ws.unit == LengthUnit::Px && ws.value > 0)
                fixed[l] = std::max(fixed[l], ws.value + pads);
            else if (ws.unit == LengthUnit::Percent && ws.value > 0)
                percent[l] = std::max<int64_t>(percent[l], ws.value);
            else if (cell.hasChildren()) {
                int m = 0;
                for (const UIWidgetPtr& child : cell.getChildren())
                    m = std::max(m, preferredContentWidth(child, 0));
                if (m > 0)
                    content[l] = std::max(content[l], m + pads);
            }
            ++l;
        }
    }
    const size_t n = fixed.size();
    if (n == 0)
        return;
    std::vector<int64_t>& widths = scratch.widths;
    widths.assign(n, 0);

    int64_t remaining = c;
    for (size_t i = 0; i < n; ++i)
        if (fixed[i] >= 0) {
            widths[i] = fixed[i];
            remaining -= widths[i];
        }
    for (size_t i = 0; i < n; ++i)
        if (percent[i] > 0 && widths[i] == 0) {
            widths[i] = std::max<int64_t>(0, c * percent[i] / 100);
            remaining -= widths[i];
        }
    for (bool changed = true; changed;) {
        changed = false;
        const int64_t zero = std::count(widths.begin(), widths.end(), 0);
        if (zero == 0)
            break;
        const int64_t q = remaining / zero;
        for (size_t i = 0; i < n; ++i)
            if (widths[i] == 0 && content[i] > std::max<int64_t>(q, 0)) {
                widths[i] = content[i];
                remaining -= widths[i];
                changed = true;
            }
    }
    if (const int64_t zero = std::count(widths.begin(), widths.end(), 0); zero > 0) {
        const int64_t q = remaining / zero;
        int64_t r = std::max<int64_t>(q < 1 ? remaining : remaining % zero, 0);
        for (size_t i = 0; i < n; ++i)
            if (widths[i] == 0) {
                widths[i] = std::max<int64_t>(q, 0) + (r > 0 ? 1 : 0);
                --r;
            }
    }

    int64_t sum = 0;
    for (const int64_t w : widths)
        sum += w;
    if (sum > c) {
        int64_t newSum = 0;
        for (int64_t& w : widths) {
            w = std::max<int64_t>(1, int64_t(std::floor(double(c) / double(sum) * double(w))));
            newSum += w;
        }
        int64_t rest = c - newSum;
        for (size_t i = 0; rest > 0; i = (i + 1) % n) {
            ++widths[i];
            --rest;
        }
        for (size_t i = 0; i < n && rest < 0; ++i)
            if (widths[i] > 1) {
                --widths[i];
                ++rest;
            }
    }

    // The cells take their columns' widths; the sweep asks for the cells a little ahead.
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k + kAhead < cells.size())
            cells[k + kAhead].cell->prefetchLayoutFields();
        UIWidget& cell = *cells[k].cell;
        sizeWidth(cell, clampInt(widths[cells[k].l] - cell.getPaddingLeft() - cell.getPaddingRight()), false);
    }
}
