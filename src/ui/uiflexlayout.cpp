// The flex layout of widgets built from HTML. Thread: the logic-and-draw (Lua) thread.

#include "ui/uiflexlayout.h"

#include "ui/uiwidget.h"

void LayoutFlex(const UIWidgetPtr&) {}
