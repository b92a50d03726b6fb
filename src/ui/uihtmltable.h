#pragma once

// The sizes of HTML tables and their parts: columns from the cells' preferred widths with
// column and row spans, rows from the cells' heights, then row groups, captions and the
// table. Positions come from the flow placement. Thread: the logic thread only.
//
// A table is one of the three ways the HTML layout pass (uihtmllayout.h) lays out a box's
// children: the grid pass and the column pass that follows it work out every part's size at
// once from the cells' content, measured through the pass, and write them together; no part
// reads a size a layout before gave it.

#include <cstdint>
#include <string_view>

#include "ui/declarations.h"
#include "util/geometry.h"

namespace htmllayout {
struct BoxKey;
}

// Spans beyond this many columns or rows are cut to it.
constexpr int kMaxTableSpan = 1000;

// The size of a table for the constraints, and with `perform` the rectangles of its parts and
// of what its cells and captions hold.
Size layoutTableBox(UIWidget& table, const htmllayout::BoxKey& key, bool perform);

// The column pass on its own: the cell widths again from their CSS widths, for the table's
// width as it stands.
void computeAndApplyTableColumns(const UIWidgetPtr& table);

// The number in attribute `primary` of the element, or in `fallback` when `primary` is empty;
// 1 without element, for empty texts and for numbers below 1; at most `limit`.
int readSpanAttribute(int limit, const HtmlNodePtr& element, std::string_view primary, std::string_view fallback);

// The height of the widget's children flowed as blocks and inline lines in its content width
// as it stands; -1 when no child takes part.
int flowContentHeight(UIWidget& widget);

// The preferred outer width of a widget from its pixel widths and its children's.
int preferredContentWidth(const UIWidgetPtr& widget, int depth);

// The largest number of cells in one row of the table (rows of the table and of its row
// groups).
int countTableColumns(const UIWidget& table);
