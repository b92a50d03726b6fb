// The widget's background, border, icon and image: their setters, the image style attributes,
// texture loading, and the element functions the drawing walk calls. Setters run on the logic
// thread; the element functions run inside the drawing walk and touch only the image's cached
// quads.

#include <cstdint>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/animatedtexture.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"
#include "graphics/texturemanager.h"
#include "ui/uiwidget.h"
#include "ui/uistylechildren.h"
#include "ui/uistylewords.h"
#include "util/crypt.h"
#include "util/path.h"
#include "util/string.h"

// ---------------------------------------------------------------------------------------------
// background

void UIWidget::setBackgroundColor(const Color& color)
{
    // The background colour and rect are members of the widget itself, while border, icon and
    // image values live in the look that editLook() hands out. drawBackground therefore works with
    // a null m_look.
    m_backgroundColor = color;
    repaint();
}

// The rect is relative to the widget. drawBackground adds its top left to the widget's screen
// position and uses its size only while the rect is valid; otherwise the background keeps the
// widget's own size.
void UIWidget::setBackgroundRect(const Rect& rect)
{
    m_backgroundRect = rect;
    repaint();
}

void UIWidget::setBackgroundOffset(const Point& p)
{
    m_backgroundRect.moveTo(p);
    repaint();
}

void UIWidget::setBackgroundOffsetX(int x)
{
    m_backgroundRect.setLeft(x);
    repaint();
}

void UIWidget::setBackgroundOffsetY(int y)
{
    m_backgroundRect.setTop(y);
    repaint();
}

void UIWidget::setBackgroundSize(const Size& s)
{
    m_backgroundRect.setSize(s);
    repaint();
}

void UIWidget::setBackgroundWidth(int w)
{
    m_backgroundRect.setWidth(w);
    repaint();
}

void UIWidget::setBackgroundHeight(int h)
{
    m_backgroundRect.setHeight(h);
    repaint();
}

// ---------------------------------------------------------------------------------------------
// border (top, right, bottom, left)

void UIWidget::setBorderWidth(int w)
{
    // Borders, icon and image share one look. Setters reach it through editLook(), while the
    // drawing functions return early on a null m_look, so code that only reads must check the
    // pointer first.
    for (int& width : editLook().borderWidth)
        width = w;
    updateLayout();
}

void UIWidget::setBorderWidthTop(int w)
{
    editLook().borderWidth[0] = w;
    repaint();
}

void UIWidget::setBorderWidthRight(int w)
{
    editLook().borderWidth[1] = w;
    repaint();
}

void UIWidget::setBorderWidthBottom(int w)
{
    editLook().borderWidth[2] = w;
    repaint();
}

void UIWidget::setBorderWidthLeft(int w)
{
    editLook().borderWidth[3] = w;
    repaint();
}

// drawBorder compares the four colours. Giving all sides one colour lets it use its single draw,
// provided all four widths are above zero as well.
void UIWidget::setBorderColor(const Color& color)
{
    for (Color& c : editLook().borderColor)
        c = color;
    updateLayout();
}

void UIWidget::setBorderColorTop(const Color& color)
{
    editLook().borderColor[0] = color;
    repaint();
}

void UIWidget::setBorderColorRight(const Color& color)
{
    editLook().borderColor[1] = color;
    repaint();
}

void UIWidget::setBorderColorBottom(const Color& color)
{
    editLook().borderColor[2] = color;
    repaint();
}

void UIWidget::setBorderColorLeft(const Color& color)
{
    editLook().borderColor[3] = color;
    repaint();
}

// ---------------------------------------------------------------------------------------------
// icon

void UIWidget::setIcon(const std::string& path)
{
    // The texture is fetched in a later dispatcher event, not in this call. The captured self
    // keeps the widget object alive until then, and the path is copied because the caller's string
    // may be gone.
    g_dispatcher.addEvent([self = self(), path] {
        // The widget may have been destroyed between the call and this event. The strong pointer
        // keeps its memory, not its place in the interface.
        if (self->isDestroyed())
            return;
        // Clearing an icon on a widget without a look has nothing to clear, so editLook() is not
        // called for it.
        if (path.empty() && !self->m_look)
            return;
        ImageLook& look = self->editLook();
        look.icon = path.empty() ? nullptr : g_textures.getTexture(path, false);
        // Only an invalid clip is replaced by the whole icon. A clip set through setIconClip
        // before this event runs is kept.
        if (look.icon && !look.iconClip.isValid())
            look.iconClip = Rect(Point(0, 0), look.icon->getSize());
        repaint();
    });
}

void UIWidget::setIconColor(const Color& color)
{
    editLook().iconColor = color;
    repaint();
}

// A valid rect decides both place and size of the icon, relative to the widget, and makes drawIcon
// ignore the alignment. The clipped part of the icon is drawn into that size.
void UIWidget::setIconRect(const Rect& rect)
{
    editLook().iconRect = rect;
    repaint();
}

void UIWidget::setIconSize(const Size& s)
{
    editLook().iconRect.setSize(s);
    repaint();
}

void UIWidget::setIconWidth(int w)
{
    editLook().iconRect.setWidth(w);
    repaint();
}

void UIWidget::setIconHeight(int h)
{
    editLook().iconRect.setHeight(h);
    repaint();
}

void UIWidget::setIconClip(const Rect& rect)
{
    editLook().iconClip = rect;
    repaint();
}

// The alignment counts only while the icon rect is not valid; drawIcon then draws the icon at the
// size of its clip.
void UIWidget::setIconAlign(int align)
{
    editLook().iconAlign = align;
    repaint();
}

// The offset is added last, whether the icon was placed by its rect or by its alignment.
void UIWidget::setIconOffset(const Point& p)
{
    editLook().iconOffset = p;
    repaint();
}

void UIWidget::setIconOffsetX(int x)
{
    editLook().iconOffset.x = x;
    repaint();
}

void UIWidget::setIconOffsetY(int y)
{
    editLook().iconOffset.y = y;
    repaint();
}

// ---------------------------------------------------------------------------------------------
// image

void UIWidget::setImageClip(const Rect& rect)
{
    // drawImage keeps the finished quads between draws. A value that goes into them, such as this
    // clip, has to invalidate them, or the old quads would go on being drawn.
    editLook().imageClip = rect;
    invalidateImageCoords();
}

void UIWidget::setImageRect(const Rect& rect)
{
    editLook().imageRect = rect;
    invalidateImageCoords();
}

// The offset works without an image size: drawImage moves the destination by the rect's top left
// in any case and replaces the size only when the rect is valid.
void UIWidget::setImageOffset(const Point& p)
{
    editLook().imageRect.moveTo(p);
    invalidateImageCoords();
}

void UIWidget::setImageOffsetX(int x)
{
    editLook().imageRect.setLeft(x);
    invalidateImageCoords();
}

void UIWidget::setImageOffsetY(int y)
{
    editLook().imageRect.setTop(y);
    invalidateImageCoords();
}

void UIWidget::setImageSize(const Size& s)
{
    editLook().imageRect.setSize(s);
    invalidateImageCoords();
}

void UIWidget::setImageWidth(int w)
{
    editLook().imageRect.setWidth(w);
    invalidateImageCoords();
}

void UIWidget::setImageHeight(int h)
{
    editLook().imageRect.setHeight(h);
    invalidateImageCoords();
}

void UIWidget::setImageColor(const Color& color)
{
    editLook().imageColor = color;
    invalidateImageCoords();
}

// Setting any border, even 0, turns on the nine-piece drawing, and no border setter turns it off
// again. With four zero borders only the centre piece has an area; addImagePiece drops the empty
// ones. A bordered image is also tiled, and its fixed ratio setting is not used.
void UIWidget::setImageBorder(int border)
{
    for (int& b : editLook().imageBorder)
        b = border;
    setProp(WidgetProp::ImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderTop(int border)
{
    editLook().imageBorder[0] = border;
    setProp(WidgetProp::ImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderRight(int border)
{
    editLook().imageBorder[1] = border;
    setProp(WidgetProp::ImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderBottom(int border)
{
    editLook().imageBorder[2] = border;
    setProp(WidgetProp::ImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageBorderLeft(int border)
{
    editLook().imageBorder[3] = border;
    setProp(WidgetProp::ImageBordered, true);
    invalidateImageCoords();
}

void UIWidget::setImageFixedRatio(bool on)
{
    setProp(WidgetProp::ImageFixedRatio, on);
    invalidateImageCoords();
}

void UIWidget::setImageRepeated(bool on)
{
    setProp(WidgetProp::ImageRepeated, on);
    invalidateImageCoords();
}

int UIWidget::getImageTextureWidth() const { return look().imageTexture ? look().imageTexture->getWidth() : 0; }

int UIWidget::getImageTextureHeight() const { return look().imageTexture ? look().imageTexture->getHeight() : 0; }

// Loads a texture from a path or from base64 text and hands it to setImageTexture, which deals
// with animation and size. An empty source removes the image without making a look for a widget
// that has none.
void UIWidget::setImageSource(const std::string& source, bool base64)
{
    invalidateImageCoords();
    if (source.empty()) {
        if (m_look) {
            m_look->imageTexture = nullptr;
            m_look->imageSource.clear();
        }
        return;
    }

    // Image data comes from styles and scripts, some of them of outside origin: whatever it
    // holds ends here with at most a logged error, so the rest of a style still applies.
    ImageLook& look = editLook();
    try {
        if (base64) {
            // The limit applies to the encoded text, so an oversized one is refused before any
            // decoding work is done. The previous image is dropped as well.
            if (source.size() > kMaxBase64ImageSize) {
                g_logger.error("widget '{}': base64 image of {} bytes refused (limit {})", m_id, source.size(),
                               kMaxBase64ImageSize);
                look.imageTexture = nullptr;
                return;
            }
            const std::string bytes = g_crypt.base64Decode(source);
            look.imageTexture = bytes.empty() ? nullptr : g_textures.loadTexture(bytes);
            if (!look.imageTexture) {
                g_logger.error("widget '{}': base64 image data could not be decoded", m_id);
                return;
            }
        } else {
            look.imageSource = source;
            // The smooth setting is read at the moment of loading, which is why parseImageStyle
            // applies "image-smooth" before the source.
            look.imageTexture = g_textures.getTexture(source, isImageSmooth());
        }
    } catch (const std::exception& e) {
        g_logger.error("widget '{}': unable to load image: {}", m_id, e.what());
        look.imageTexture = nullptr;
        return;
    }
    // A copy of the pointer is passed on purpose: setImageTexture takes a reference and writes
    // this same field, so without the copy its parameter would change under it.
    setImageTexture(TexturePtr(look.imageTexture));
}

// Stores the texture, restarts its animation and, where the widget has no valid rect or resizes
// itself to the image, takes the size from the texture. A null texture only removes the current
// one and leaves the widget's size alone.
void UIWidget::setImageTexture(const TexturePtr& texture)
{
    invalidateImageCoords();
    if (!texture) {
        if (m_look)
            m_look->imageTexture = nullptr;
        return;
    }
    ImageLook& look = editLook();
    look.imageTexture = texture;

    if (look.imageTexture->isAnimatedTexture()) {
        // With individual animation the widget keeps its own timer and frame, which drawImage
        // passes to the texture. Otherwise the texture object itself is restarted, and with it
        // every other widget that draws the same object.
        if (hasProp(WidgetProp::ImageIndividualAnimation)) {
            look.imageAnimTimer.restart();
            look.imageFrame = 0;
        } else {
            std::static_pointer_cast<AnimatedTexture>(look.imageTexture)->restart();
        }
    }

    const bool autoResize = isImageAutoResize();
    if (m_rect.isValid() && !autoResize)
        return;
    // Each axis is decided alone. Without auto resize, a widget 0 wide and 20 high with a 64x32
    // texture becomes 64x20; with auto resize it becomes 64x32.
    const int width = (m_rect.width() <= 0 || autoResize) ? look.imageTexture->getWidth() : m_rect.width();
    const int height = (m_rect.height() <= 0 || autoResize) ? look.imageTexture->getHeight() : m_rect.height();
    // The HTML layout is told only if setRect returns true and the widget belongs to an element.
    if (setRect(Rect(m_rect.topLeft(), Size(width, height))) && m_htmlNode)
        refreshHtmlAncestors(true);
}

void UIWidget::parseImageStyle(const LUMLNodePtr& styleNode)
{
    const StyleChildren children = styleChildren(*styleNode);
    // A first pass for the smooth setting alone: "image-source" loads its texture with that
    // setting, and the style may list the two in either order.
    for (const LUMLNodePtr& node : children)
        if (const std::string_view tag = node->tag(); tag == "image-smooth")
            setImageSmooth(node->value<bool>());

    // The rest is applied in the order of the nodes, so a later one wins: "image-border" after
    // "image-border-top" overwrites the top side again. Names with the prefix that match no branch
    // are ignored.
    for (const LUMLNodePtr& node : children) {
        const std::string_view tag = node->tag();
        if (tag.size() < 6 || tag.compare(0, 6, "image-") != 0)
            continue;
        if (tag == "image-source") {
            // The text before a colon can mark the kind of source: "base64:QUJD" gives the data
            // "QUJD", while "images/panel" is one piece and is taken as a path. Paths are resolved
            // against the source of the style node; base64 data is passed on unchanged.
            std::vector<std::string> pieces = stdext::split(node->value(), ":");
            if (pieces.empty())
                pieces.emplace_back("none");
            const bool isBase64 = pieces.size() >= 2 && pieces[0] == "base64";
            const std::string source = pieces.size() >= 2 ? pieces[1] : pieces[0];
            if (source.empty() || source == "none")
                setImageSource("", false);
            else
                setImageSource(isBase64 ? source : stdext::resolve_path(source, node->source()), isBase64);
        } else if (tag == "image-offset-x")
            setImageOffsetX(node->value<int>());
        else if (tag == "image-offset-y")
            setImageOffsetY(node->value<int>());
        else if (tag == "image-offset")
            setImageOffset(node->value<Point>());
        else if (tag == "image-width")
            setImageWidth(node->value<int>());
        else if (tag == "image-height")
            setImageHeight(node->value<int>());
        else if (tag == "image-size")
            setImageSize(node->value<Size>());
        else if (tag == "image-rect")
            setImageRect(node->value<Rect>());
        else if (tag == "image-clip")
            setImageClip(node->value<Rect>());
        else if (tag == "image-fixed-ratio")
            setImageFixedRatio(node->value<bool>());
        else if (tag == "image-repeated")
            setImageRepeated(node->value<bool>());
        else if (tag == "image-color")
            setImageColor(node->value<Color>());
        else if (tag == "image-border-top")
            setImageBorderTop(node->value<int>());
        else if (tag == "image-border-right")
            setImageBorderRight(node->value<int>());
        else if (tag == "image-border-bottom")
            setImageBorderBottom(node->value<int>());
        else if (tag == "image-border-left")
            setImageBorderLeft(node->value<int>());
        else if (tag == "image-border")
            setImageBorder(node->value<int>());
        else if (tag == "image-auto-resize")
            setImageAutoResize(node->value<bool>());
        else if (tag == "image-individual-animation")
            setImageIndividualAnimation(node->value<bool>());
    }
}

// ---------------------------------------------------------------------------------------------
// element functions (drawing walk)

namespace {

// Alignment of a rectangle of its own size inside a container; anything but the nine values
// of the alignment words centres.
Rect alignIn(Rect r, const Rect& c, int align)
{
    const int w = r.width(), h = r.height();
    // Corners are inclusive, hence the -1 and +1 terms. A width of 10 in a container from 0 to 99
    // gives cx 49 and x1 45, covering 45 to 54; aligned right it starts at 99 - 10 + 1 = 90.
    const int cx = (c.x1 + c.x2) / 2, cy = (c.y1 + c.y2) / 2;
    int x1 = cx - (w - 1) / 2, y1 = cy - (h - 1) / 2;
    switch (align) {
        case Fw::AlignTopLeft:
            x1 = c.x1;
            y1 = c.y1;
            break;
        case Fw::AlignTopRight:
            x1 = c.x2 - w + 1;
            y1 = c.y1;
            break;
        case Fw::AlignBottomLeft:
            x1 = c.x1;
            y1 = c.y2 - h + 1;
            break;
        case Fw::AlignBottomRight:
            x1 = c.x2 - w + 1;
            y1 = c.y2 - h + 1;
            break;
        // The four one-sided cases set a single axis; the other keeps the centred value computed
        // above.
        case Fw::AlignTopCenter: y1 = c.y1; break;
        case Fw::AlignBottomCenter: y1 = c.y2 - h + 1; break;
        case Fw::AlignLeftCenter: x1 = c.x1; break;
        case Fw::AlignRightCenter: x1 = c.x2 - w + 1; break;
        default: break;
    }
    r.moveTo(Point(x1, y1));
    return r;
}

// Counts the quads a tiled piece needs. Both divisions round up because a cut-off tile at the edge
// still takes a quad: 100x50 filled with 32x32 tiles needs 4 * 2 = 8. An invalid piece counts 0,
// in line with addImagePiece, which skips it.
int64_t tileCount(const Rect& dest, const Rect& src)
{
    if (!dest.isValid() || !src.isValid())
        return 0;
    const int64_t across = (int64_t(dest.width()) + src.width() - 1) / src.width();
    const int64_t down = (int64_t(dest.height()) + src.height() - 1) / src.height();
    return across * down;
}

// The nine pieces of a bordered image: centre, then the corners and edges row by row.
int nineSlice(const Rect& d, const Rect& s, const int border[4], Rect dests[9], Rect srcs[9])
{
    const int t = border[0], rt = border[1], b = border[2], l = border[3];
    // The inner size left between the borders. For a destination 100x40 with borders of 8, W is 84
    // and H is 24, so the centre spans 8 to 91 across and the right column starts at 0 + 8 + 84 =
    // 92. Both can be negative when the borders are larger than the destination.
    const int W = d.width() - l - rt;
    const int H = d.height() - t - b;
    int n = 0;
    // Fills the same slot of both arrays, so a destination and its source always share an index.
    // The arrays must have room for nine entries.
    auto piece = [&](int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2, int sy2) {
        dests[n] = Rect(Point(dx1, dy1), Point(dx2, dy2));
        srcs[n] = Rect(Point(sx1, sy1), Point(sx2, sy2));
        ++n;
    };
    // The product is taken in 64 bits so that large sizes cannot overflow. Two negative sizes also
    // pass this test, but their centre has its corners swapped and is dropped later as invalid.
    if (int64_t(W) * H > 0)
        piece(d.x1 + l, d.y1 + t, d.x2 - rt, d.y2 - b, s.x1 + l, s.y1 + t, s.x2 - rt, s.y2 - b);
    // Corners take equally large source and destination areas, so they are not scaled. The edges
    // between them take the source strip between the borders and fill the length W or H, by tiling
    // or stretching.
    piece(d.x1, d.y1, d.x1 + l - 1, d.y1 + t - 1, s.x1, s.y1, s.x1 + l - 1, s.y1 + t - 1);
    piece(d.x1 + l, d.y1, d.x1 + l + W - 1, d.y1 + t - 1, s.x1 + l, s.y1, s.x2 - rt, s.y1 + t - 1);
    piece(d.x1 + l + W, d.y1, d.x1 + l + W + rt - 1, d.y1 + t - 1, s.x2 - rt + 1, s.y1, s.x2, s.y1 + t - 1);
    piece(d.x1, d.y1 + t, d.x1 + l - 1, d.y1 + t + H - 1, s.x1, s.y1 + t, s.x1 + l - 1, s.y2 - b);
    piece(d.x1 + l + W, d.y1 + t, d.x1 + l + W + rt - 1, d.y1 + t + H - 1, s.x2 - rt + 1, s.y1 + t, s.x2, s.y2 - b);
    piece(d.x1, d.y1 + t + H, d.x1 + l - 1, d.y1 + t + H + b - 1, s.x1, s.y2 - b + 1, s.x1 + l - 1, s.y2);
    piece(d.x1 + l, d.y1 + t + H, d.x1 + l + W - 1, d.y1 + t + H + b - 1, s.x1 + l, s.y2 - b + 1, s.x2 - rt, s.y2);
    piece(d.x1 + l + W, d.y1 + t + H, d.x1 + l + W + rt - 1, d.y1 + t + H + b - 1, s.x2 - rt + 1, s.y2 - b + 1, s.x2,
          s.y2);
    // Either 8 or 9, depending on whether the centre was added; callers must go by this count, not
    // by the array size.
    return n;
}

// The source that gives the destination's proportions, centred in the texture (cover).
Rect fixedRatioSource(const Size& texture, const Rect& d)
{
    const int tw = texture.width(), th = texture.height();
    const int dw = d.width(), dh = d.height();
    // A destination without width or height has no proportions and would divide by zero below, so
    // the whole texture is returned.
    if (dw == 0 || dh == 0)
        return Rect(0, 0, tw, th);
    // The source width that matches the destination's proportions at full texture height. With a
    // 200x100 texture, a 50x50 destination gives n = 100, so columns 50 to 149 are used. A 400x100
    // destination gives 400, more than the texture has; then the full width is kept and the height
    // cut to 50, rows 25 to 74.
    const int64_t n = int64_t(dw) * th / dh;
    if (n > tw) {
        const int m = int(int64_t(dh) * tw / dw);
        if (m < th)
            return Rect(Point(0, (th - m) / 2), Point(tw - 1, (th - m) / 2 + m - 1));
        return Rect(Point(0, 0), Point(tw - 1, m - 1));
    }
    const int ni = int(n);
    return Rect(Point((tw - ni) / 2, 0), Point((tw - ni) / 2 + ni - 1, th - 1));
}

} // namespace

// Adds one piece to the cached quads. The source comes in texture coordinates and is moved to the
// texture's place in the atlas here, on a copy. m_look must exist; drawImage has checked it.
void UIWidget::addImagePiece(const Rect& dest, Rect src, bool tiled, const Point& atlasShift)
{
    if (!dest.isValid() || !src.isValid())
        return;
    src.translate(atlasShift);
    if (tiled)
        m_look->imageCoords.addRepeatedRects(dest, src);
    else
        m_look->imageCoords.addRect(dest, src);
}

void UIWidget::drawBackground(const Rect& screenRect)
{
    if (m_backgroundColor.aF() <= 0.0f)
        return;
    // For a widget at (100, 50) and a background rect at (10, 5) of size 20x20, the filled area
    // starts at (110, 55) and is 20x20.
    Rect dest = screenRect;
    dest.translate(m_backgroundRect.topLeft());
    if (m_backgroundRect.isValid())
        dest.setSize(m_backgroundRect.size());
    // The entries of m_drawOrder are background, image, icon and border, in that order. Each
    // element function goes back to the first order afterwards, so what is drawn next does not
    // inherit this one.
    g_drawPool.setDrawOrder(DrawOrder(m_drawOrder[0]));
    g_drawPool.addFilledRect(dest, m_backgroundColor);
    g_drawPool.setDrawOrder(DrawOrder::First);
}

void UIWidget::drawBorder(const Rect& r)
{
    if (!m_look)
        return;
    g_drawPool.setDrawOrder(DrawOrder(m_drawOrder[3]));
    const int top = m_look->borderWidth[0], right = m_look->borderWidth[1], bottom = m_look->borderWidth[2],
              left = m_look->borderWidth[3];
    const uint32_t colour = m_look->borderColor[0].rgba();
    // One side without width or with another colour sends the border to drawBorderSides, which
    // draws the sides one by one and skips those of zero width.
    if (top > 0 && right > 0 && bottom > 0 && left > 0 && m_look->borderColor[1].rgba() == colour &&
        m_look->borderColor[2].rgba() == colour && m_look->borderColor[3].rgba() == colour) {
        // All four sides alike (the common border): one draw of the same four bars.
        g_drawPool.addBorder(r, {top, right, bottom, left}, m_look->borderColor[0]);
    } else {
        drawBorderSides(r);
    }
    g_drawPool.setDrawOrder(DrawOrder::First);
}

void UIWidget::drawBorderSides(const Rect& r)
{
    if (!m_look)
        return;
    const std::array<int, 4> widths = {m_look->borderWidth[0], m_look->borderWidth[1], m_look->borderWidth[2],
                                       m_look->borderWidth[3]};
    // The bars must come back in the order of the widths passed in, as the loop uses one index for
    // bar, width and colour.
    const std::array<Rect, 4> bars = DrawMethod::borderBars(r, widths);
    for (size_t side = 0; side < bars.size(); ++side)
        if (widths[side] > 0)
            g_drawPool.addFilledRect(bars[side], m_look->borderColor[side]);
}

void UIWidget::drawIcon(const Rect& r)
{
    if (!m_look)
        return;
    if (!m_look->icon)
        return;
    Rect dest;
    if (m_look->iconRect.isValid()) {
        dest = r;
        dest.translate(m_look->iconRect.topLeft());
        dest.setSize(m_look->iconRect.size());
    } else {
        dest = alignIn(Rect(Point(0, 0), m_look->iconClip.size()), r, m_look->iconAlign);
    }
    dest.translate(m_look->iconOffset);
    g_drawPool.setDrawOrder(DrawOrder(m_drawOrder[2]));
    g_drawPool.addTexturedRect(dest, m_look->icon, m_look->iconClip, m_look->iconColor);
    g_drawPool.setDrawOrder(DrawOrder::First);
}

// Draws the image from cached quads. They are rebuilt only when the rect, the atlas region or a
// value that invalidates them has changed; an unchanged widget goes straight to the draw at the
// end.
void UIWidget::drawImage(const Rect& r)
{
    if (!m_look)
        return;
    if (!m_look->imageTexture || !r.isValid())
        return;

    const AtlasRegion* region = m_look->imageTexture->getAtlasRegion();
    // The cached quads contain the region's offset. When the texture enters, leaves or changes its
    // atlas region, they would point at the wrong pixels, so this test has to come before the
    // cached rect is compared.
    if (region != m_look->imageAtlasRegion) {
        m_look->imageAtlasRegion = region;
        invalidateImageCoords();
    }

    if (r != m_look->imageCachedRect) {
        m_look->imageCachedRect = r;
        m_look->imageCoords.clear();
        countCoordsRebuild();

        Rect dest = r;
        // The move is made even for an invalid image rect, so an offset without a size still
        // shifts the image at the widget's full size.
        dest.translate(m_look->imageRect.topLeft());
        if (m_look->imageRect.isValid())
            dest.setSize(m_look->imageRect.size());
        const Size textureSize = m_look->imageTexture->getSize();
        Rect src = m_look->imageClip.isValid() ? m_look->imageClip : Rect(Point(0, 0), textureSize);
        const Point shift = region ? Point(region->x, region->y) : Point(0, 0);
        // A bordered image repeats its edges and centre instead of stretching them, even if
        // repeating was not asked for.
        bool tiled = hasProp(WidgetProp::ImageRepeated) || hasProp(WidgetProp::ImageBordered);

        Rect dests[9], srcs[9];
        int pieces = 1;
        if (hasProp(WidgetProp::ImageBordered)) {
            pieces = nineSlice(dest, src, m_look->imageBorder, dests, srcs);
        } else {
            // The fixed ratio works on the whole texture and replaces the source chosen above, so
            // an image clip has no effect together with it.
            if (isImageFixedRatio())
                src = fixedRatioSource(textureSize, dest);
            dests[0] = dest;
            srcs[0] = src;
        }

        // A tiny piece tiled over a large area would build millions of quads: past the cap
        // the image stretches instead.
        if (tiled) {
            // The sum runs over all pieces, and past the cap all of them are stretched together.
            // As this is inside the rebuild, the warning is logged once per rebuild and not at
            // every draw.
            int64_t quads = 0;
            for (int i = 0; i < pieces; ++i)
                quads += tileCount(dests[i], srcs[i]);
            if (quads > kMaxTiledQuads) {
                g_logger.warning("widget '{}': tiling its image would take {} quads; the image is stretched", m_id,
                                 quads);
                tiled = false;
            }
        }
        for (int i = 0; i < pieces; ++i)
            addImagePiece(dests[i], srcs[i], tiled, shift);
    }

    // A local pointer, so that the current frame can take the texture's place for this draw
    // without changing the look. If no frame comes back, the animated texture itself is drawn.
    TexturePtr texture = m_look->imageTexture;
    if (texture->isAnimatedTexture() && hasProp(WidgetProp::ImageIndividualAnimation)) {
        if (TexturePtr frame = std::static_pointer_cast<AnimatedTexture>(texture)->get(m_look->imageFrame,
                                                                                       m_look->imageAnimTimer))
            texture = std::move(frame);
    }

    g_drawPool.setDrawOrder(DrawOrder(m_drawOrder[1]));
    // The colour is applied at the draw and is not part of the cached quads.
    g_drawPool.addTexturedCoordsBuffer(texture, m_look->imageCoords, m_look->imageColor);
    g_drawPool.setDrawOrder(DrawOrder::First);
}
