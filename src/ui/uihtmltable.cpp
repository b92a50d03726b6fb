// HTML table sizes. Logic thread only.

#include "ui/uihtmltable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ui/csslength.h"
#include "ui/uihtmllayout.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlnode.h"

namespace {

using htmllayout::BoxKey;

int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, 0, INT32_MAX)); }

int64_t ceilDiv(int64_t value, int64_t parts) { return (value + parts - 1) / parts; }

// Calls fn(row, group) for each row of the table and of its row groups, in document order;
// the group is the row group holding the row, or the table for its own rows.
template<typename Fn>
void forEachDirectRow(const UIWidget& table, Fn&& fn)
{
    for (const UIWidgetPtr& child : table.getChildren()) {
        if (!child)
            continue;
        if (child->getDisplay() == DisplayType::TableRow)
            fn(*child, table);
        else if (isRowGroup(child->getDisplay()))
            for (const UIWidgetPtr& row : child->getChildren())
                if (row && row->getDisplay() == DisplayType::TableRow)
                    fn(*row, *child);
    }
}

// The number of columns a cell spans: its "colspan", 1 to kMaxTableSpan.
uint64_t columnSpanOf(const UIWidget& cell)
{
    if (const HtmlNodePtr& element = cell.getHtmlNode()) {
        const std::string text = element->getAttribute("colspan");
        if (!text.empty())
            return uint64_t(std::clamp<int64_t>(stdext::round_number(text), 1, kMaxTableSpan));
    }
    return 1;
}

// The number of rows a cell spans, cut to the `rowsLeft` rows from its own to the last of its
// group's run.
uint64_t rowSpanOf(const UIWidget& cell, uint64_t rowsLeft)
{
    const auto t = uint64_t(readSpanAttribute(kMaxTableSpan, cell.getHtmlNode(), "rowspan", "colrows"));
    return std::max<uint64_t>(1, std::min(t, rowsLeft));
}

// The last row of each row's run of rows in one group (a row span never leaves it).
template<typename GroupAt>
void findRunEnds(std::vector<size_t>& runEnd, size_t count, GroupAt&& groupAt)
{
    runEnd.assign(count, 0);
    for (size_t i = count; i-- > 0;)
        runEnd[i] = (i + 1 < count && groupAt(i + 1) == groupAt(i)) ? runEnd[i + 1] : i;
}
// Places the cells of the rows, one row after the other, on the grid columns: a cell takes
// the first run of free columns as wide as its column span, at or after the place where the
// cell before it in the row ended; the columns of cells from rows above whose row spans reach
// this row are not free. Both passes over a table place its cells with it, so they agree.
// Each column keeps the row from which it is free again and the end of the cell taking it,
// so a row passes over a cell from above in one step and closing a row costs nothing: with
// cells spanning 1,000 columns and rows, counting the rows down column by column made each
// row cost the width of the whole grid.
class GridPlacement
{
public:
    GridPlacement(std::vector<uint64_t>& freeFrom, std::vector<uint64_t>& cellEnd)
        : m_freeFrom(freeFrom), m_cellEnd(cellEnd)
    {
        m_freeFrom.clear();
        m_cellEnd.clear();
    }

    void startRow() { m_next = 0; }
    // The first column of a cell spanning `columns` columns and `rows` rows.
    uint64_t place(uint64_t columns, uint64_t rows)
    {
        uint64_t u = m_next;
        skipOccupied(u);
        while (true) {
            if (m_freeFrom.size() < u + columns) {
                m_freeFrom.resize(u + columns, 0);
                m_cellEnd.resize(u + columns, 0);
            }
            uint64_t blocked = u + columns;
            for (uint64_t c = u; c < u + columns; ++c)
                if (occupied(c))
                    blocked = c;
            if (blocked == u + columns)
                break;
            u = blocked;
            skipOccupied(u);
        }
        for (uint64_t c = u; c < u + columns; ++c) {
            m_freeFrom[c] = m_row + rows;
            m_cellEnd[c] = u + columns;
        }
        m_next = u + columns;
        m_columnCount = std::max(m_columnCount, m_next);
        return u;
    }
    void endRow() { ++m_row; }
    uint64_t columnCount() const { return m_columnCount; }

private:
    bool occupied(uint64_t c) const { return m_freeFrom[c] > m_row; }
    void skipOccupied(uint64_t& u) const
    {
        while (u < m_freeFrom.size() && occupied(u))
            u = m_cellEnd[u];
    }

    std::vector<uint64_t>& m_freeFrom;
    std::vector<uint64_t>& m_cellEnd;
    uint64_t m_row = 0;
    uint64_t m_next = 0;
    uint64_t m_columnCount = 0;
};
uint64_t s_tableLayouts = 0;
// The grid pass alone (UIWidget::updateTableLayout), without the column pass after it.
bool s_gridPassOnly = false;

struct CellRecord
{
    UIWidget* cell = nullptr;
    uint64_t column = 0;
    uint64_t columnSpan = 1;
    uint64_t rowSpan = 1;
    int32_t preferredWidth = 0;
    bool isExplicit = false;
    // What the layout gives the cell.
    int32_t width = 0, height = 0;
};

struct TableRow
{
    UIWidget* row = nullptr;
    UIWidget* group = nullptr;
    size_t groupIndex = 0;
    size_t firstCell = 0, cellCount = 0; // the row's cells in the pass's cell list
    int32_t width = 0, height = 0;
};

// The working lists of one table, kept from table to table so that laying out a table whose
// shape did not change allocates nothing. A table inside a cell, laid out while its own table
// is, takes lists of its own.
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
    std::vector<Size> groupSizes, captionSizes;
    std::vector<Frame> stack;
    std::vector<size_t> runEnd;
    std::vector<uint64_t> freeFrom, cellEnd; // the grid placement's columns
    std::vector<int64_t> widths, rowHeights, groupSums;
    std::vector<uint8_t> explicitColumn;
    // the column pass
    std::vector<int64_t> fixed, percent, content, columnWidths;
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
        t.groupSizes.clear();
        t.captionSizes.clear();
        t.stack.clear();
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

// The column pass: the widths of the columns of a table of content width `c` from what its
// cells ask in CSS (a fixed width, a percentage, the width of their content), the cells placed
// on the grid as the grid pass places them; a spanning cell asks each of its columns for an
// equal share. Empty when the table has no width or no cells.
const std::vector<int64_t>& columnPass(TableScratch& scratch, int64_t c)
{
    std::vector<int64_t>& widths = scratch.columnWidths;
    widths.clear();
    if (c <= 0 || scratch.cells.empty())
        return widths;
    std::vector<int64_t>& fixed = scratch.fixed;
    std::vector<int64_t>& percent = scratch.percent;
    std::vector<int64_t>& content = scratch.content;
    fixed.clear();
    percent.clear();
    content.clear();
    for (const CellRecord& r : scratch.cells) {
        UIWidget& cell = *r.cell;
        const uint64_t column = r.column, span = r.columnSpan;
        if (fixed.size() < column + span) {
            fixed.resize(column + span, -1);
            percent.resize(column + span, 0);
            content.resize(column + span, 0);
        }
        // The box with its paddings (a pixel width holds them), and the margins outside it.
        const LengthSpec& ws = std::as_const(cell).getWidthSpec();
        const int64_t margins = int64_t(cell.getMarginLeft()) + cell.getMarginRight();
        const int64_t pads = int64_t(cell.getPaddingLeft()) + cell.getPaddingRight();
        const auto ask = [&](std::vector<int64_t>& wanted, int64_t amount) {
            const int64_t share = ceilDiv(amount, int64_t(span));
            for (uint64_t col = column; col < column + span; ++col)
                wanted[col] = std::max(wanted[col], share);
        };
        if (ws.unit == LengthUnit::Px && ws.value > 0)
            ask(fixed, ws.value + margins);
        else if (ws.unit == LengthUnit::Percent && ws.value > 0)
            ask(percent, ws.value);
        else if (cell.hasChildren()) {
            int m = 0;
            for (const UIWidgetPtr& child : cell.getChildren())
                m = std::max(m, preferredContentWidth(child, 0));
            if (m > 0)
                ask(content, m + pads + margins);
        }
    }
    const size_t n = fixed.size();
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
    return widths;
}

// Rows, row groups and captions of a table in document order, and its cells placed on the
// grid. A row span never leaves its row group, so each row remembers where its group's run of
// rows ends.
void collectTable(UIWidget& table, TableScratch& scratch)
{
    std::vector<TableRow>& rows = scratch.rows;
    std::vector<TableScratch::Frame>& stack = scratch.stack;
    stack.push_back({&table, nullptr, 0, 0});
    while (!stack.empty()) {
        TableScratch::Frame& f = stack.back();
        const UIWidgetList& children = f.container->getChildren();
        if (f.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        UIWidget* child = children[f.next++].get();
        if (!child || !htmllayout::takesPart(*child))
            continue;
        const DisplayType d = child->getDisplay();
        if (isRowGroup(d)) {
            scratch.groups.push_back(child);
            stack.push_back({child, child, scratch.groups.size() - 1, 0});
        } else if (d == DisplayType::TableRow)
            rows.push_back({child, f.group, f.groupIndex, 0, 0});
        else if (d == DisplayType::TableCaption && f.container == &table)
            scratch.captions.push_back(child);
    }
    if (rows.empty())
        return;
    std::vector<size_t>& runEnd = scratch.runEnd;
    findRunEnds(runEnd, rows.size(), [&rows](size_t i) { return rows[i].group; });
    GridPlacement grid(scratch.freeFrom, scratch.cellEnd);
    for (size_t i = 0; i < rows.size(); ++i) {
        grid.startRow();
        rows[i].firstCell = scratch.cells.size();
        for (const UIWidgetPtr& cellPtr : rows[i].row->getChildren()) {
            if (!cellPtr || cellPtr->getDisplay() != DisplayType::TableCell || !htmllayout::takesPart(*cellPtr))
                continue;
            UIWidget& cell = *cellPtr;
            const uint64_t s = columnSpanOf(cell);
            const uint64_t t = rowSpanOf(cell, runEnd[i] - i + 1);
            CellRecord& r = scratch.cells.emplace_back();
            r.cell = &cell;
            r.column = grid.place(s, t);
            r.columnSpan = s;
            r.rowSpan = t;
        }
        rows[i].cellCount = scratch.cells.size() - rows[i].firstCell;
        grid.endRow();
    }
}

// The height a part has of itself where the table gives it none: a pixel height, else its
// content's at the width it has.
int partHeight(UIWidget& part, int width, int fallback)
{
    if (isPixelUnit(std::as_const(part).getHeightSpec().unit))
        return htmllayout::pixelSize(part, false);
    return htmllayout::measure(part, BoxKey{width, -1, -1, fallback}).height();
}

int partWidth(UIWidget& part, int available, int fallback)
{
    return htmllayout::measure(part, htmllayout::flowKey(part, available, -1, fallback)).width();
}

} // namespace

Size layoutTableBox(UIWidget& table, const BoxKey& key, bool perform)
{
    const TableScratchLease lease;
    TableScratch& scratch = *lease;
    collectTable(table, scratch);
    std::vector<TableRow>& rows = scratch.rows;
    std::vector<CellRecord>& cells = scratch.cells;
    if (rows.empty() || cells.empty())
        return htmllayout::layoutBlockBox(table, key, perform);
    ++s_tableLayouts;

    const int64_t padsH = int64_t(table.getPaddingLeft()) + table.getPaddingRight();
    const int64_t padsV = int64_t(table.getPaddingTop()) + table.getPaddingBottom();
    const int64_t contentWidth = key.width > 0 ? std::max<int64_t>(0, key.width - padsH) : 0;
    const int fallback = htmllayout::fallbackBelow(table, key.width, key.fallback);

    // Preferred widths. A cell's box is its rectangle, paddings included: a pixel or em size
    // already holds the paddings (the size texts add them), an auto size is measured with
    // them, and a percentage gives the whole box. Only the margins lie outside it.
    for (CellRecord& r : cells) {
        UIWidget& cell = *r.cell;
        const int64_t margins = int64_t(cell.getMarginLeft()) + cell.getMarginRight();
        const int64_t horizontalPaddings = int64_t(cell.getPaddingLeft()) + cell.getPaddingRight();
        const LengthSpec& ws = std::as_const(cell).getWidthSpec();
        int64_t preferredWidth;
        if (ws.unit == LengthUnit::Px) {
            preferredWidth = int64_t(ws.value) + margins;
            r.isExplicit = true;
        } else if (ws.unit == LengthUnit::Percent && contentWidth > 0) {
            preferredWidth = std::llround(double(contentWidth) * ws.value / 100.0) + margins;
            r.isExplicit = true;
        } else {
            const int own = htmllayout::measure(cell, htmllayout::flowKey(cell, -1, -1, fallback)).width();
            preferredWidth = std::max<int64_t>(own, horizontalPaddings) + margins;
        }
        r.preferredWidth = clampInt(preferredWidth);
    }

    // Column widths.
    const uint64_t columnCount = [&] {
        uint64_t n = 0;
        for (const CellRecord& r : cells)
            n = std::max(n, r.column + r.columnSpan);
        return n;
    }();
    const size_t n = size_t(columnCount);
    std::vector<int64_t>& widths = scratch.widths;
    widths.assign(n, 0);
    std::vector<uint8_t>& explicitColumn = scratch.explicitColumn;
    explicitColumn.assign(n, 0);
    // The cells of one column first; a spanning cell then widens its columns only by what
    // they lack, in equal shares.
    for (const CellRecord& r : cells) {
        if (r.isExplicit)
            for (uint64_t c = r.column; c < r.column + r.columnSpan; ++c)
                explicitColumn[c] = 1;
        if (r.columnSpan == 1)
            widths[r.column] = std::max<int64_t>(widths[r.column], r.preferredWidth);
    }
    for (const CellRecord& r : cells) {
        const uint64_t k = r.columnSpan;
        if (k == 1)
            continue;
        int64_t spanned = 0;
        for (uint64_t c = r.column; c < r.column + k; ++c)
            spanned += widths[c];
        if (const int64_t lack = int64_t(r.preferredWidth) - spanned; lack > 0)
            for (uint64_t c = r.column; c < r.column + k; ++c)
                widths[c] += ceilDiv(lack, int64_t(k));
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
    const LengthUnit tableUnit = std::as_const(table).getWidthSpec().unit;
    if (tableUnit == LengthUnit::Percent && contentWidth > 0)
        available = contentWidth;
    else if (isContentUnit(tableUnit) && table.getParent() && key.available >= 0)
        available = int64_t(key.available) - padsH - std::max(0, table.getMarginLeft()) -
                    std::max(0, table.getMarginRight());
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
    // The table's rectangle holds its paddings as any box's does: its width is its columns and
    // its paddings.
    int tableWidth;
    if (isContentUnit(tableUnit) && laidWidth + padsH > 0)
        tableWidth = htmllayout::clampWidth(table, laidWidth + padsH);
    else if (key.width >= 0)
        tableWidth = key.width;
    else
        tableWidth = htmllayout::clampWidth(table, padsH + htmllayout::measureContent(table, -1).width);

    // The cells fill their columns but for their margins; the column pass then gives them the
    // widths their CSS widths ask of the table's content width.
    for (CellRecord& r : cells) {
        UIWidget& cell = *r.cell;
        int64_t g = 0;
        for (uint64_t c = r.column; c < r.column + r.columnSpan; ++c)
            g += widths[c];
        const int64_t box = std::max<int64_t>(0, g - cell.getMarginLeft() - cell.getMarginRight());
        const LengthUnit unit = std::as_const(cell).getWidthSpec().unit;
        if (isContextUnit(unit) && g > 0)
            r.width = clampInt(box);
        else if (isPixelUnit(unit)) {
            r.width = htmllayout::pixelSize(cell, true);
            if (explicitNarrowed && g > 0 && r.width > box)
                r.width = clampInt(box);
        } else
            r.width = htmllayout::measure(cell, htmllayout::flowKey(cell, -1, -1, fallback)).width();
    }
    if (const std::vector<int64_t>& columns = s_gridPassOnly ? scratch.columnWidths = {}
                                                             : columnPass(scratch, int64_t(tableWidth) - padsH);
        !columns.empty())
        for (CellRecord& r : cells) {
            int64_t g = 0;
            for (uint64_t c = r.column; c < r.column + r.columnSpan && c < columns.size(); ++c)
                g += columns[c];
            r.width = clampInt(g - r.cell->getMarginLeft() - r.cell->getMarginRight());
        }

    // Heights, from the cells' contents at the widths they have; a row's height is final once
    // the rows above it and the row itself are done, as row spans only reach down.
    std::vector<int64_t>& rowHeights = scratch.rowHeights;
    rowHeights.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        for (const CellRecord& r : std::span<const CellRecord>(cells).subspan(rows[i].firstCell, rows[i].cellCount)) {
            UIWidget& cell = *r.cell;
            const int64_t verticalPaddings = int64_t(cell.getPaddingTop()) + cell.getPaddingBottom();
            const LengthSpec& hs = std::as_const(cell).getHeightSpec();
            int64_t h;
            if (hs.unit == LengthUnit::Px)
                h = hs.value;
            else if (isContentUnit(hs.unit)) {
                const int flow = htmllayout::flowHeight(
                    cell, int(std::max<int64_t>(0, r.width - int64_t(cell.getPaddingLeft()) - cell.getPaddingRight())));
                h = flow >= 0 ? flow + verticalPaddings
                              : std::max<int64_t>(partHeight(cell, r.width, fallback), verticalPaddings);
            } else
                h = partHeight(cell, r.width, fallback);
            int64_t p = std::max<int64_t>(0, h);
            if (r.rowSpan >= 2)
                p = (p + int64_t(r.rowSpan) - 1) / int64_t(r.rowSpan);
            for (size_t j = i; j < i + r.rowSpan && j < rows.size(); ++j)
                rowHeights[j] = std::max(rowHeights[j], p);
        }

    std::vector<int64_t>& groupSums = scratch.groupSums;
    groupSums.assign(scratch.groups.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        TableRow& tr = rows[i];
        UIWidget& row = *tr.row;
        tr.width = isContextUnit(std::as_const(row).getWidthSpec().unit) && layoutWidth > 0
                       ? layoutWidth
                       : htmllayout::pixelSize(row, true);
        for (CellRecord& r : std::span<CellRecord>(cells).subspan(tr.firstCell, tr.cellCount))
            r.height = rowHeights[i] > 0 && isContentUnit(std::as_const(*r.cell).getHeightSpec().unit)
                           ? htmllayout::clampHeight(*r.cell, rowHeights[i])
                           : partHeight(*r.cell, r.width, fallback);
        int64_t b;
        if (rowHeights[i] > 0) {
            tr.height = isContentUnit(std::as_const(row).getHeightSpec().unit)
                            ? htmllayout::clampHeight(row, rowHeights[i])
                            : htmllayout::pixelSize(row, false);
            b = rowHeights[i];
        } else {
            tr.height = isPixelUnit(std::as_const(row).getHeightSpec().unit) ? htmllayout::pixelSize(row, false) : 0;
            b = tr.height;
        }
        if (tr.group)
            groupSums[tr.groupIndex] += b + row.getMarginTop() + row.getMarginBottom();
    }
    std::vector<Size>& groupSizes = scratch.groupSizes;
    for (size_t k = 0; k < scratch.groups.size(); ++k) {
        UIWidget& group = *scratch.groups[k];
        const int w = isContextUnit(std::as_const(group).getWidthSpec().unit) && layoutWidth > 0
                          ? layoutWidth
                          : htmllayout::pixelSize(group, true);
        const int h =
            isContentUnit(std::as_const(group).getHeightSpec().unit) && groupSums[k] > 0
                ? htmllayout::clampHeight(group, groupSums[k])
                : (isPixelUnit(std::as_const(group).getHeightSpec().unit) ? htmllayout::pixelSize(group, false) : 0);
        groupSizes.push_back(Size(w, h));
    }
    std::vector<Size>& captionSizes = scratch.captionSizes;
    for (UIWidget* caption : scratch.captions) {
        const int w = isContextUnit(std::as_const(*caption).getWidthSpec().unit) && layoutWidth > 0
                          ? htmllayout::clampWidth(*caption, layoutWidth)
                          : partWidth(*caption, int(contentWidth), fallback);
        captionSizes.push_back(Size(w, partHeight(*caption, w, fallback)));
    }

    // The rows, groups and captions stacked in the table, and what else of a table display
    // stands straight inside it (a table among them). Their rectangles hold whatever paddings
    // they have, so only margins lie outside them; the table's own paddings are part of its
    // rectangle.
    const int tableContentWidth = int(std::max<int64_t>(0, tableWidth - padsH));
    // The rows, groups and captions are in document order, as the table's children are: each
    // search goes on from the part found last, so a table of many parts is not searched once
    // a part.
    const auto findFrom = [](size_t& next, size_t count, const auto& isChild) -> size_t {
        for (size_t n = 0; n < count; ++n)
            if (const size_t i = (next + n) % count; isChild(i)) {
                next = i + 1;
                return i;
            }
        return count;
    };
    size_t nextRow = 0, nextGroup = 0, nextCaption = 0;
    const auto heightOfPart = [&](UIWidget& child) -> int {
        const DisplayType d = child.getDisplay();
        if (d == DisplayType::TableRow) {
            const size_t i = findFrom(nextRow, rows.size(), [&](size_t k) { return rows[k].row == &child; });
            if (i < rows.size())
                return rows[i].height;
        } else if (isRowGroup(d)) {
            const size_t i = findFrom(nextGroup, scratch.groups.size(),
                                      [&](size_t k) { return scratch.groups[k] == &child; });
            if (i < scratch.groups.size())
                return groupSizes[i].height();
        } else if (d == DisplayType::TableCaption) {
            const size_t i = findFrom(nextCaption, scratch.captions.size(),
                                      [&](size_t k) { return scratch.captions[k] == &child; });
            if (i < scratch.captions.size())
                return captionSizes[i].height();
        }
        return htmllayout::measure(child, htmllayout::flowKey(child, tableContentWidth, -1, fallback)).height();
    };
    int64_t tableHeight = 0;
    for (const UIWidgetPtr& child : table.getChildren())
        if (child && htmllayout::takesPart(*child) && isTableDisplay(child->getDisplay()))
            tableHeight += std::max(0, heightOfPart(*child)) + int64_t(child->getMarginTop()) +
                           child->getMarginBottom();
    int height;
    if (isContentUnit(std::as_const(table).getHeightSpec().unit) && tableHeight > 0)
        height = htmllayout::clampHeight(table, tableHeight + padsV);
    else if (key.height >= 0)
        height = key.height;
    else
        height = htmllayout::clampHeight(table, padsV + htmllayout::measureContent(table, -1).height);

    // Rows and groups are the table's to size: what is below them is laid out with it.
    for (TableRow& r : rows)
        htmllayout::noteLaidOut(*r.row, perform);
    for (UIWidget* group : scratch.groups)
        htmllayout::noteLaidOut(*group, perform);
    if (!perform)
        return Size(tableWidth, height);

    const auto place = [](UIWidget& part, int w, int h) {
        htmllayout::setLayoutRect(part, Rect(part.getPosition(), Size(w, h)));
        htmllayout::storeResolvedSize(part);
    };
    for (size_t k = 0; k < scratch.groups.size(); ++k)
        place(*scratch.groups[k], groupSizes[k].width(), groupSizes[k].height());
    for (const TableRow& r : rows) {
        place(*r.row, r.width, r.height);
        // What a row holds beside its cells lies in the row's flow.
        const int rowContent =
            int(std::max<int64_t>(0, r.width - int64_t(r.row->getPaddingLeft()) - r.row->getPaddingRight()));
        for (const UIWidgetPtr& child : r.row->getChildren())
            if (htmllayout::takesPart(*child) && child->getDisplay() != DisplayType::TableCell &&
                child->getPositionType() != PositionType::Absolute)
                htmllayout::arrange(*child, htmllayout::flowKey(*child, rowContent, -1, fallback));
    }
    for (const CellRecord& r : cells)
        htmllayout::arrange(*r.cell, BoxKey{r.width, r.height, r.width, fallback});
    for (size_t k = 0; k < scratch.captions.size(); ++k)
        htmllayout::arrange(*scratch.captions[k],
                            BoxKey{captionSizes[k].width(), captionSizes[k].height(), tableContentWidth, fallback});
    // The table's other children: in its flow.
    for (const UIWidgetPtr& child : table.getChildren()) {
        if (!htmllayout::takesPart(*child) || child->getPositionType() == PositionType::Absolute)
            continue;
        const DisplayType d = child->getDisplay();
        if (isRowGroup(d) || d == DisplayType::TableRow || d == DisplayType::TableCaption)
            continue;
        htmllayout::arrange(*child, htmllayout::flowKey(*child, tableContentWidth, -1, fallback));
    }
    return Size(tableWidth, height);
}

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
int flowContentHeight(UIWidget& widget)
{
    return htmllayout::flowHeight(widget,
                                  std::max(0, widget.getWidth() - widget.getPaddingLeft() - widget.getPaddingRight()));
}

int preferredContentWidth(const UIWidgetPtr& widget, int depth)
{
    if (!widget || depth > 32 || !widget->isVisible())
        return 0;
    const int64_t margins = std::max(0, widget->getMarginLeft()) + int64_t(std::max(0, widget->getMarginRight()));
    const LengthSpec& spec = std::as_const(*widget).getWidthSpec();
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
    forEachDirectRow(table, [&](const UIWidget& row, const UIWidget&) {
        int cells = 0;
        for (const UIWidgetPtr& c : row.getChildren())
            if (c && c->getDisplay() == DisplayType::TableCell)
                ++cells;
        n = std::max(n, cells);
    });
    return n;
}

uint64_t UIWidget::getHtmlTableLayoutCount() { return s_tableLayouts; }

void UIWidget::updateTableLayout()
{
    if (m_display != DisplayType::Table)
        return;
    const LengthUnit wu = m_widthSpec.unit, hu = m_heightSpec.unit;
    htmllayout::BoxKey key;
    key.width = isPixelUnit(wu) || wu == LengthUnit::Percent ? std::max(0, getWidth()) : -1;
    key.height = isPixelUnit(hu) || hu == LengthUnit::Percent ? std::max(0, getHeight()) : -1;
    if (m_parent)
        key.available = std::max(0, m_parent->getWidth() - m_parent->getPaddingLeft() - m_parent->getPaddingRight());
    // Laid out as it stands now: nothing measured before counts, nor what this pass measures
    // without the column pass.
    setHtmlLayoutDirty(true);
    s_gridPassOnly = true;
    htmllayout::arrange(*this, key);
    s_gridPassOnly = false;
    setHtmlLayoutDirty(true);
}

void computeAndApplyTableColumns(const UIWidgetPtr& tablePtr)
{
    if (!tablePtr)
        return;
    UIWidget& table = *tablePtr;
    const TableScratchLease lease;
    TableScratch& scratch = *lease;
    collectTable(table, scratch);
    const std::vector<int64_t>& columns =
        columnPass(scratch, int64_t(table.getWidth()) - table.getPaddingLeft() - table.getPaddingRight());
    if (columns.empty())
        return;
    for (const CellRecord& r : scratch.cells) {
        UIWidget& cell = *r.cell;
        int64_t g = 0;
        for (uint64_t c = r.column; c < r.column + r.columnSpan && c < columns.size(); ++c)
            g += columns[c];
        htmllayout::setLayoutRect(
            cell, Rect(cell.getPosition(),
                       Size(clampInt(g - cell.getMarginLeft() - cell.getMarginRight()), cell.getHeight())));
    }
}
