#pragma once

// The picture step shared by the item, effect and missile widgets: the thing drawn into an
// off-screen buffer of size x size and that picture scaled into a rectangle. A size past the
// largest texture side the driver takes draws the thing straight into the rectangle instead,
// scaled by the same factor. Runs on the thread that fills the current pool.

#include "game/declarations.h"
#include "graphics/declarations.h"
#include "util/geometry.h"

namespace thingpicture {

// The buffer side for an exact size: at least the sprite size.
int bufferSide(int exactSize);
// Draws `thing` (its displacement and size - sprite size in from the top-left) into `dest`.
void draw(Thing& thing, int side, const Rect& dest, FlipMode flip);

} // namespace thingpicture
