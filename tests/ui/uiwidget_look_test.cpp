// How a widget looks: the base style attributes and their word parsers, and what the drawing
// walk queues into the user-interface pool (background, image, icon, border, clipping, opacity,
// rotation), and a steady frame of widgets built without touching the heap.

#include <cmath>
#include <functional>

#include "graphics/framebuffer.h"
#include "support/allocationwatch.h"
#include "support/png_writer.h"
#include "ui/uianchorlayout.h"
#include "ui/uistylewords.h"
#include "uilooktestenv.h"
#include "util/crypt.h"

namespace {

using W = UIWidgetPtr;

} // namespace

// Each case styles a fresh 10 x 10 widget and then asks it one question. A value the parser cannot
// use must fall back or be clamped without the style being reported as failed, so a case has to
// pass both checks at the end of the loop.
TEST_F(UILookTest, BaseAttributesTable)
{
    struct Case
    {
        // Body of the style node. The loop indents just the first line, so a case with several
        // attributes has to carry the two spaces for its later lines itself.
        const char* style;
        std::function<bool(const W&)> holds;
    };
    // The draw-order rows fit a narrowing to eight bits followed by a cap at 4: 260 becomes 4, 256
    // becomes 0, and -1 becomes 255 and then 4.
    const std::vector<Case> cases = {
        {"background-draw-order: 7", [](const W& w) { return w->getBackgroundDrawOrder() == 4; }},
        {"background-draw-order: -1", [](const W& w) { return w->getBackgroundDrawOrder() == 4; }},
        {"background-draw-order: 260", [](const W& w) { return w->getBackgroundDrawOrder() == 4; }},
        {"background-draw-order: 256", [](const W& w) { return w->getBackgroundDrawOrder() == 0; }},
        {"icon-draw-order: 3\n  text-draw-order: 9",
         [](const W& w) { return w->getIconDrawOrder() == 3 && w->getTextDrawOrder() == 4; }},
        {"min-width: 10.5px", [](const W& w) { return w->getMinWidth() == 11; }},
        {"max-height: abc", [](const W& w) { return w->getMaxHeight() == 0; }},
        {"border: 1px solid #ff0000",
         [](const W& w) {
             // The shorthand reaches all sides, so sampling a width on two of them and the colour
             // on a third is enough; the word "solid" is accepted and changes nothing checked
             // here.
             return w->getBorderTopWidth() == 1 && w->getBorderLeftWidth() == 1 &&
                    w->getBorderRightColor() == Color::red;
         }},
        {"border: thick blue",
         [](const W& w) { return w->getBorderBottomWidth() == 3 && w->getBorderTopColor() == Color::blue; }},
        {"border: 2 red\n  border: none",
         [](const W& w) { return w->getBorderTopWidth() == 0 && w->getBorderLeftColor() == Color::alpha; }},
        {"margin: 1 2",
         [](const W& w) {
             // Two values mean vertical then horizontal. With five values margin still uses the
             // first four, whereas padding, a few rows below, ignores the whole line and stays 0.
             return w->getMarginTop() == 1 && w->getMarginRight() == 2 && w->getMarginBottom() == 1 &&
                    w->getMarginLeft() == 2;
         }},
        {"margin: auto 5",
         [](const W& w) {
             // The first value goes to top and bottom, which are flagged auto while the top margin
             // reads as 0; the 5 goes to left and right.
             return w->isMarginAuto(0) && w->isMarginAuto(1) && w->getMarginTop() == 0 && w->getMarginLeft() == 5 &&
                    w->getMarginRight() == 5;
         }},
        {"margin: 1 2 3 4 5",
         [](const W& w) { return w->getMarginTop() == 1 && w->getMarginRight() == 2 && w->getMarginLeft() == 4; }},
        {"padding: 1 2 3",
         [](const W& w) { return w->getPaddingTop() == 1 && w->getPaddingLeft() == 2 && w->getPaddingBottom() == 3; }},
        {"padding: 1 2 3 4 5", [](const W& w) { return w->getPaddingTop() == 0 && w->getPaddingLeft() == 0; }},
        {"flex: auto",
         [](const W& w) { return w->getFlexGrow() == 1 && w->getFlexShrink() == 1 && w->getFlexBasisUnit() == 0; }},
        {"flex: 3",
         [](const W& w) { return w->getFlexGrow() == 3 && w->getFlexShrink() == 1 && w->getFlexBasisUnit() == 1; }},
        {"flex: 1 30%",
         [](const W& w) { return w->getFlexGrow() == 1 && w->getFlexBasisUnit() == 2 && w->getFlexBasis() == 30; }},
        {"flex: 10px",
         [](const W& w) { return w->getFlexGrow() == 0 && w->getFlexBasisUnit() == 1 && w->getFlexBasis() == 10; }},
        {"flex-basis: abc", [](const W& w) { return w->getFlexBasisUnit() == 0; }},
        {"gap: Normal", [](const W& w) { return w->getRowGap() == 0 && w->getColumnGap() == 0; }},
        {"gap: 1.5", [](const W& w) { return w->getRowGap() == 2; }},
        {"row-gap: 12px", [](const W& w) { return w->getRowGap() == 12 && w->getColumnGap() == 0; }},
        {"flex-flow: column wrap", [](const W& w) { return w->getFlexDirection() == 2 && w->getFlexWrap() == 1; }},
        {"order: 3", [](const W& w) { return w->getOrder() == 3; }},
        {"display: FLEX", [](const W& w) { return w->getDisplay() == DisplayType::Flex; }},
        {"visibility: Visible", [](const W& w) { return w->isHidden(); }},
        {"icon-align: Top Left", [](const W& w) { return w->getIconAlign() == 5; }},
        {"icon-align: middle", [](const W& w) { return w->getIconAlign() == 0; }},
        {"Width: 40", [](const W& w) { return w->getWidth() == 10; }},
        {"opacity: 3\n  rotation: 45", [](const W& w) { return w->getOpacity() == 1.0f && w->getRotation() == 45.0f; }},
        {"background: #00ff0080\n  background-offset-y: 5",
         [](const W& w) {
             // Eight hex digits carry alpha last, 0x80 being 128. Setting one offset axis must
             // leave the other at 0.
             return w->getBackgroundColor() == Color(0, 255, 0, 128) && w->getBackgroundOffsetY() == 5 &&
                    w->getBackgroundOffsetX() == 0;
         }},
        {"image-offset: 3 4\n  image-size: 5 6", [](const W& w) { return w->getImageRect() == Rect(3, 4, 5, 6); }},
        {"events: text-click nonsense", [](const W& w) { return w->hasEventListener(Fw::TextClickEvent); }},
    };
    for (const Case& c : cases) {
        // A new widget for each case, so that no attribute of an earlier row can satisfy a later
        // one.
        const W w = make(root, "w", Rect(0, 0, 10, 10));
        // logged() searches the history, so a message left by the previous case would be taken for
        // one of this case.
        g_logger.clearHistory();
        w->applyStyle(style(std::string("  ") + c.style + "\n"));
        EXPECT_TRUE(c.holds(w)) << c.style;
        EXPECT_FALSE(logged("failed to apply style")) << c.style;
        w->destroy();
    }
}

// Attributes are applied in the order they are written, and the first one that throws ends the
// run: what came before it stays on the widget, what follows is never reached.
TEST_F(UILookTest, AFailingAttributeKeepsTheEarlierOnesAndSkipsTheRest)
{
    // Attribute line and the message it has to leave in the log.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"border: solid red", "border param must include width and color"},
        {"order: x", "failed to cast node value 'x'"},
        {"display: flexbox", "Invalid display value 'flexbox'"},
        {"layout: spiral", "cannot determine layout type"},
    };
    for (const auto& [attribute, message] : failures) {
        const W w = make(root, "w", Rect(0, 0, 10, 10));
        g_logger.clearHistory();
        // The failing line sits between opacity and rotation, so the two sides of it show where
        // the application stopped. The values differ from the defaults checked below.
        w->applyStyle(style("  opacity: 0.5\n  " + attribute + "\n  rotation: 90\n  text: later\n"));
        EXPECT_TRUE(logged(message)) << attribute;
        EXPECT_EQ(w->getOpacity(), 0.5f) << attribute;
        EXPECT_EQ(w->getRotation(), 0.0f) << attribute;
        EXPECT_EQ(w->getText(), "") << attribute;
        w->destroy();
    }
}

// A bad anchor key is reported with its file and line and skipped alone: one misspelt edge
// used to drop the rest of the style, and the widget drew nothing.
TEST_F(UILookTest, ABadAnchorKeySkipsOnlyItself)
{
    // One fault per row: a target without an edge, an unknown edge of the widget itself, and an
    // edge that the target does not have.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"anchors.left: parent", "invalid anchor description"},
        {"anchors.lefft: parent.left", "invalid anchor edge"},
        {"anchors.left: parent.middle", "invalid anchor target edge"},
    };
    for (const auto& [attribute, message] : failures) {
        const W w = make(root, "w", Rect(0, 0, 10, 10));
        g_logger.clearHistory();
        w->applyStyle(LUMLDocument::parseString("S\n  opacity: 0.5\n  " + attribute +
                                                    "\n  rotation: 90\n  text: later\n  image-source: /none\n",
                                                "/mods/look.luml")
                          ->children()
                          .front());
        EXPECT_TRUE(logged("failed to apply style to widget 'w': LUML error in '/mods/look.luml:3': " + message))
            << attribute;
        EXPECT_EQ(w->getOpacity(), 0.5f) << attribute;
        // The three attributes after the bad key must all arrive; that is the difference from the
        // test above, where one failure drops the rest.
        EXPECT_EQ(w->getRotation(), 90.0f) << attribute;
        EXPECT_EQ(w->getText(), "later") << attribute;
        EXPECT_EQ(w->getImageSource(), "/none") << attribute;
        w->destroy();
    }
}

TEST_F(UILookTest, AnchorsAndLayoutKeys)
{
    const W w = make(root, "w");
    w->applyStyle(style("  anchors.left: parent.left\n  anchors.top: parent.top\n  size: 20 20\n"));
    // Anchors are resolved by the layout on a later poll, so the rectangle is read after it.
    poll();
    EXPECT_EQ(w->getRect(), Rect(0, 0, 20, 20));
    w->applyStyle(style("  anchors.left: none\n"));
    // "none" takes the edge off again, and the type reads 0 at once without another poll.
    EXPECT_EQ(w->getAnchorType(Fw::AnchorLeft), 0);

    // Built without make(), so it has no parent for the anchor to refer to.
    const W lone = std::make_shared<UIWidget>();
    g_logger.clearHistory();
    lone->applyStyle(style("  anchors.left: parent.left\n"));
    EXPECT_TRUE(logged("cannot create anchor, there is no parent widget!"));

    const W child = make(w, "child");
    w->applyStyle(style("  layout: anchor\n"));
    EXPECT_TRUE(w->getLayout() && w->getLayout()->isUIAnchorLayout());
    g_logger.clearHistory();
    const W bare = make(root, "bare");
    // A layout node with settings but no type is not an error: on a widget without a layout it
    // creates none and logs no failure.
    bare->applyStyle(style("  layout\n    spacing: 2\n"));
    EXPECT_FALSE(bare->getLayout());
    EXPECT_FALSE(logged("failed to apply style"));
}

// The two prefixes differ when a style is applied again: a handler given with @ is kept from the
// first time, a value given with & is evaluated anew.
TEST_F(UILookTest, LuaFieldsAtCompiledOnceAmpersandEveryTime)
{
    const W w = make(root, "w");
    run("calls = 0");
    // "#abc" has to come through as that text and not as a Lua length expression, so colours can
    // be written without quotes.
    const LUMLNodePtr first = style("  @onProbe: |\n    calls = calls + 1\n  &total: 1 + 2\n  &tag: #abc\n");
    w->applyStyle(first);
    // Spoils the value, so that the 3 expected below can come from nothing but the second
    // application.
    run("w.total = 0");
    // Same handler name with another body. Had it replaced the first, the single call would leave
    // calls at 100 instead of 1.
    const LUMLNodePtr second = style("  @onProbe: |\n    calls = calls + 100\n  &total: 1 + 2\n");
    w->applyStyle(second);
    run("w.onProbe()");
    EXPECT_EQ(eval<int>("calls"), 1);
    EXPECT_EQ(eval<int>("w.total"), 3);
    EXPECT_EQ(eval<std::string>("w.tag"), "#abc");
}

TEST(UIStyleWords, Parsers)
{
    EXPECT_EQ(translateAlignment("Bottom Right"), 10);
    EXPECT_EQ(translateAlignment("center"), 48);
    // Leading blanks, capitals and the space between the words are all tolerated.
    EXPECT_EQ(translateAnchorEdge(" Horizontal Center"), 6);
    EXPECT_EQ(parseLengthUnit("fit-content"), LengthUnit::FitContent);
    EXPECT_EQ(parseLengthUnit("2em"), LengthUnit::Em);
    EXPECT_EQ(parseLengthUnit("12"), LengthUnit::Px);
    // An unknown word gives a fallback value here; it does not throw.
    EXPECT_EQ(parseAlignSelf("weird"), 1);
    // The pair is unit and amount. Unit 2 is the percentage, as in the "flex: 1 30%" row of the
    // table above.
    EXPECT_EQ(parseFlexBasis("50%"), (std::pair<uint8_t, float>{2, 50.0f}));
    int i = 0;
    float f = 0;
    // The whole text must be a number of the wanted kind: a fraction is refused for an integer,
    // not cut down to 1.
    EXPECT_FALSE(parseIntText("1.5", i));
    // strtof would accept both "inf" and hexadecimal text, so these two lines pin down that the
    // parser is stricter than the C library.
    EXPECT_FALSE(parseFloatText("inf", f));
    EXPECT_FALSE(parseFloatText("0x10", f));
    EXPECT_TRUE(parseFloatText("-2.5", f));
    EXPECT_EQ(f, -2.5f);
}

// ---------------------------------------------------------------------------------------------
// drawing

TEST_F(UILookTest, BorderEdgesInTheirColoursLeftLast)
{
    const W w = make(root, "w", Rect(0, 0, 10, 10));
    // Sides without a width queue nothing, hence two quads and not four. Corners given as two
    // points are inclusive: a top width of 2 covers rows 0 to 1, a left width of 3 columns 0 to 2.
    // They share the corner, where the left one, queued later, wins.
    w->setBorderWidthTop(2);
    w->setBorderWidthLeft(3);
    w->setBorderColorTop(Color::red);
    w->setBorderColorLeft(Color::blue);
    const auto q = drawn(w);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].rect, Rect(Point(0, 0), Point(9, 1)));
    EXPECT_EQ(q[0].color, Color::red.rgba());
    EXPECT_EQ(q[1].rect, Rect(Point(0, 0), Point(2, 9)));
    EXPECT_EQ(q[1].color, Color::blue.rgba());
}

TEST_F(UILookTest, ElementsInDrawOrderLists)
{
    const W w = make(root, "w", Rect(0, 0, 10, 10));
    w->setBackgroundColor(Color::green);
    w->setBackgroundOffsetY(5);
    w->setBorderWidth(1);
    w->setBorderColor(Color::red);
    // Without this the background would share order 0 with the border, and its place in the queue
    // would not show that the order lists are respected.
    w->setBackgroundDrawOrder(2);
    const auto q = drawn(w);
    // Four border bars and one background.
    ASSERT_EQ(q.size(), 5u);
    // The border (order 0) comes first, the background last and 5 pixels lower.
    EXPECT_EQ(q[0].order, 0);
    EXPECT_EQ(q.back().order, 2);
    EXPECT_EQ(q.back().rect, Rect(0, 5, 10, 10));
    // The walk must put the pool's current order back, or whatever is drawn next would land in the
    // widget's last list.
    EXPECT_EQ(g_drawPool.getDrawOrder(), DrawOrder::First);
}

TEST_F(UILookTest, NineSliceAndFixedRatioSources)
{
    const W w = make(root, "w", Rect(0, 0, 10, 20));
    w->setImageTexture(texture(Size(20, 20)));
    w->setImageBorderLeft(8);
    w->setImageBorderRight(8);
    // Middle width 10 - 16 < 0: no centre; with no top or bottom border only the left and
    // right edges are valid, the right one starting at 0 + 8 - 6 and overlapping the left.
    auto q = drawn(w);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].rect, Rect(Point(0, 0), Point(7, 19)));
    EXPECT_EQ(q[0].src, Rect(Point(0, 0), Point(7, 19)));
    // The source keeps its true place, 20 - 8 = 12 to 19, although the target has moved left over
    // the other edge.
    EXPECT_EQ(q[1].rect, Rect(Point(2, 0), Point(9, 19)));
    EXPECT_EQ(q[1].src, Rect(Point(12, 0), Point(19, 19)));

    const W r = make(root, "r", Rect(0, 0, 50, 50));
    r->setImageTexture(texture(Size(100, 50)));
    // This clip must not survive: the fixed ratio computes its own source rectangle from the whole
    // texture.
    r->setImageClip(Rect(1, 1, 2, 2));
    r->setImageFixedRatio(true);
    q = drawn(r);
    ASSERT_EQ(q.size(), 1u);
    // A square widget takes a square out of the 100 x 50 texture: 50 x 50, centred, so it starts
    // at (100 - 50) / 2 = 25.
    EXPECT_EQ(q[0].src, Rect(Point(25, 0), Point(74, 49)));
    // Still square, so the source stays the same although the target has doubled.
    r->resize(100, 100);
    q = drawn(r);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].src, Rect(Point(25, 0), Point(74, 49)));

    // Plain image borders of 0 switch to tiling: a 4 x 4 texture repeats over 10 x 10.
    const W t = make(root, "t", Rect(0, 0, 10, 10));
    t->setImageTexture(texture(Size(4, 4)));
    t->setImageBorder(0);
    // Each axis needs tiles of 4, 4 and a cut one of 2, so 3 x 3 quads.
    EXPECT_EQ(drawn(t).size(), 9u);
}

TEST_F(UILookTest, TilingIsCappedAndRebuildsOnlyOnChange)
{
    // One texel repeated over this area would take a million tiles. Beyond the cap the image is
    // drawn as a single stretched quad and a message says so.
    const W w = make(root, "w", Rect(0, 0, 1000, 1000));
    w->setImageTexture(texture(Size(1, 1)));
    w->setImageRepeated(true);
    g_logger.clearHistory();
    EXPECT_EQ(drawn(w).size(), 1u);
    EXPECT_TRUE(logged("the image is stretched"));

    // The counter belongs to the class, not to this widget, so only its difference means anything.
    // It is read after the first draw, which has already built the quads.
    const uint64_t before = UIWidget::getCoordsRebuildCount();
    drawn(w);
    EXPECT_EQ(UIWidget::getCoordsRebuildCount(), before);
    // Even a colour change marks the cached quads stale, and it costs exactly one rebuild.
    w->setImageColor(Color::red);
    drawn(w);
    EXPECT_EQ(UIWidget::getCoordsRebuildCount(), before + 1);
}

TEST_F(UILookTest, Base64ImagesLoadOrFailQuietly)
{
    REQUIRE_GL(); // decoded textures learn their size limit from the card
    fixtures::PngSpec png;
    png.width = 6;
    png.height = 3;
    // Four bytes per pixel, all 255.
    png.samples.assign(6 * 3 * 4, 255);
    const std::string data = g_crypt.base64Encode(fixtures::writePng(png));

    const W w = make(root, "w");
    w->applyStyle(style("  image-source: base64:" + data + "\n"));
    EXPECT_EQ(w->getImageTextureWidth(), 6);
    // The widget was given no size, so it takes that of the decoded picture.
    EXPECT_EQ(w->getSize(), Size(6, 3));
    // The encoded data is not kept as the source; the getter stays empty.
    EXPECT_EQ(w->getImageSource(), "");

    g_logger.clearHistory();
    // Bad data counts as a missing image and not as a failing attribute: the earlier texture goes,
    // one message is logged, and the opacity behind it is still applied.
    w->applyStyle(style("  image-source: base64:!!notbase64!!\n  opacity: 0.5\n"));
    EXPECT_EQ(w->getImageTextureWidth(), 0);
    EXPECT_EQ(loggedCount("base64 image data could not be decoded"), 1);
    EXPECT_EQ(w->getOpacity(), 0.5f);

    g_logger.clearHistory();
    // Just past the limit, where the text is refused for its length.
    w->setImageSource(std::string(UIWidget::kMaxBase64ImageSize + 4, 'A'), true);
    EXPECT_TRUE(logged("refused"));
    EXPECT_EQ(w->getImageTextureWidth(), 0);

    w->applyStyle(style("  image-source: base64:" + data + "\n  image-source: none\n"));
    EXPECT_EQ(w->getImageTextureWidth(), 0);
}

TEST_F(UILookTest, IconLoadsOnTheNextPollUnlessTheWidgetIsGone)
{
    REQUIRE_GL(); // decoded textures learn their size limit from the card
    gltest::ResourceScope files;
    fixtures::PngSpec png;
    png.width = 6;
    png.height = 4;
    png.samples.assign(6 * 4 * 4, 255);
    files.write("icon.png", fixtures::writePng(png));

    const W w = make(root, "w", Rect(0, 0, 20, 20));
    w->setIcon("/icon.png");
    EXPECT_FALSE(w->getIconTexture()); // queued, not loaded
    EXPECT_TRUE(drawn(w).empty());
    poll();
    ASSERT_TRUE(w->getIconTexture());
    EXPECT_EQ(w->getIconClip(), Rect(0, 0, 6, 4)); // the whole texture
    auto q = drawn(w);
    ASSERT_EQ(q.size(), 1u);
    // (20 - 6) / 2 = 7 across and (20 - 4) / 2 = 8 down.
    EXPECT_EQ(q[0].rect, Rect(7, 8, 6, 4)); // centred
    EXPECT_EQ(q[0].src, Rect(0, 0, 6, 4));

    // A clip of its own stays through the next load; an empty path takes the icon away.
    w->setIconClip(Rect(1, 1, 2, 2));
    w->setIcon("/icon.png");
    poll();
    EXPECT_EQ(w->getIconClip(), Rect(1, 1, 2, 2));
    w->setIcon("");
    poll();
    EXPECT_FALSE(w->getIconTexture());
    EXPECT_TRUE(drawn(w).empty());

    const W gone = make(root, "gone", Rect(0, 0, 20, 20));
    gone->setIcon("/icon.png");
    // Destroyed between the request and the poll that would serve it. The local pointer keeps the
    // object alive, so it can still be asked whether the load touched it.
    gone->destroy();
    poll();
    EXPECT_FALSE(gone->getIconTexture());
    EXPECT_FALSE(gone->getIconClip().isValid());
}

TEST_F(UILookTest, OpacityIsTheSmallestAlongThePath)
{
    const W parent = make(root, "parent", Rect(0, 0, 100, 100));
    parent->setOpacity(0.5f);
    parent->setBackgroundColor(Color::red);
    const W a = make(parent, "a", Rect(0, 0, 10, 10));
    // The smaller value wins and they are not multiplied: this one shows at 0.5, not at 0.4, while
    // 0.2 below goes under its parent's 0.5.
    a->setOpacity(0.8f);
    a->setBackgroundColor(Color::green);
    const W b = make(parent, "b", Rect(10, 0, 10, 10));
    b->setOpacity(0.2f);
    b->setBackgroundColor(Color::blue);
    const W faint = make(parent, "faint", Rect(20, 0, 10, 10));
    // At 0.003 a widget is skipped together with its children, so "under" queues nothing either;
    // at 0.0031 it is still drawn. That leaves four quads: parent, a, b and seen.
    faint->setOpacity(0.003f);
    faint->setBackgroundColor(Color::white);
    make(faint, "under", Rect(20, 0, 5, 5))->setBackgroundColor(Color::white);
    const W seen = make(parent, "seen", Rect(30, 0, 10, 10));
    seen->setOpacity(0.0031f);
    seen->setBackgroundColor(Color::white);

    const auto q = drawn(root);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].opacity, 0.5f); // the parent's own background
    EXPECT_FLOAT_EQ(q[1].opacity, 0.5f);
    EXPECT_FLOAT_EQ(q[2].opacity, 0.2f);
    EXPECT_FLOAT_EQ(q[3].opacity, 0.0031f);
    // The pool's opacity is back at full after the walk, so it does not leak into later drawing.
    EXPECT_FLOAT_EQ(g_drawPool.getOpacity(), 1.0f);
}

TEST_F(UILookTest, RotationPushesATransformUnlessZero)
{
    const W w = make(root, "w", Rect(0, 0, 10, 10));
    w->setBackgroundColor(Color::red);
    make(w, "child", Rect(0, 0, 4, 4))->setBackgroundColor(Color::blue);
    // A full turn looks like no rotation, but the test is for exactly zero, so 360 still pushes a
    // transform.
    for (const float degrees : {360.0f, 0.0f}) {
        w->setRotation(degrees);
        const auto q = drawn(w);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(q[0].transformed, degrees != 0.0f) << degrees;
        // The child has no rotation of its own and is drawn under its parent's transform.
        EXPECT_EQ(q[1].transformed, degrees != 0.0f) << degrees;
        // Pushed transforms are popped again: the matrix is the identity once the walk is over.
        EXPECT_EQ(g_drawPool.getCurrentPool()->getCurrentState().transformMatrix, Matrix3());
    }
}

TEST_F(UILookTest, ClipsNestInsideTheClipInForce)
{
    const W outer = make(root, "outer", Rect(0, 0, 50, 50));
    outer->setClipping(true);
    outer->setPadding(5);
    const W inner = make(outer, "inner", Rect(30, 30, 40, 40));
    inner->setClipping(true);
    inner->setBackgroundColor(Color::red);
    const W leaf = make(inner, "leaf", Rect(30, 30, 40, 40));
    leaf->setBackgroundColor(Color::blue);

    auto q = drawn(root);
    ASSERT_EQ(q.size(), 2u);
    // The inner widget's own clip stays inside the outer padding box (5..44).
    EXPECT_EQ(q[0].clip, Rect(Point(30, 30), Point(44, 44)));
    // The leaf reaches to 69 like its parent, yet gets the intersection of both clips and not just
    // the nearest one.
    EXPECT_EQ(q[1].clip, Rect(Point(30, 30), Point(44, 44)));

    // A clipping widget whose padding box misses what is visible of it draws no children:
    // an empty clip would mean "no clip" to the pool.
    inner->setPadding(0);
    // More padding than the 40 pixels of width leaves no padding box. The widget's own background
    // is drawn under the outer clip and remains; the leaf goes.
    inner->setPaddingLeft(60);
    q = drawn(root);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].color, Color::red.rgba());
    EXPECT_FALSE(g_drawPool.getClipRect().isValid());
}

TEST_F(UILookTest, NestedClipsOnScreen)
{
    REQUIRE_GL();
    g_drawPool.terminate();
    g_drawPool.init(); // again, now with frame buffers
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    ui->resize(Size(32, 32));

    // Stands outside the root and is drawn by hand below, so it is also destroyed by hand at the
    // end.
    const W outer = std::make_shared<UIWidget>();
    outer->setRect(Rect(0, 0, 32, 32));
    outer->setClipping(true);
    outer->setPadding(4);
    outer->setBackgroundColor(Color::red);
    const W inner = make(outer, "inner", Rect(20, 20, 20, 20));
    inner->setClipping(true);
    const W leaf = make(inner, "leaf", Rect(20, 20, 20, 20));
    leaf->setBackgroundColor(Color::green);

    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { outer->draw(outer->getRect(), DrawPoolType::Foreground); });
    g_drawPool.draw();
    const FrameBuffer& fb = *ui->getFrameBuffer();
    // OpenGL counts rows from the bottom, so y is turned over: row 24 of 32 is read at 7. The
    // binding is put back to the one FrameBuffer tracks, so that its record stays true.
    const auto pixel = [&](int x, int y) {
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        uint8_t p[4] = {};
        glReadPixels(x, fb.getSize().height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        return Color(p[0], p[1], p[2], p[3]);
    };
    // The outer padding box runs from 4 to 27. The leaf covers both 24 and 29, but 29 lies outside
    // the box and must show the outer background.
    EXPECT_EQ(pixel(24, 24), Color::green);
    EXPECT_EQ(pixel(29, 29), Color::red) << "the leaf shows outside the outer padding box";
    EXPECT_EQ(pixel(2, 2), Color::red);
    outer->destroy();
}

// Once the pool's lists and buffers and the widgets' quads have reached their size, the fill of
// an interface that does not change (widgets with a background, a nine-slice image, a border and
// a text each, in rows) is made on the heap's old blocks: counted through the sanitizer's hook
// over a steady frame, it allocates nothing, while it still queues every widget's quads.
TEST_F(UILookTest, ASteadyFrameOfWidgetsBuildsWithoutTouchingTheHeap)
{
    if (!allocationwatch::install())
        GTEST_SKIP() << "allocations are counted through the address sanitizer's hook";
    // One texture shared by all widgets.
    const TexturePtr skin = texture(Size(16, 16));
    for (int i = 0; i < 24; ++i) {
        // Six to a row without overlap; number 7, for instance, stands at (60, 20).
        const W w = make(root, "w" + std::to_string(i), Rect((i % 6) * 60, (i / 6) * 20, 60, 20));
        w->setBackgroundColor(Color(20, 20, 40, 255));
        w->setImageTexture(skin);
        w->setImageBorder(4);
        w->setBorderWidth(1);
        w->setBorderColor(Color::gray);
        w->setText("steady text " + std::to_string(i));
    }
    // Lets work queued by the setup finish before the frames, so it cannot allocate inside a
    // counted one.
    poll();
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    // A frame: the pool refilled (forced, as a change elsewhere would) and its list taken, as
    // the render side takes it.
    const auto build = [&] {
        // Without the forced refresh an unchanged pool need not be filled again, and the count
        // would be zero for the wrong reason.
        pool->repaint();
        g_ui.render(DrawPoolType::Foreground);
    };
    for (int warm = 0; warm < 4; ++warm) {
        build();
        // The list is taken after each build, as in the counted frames, so that the warm-up goes
        // through the same buffers they will use.
        pool->takeReadyList();
    }
    for (int steady = 0; steady < 2; ++steady) {
        // countDuring runs the build itself; taking the list comes afterwards and is not counted.
        EXPECT_EQ(allocationwatch::countDuring(build), 0u) << "steady frame " << steady;
        ASSERT_TRUE(pool->takeReadyList());
        // Guards against a frame that allocates nothing because it draws nothing. The bound is 24
        // widgets x 7 quads x 6 vertices = 1008.
        size_t vertices = 0;
        for (const DrawObject& o : pool->getReplayList())
            vertices += o.coords ? size_t(o.coords->getVertexCount()) : 0;
        // Per widget at least its background, its border's four bars, its image and its text.
        EXPECT_GE(vertices, 24u * 6u * 7u) << "steady frame " << steady;
    }
}
