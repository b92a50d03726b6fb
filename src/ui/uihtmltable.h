#pragma once

// The sizes of HTML tables and their parts: columns from the cells' preferred widths with
// column and row spans, rows from the cells' heights, then row groups, captions and the
// table. Positions come from the flow placement. Thread: the logic thread only.
//
// UIWidget::updateTableLayout (declared with the widget) is the full grid pass;
// computeAndApplyTableColumns is the simpler column pass that follows it for a table.
//
// The size update of every part of a table (row groups, rows, cells, captions) asks for the
// grid pass of its table: laid out at every ask, a table of n rows took n * n steps to load.
// While a pass of the HTML update pump runs, the first ask of a table lays it out at once
// and the later ones are collected: the table is laid out once more when the pass ends, after
// every part queued in the pass has taken its own size. Each time the grid pass is repeated
// until it changes no size (a few times at most): the sizes it reads are partly those it set.
// Outside the pump an ask runs the grid pass once, at once.

#include <cstdint>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "ui/declarations.h"

// Spans beyond this many columns or rows are cut to it.
constexpr int kMaxTableSpan = 1000;

// Collects the tables their parts ask to lay out while it lives (the HTML update pump holds
// one for its run). Scopes may nest: the innermost collects.
class TableLayoutAsks
{
public:
    TableLayoutAsks();
    ~TableLayoutAsks();
    TableLayoutAsks(const TableLayoutAsks&) = delete;
    TableLayoutAsks& operator=(const TableLayoutAsks&) = delete;

    // A part of `table` asks for its grid pass.
    static void ask(UIWidget& table);
    // Lays out once more each table asked for again since its first ask, in the order of
    // the first asks, and forgets the asks: the next ask of a table is a first one.
    void layoutAskedTables();

private:
    struct Asked
    {
        UIWidgetWeakPtr table;
        bool again; // asked for after the first ask laid it out
    };
    std::vector<Asked> m_tables;
    absl::flat_hash_map<const UIWidget*, size_t> m_index; // a table's entry in m_tables
    TableLayoutAsks* m_outer;
};

// Sets the cell widths again from their CSS widths.
void computeAndApplyTableColumns(const UIWidgetPtr& table);

// The number in attribute `primary` of the element, or in `fallback` when `primary` is empty;
// 1 without element, for empty texts and for numbers below 1; at most `limit`.
int readSpanAttribute(int limit, const HtmlNodePtr& element, std::string_view primary, std::string_view fallback);

// The height of the widget's children flowed as blocks and inline lines in its content
// width; -1 when no child takes part.
int flowContentHeight(const UIWidget& widget);

// The preferred outer width of a widget from its pixel widths and its children's.
int preferredContentWidth(const UIWidgetPtr& widget, int depth);

// The largest number of cells in one row of the table (rows of the table and of its row
// groups).
int countTableColumns(const UIWidget& table);
