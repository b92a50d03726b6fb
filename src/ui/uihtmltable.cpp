// The table layout of widgets built from HTML. Thread: the logic-and-draw (Lua) thread.

#include "ui/uihtmltable.h"

#include "ui/uiwidget.h"

void UIWidget::updateTableLayout() {}

void computeAndApplyTableColumns(const UIWidgetPtr&) {}
