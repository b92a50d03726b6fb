#pragma once

// The widget-look tests: the UI test environment plus the CPU side of the draw pools, a font
// built in code and readers of what a widget queued into the user-interface pool.

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmapfont.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/gltestenv.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "luml/lumldocument.h"
#include "support/codefont.h"
#include "uitestenv.h"

class UILookTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The pools make frame buffers and atlases when graphics run: on the hidden context,
        // whatever context an earlier test left current (or none).
        if (g_graphics.isAlive())
            gltest::ensureContext();
        g_drawPool.init();
        font = makeFont();
        g_fonts.setDefaultWidgetFont(font);
    }
    void TearDown() override
    {
        g_fonts.setDefaultWidgetFont(nullptr);
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        UITest::TearDown();
    }

    // Glyphs of 5 x 10 pixels for the letters, digits and punctuation, a space of 3.
    static BitmapFontPtr makeFont() { return makeCodeFont("look"); }

    // A texture of that size without graphics (a decoded one knows its size only once graphics
    // started and told it the card's limit).
    struct SizedTexture : Texture
    {
        explicit SizedTexture(const Size& size) { m_size = size; }
    };
    static TexturePtr texture(const Size& size) { return std::make_shared<SizedTexture>(size); }

    static LUMLNodePtr style(const std::string& body)
    {
        return LUMLDocument::parseString("S\n" + body)->children().front();
    }

    // One queued quad: the rectangle it covers, its texel rectangle (invalid without texture)
    // and the state it was queued with.
    struct Quad
    {
        int order;
        Rect rect;
        Rect src;
        uint32_t color;
        Rect clip;
        float opacity;
        bool transformed;
    };

    // Clears the pool, draws `w` the way the UI manager draws the root, returns the quads.
    static std::vector<Quad> drawn(const UIWidgetPtr& w)
    {
        g_drawPool.select(DrawPoolType::Foreground);
        DrawPool* pool = g_drawPool.getCurrentPool();
        for (int order = 0; order < LastDrawOrder; ++order)
            const_cast<std::vector<DrawObject>&>(pool->getObjects(DrawOrder(order))).clear();
        pool->resetState();
        w->draw(w->getRect(), DrawPoolType::Foreground);
        return quads(pool);
    }

    static std::vector<Quad> quads(DrawPool* pool)
    {
        std::vector<Quad> out;
        for (int order = 0; order < LastDrawOrder; ++order)
            for (const DrawObject& o : pool->getObjects(DrawOrder(order))) {
                if (!o.coords)
                    continue;
                const auto& v = o.coords->vertices();
                const auto& t = o.coords->texCoords();
                for (size_t q = 0; q + 12 <= v.size(); q += 12) {
                    Quad quad{order,
                              Rect(Point(int(v[q]), int(v[q + 1])), Point(int(v[q + 10]) - 1, int(v[q + 11]) - 1)),
                              Rect(),
                              o.state.color.rgba(),
                              o.state.clipRect,
                              o.state.opacity,
                              !(o.state.transformMatrix == Matrix3())};
                    if (q + 12 <= t.size())
                        quad.src = Rect(Point(int(t[q]), int(t[q + 1])), Point(int(t[q + 10]) - 1, int(t[q + 11]) - 1));
                    out.push_back(quad);
                }
            }
        return out;
    }

    BitmapFontPtr font;
};
