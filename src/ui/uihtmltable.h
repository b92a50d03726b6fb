#pragma once

// The sizes of HTML tables and their parts: columns from the cells' preferred widths with
// column and row spans, rows from the cells' heights, then row groups, captions and the
// table. Positions come from the flow placement. Thread: the logic thread only.
//
// UIWidget::updateTableLayout (declared with the widget) is the full grid pass;
// computeAndApplyTableColumns is the simpler column pass that follows it for a table.

#include <cstdint>
#include <string_view>

#include "ui/declarations.h"

// Spans beyond this many columns or rows are cut to it.
constexpr int kMaxTableSpan = 1000;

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
