#pragma once

// The dressed widgets of the interface benchmarks: a grid of 40 x 19 widgets, 25 to a row,
// each with a background, a nine-slice image of `skin`, a 1-pixel border and a 20-character
// text, under `root`.

#include <memory>
#include <string>

#include "ui/uiwidget.h"
#include "util/color.h"

inline void addDressedWidgets(const UIWidgetPtr& root, const std::string& skin, int count)
{
    for (int i = 0; i < count; ++i) {
        auto w = std::make_shared<UIWidget>();
        root->addChild(w);
        w->setRect(Rect((i % 25) * 40, (i / 25) * 19, 40, 19));
        w->setBackgroundColor(Color(20, 20, 40, 255));
        w->setImageSource(skin);
        w->setImageBorder(4);
        w->setBorderWidth(1);
        w->setBorderColor(Color::gray);
        w->setText("twenty characters ok");
    }
}
