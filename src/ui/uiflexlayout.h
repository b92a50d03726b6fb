#pragma once

// The flex layout of widgets built from HTML. Thread: the logic-and-draw (Lua) thread.

#include "ui/declarations.h"

// Lays out the children of a flex or inline-flex container.
void LayoutFlex(const UIWidgetPtr& container);
