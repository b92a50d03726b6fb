// The HTML layout as one pass that is a function of the page: pages come to rest in one run of
// the update pump and a poll after it lays nothing out; a page changed in any order of steps
// lays out as a fresh load of the document the steps left; a change and its revert leave the
// page as it was loaded; the work of a page grows with its elements, whatever their depth; and
// a page nested deeper than the layout goes is refused in one line.

#include <bit>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/resources/resourcemanager.h"
#include "graphics/fontmanager.h"
#include "luml/lumlnode.h"
#include "ui/uiflexlayout.h"
#include "ui/uihtmllayout.h"
#include "web/client/htmlrandompage.h"
#include "web/htmltestenv.h"

#include "support/codefont.h"

namespace {

const char* const kReset = "div { display: block; width: auto; height: auto }\n"
                           "span { display: inline-block; width: auto; height: auto }\n"
                           "table { display: table; width: auto; height: auto }\n"
                           "tbody { display: table-row-group; width: auto; height: auto }\n"
                           "tr { display: table-row; width: auto; height: auto }\n"
                           "td { display: table-cell; width: auto; height: auto }\n"
                           ".wide { min-width: 60px }\n";

// What one poll lays out, measures, wraps and queues.
struct Work
{
    uint64_t layouts = 0, measures = 0, texts = 0, requests = 0;
    bool operator==(const Work&) const = default;
    uint64_t boxes() const { return layouts + measures; }
};

void PrintTo(const Work& w, std::ostream* out)
{
    *out << w.layouts << " layouts, " << w.measures << " measurements, " << w.texts << " text layouts, " << w.requests
         << " requests";
}

Work workSince(const Work& start)
{
    return {FlexLayoutScope::started() - start.layouts, UIWidget::getHtmlMeasureCount() - start.measures,
            UIWidget::getTextGlyphLayoutCount() - start.texts, UIWidget::getHtmlUpdateRequests() - start.requests};
}

Work workNow() { return workSince({}); }

class LayoutPass : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        ASSERT_EQ(run("hooked = false"), 0); // plain widgets: no hook takes an attribute away
        g_fonts.setDefaultWidgetFont(makeCodeFont("pass"));
        host = g_ui.createWidget("UIWidget", root);
        host->setSize(Size(640, 480));
    }
    void TearDown() override
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        host->destroy();
        host.reset();
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlTest::TearDown();
    }
    // Loads the body with the reset sheet into the host, in place of the page before, and runs
    // one poll: the pump's run of the load.
    void show(const std::string& body, const std::string& css = "")
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        write("modules/mod/page.html",
              "<style>\n" + std::string(kReset) + css + "</style>\n<html>" + body + "</html>\n");
        m_document = g_html.load("mod", "page.html", host);
        poll();
    }
    void unload()
    {
        g_html.destroy(m_document);
        m_document = 0;
    }
    UIWidgetPtr top() const { return g_html.getRootWidget(m_document); }
    UIWidgetPtr element(const std::string& id) const
    {
        const UIWidgetPtr t = top();
        return !t ? nullptr : t->getId() == id ? t : t->recursiveGetChildById(id);
    }
    static bool atRest() { return !UIWidget::isHtmlUpdatePumpScheduled() && UIWidget::getHtmlUpdateQueueSize() == 0; }
    // Shows `rows` lines "row N" (ids rN) in a list of the style given, runs `afterLoad` after
    // the load's run, polls until the page is at rest and checks the last row's place: the
    // pump's runs, the load's included.
    unsigned showRowsToRest(int rows, const std::string& listStyle, const std::function<void()>& afterLoad = {})
    {
        std::string body;
        for (int i = 0; i < rows; ++i)
            body += "<div id='r" + std::to_string(i) + "'>row " + std::to_string(i) + "</div>";
        show("<div id='list' style='" + listStyle + "'>" + body + "</div>");
        if (afterLoad)
            afterLoad();
        unsigned runs = 1;
        for (; runs < 100 && !atRest(); ++runs)
            poll();
        EXPECT_TRUE(atRest());
        EXPECT_GE(runs, 6u);
        EXPECT_EQ(element("r" + std::to_string(rows - 1))->getY() - element("list")->getY(), (rows - 1) * 10);
        return runs;
    }
    // "id x,y wxh;" of every widget of the page relative to its top, in tree order; a text goes
    // by its element's id and its place among the element's children.
    std::string rectangles() const
    {
        const UIWidgetPtr t = top();
        if (!t)
            return "no page";
        std::string out;
        const std::function<void(const UIWidgetPtr&, const std::string&)> walk = [&](const UIWidgetPtr& w,
                                                                                     const std::string& name) {
            const Rect& r = w->getRect();
            out += name + " " + std::to_string(r.x1 - t->getX()) + "," + std::to_string(r.y1 - t->getY()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + "; ";
            int index = 0;
            for (const UIWidgetPtr& c : w->getChildren()) {
                ++index;
                if (!c->getHtmlNode())
                    continue;
                walk(c, c->getHtmlNode()->type == HtmlNodeType::Text ? name + ".text" + std::to_string(index)
                                                                     : c->getId());
            }
        };
        walk(t, t->getId());
        return out;
    }

    UIWidgetPtr host;

private:
    uint32_t m_document = 0;
};

// Pages that kept the client laying out for as long as they were shown: words beside a box
// in a flex row, a word in a flex item of a fixed-height row, a long text beside a block in a
// narrow row (the pump never idle), texts straight inside seven levels of growing columns, a
// text wider than its flex container, and a text in a span of a narrow column.
TEST_F(LayoutPass, PagesThatNeverSettledComeToRestInOneRun)
{
    const std::string longText =
        "level world x dragon amulet experience sword of online the Wide-word-without-breaks-here rune sword an "
        "experience password x online gold south x supercalifragilisticexpialidocious 6789 server";
    const struct
    {
        const char* name;
        std::string body;
    } pages[] = {
        {"a word beside a box in a flex row",
         "<div id='e3' style='display: flex; width: 300px'>south<div id='e42' style='height: 49px'></div></div>"},
        {"a word in a flex item of a fixed-height row",
         "<div id='e0' style=''><div id='e3' style='display: flex; height: 82px'><div id='e5' style='display: "
         "flex'>level</div></div></div>"},
        {"a long text beside a block in a narrow row",
         "<div id='e0' style='height: 400px'><div id='e1' style=''><div id='e7' style='display: flex; width: 32px'>" +
             longText + "<div id='e13' style=''>ring <span id='e14'></span></div></div></div></div>"},
        {"texts in nested growing columns",
         "<div id='e0' style='display: flex; height: 600px'><div id='e12' style='display: flex; flex-direction: "
         "column; flex-grow: 1'><div id='e13' style='display: flex; flex-direction: column; flex-grow: 1'><div "
         "id='e15' style='display: flex; flex-direction: column; width: auto'><div id='e17' style='display: flex; "
         "flex-direction: column'><div id='e19' style='display: flex; flex-direction: column'>" +
             longText +
             "<div id='e21' style='display: flex; flex-direction: column; width: auto'>vocation world "
             "amulet</div></div></div></div></div></div></div>"},
        {"a text wider than its flex container",
         "<div style='display: flex; width: 100px; height: auto'>aaaaaaaaaaaaaaaaaaaaaaaaa</div>"},
        {"a text in a span of a narrow column",
         "<div style='display: flex; flex-direction: column; width: 100px'><span>" + longText + "</span></div>"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        show(p.body);
        EXPECT_TRUE(atRest()) << "one run of the pump";
        const Work start = workNow();
        poll();
        EXPECT_EQ(workSince(start), Work{}) << "a poll at rest lays nothing out";
    }
}

// The generator's pages with runs of words written straight inside their boxes come to rest in
// one run of the pump, and a poll after it lays nothing out. (Every seed to 1,999 does; the
// variable VELMORA_LAYOUT_SEEDS runs more than the suite's 400.)
TEST_F(LayoutPass, GeneratedPagesWithBareWordsComeToRestInOneRun)
{
    const char* text = std::getenv("VELMORA_LAYOUT_SEEDS");
    const uint32_t seeds = text ? uint32_t(std::atoi(text)) : 400;
    for (uint32_t seed = 0; seed < seeds; ++seed) {
        const std::string body = RandomPage(seed, {true}).body();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + body);
        show(body);
        ASSERT_TRUE(atRest()) << "one run of the pump";
        const Work start = workNow();
        poll();
        ASSERT_EQ(workSince(start), Work{});
    }
}

// The elements of a generated page that the steps below can change.
struct PageModel
{
    RandomNode page;

    std::vector<RandomNode*> elements()
    {
        std::vector<RandomNode*> out;
        const std::function<void(RandomNode&)> walk = [&](RandomNode& n) {
            if (n.isText())
                return;
            if (&n != &page)
                out.push_back(&n);
            for (RandomNode& c : n.children)
                walk(c);
        };
        walk(page);
        return out;
    }
    // Every run of words: an element's own (index -1) or its parent's child at an index.
    struct TextPlace
    {
        RandomNode* parent;
        int index;
    };
    std::vector<TextPlace> texts()
    {
        std::vector<TextPlace> out;
        for (RandomNode* e : elements()) {
            if (!e->text.empty())
                out.push_back({e, -1});
            for (size_t i = 0; i < e->children.size(); ++i)
                if (e->children[i].isText())
                    out.push_back({e, int(i)});
        }
        return out;
    }
};

// The value of a property in an inline style ("width: 30px; ..."), written anew.
std::string withProperty(const std::string& style, const std::string& property, const std::string& value)
{
    const std::regex declaration("(^|; )" + property + ": [^;]*");
    if (std::regex_search(style, declaration))
        return std::regex_replace(style, declaration, "$1" + property + ": " + value);
    return style + (style.empty() || style.ends_with("; ") ? "" : "; ") + property + ": " + value + "; ";
}

// A generated page changed by a random order of steps (texts, widths and heights, display none
// and back, a class added, a child added and one removed, the widget it is in resized) lays out
// as a fresh load of the document the steps left, in a widget of the size they left.
TEST_F(LayoutPass, APageIsAFunctionOfItsDocument)
{
    // VELMORA_LAYOUT_SEEDS runs more than the suite's 200 (every seed to 1,999 holds).
    const char* text = std::getenv("VELMORA_LAYOUT_SEEDS");
    const uint32_t seeds = text ? uint32_t(std::atoi(text)) : 200;
    for (uint32_t seed = 0; seed < seeds; ++seed) {
        RandomPage generator(seed, {true});
        PageModel model{generator.tree()};
        show(model.page.html());
        std::mt19937 random(seed);
        const auto pick = [&](size_t n) { return size_t(random() % n); };
        std::string steps;
        // Loaded at the size the page before left the host: a resize just after the load.
        host->setSize(Size(640, 480));
        for (int step = 0; step < 6; ++step) {
            std::vector<RandomNode*> elements = model.elements();
            RandomNode& e = *elements[pick(elements.size())];
            const UIWidgetPtr w = element(e.id);
            ASSERT_TRUE(w) << e.id;
            switch (random() % 8) {
                case 0: {
                    std::vector<PageModel::TextPlace> texts = model.texts();
                    if (texts.empty())
                        break;
                    const PageModel::TextPlace place = texts[pick(texts.size())];
                    const std::string words = generator.words(1 + int(random() % 12));
                    const UIWidgetPtr parent = element(place.parent->id);
                    ASSERT_TRUE(parent);
                    // The text widget of the run: the element's first child, or the parent's
                    // child at the run's place among its children.
                    const size_t at = place.index < 0 ? 0 : size_t(place.index);
                    ASSERT_LT(at, parent->getChildren().size());
                    const UIWidgetPtr text = parent->getChildren()[at];
                    ASSERT_EQ(text->getHtmlNode()->type, HtmlNodeType::Text);
                    text->setText(words);
                    (place.index < 0 ? place.parent->text : place.parent->children[at].text) = words;
                    steps += " text of " + place.parent->id;
                    break;
                }
                case 1:
                case 2: {
                    const bool width = random() % 2 == 0;
                    const std::string value = generator.size();
                    (width ? w->setWidthSpec(value) : w->setHeightSpec(value));
                    e.style = withProperty(e.style, width ? "width" : "height", value);
                    steps += std::string(width ? " width " : " height ") + value + " of " + e.id;
                    break;
                }
                case 3: {
                    const DisplayType display = w->getDisplay();
                    w->setDisplay(DisplayType::None);
                    poll();
                    w->setDisplay(display);
                    steps += " display none and back of " + e.id;
                    break;
                }
                case 4: {
                    if (e.classes == "wide")
                        break;
                    e.classes = "wide";
                    const LUMLNodePtr style = LUMLNode::create();
                    style->addChild(LUMLNode::create("min-width", "60px"));
                    style->markFromOutside();
                    w->mergeStyle(style);
                    steps += " class of " + e.id;
                    break;
                }
                case 5: {
                    RandomNode child = RandomPage::sizedBox("n" + std::to_string(generator.nextId()),
                                                            5 + int(random() % 40), 5 + int(random() % 20));
                    ASSERT_TRUE(g_html.createWidgetFromHTML(child.html(), w, w->getHtmlDocumentId()));
                    e.children.push_back(child);
                    steps += " child added to " + e.id;
                    break;
                }
                case 6: {
                    std::vector<RandomNode*> all = model.elements();
                    RandomNode* parent = nullptr;
                    size_t index = 0;
                    // Not between two runs of text: a document holds no two runs side by
                    // side, so a fresh load would read them as one.
                    const auto betweenTexts = [](const RandomNode& p, size_t i) {
                        const bool before = i > 0 ? p.children[i - 1].isText() : !p.text.empty();
                        return before && i + 1 < p.children.size() && p.children[i + 1].isText();
                    };
                    for (RandomNode* p : all)
                        for (size_t i = 0; i < p->children.size(); ++i)
                            if (!p->children[i].isText() && !betweenTexts(*p, i) && pick(3) == 0) {
                                parent = p;
                                index = i;
                            }
                    if (!parent)
                        break;
                    const UIWidgetPtr gone = element(parent->children[index].id);
                    ASSERT_TRUE(gone);
                    steps += " " + parent->children[index].id + " removed";
                    gone->destroy();
                    parent->children.erase(parent->children.begin() + std::ptrdiff_t(index));
                    break;
                }
                default: {
                    const Size size(300 + int(random() % 500), 200 + int(random() % 400));
                    host->setSize(size);
                    steps += " host " + std::to_string(size.width()) + "x" + std::to_string(size.height());
                    break;
                }
            }
            poll();
            ASSERT_TRUE(atRest()) << "one run of the pump for a step:" << steps;
        }
        const std::string changed = rectangles();
        const Size size = host->getSize();
        show(model.page.html());
        ASSERT_EQ(host->getSize(), size);
        ASSERT_EQ(changed, rectangles()) << "seed " << seed << ":" << steps << "\n" << model.page.html();
    }
}

// Changes whose layout once kept something of the page before: each ends as a fresh load of
// the page the change leaves.
TEST_F(LayoutPass, AChangeLaysOutAsAFreshLoadOfTheChangedPage)
{
    struct Case
    {
        const char* what;
        std::string before, after;
        std::function<void()> change;
        int hostWidth = 640; // the host's width at the load of `before`
    };
    const std::string wide = "<div id='wide' style='width: 1000px; height: 10px'></div>";
    // 527 px of words: beside a 33 px span they fit a line of 640 px, not one of 536.
    const std::string words = "amulet rune a scale of amulet rune scale level sword dragon sword gold north mana scale "
                              "scale level amulet server";
    const auto center = [&](const std::string& extra) {
        return "<div id='page' style='width: fit-content'><div id='col' style='display: flex; flex-direction: "
               "column; align-items: flex-end'><div id='b' style='padding: 4px; align-items: center'>gold premium"
               "<div id='x' style='width: 13px; height: 6px'></div>amulet" +
               extra + "</div></div>" + wide + "</div>";
    };
    // A line of words and inline boxes; `extra` is appended to it.
    const auto line = [](const std::string& align, const std::string& extra) {
        const std::string box = "display: inline-block; vertical-align: " + align + "; width: 20px; height: ";
        return "<div id='page' style='width: 300px'>gold rune <span id='a' style='" + box +
               "10px'></span><span id='c' style='" + box + "14px'></span>" + extra + "</div>";
    };
    const auto appendTo = [this](const std::string& id, const std::string& html) {
        const UIWidgetPtr parent = element(id);
        ASSERT_TRUE(g_html.createWidgetFromHTML(html, parent, parent->getHtmlDocumentId()));
    };
    const std::string tall = "<span id='n' style='display: inline-block; vertical-align: ALIGN; width: 20px; "
                             "height: 30px'></span>";
    const auto tallBox = [&](const std::string& align) {
        std::string box = tall;
        box.replace(box.find("ALIGN"), 5, align);
        return box;
    };
    const std::vector<Case> cases = {
        {"a taller box appended to a line of centred boxes", line("middle", ""), line("middle", tallBox("middle")),
         [&] { appendTo("page", tallBox("middle")); }},
        {"a taller box appended to a line of boxes on the baseline", line("baseline", ""),
         line("baseline", tallBox("baseline")), [&] { appendTo("page", tallBox("baseline")); }},
        {"an empty box appended to a line (no size of its own to change)", line("baseline", ""),
         line("baseline", "<span id='n' style='display: inline-block'></span>"),
         [&] { appendTo("page", "<span id='n' style='display: inline-block'></span>"); }},
        {"a width set where the style attribute has one",
         "<div id='page' style='display: flex; flex-direction: column; width: 200px'><div id='x' style='width: "
         "auto; height: 4px'></div></div>",
         "<div id='page' style='display: flex; flex-direction: column; width: 200px'><div id='x' style='width: "
         "fit-content; height: 4px'></div></div>",
         [this] { element("x")->setWidthSpec("fit-content"); }},
        {"a box added to a centred block in a moved flex item", center(""),
         center("<div id='n' style='width: 25px; height: 18px'></div>"),
         [this] {
             const UIWidgetPtr b = element("b");
             ASSERT_TRUE(g_html.createWidgetFromHTML("<div id='n' style='width: 25px; height: 18px'></div>", b,
                                                     b->getHtmlDocumentId()));
         }},
        {"an absolute box against a containing block that shrank",
         "<div id='page' style='position: relative; width: fit-content'><div id='w' style='width: 300px; height: "
         "5px'></div><div id='b' style='width: 50px; height: 5px'><div id='a' style='position: absolute; top: 0; "
         "right: 0; width: 4px; height: 4px'></div></div></div>",
         "<div id='page' style='position: relative; width: fit-content'><div id='w' style='width: 100px; height: "
         "5px'></div><div id='b' style='width: 50px; height: 5px'><div id='a' style='position: absolute; top: 0; "
         "right: 0; width: 4px; height: 4px'></div></div></div>",
         [this] { element("w")->setWidthSpec("100px"); }},
        {"an absolute box in a flex item that moved, its containing block outside it",
         "<div id='page' style='position: relative; display: flex; flex-direction: column; align-items: center; "
         "width: 300px; height: 100px'><div id='w' style='width: 200px; height: 5px'></div><div id='b' style='display: "
         "flex; width: 50px; height: 5px'><div id='c' style='display: flex; flex-direction: column; width: 20px; height: "
         "5px'><div id='a' style='position: absolute; top: 0; right: 0; width: 4px; height: 4px'></div></div></div></div>",
         "<div id='page' style='position: relative; display: flex; flex-direction: column; align-items: center; "
         "width: 300px; height: 100px'><div id='w' style='width: 200px; height: 30px'></div><div id='b' style='display: "
         "flex; width: 50px; height: 5px'><div id='c' style='display: flex; flex-direction: column; width: 20px; height: "
         "5px'><div id='a' style='position: absolute; top: 0; right: 0; width: 4px; height: 4px'></div></div></div></div>",
         [this] { element("w")->setHeightSpec("30px"); }},
        {"a line of a text and a span that wrapped, the host widened after the load",
         "<div id='page'>" + words + "<span id='s'>word 48</span></div>",
         "<div id='page'>" + words + "<span id='s'>word 48</span></div>", [this] { host->setSize(Size(640, 480)); },
         536},
        {"a box a class widened holding two runs of text",
         "<div id='page' style='width: 300px'><div id='b' style='width: 0px; height: 40px'>first words<div id='a' "
         "style='position: absolute; top: 0; right: 0; width: 4px; height: 4px'></div>second words</div></div>",
         "<div id='page' style='width: 300px'><div id='b' class='wide' style='width: 0px; height: 40px'>first "
         "words<div id='a' style='position: absolute; top: 0; right: 0; width: 4px; height: 4px'></div>second "
         "words</div></div>",
         [this] {
             const LUMLNodePtr style = LUMLNode::create();
             style->addChild(LUMLNode::create("min-width", "60px"));
             style->markFromOutside();
             element("b")->mergeStyle(style);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->setSize(Size(640, 480));
        show(c.after);
        const std::string fresh = rectangles();
        host->setSize(Size(c.hostWidth, 480));
        show(c.before);
        ASSERT_NE(rectangles(), fresh) << "the change moves something";
        c.change();
        poll();
        EXPECT_TRUE(atRest());
        EXPECT_EQ(rectangles(), fresh);
    }
}

// Six nested rows and columns, each a label, a text and the next level: a text set long gives
// the page a fresh load of the long text gives, and set back the page of the load; so does a
// width set and set back; and so do a level hidden and shown, in a page with a level hidden.
TEST_F(LayoutPass, AChangeAndItsRevertLeaveThePageAsLoaded)
{
    const std::string css = ".row { display: flex; gap: 3px; padding: 2px }\n"
                            ".col { display: flex; flex-direction: column; gap: 2px; padding: 1px }\n"
                            ".lab { width: 40px; height: 12px }\n";
    const auto nest = [](const std::string& t4, const std::string& hidden) {
        std::string s = "<div id='page' style='width:350px; position:relative; text-align:left'>";
        for (int i = 1; i <= 6; ++i)
            s += std::string("<div class='") + (i % 2 ? "row" : "col") + "' id='n" + std::to_string(i) + "'" +
                 (std::to_string(i) == hidden ? " style='display: none'" : "") + "><div class='lab' id='l" +
                 std::to_string(i) + "'></div><div id='t" + std::to_string(i) + "'>" +
                 (i == 4 ? t4 : "level " + std::to_string(i)) + "</div>";
        for (int i = 1; i <= 6; ++i)
            s += "<div id='e" + std::to_string(i) + "' style='width:20px;height:8px'></div></div>";
        return s + "</div>";
    };
    const std::string longText = "level four has a much longer label now, long enough to wrap somewhere in the "
                                 "nested boxes";
    for (const std::string hidden : {"", "5"}) {
        SCOPED_TRACE("hidden level: " + hidden);
        show(nest(longText, hidden), css);
        const std::string longLoad = rectangles();
        show(nest("level 4", hidden), css);
        const std::string load = rectangles();
        ASSERT_NE(load, longLoad);
        const UIWidgetPtr t4 = element("t4");
        ASSERT_TRUE(t4 && t4->hasChildren());
        t4->getFirstChild()->setText(longText);
        poll();
        EXPECT_EQ(rectangles(), longLoad) << "the long text as loaded";
        t4->getFirstChild()->setText("level 4");
        poll();
        EXPECT_EQ(rectangles(), load) << "and back";
        element("page")->setWidthSpec("500px");
        poll();
        element("page")->setWidthSpec("350px");
        poll();
        EXPECT_EQ(rectangles(), load) << "a width set and set back";
        element("n3")->setDisplay(DisplayType::None);
        poll();
        element("n3")->setDisplay(DisplayType::Flex);
        poll();
        EXPECT_EQ(rectangles(), load) << "a level hidden and shown";
    }
}

// A text in a span of a column narrower than it wraps at the first layout of its page: the
// span takes the column's width and the text its lines.
TEST_F(LayoutPass, ASpansTextInANarrowColumnWrapsAtItsFirstLayout)
{
    show("<div id='col' style='display: flex; flex-direction: column; width: 100px'><span id='s'>the words of a "
         "text far wider than its column</span></div>");
    const UIWidgetPtr span = element("s");
    ASSERT_TRUE(span && span->hasChildren());
    const UIWidgetPtr text = span->getFirstChild();
    EXPECT_EQ(span->getWidth(), 100);
    EXPECT_LE(text->getWidth(), 100);
    EXPECT_GT(text->getHeight(), 2 * 10) << "three lines at least";
    EXPECT_EQ(span->getHeight(), text->getHeight());
}

// A positioned block resized from outside the layout is noted for its absolute boxes at the
// next run; dropped before any run comes, it goes at once and is not held to the program's end.
TEST_F(LayoutPass, ABlockResizedAndDroppedBetweenRunsIsNotKept)
{
    show("<div id='b' style='position: relative; width: 100px; height: 100px'><div id='a' style='position: "
         "absolute; left: 0; top: 0; width: 50%; height: 10px'></div></div>");
    UIWidgetWeakPtr block = element("b");
    ASSERT_FALSE(block.expired());
    block.lock()->setSize(Size(140, 120));
    unload();
    g_lua.collectGarbage();
    g_lua.collectGarbage();
    poll();
    EXPECT_TRUE(block.expired());
}

// Rows and columns of a label and a text nested 8 to 200 levels deep, and 1,000 of them side by
// side: the boxes measured and the flex containers laid out per element stay within a small
// bound, whatever the depth or the width.
TEST_F(LayoutPass, WorkPerElementIsBoundedWhateverTheDepthOrTheWidth)
{
    const auto level = [](int i) {
        return "<span id='t" + std::to_string(i) + "'>label " + std::to_string(i) + "</span><div id='w" +
               std::to_string(i) + "'>the words of level " + std::to_string(i) + " that wrap where the box ends</div>";
    };
    for (const char* css : {".n { display: flex; gap: 4px }\n", ".n { display: flex; flex-direction: column }\n"}) {
        for (const int depth : {8, 64, 200}) {
            SCOPED_TRACE(std::string(css) + std::to_string(depth) + " levels");
            std::string body = "<div id='box' style='width: 800px'>";
            for (int i = 0; i < depth; ++i)
                body += "<div class='n' id='n" + std::to_string(i) + "'>" + level(i);
            for (int i = 0; i < depth; ++i)
                body += "</div>";
            const Work start = workNow();
            show(body + "</div>", css);
            ASSERT_TRUE(atRest());
            // Each level: the container, a label and its text, a block and its text.
            EXPECT_LE(workSince(start).boxes(), uint64_t(depth) * 5 * 8);
        }
        std::string wide = "<div class='n' id='wide'>";
        for (int i = 0; i < 1000; ++i)
            wide += level(i);
        const Work start = workNow();
        show(wide + "</div>", css);
        // Over 4,000 widgets: a run of the pump for each of its bound's worth.
        for (int runs = 1; runs < 3 && !atRest(); ++runs)
            poll();
        ASSERT_TRUE(atRest());
        EXPECT_LE(workSince(start).boxes(), uint64_t(1000) * 4 * 8) << "1,000 side by side";
    }
}

// A page of far more widgets than a run of the pump takes is built over many runs: it shows its
// first part after the first run and is laid out at a few runs more (the 1st, 2nd, 4th, ... and
// the last), not at every run, which cost a table of 16,000 rows the square of its size.
TEST_F(LayoutPass, APageBuiltOverManyRunsIsLaidOutAtAFewOfThem)
{
    constexpr int kRows = 8000;
    const Work start = workNow();
    const unsigned runs = showRowsToRest(kRows, "display: flex; flex-direction: column; width: 300px", [&] {
        EXPECT_EQ(element("r0")->getHeight(), 10) << "the first rows are laid out by the first run";
    });
    ASSERT_TRUE(atRest());
    // Each layout of the page lays out the list and its top.
    const Work work = workSince(start);
    EXPECT_LE(work.layouts, uint64_t(2 * (std::bit_width(runs) + 1))) << runs << " runs";
    EXPECT_LE(work.measures, uint64_t(kRows) * 3 / 2);
}

// Rows appended to a block over many runs are placed once each: a box is placed after the boxes
// before it, so a row added after them moves none of them.
TEST_F(LayoutPass, RowsAppendedOverManyRunsArePlacedOnce)
{
    constexpr int kRows = 8000;
    const uint64_t start = UIWidget::getFlowPlacementCount();
    const unsigned runs = showRowsToRest(kRows, "width: 300px");
    ASSERT_TRUE(atRest());
    // Each row once and its text at most twice (again once the row has its width); laid out
    // whole at each layout run of the backlog, the list placed them 40,004 times.
    const uint64_t placements = UIWidget::getFlowPlacementCount() - start;
    EXPECT_LE(placements, uint64_t(3 * kRows)) << runs << " runs";
    // One more row at the end is one placement (with its text), not the list's all over again.
    const uint64_t before = UIWidget::getFlowPlacementCount();
    ASSERT_TRUE(g_html.createWidgetFromHTML("<div id='last'>last</div>", element("list"),
                                            element("list")->getHtmlDocumentId()));
    for (int polls = 0; polls < 20 && !atRest(); ++polls)
        poll();
    EXPECT_EQ(element("last")->getY() - element("list")->getY(), kRows * 10);
    EXPECT_LE(UIWidget::getFlowPlacementCount() - before, 4u);
}

// A page nested far deeper than the layout goes (10,000 levels, appended a fragment at a time
// into the deepest element) lays out the levels it can, refuses the others with one line, and
// neither crashes nor keeps the pump busy.
// Its own suite: building 10,000 nested widgets takes the longest of these, run beside the rest.
class DeepNesting : public LayoutPass
{};

TEST_F(DeepNesting, APageNestedTenThousandDeepIsRefusedInOneLine)
{
    show("<div id='d0' style='display: flex; flex-direction: column'></div>");
    g_logger.clearHistory();
    UIWidgetPtr deepest = element("d0");
    int made = 1;
    while (made < 10000) {
        std::string fragment;
        const int count = std::min(200, 10000 - made);
        for (int i = 0; i < count; ++i)
            fragment += "<div id='d" + std::to_string(made + i) + "'>" + (i % 2 ? "" : "t");
        for (int i = 0; i < count; ++i)
            fragment += "</div>";
        ASSERT_TRUE(g_html.createWidgetFromHTML(fragment, deepest, deepest->getHtmlDocumentId()));
        made += count;
        UIWidgetPtr next = deepest;
        while (next->hasChildren() && next->getLastChild()->getHtmlNode() &&
               next->getLastChild()->getHtmlNode()->type == HtmlNodeType::Element)
            next = next->getLastChild();
        deepest = next;
    }
    for (int polls = 0; polls < 20 && !atRest(); ++polls)
        poll();
    EXPECT_TRUE(atRest());
    EXPECT_EQ(loggedCount("HTML nested deeper than " + std::to_string(htmllayout::kMaxDepth) +
                          " boxes; the boxes below are not laid out"),
              1);
    EXPECT_EQ(element("d0")->getWidth(), 640);
    const Work start = workNow();
    poll();
    EXPECT_EQ(workSince(start), Work{});
}

} // namespace
