/*
 * Renders a face twice for the codes 32..255: a first pass measures the bitmaps, which fixes the
 * cell size, and a second draws them into the sheet at that size. Arrays indexed by character code
 * carry sizes, bearings and advances from the first pass to the second and on to the final font
 * metrics. An estimate from the outlines runs before both passes and rejects oversized sheets
 * early. All loads share one FreeType handle, so init must have succeeded before load is called.
 */
#include "graphics/ttfloader.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "util/exception.h"

namespace {

// Non-null only while s_initialized is true; init and terminate change the two together.
FT_Library s_library = nullptr;
bool s_initialized = false;

constexpr int kFirst = 32;
// Code c has its cell at column c % 16 and row c / 16, so all 256 codes have a place and the first
// two rows, codes 0..31, stay undrawn.
constexpr int kCells = 16;

// The sheet would not fit in one texture of the card.
class GlyphSheetTooLarge : public stdext::exception
{
public:
    using stdext::exception::exception;
};

void checkSheetSize(int cellWidth, int cellHeight)
{
    // With a limit of 4096, cells of 256 pixels just fit (16 * 256 = 4096) and cells of 257 throw.
    // A limit of 0 or less switches the check off.
    const int maxTextureSize = g_graphics.getMaxTextureSize();
    const int64_t width = int64_t(cellWidth) * kCells;
    const int64_t height = int64_t(cellHeight) * kCells;
    if (maxTextureSize > 0 && (width > maxTextureSize || height > maxTextureSize))
        throw GlyphSheetTooLarge("the glyph sheet of {}x{} pixels exceeds the maximum texture size of {}", width,
                                 height, maxTextureSize);
}

// Calls fn(c, slot) for each character of the sheet whose glyph loads, in order; one that does
// not load is left out, as a character the face lacks.
template<typename Fn>
void forEachLoadedGlyph(FT_Face face, Fn&& fn)
{
    // A face has a single glyph slot that the next load overwrites, so fn must take what it needs
    // before it returns.
    for (int c = kFirst; c < 256; ++c)
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT) == 0)
            fn(c, face->glyph);
}

// The cell that the largest glyph of the sheet will need, from the glyphs' outlines alone
// (grid-fitted as the renderer does): no bitmap is made, so an absurd size costs nothing.
void checkOutlineCells(FT_Face face, int stroke)
{
    int maxWidth = 0;
    int maxHeight = 0;
    forEachLoadedGlyph(face, [&](int, FT_GlyphSlot slot) {
        int64_t width = 0;
        int64_t height = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            // Outline coordinates are in 1/64 pixel. The maximum rounds up and the minimum down,
            // so partly covered pixels count: xMin -10 and xMax 130 give 3 - (-1) = 4 pixels.
            width = ((int64_t(box.xMax) + 63) >> 6) - (int64_t(box.xMin) >> 6);
            height = ((int64_t(box.yMax) + 63) >> 6) - (int64_t(box.yMin) >> 6);
        } else {
            width = (int64_t(slot->metrics.width) + 63) >> 6;
            height = (int64_t(slot->metrics.height) + 63) >> 6;
        }
        // The stroke grows the glyph on both sides, hence twice its width. The cap of 1 << 24
        // keeps the value within int, also after the margin is added and the sheet size multiplied
        // out.
        maxWidth = int(std::min<int64_t>(std::max<int64_t>(maxWidth, width + 2 * stroke), 1 << 24));
        maxHeight = int(std::min<int64_t>(std::max<int64_t>(maxHeight, height + 2 * stroke), 1 << 24));
    });
    // Uses the same margin of 2 that load adds to its cells.
    checkSheetSize(maxWidth + 2, maxHeight + 2);
}

struct GlyphBitmap
{
    // Borrowed from the StrokedGlyph that returned it, and valid only while that object lives.
    const FT_Bitmap* bitmap = nullptr;
    int left = 0;
    int top = 0;
};

// Coverage of bitmap row j (rows are stored top down for a positive pitch, bottom up for a
// negative one).
const uint8_t* bitmapRow(const FT_Bitmap& bitmap, int j)
{
    const int pitch = bitmap.pitch;
    if (pitch >= 0)
        return bitmap.buffer + size_t(j) * size_t(pitch);
    // With 10 rows and a pitch of -8, row 0 starts at byte 72 and row 9 at byte 0.
    return bitmap.buffer + size_t(int(bitmap.rows) - 1 - j) * size_t(-pitch);
}

// Straight-alpha "over" of (r, g, b) at alpha a onto the sheet pixel.
void blendOver(uint8_t* pixel, int r, int g, int b, int a)
{
    const float sa = float(a) / 255.0f;
    const float da = float(pixel[3]) / 255.0f;
    // White at alpha 128 over opaque black gives a grey of about 128 at full alpha. Over an empty
    // pixel, dividing by outA cancels the weighting by sa, so the colour keeps its value, rounding
    // aside, and does not darken.
    const float outA = (1.0f - sa) * da + sa;
    // Both alphas are zero here, and the division in channel would be by zero.
    if (outA <= 0.0f) {
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        return;
    }
    auto channel = [&](int d, int s) {
        const float v = ((float(d) / 255.0f) * da * (1.0f - sa) + (float(s) / 255.0f) * sa) / outA * 255.0f;
        return uint8_t(std::clamp(v, 0.0f, 255.0f));
    };
    pixel[0] = channel(pixel[0], r);
    pixel[1] = channel(pixel[1], g);
    pixel[2] = channel(pixel[2], b);
    pixel[3] = uint8_t(std::clamp(outA * 255.0f, 0.0f, 255.0f));
}

// Owns the stroked copy of the current glyph slot.
class StrokedGlyph
{
public:
    // Copies the slot, strokes the outer border of the copy and rasterises it. The slot keeps its
    // plain outline, from which load later renders the fill.
    StrokedGlyph(FT_GlyphSlot slot, FT_Stroker stroker)
    {
        if (FT_Get_Glyph(slot, &m_glyph) != 0) {
            m_glyph = nullptr;
            m_copyFailed = true;
            return;
        }
        // FreeType replaces the glyph behind the pointer and frees the old one (last argument 1),
        // so m_glyph remains the one handle to release.
        if (FT_Glyph_StrokeBorder(&m_glyph, stroker, 0, 1) != 0)
            return;
        if (m_glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
            FT_Glyph_To_Bitmap(&m_glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
            return;
        if (m_glyph->format == FT_GLYPH_FORMAT_BITMAP)
            m_ok = true;
    }
    ~StrokedGlyph()
    {
        if (m_glyph)
            FT_Done_Glyph(m_glyph);
    }
    // A copy would free the same glyph a second time.
    StrokedGlyph(const StrokedGlyph&) = delete;
    StrokedGlyph& operator=(const StrokedGlyph&) = delete;

    bool copyFailed() const { return m_copyFailed; }
    bool ok() const { return m_ok; }
    // Call only when ok() is true: the cast holds only for a glyph that has become a bitmap.
    GlyphBitmap bitmap() const
    {
        const auto* bg = reinterpret_cast<FT_BitmapGlyph>(m_glyph);
        return {&bg->bitmap, bg->left, bg->top};
    }

private:
    FT_Glyph m_glyph = nullptr;
    bool m_copyFailed = false;
    bool m_ok = false;
};

std::string lower(std::string text)
{
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// A repeated call does nothing. After a failure the flag stays false, so load refuses to work and
// init may be tried again.
void TTFLoader::init()
{
    if (s_initialized)
        return;
    if (FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        g_logger.error("Failed to initialize FreeType library");
        return;
    }
    s_initialized = true;
}

// Fonts loaded earlier hold no FreeType handle, only pixels and metrics, so they outlive this
// call.
void TTFLoader::terminate()
{
    if (!s_initialized)
        return;
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    s_initialized = false;
}

bool TTFLoader::isInitialized() { return s_initialized; }

std::string TTFLoader::fontName(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    std::string base = file;
    // The folder goes before the extension, so a dot in a folder name is not taken for one:
    // "v1.2/arial" at size 11 gives "arial_11", and "arial_11_s2_000000ff" with an opaque black
    // stroke of 2. Equal file names in different folders give equal font names.
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.resize(dot);
    std::string name = fmt::format("{}_{}", base, size);
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:02x}{:02x}{:02x}{:02x}", strokeWidth, strokeColor.r() & 0xff,
                            strokeColor.g() & 0xff, strokeColor.b() & 0xff, strokeColor.a() & 0xff);
    return name;
}

BitmapFontPtr TTFLoader::load(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    if (!s_initialized) {
        g_logger.error("FreeType library not initialized. Call TTFLoader::init() first");
        return nullptr;
    }

    // Declared outside the try block so that the handlers can release them too.
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    auto release = [&] {
        if (stroker)
            FT_Stroker_Done(stroker);
        if (face)
            FT_Done_Face(face);
        // Cleared after freeing, so a second release does nothing.
        stroker = nullptr;
        face = nullptr;
    };

    try {
        std::string searchName = file;
        // Only this copy is lowered for the extension test; the lookup keeps the given case.
        // "arial" becomes "arial.ttf", while "Arial.OTF" stays as it is.
        const std::string lowered = lower(file);
        if (!endsWith(lowered, ".ttf") && !endsWith(lowered, ".otf"))
            searchName += ".ttf";

        // An absolute name is looked up as it stands; a relative one also under the fonts folders.
        const bool relative = searchName.empty() || searchName.front() != '/';
        const std::array<std::string, 3> candidates{
            searchName, relative ? fmt::format("/data/fonts/ttf/{}", searchName) : std::string(),
            relative ? fmt::format("data/fonts/ttf/{}", searchName) : std::string()};
        std::string path;
        // The first existing candidate wins, so a file at the given name hides one in the fonts
        // folders.
        for (const std::string& candidate : candidates) {
            if (!candidate.empty() && g_resources.fileExists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            g_logger.error("TTF font file not found: {} (searched in /data/fonts/ and other locations)", file);
            return nullptr;
        }

        // FreeType reads the face from this buffer for as long as the face lives.
        const std::string bytes = g_resources.readFileContents(path);
        if (bytes.empty()) {
            g_logger.error("Failed to read TTF file: {}", file);
            return nullptr;
        }
        if (FT_New_Memory_Face(s_library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                               &face) != 0) {
            face = nullptr;
            g_logger.error("Failed to load TTF font: {}", file);
            return nullptr;
        }
        // The sign is tested before the cast, which would turn -1 into a huge size. A width of 0
        // tells FreeType to use the height for both.
        if (size <= 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
            g_logger.error("Failed to set font size: {}", file);
            release();
            return nullptr;
        }

        auto font = std::make_shared<BitmapFont>(fontName(file, size, strokeWidth, strokeColor));

        int stroke = strokeWidth > 0 ? strokeWidth : 0;
        if (stroke > 0) {
            if (FT_Stroker_New(s_library, &stroker) != 0) {
                stroker = nullptr;
                g_logger.error("Failed to create FreeType stroker");
                // A missing stroker is not fatal: the font is built without its outline.
                stroke = 0;
            } else {
                // The radius is in 1/64 pixel: a stroke of 2 is passed as 128.
                FT_Stroker_Set(stroker, FT_Fixed(stroke) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            }
        }

        checkOutlineCells(face, stroke);

        std::array<int, 256> widths{}, heights{}, lefts{}, tops{}, advances{};
        int maxWidth = 0;
        int maxHeight = 0;
        forEachLoadedGlyph(face, [&](int c, FT_GlyphSlot slot) {
            // The advance is in 1/64 pixel and rounds to the nearest: 500 gives 532 / 64 = 8, plus
            // the stroke width.
            const int advance = int((slot->advance.x + 32) / 64) + stroke;
            if (stroke > 0) {
                StrokedGlyph glyph(slot, stroker);
                if (glyph.copyFailed()) {
                    advances[c] = advance;
                    return;
                }
                if (!glyph.ok())
                    return;
                // The bitmap belongs to the local glyph, so only its measures are kept and the
                // second pass strokes again.
                const GlyphBitmap gb = glyph.bitmap();
                widths[c] = int(gb.bitmap->width);
                heights[c] = int(gb.bitmap->rows);
                lefts[c] = gb.left;
                tops[c] = gb.top;
            } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                widths[c] = int(slot->bitmap.width);
                heights[c] = int(slot->bitmap.rows);
                lefts[c] = slot->bitmap_left;
                tops[c] = slot->bitmap_top;
            }
            advances[c] = advance;
            maxWidth = std::max(maxWidth, widths[c]);
            maxHeight = std::max(maxHeight, heights[c]);
        });

        // Glyphs are drawn from the top left corner of their cell, so at least two columns and two
        // rows remain undrawn between neighbours.
        const int cellWidth = maxWidth + 2;
        const int cellHeight = maxHeight + 2;
        // Checked again with the rendered sizes, which decide the real cell, before the sheet is
        // allocated.
        checkSheetSize(cellWidth, cellHeight);
        const int sheetWidth = cellWidth * kCells;
        auto sheet = std::make_shared<Image>(Size(sheetWidth, cellHeight * kCells), 4);
        uint8_t* pixels = sheet->getPixelData();
        auto pixelAt = [&](int x, int y) { return pixels + (size_t(y) * size_t(sheetWidth) + size_t(x)) * 4; };

        std::array<Rect, 256> rects{};
        const int strokeR = strokeColor.r() & 0xff, strokeG = strokeColor.g() & 0xff, strokeB = strokeColor.b() & 0xff;
        const int strokeA = strokeColor.a() & 0xff;
        for (int c = kFirst; c < 256; ++c) {
            const int w = widths[c];
            const int h = heights[c];
            if (w == 0 || h == 0)
                continue;
            // The slot holds only the glyph loaded last, so each character has to be loaded again.
            if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            // For 'A' (65) and cells of 12 x 14, column 1 and row 4 give the corner (12, 56).
            const int x0 = (c % kCells) * cellWidth;
            const int y0 = (c / kCells) * cellHeight;
            rects[c] = Rect(Point(x0, y0), Point(x0 + w - 1, y0 + h - 1));

            if (stroke > 0) {
                StrokedGlyph glyph(slot, stroker);
                int strokeLeft = 0;
                int strokeTop = 0;
                if (glyph.ok()) {
                    const GlyphBitmap gb = glyph.bitmap();
                    strokeLeft = gb.left;
                    strokeTop = gb.top;
                    const FT_Bitmap& bm = *gb.bitmap;
                    // Limited to the measured size, so drawing cannot leave the cell, and by the
                    // pitch, so reading cannot leave the row.
                    const int rows = std::min(h, int(bm.rows));
                    const int cols = std::min({std::abs(bm.pitch), int(bm.width), w});
                    for (int j = 0; j < rows; ++j) {
                        const uint8_t* row = bitmapRow(bm, j);
                        for (int k = 0; k < cols; ++k) {
                            // Adding 127 rounds to the nearest: a stroke alpha of 128 at coverage
                            // 199 gives 100, where plain division gives 99.
                            const int alpha = (strokeA * row[k] + 127) / 255;
                            if (alpha != 0)
                                blendOver(pixelAt(x0 + k, y0 + j), strokeR, strokeG, strokeB, alpha);
                        }
                    }
                }
                // Must follow the stroked copy, since rendering turns the slot's outline into a
                // bitmap. The white fill goes on top, leaving the stroke colour around it.
                if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                    const FT_Bitmap& fb = slot->bitmap;
                    const int fillLeft = slot->bitmap_left;
                    const int fillTop = slot->bitmap_top;
                    // Aligns the two bitmaps by their bearings. Tops count upwards, so that
                    // difference is reversed: lefts of -1 (stroke) and 1 (fill) and tops of 12 and
                    // 10 shift the fill by 2 right and 2 down.
                    const int dx = std::max(0, fillLeft - strokeLeft);
                    const int dy = std::max(0, strokeTop - fillTop);
                    // The opposite case: a fill starting left of or above the stroke loses those
                    // columns or rows, as they lie outside the cell.
                    const int sx = std::max(0, strokeLeft - fillLeft);
                    const int sy = std::max(0, fillTop - strokeTop);
                    const int fillCols = std::min(std::abs(fb.pitch), int(fb.width));
                    for (int j = 0; dy + j < h && sy + j < int(fb.rows); ++j) {
                        const uint8_t* row = bitmapRow(fb, sy + j);
                        for (int k = 0; dx + k < w && sx + k < fillCols; ++k) {
                            const int coverage = row[sx + k];
                            if (coverage != 0)
                                blendOver(pixelAt(x0 + dx + k, y0 + dy + j), 255, 255, 255, coverage);
                        }
                    }
                }
            } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& bm = slot->bitmap;
                const int rows = std::min(h, int(bm.rows));
                const int cols = std::min({std::abs(bm.pitch), int(bm.width), w});
                for (int j = 0; j < rows; ++j) {
                    const uint8_t* row = bitmapRow(bm, j);
                    for (int k = 0; k < cols; ++k) {
                        uint8_t* p = pixelAt(x0 + k, y0 + j);
                        // Nothing lies beneath, so no blending is needed; the colour is white even
                        // at zero coverage and only alpha varies.
                        p[0] = p[1] = p[2] = 255;
                        p[3] = row[k];
                    }
                }
            }
        }

        font->setTexture(makeGlyphSheetTexture(sheet, true));

        const int ascender = int(face->size->metrics.ascender >> 6);
        const int lineHeight = int(face->size->metrics.height >> 6);
        int topLine = 0;
        int bottomLine = 0;
        for (int c = kFirst; c < 256; ++c) {
            if (heights[c] <= 0)
                continue;
            // Distance of the glyph's top below the ascender line, negative for a glyph that rises
            // above it.
            const int t = ascender - tops[c];
            topLine = std::min(topLine, t);
            bottomLine = std::max(bottomLine, t + heights[c]);
        }
        // With ascender 12, line height 15 and one glyph of top 14 and height 18, the lines are -2
        // and 16. The height becomes 18, the offset 2 and the baseline 14, so that glyph starts at
        // y = 0 and none starts above it.
        const int glyphHeight = std::max(lineHeight, bottomLine - topLine);
        const int yOffset = topLine < 0 ? -topLine : 0;
        const int baseline = ascender + yOffset;
        font->setGlyphHeight(glyphHeight);
        font->setFirstGlyph(kFirst);
        font->setYOffset(yOffset);
        font->setGlyphSpacing(Size(0, 0));
        for (int c = 0; c < 256; ++c) {
            const Point offset = heights[c] >= 1 ? Point(lefts[c], baseline - tops[c]) : Point(0, 0);
            int advance = advances[c];
            // Without a usable advance the drawn extent serves: width 7 and left 1 give 8. Codes
            // with no bitmap get 0.
            if (advance <= 0)
                advance = widths[c] >= 1 ? widths[c] + std::max(lefts[c], 0) : 0;
            font->setGlyph(uint8_t(c), rects[c], Size(widths[c], heights[c]), offset, advance);
        }

        // A face without a usable space gets a third of the pixel size, 4 at size 12.
        if (font->getGlyphAdvance(32) <= 0)
            font->setGlyphAdvance(32, size / 3);
        // These special cases follow the loop, which would overwrite them. The space draws nothing
        // but keeps its advance; 10 is one pixel wide and a full line high without moving the pen.
        font->setGlyph(32, font->getGlyphTextureCoords(32), Size(0, 0), Point(0, 0), font->getGlyphAdvance(32));
        font->setGlyphSize(127, Size(1, font->getGlyphSize(127).height()));
        font->setGlyphAdvance(127, 1);
        font->setGlyphSize(10, Size(1, glyphHeight));
        font->setGlyphAdvance(10, 0);

        release();
        return font;
    } catch (const GlyphSheetTooLarge&) {
        // Handlers are tried in order, so this one stands before the general one, which would log
        // the error and return null instead of letting it reach the caller.
        release();
        throw;
    } catch (const std::exception& e) {
        g_logger.error("Exception loading TTF font {}: {}", file, e.what());
        release();
        return nullptr;
    }
}
