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

uint64_t s_sizesChanged = 0;

void sizeWidth(UIWidget& w, int width, bool store)
{
    width = std::max(0, width);
    if (w.setRect(Rect(w.getX(), w.getY(), width, w.getHeight())))
        ++s_sizesChanged;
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
    if (w.setRect(Rect(w.getX(), w.getY(), w.getWidth(), height)))
        ++s_sizesChanged;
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
    std::vector<uint64_t> freeFrom, cellEnd; // the grid placement's columns
    std::vector<int64_t> widths, rowHeights, groupSums;
    std::vector<uint8_t> explicitColumn;
    // the column pass
    struct PlacedCell
    {
        UIWidget* cell;
        size_t column, columnSpan; // the grid columns the cell takes
    };
    struct ListedRow
    {
        const UIWidget* row;
        const UIWidget* group; // the row group, or the table for its own rows
    };
    std::vector<ListedRow> rowList;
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
TableLayoutAsks* s_asks = nullptr;

// The grid pass again while it still changes a size, at most kRestPasses times: what it reads
// of a part is partly what the pass before set (an auto cell's preferred width is the width it
// was given, the table's content width is the sum of its columns), and a table laid out at
// each of its parts' asks came to rest over many passes.
constexpr int kRestPasses = 4;

void layoutTableToRest(UIWidget& table)
{
    for (int i = 0; i < kRestPasses && !table.isDestroyed(); ++i) {
        const uint64_t before = s_sizesChanged;
        table.updateTableLayout();
        if (s_sizesChanged == before)
            break;
    }
}

int64_t ceilDiv(int64_t value, int64_t parts) { return (value + parts - 1) / parts; }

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

TableLayoutAsks::TableLayoutAsks() : m_outer(s_asks) { s_asks = this; }

TableLayoutAsks::~TableLayoutAsks()
{
    // Every pass of the pump ends with layoutAskedTables: only a run left by an exception
    // leaves asks behind, and those tables wait for their parts' next asks.
    s_asks = m_outer;
}

void TableLayoutAsks::ask(UIWidget& table)
{
    if (!s_asks) {
        table.updateTableLayout();
        return;
    }
    // The first ask of a pass lays the table out at once, so that the parts and contents
    // sized after it in the pass read the sizes it gives; the later asks wait for the end of
    // the pass. The entry of a table destroyed meanwhile, whose address a new one may have,
    // starts over.
    std::vector<Asked>& tables = s_asks->m_tables;
    const auto [it, added] = s_asks->m_index.try_emplace(&table, tables.size());
    if (added)
        tables.push_back({table.self(), false});
    else if (tables[it->second].table.expired())
        tables[it->second] = {table.self(), false};
    else {
        tables[it->second].again = true;
        return;
    }
    layoutTableToRest(table);
}

void TableLayoutAsks::layoutAskedTables()
{
    if (m_tables.empty())
        return;
    std::vector<Asked> tables;
    tables.swap(m_tables);
    m_index.clear();
    for (const Asked& asked : tables)
        if (const UIWidgetPtr table = asked.table.lock(); asked.again && table && !table->isDestroyed())
            layoutTableToRest(*table);
}

void UIWidget::updateTableLayout()
{
    if (m_display != DisplayType::Table)
        return;
    ++s_tableLayouts;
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
    stack.push_back({&table, nullptr, 0, 0});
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
            stack.push_back({child, child, groups.size() - 1, 0});
        } else if (d == DisplayType::TableRow)
            rows.push_back({child, f.group, f.groupIndex, 0, 0});
        else if (d == DisplayType::TableCaption && f.container == &table)
            captions.push_back(child);
    }
    if (rows.empty())
        return;

    const int tableWidth = widthOf(table);
    const int64_t contentWidth =
        tableWidth > 0 ? std::max<int64_t>(0, int64_t(tableWidth) - m_padding.left - m_padding.right) : 0;

    std::vector<size_t>& runEnd = scratch.runEnd;
    findRunEnds(runEnd, rows.size(), [&rows](size_t i) { return rows[i].group; });

    // Grid. A cell's box is its rectangle, paddings included: a pixel or em size already
    // holds the paddings (the size texts add them), an auto size is measured with them, and
    // a percentage gives the whole box. Only the margins lie outside it.
    GridPlacement grid(scratch.freeFrom, scratch.cellEnd);
    for (size_t i = 0; i < rows.size(); ++i) {
        grid.startRow();
        rows[i].firstCell = cells.size();
        prefetchRowsAhead(i, rows.size(), [&rows](size_t k) -> const UIWidget& { return *rows[k].row; });
        for (const UIWidgetPtr& cellPtr : rows[i].row->getChildren()) {
            if (!cellPtr || cellPtr->getDisplay() != DisplayType::TableCell)
                continue;
            UIWidget& cell = *cellPtr;
            const uint64_t s = columnSpanOf(cell);
            const uint64_t t = rowSpanOf(cell, runEnd[i] - i + 1);
            const uint64_t u = grid.place(s, t);

            const int64_t margins = int64_t(cell.getMarginLeft()) + cell.getMarginRight();
            const int64_t horizontalPaddings = int64_t(cell.getPaddingLeft()) + cell.getPaddingRight();
            const LengthSpec& ws = cell.getWidthSpec();
            int64_t preferredWidth;
            bool isExplicit = false;
            if (ws.unit == LengthUnit::Px) {
                preferredWidth = int64_t(ws.value) + margins;
                isExplicit = true;
            } else if (ws.unit == LengthUnit::Percent && contentWidth > 0) {
                preferredWidth = std::llround(double(contentWidth) * ws.value / 100.0) + margins;
                isExplicit = true;
            } else
                preferredWidth = std::max<int64_t>(widthOf(cell), horizontalPaddings) + margins;

            const int64_t verticalPaddings = int64_t(cell.getPaddingTop()) + cell.getPaddingBottom();
            const LengthSpec& hs = cell.getHeightSpec();
            int64_t h;
            if (hs.unit == LengthUnit::Px)
                h = hs.value;
            else if (isContentUnit(hs.unit)) {
                const int flow = flowContentHeight(cell);
                h = flow >= 0 ? flow + verticalPaddings : std::max<int64_t>(heightOf(cell), verticalPaddings);
            } else
                h = heightOf(cell);
            const int64_t preferredHeight = std::max<int64_t>(0, h);

            cells.push_back({&cell, u, s, t, clampInt(preferredWidth), isExplicit, clampInt(preferredHeight)});
        }
        rows[i].cellCount = cells.size() - rows[i].firstCell;
        grid.endRow();
    }
    const uint64_t columnCount = grid.columnCount();
    if (columnCount == 0)
        return;

    // Column widths.
    const size_t n = size_t(columnCount);
    std::vector<int64_t>& widths = scratch.widths;
    widths.assign(n, 0);
    std::vector<uint8_t>& explicitColumn = scratch.explicitColumn;
    explicitColumn.assign(n, 0);
    // The cells of one column first; a spanning cell then widens its columns only by what
    // they lack, in equal shares. An auto cell's preferred width is the width the last pass
    // gave it, the sum of its columns: were it shared out over columns of unequal widths,
    // each pass would widen the narrower ones again.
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
    const LengthUnit tableUnit = getWidthSpec().unit;
    if (tableUnit == LengthUnit::Percent && contentWidth > 0)
        available = contentWidth;
    else if (isContentUnit(tableUnit) && m_parent) {
        available = std::max<int64_t>(0, int64_t(m_parent->getWidth()) - m_parent->getPaddingLeft() -
                                             m_parent->getPaddingRight()) -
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
    // The table's rectangle holds its paddings as any box's does: its width is its columns and
    // its paddings (the columns alone left the paddings out, and the column pass then took them
    // from the cells).
    if (isContentUnit(tableUnit) && laidWidth + m_padding.left + m_padding.right > 0)
        sizeWidth(table, clampInt(laidWidth + m_padding.left + m_padding.right), true);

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
            for (const CellRecord& r :
                 std::span<const CellRecord>(cells).subspan(rows[i + 1].firstCell, rows[i + 1].cellCount))
                r.cell->prefetchLayoutFields();
        for (const CellRecord& r : rowCells) {
            UIWidget& cell = *r.cell;
            int64_t g = 0;
            for (uint64_t c = r.column; c < r.column + r.columnSpan; ++c)
                g += widths[c];
            // The cell's box fills its columns but for its margins.
            const int64_t box = std::max<int64_t>(0, g - cell.getMarginLeft() - cell.getMarginRight());
            const LengthUnit unit = cell.getWidthSpec().unit;
            if (isContextUnit(unit) && g > 0)
                sizeWidth(cell, clampInt(box), true);
            else if (explicitNarrowed && unit == LengthUnit::Px && g > 0 && cell.getWidth() > box)
                sizeWidth(cell, clampInt(box), false);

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
                    sizeHeight(*r.cell, clampInt(rowHeights[i]));
            if (isContentUnit(row.getHeightSpec().unit))
                sizeHeight(row, clampInt(rowHeights[i]));
            b = rowHeights[i];
        } else
            b = std::max(0, heightOf(row));
        if (rows[i].group)
            groupSums[rows[i].groupIndex] += b + row.getMarginTop() + row.getMarginBottom();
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
    // Their rectangles hold whatever paddings they have, and a row's or a group's height is
    // the height of its cells or rows, so only margins lie outside them; the table's own
    // paddings are part of its rectangle.
    int64_t tableHeight = 0;
    for (const UIWidgetPtr& child : m_children)
        if (child && isTableDisplay(child->getDisplay()))
            tableHeight += std::max(0, heightOf(*child)) + int64_t(child->getMarginTop()) + child->getMarginBottom();
    if (isContentUnit(getHeightSpec().unit) && tableHeight > 0)
        sizeHeight(table, clampInt(tableHeight + m_padding.top + m_padding.bottom));
}

void computeAndApplyTableColumns(const UIWidgetPtr& tablePtr)
{
    if (!tablePtr)
        return;
    UIWidget& table = *tablePtr;
    const int64_t c = int64_t(table.getWidth()) - table.getPaddingLeft() - table.getPaddingRight();
    if (c <= 0)
        return;
    // One sweep over the cells of every row in document order: each cell's grid columns (the
    // grid pass's placement, spans included), and what it asks of its columns (a fixed width,
    // a percentage, the width of its content); a spanning cell asks each of its columns for
    // an equal share.
    const TableScratchLease lease;
    TableScratch& scratch = *lease;
    std::vector<TableScratch::ListedRow>& rows = scratch.rowList;
    forEachDirectRow(table, [&](const UIWidget& row, const UIWidget& group) { rows.push_back({&row, &group}); });
    std::vector<size_t>& runEnd = scratch.runEnd;
    findRunEnds(runEnd, rows.size(), [&rows](size_t i) { return rows[i].group; });
    std::vector<TableScratch::PlacedCell>& cells = scratch.placed;
    std::vector<int64_t>& fixed = scratch.fixed;
    std::vector<int64_t>& percent = scratch.percent;
    std::vector<int64_t>& content = scratch.content;
    fixed.clear();
    percent.clear();
    content.clear();
    GridPlacement grid(scratch.freeFrom, scratch.cellEnd);
    for (size_t k = 0; k < rows.size(); ++k) {
        prefetchRowsAhead(k, rows.size(), [&rows](size_t r) -> const UIWidget& { return *rows[r].row; });
        grid.startRow();
        for (const UIWidgetPtr& cellPtr : rows[k].row->getChildren()) {
            if (!cellPtr || cellPtr->getDisplay() != DisplayType::TableCell)
                continue;
            UIWidget& cell = *cellPtr;
            const uint64_t span = columnSpanOf(cell);
            const uint64_t column = grid.place(span, rowSpanOf(cell, runEnd[k] - k + 1));
            cells.push_back({&cell, size_t(column), size_t(span)});
            if (fixed.size() < column + span) {
                fixed.resize(column + span, -1);
                percent.resize(column + span, 0);
                content.resize(column + span, 0);
            }
            // The box with its paddings (a pixel width holds them), and the margins outside it.
            const LengthSpec& ws = cell.getWidthSpec();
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
        grid.endRow();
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
        int64_t g = 0;
        for (size_t column = cells[k].column; column < cells[k].column + cells[k].columnSpan; ++column)
            g += widths[column];
        sizeWidth(cell, clampInt(g - cell.getMarginLeft() - cell.getMarginRight()), false);
    }
}
