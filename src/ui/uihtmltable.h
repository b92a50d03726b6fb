#pragma once

// The table layout of widgets built from HTML. Thread: the logic-and-draw (Lua) thread.

#include "ui/declarations.h"

// Works out the column widths of a table and gives them to its cells.
void computeAndApplyTableColumns(const UIWidgetPtr& table);
