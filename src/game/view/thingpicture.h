#pragma once

// The picture step shared by the item, effect and missile widgets: the thing drawn into an
// off-screen buffer of size x size and that picture scaled into a rectangle. A size past the
// largest texture side the driver takes draws the thing straight into the rectangle instead,
// scaled by the same factor. Also the widget drawing around a picture, which the sprite widget
// shares. Runs on the thread that fills the current pool.

#include "game/declarations.h"
#include "graphics/declarations.h"
#include "ui/uiwidget.h"
#include "util/geometry.h"

namespace thingpicture {

// The buffer side for an exact size: at least the sprite size.
int bufferSide(int exactSize);
// Draws `thing` (its displacement and size - sprite size in from the top-left) into `dest`.
void draw(Thing& thing, int side, const Rect& dest, FlipMode flip);

// The background of a picture widget is drawn only above this opacity.
inline constexpr float MinBackgroundOpacity = 0.003f;

// A picture widget's own drawing, on the foreground pane only: its background (unless it is
// transparent) and image, then `drawPicture()`, then border, icon and text over the picture.
template<typename DrawPicture>
void drawWidget(UIWidget& widget, DrawPoolType drawPane, DrawPicture&& drawPicture)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    const Rect& rect = widget.getRect();
    if (widget.getBackgroundColor().aF() > MinBackgroundOpacity)
        widget.drawBackground(rect);
    widget.drawImage(rect);
    drawPicture();
    widget.drawBorder(rect);
    widget.drawIcon(rect);
    widget.drawText(rect);
}

} // namespace thingpicture
