// Where our HTML layout differs from a browser's. HtmlVsBrowser.DISABLED_WritePages is the
// engine's half of scripts/html-vs-browser.sh: it lays a set of pages out (pages of the tests
// and benchmarks, the arrangements module authors reported, generated pages of nested boxes),
// loaded with g_html.load into the root widget with DejaVu Sans and the reset sheet the tests
// use, and writes for each page the rectangles of its elements and texts and a page for a
// browser that writes the browser's rectangles into itself. The table of docs/modules.md ("Where
// the layout differs from a browser") is held by HtmlVsBrowser.AuthorsTableHolds: each row
// checks that the engine does what the row says.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/resources/resourcemanager.h"
#include "graphics/fontmanager.h"
#include "luml/lumldocument.h"
#include "ui/uimanager.h"
#include "web/client/htmlbrowserpages.h"
#include "web/htmltestenv.h"

#include "support/codefont.h"
#include "support/geometryprint.h"
#include "support/png_writer.h"

namespace {

using namespace browserpages;

// Added as a search path by useDejaVuSans, after which the font is found at the root of the
// resources as "/DejaVuSans.ttf".
const char* const kFontDir = "/usr/share/fonts/truetype/dejavu";

// Fixture that keeps at most one page loaded. show and showFile replace that page and wait in
// settle, then rectangles or a test's own checks read the widgets. The font helpers come in a pair
// around the page-writing tests, because they change the global font manager and resource paths.
class HtmlVsBrowser : public HtmlTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the next line already runs a script in the
        // environment it makes. A fatal failure here skips the test's body, but TearDown still
        // runs.
        HtmlTest::SetUp();
        ASSERT_EQ(run("hooked = false"), 0); // plain widgets: no hook takes an attribute away
    }
    void TearDown() override
    {
        // Zero when set-up failed or the test loaded no page.
        if (m_document != 0)
            g_html.destroy(m_document);
        // Repeated here for tests that set a font of their own or stopped at a failed assertion
        // before dropDejaVuSans. g_fonts is global, so the font would otherwise stay for the next
        // test.
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlTest::TearDown();
    }
    // Loads `<style>` with the reset sheet and `css`, then `<html>body</html>`, in place of the
    // page before, and lets the HTML update settle (see settle).
    bool show(const std::string& css, const std::string& body, bool reset = true)
    {
        // The old page must go before the new one is loaded: tests find widgets by id from the
        // root widget, and pages reuse ids such as "a" and "top".
        if (m_document != 0)
            g_html.destroy(m_document);
        // The reset sheet stands before css, so that by the order of the cascade a page's own rule
        // wins over an equally specific one of the reset.
        m_document =
            load("<style>\n" + std::string(reset ? kResetSheet : "") + css + "</style>\n<html>" + body + "</html>\n");
        return settle();
    }
    // Loads an author's page file as the page "<file name>" of module `module`, whose folder
    // holds a copy of everything beside the file (its linked sheets, its images), in place of
    // the page before, and lets it settle.
    bool showFile(const std::filesystem::path& page, const std::string& module)
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        // For module "page0" the page /x/shop.html ends up as modules/page0/shop.html under the
        // test's folder, and is then loaded by its file name alone.
        const std::filesystem::path folder = dir / "modules" / module;
        std::filesystem::create_directories(folder);
        // The whole folder is copied, subfolders included, so the page's relative links still find
        // their files. Overwriting keeps a file that is already there from making the copy throw.
        std::filesystem::copy(page.parent_path(), folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        m_document = g_html.load(module, page.filename().string(), nullptr);
        return settle();
    }
    // Answers whether the page came to rest: a page that keeps laying out is left after 60
    // polls or two seconds, whichever comes first.
    bool settle()
    {
        // The steady clock is used so that a change of the system's time cannot lengthen or
        // shorten the wait.
        const auto start = std::chrono::steady_clock::now();
        for (int polls = 0; polls < 60; ++polls) {
            poll();
            // A quiet pump is believed from the fourth poll on (polls is 3 then). Stopping at the
            // first quiet moment could miss an update that one of the early polls schedules.
            if (polls >= 3 && !UIWidget::isHtmlUpdatePumpScheduled())
                return true;
            // Checked after a poll has returned, so a single slow poll can run past the two
            // seconds.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
                break;
        }
        // Asked once more after the loop, so that a page that falls quiet with the last poll still
        // counts as settled.
        return !UIWidget::isHtmlUpdatePumpScheduled();
    }
    // "id x y width height" of every element with an id and of its texts ("id.text",
    // "id.text1", ...), relative to the page's top element, in tree order. With `everyElement`
    // an element without an id is named by its path from the nearest one with an id (or the
    // top element): "<name>/<tag>:<n>", n its place among its parent's elements.
    std::string rectangles(bool everyElement = false) const
    {
        // Without a root widget there is nothing to measure from, and the answer is an empty
        // string.
        const UIWidgetPtr top = g_html.getRootWidget(m_document);
        if (!top)
            return {};
        std::string out;
        // Subtracting the top element's corner makes the numbers independent of where the page
        // stands in the root widget. The browser's script subtracts its own top element's corner
        // in the same way, so the two lists can be compared line by line.
        const auto line = [&](const std::string& id, const Rect& r) {
            out += id + " " + std::to_string(r.x1 - top->getX()) + " " + std::to_string(r.y1 - top->getY()) + " " +
                   std::to_string(r.width()) + " " + std::to_string(r.height()) + "\n";
        };
        // A std::function because the lambda calls itself. It holds references to out, top and
        // line, which is fine as it is used only within this call. parentName is the name given to
        // the parent widget, empty for the top element or when the parent had no name.
        const std::function<void(const UIWidgetPtr&, const std::string&)> walk = [&](const UIWidgetPtr& w,
                                                                                     const std::string& parentName) {
            const HtmlNodePtr& node = w->getHtmlNode();
            std::string name;
            if (node && node->type == HtmlNodeType::Element) {
                // An id counts only when the page's markup gave one. Otherwise, with everyElement,
                // the path is built: a second element child of "box" that is a span becomes
                // "box/span:2", and the top element is just its tag.
                if (!node->getAttribute("id").empty())
                    name = w->getId();
                else if (everyElement)
                    name = parentName.empty()
                               ? node->tag
                               : parentName + "/" + node->tag + ":" + std::to_string(node->getElementIndex());
            }
            if (!name.empty()) {
                // Written before the children are walked, which puts a parent ahead of what it
                // contains.
                line(name, w->getRect());
                int texts = 0;
                // Only direct text children belong to this element; deeper ones are listed under
                // their own parent. The counter goes up inside the condition, so the names run
                // ".text", ".text1", ".text2": at the second text it is 1 when tested and 2 when 1
                // is subtracted.
                for (const UIWidgetPtr& c : w->getChildren())
                    if (c->getHtmlNode() && c->getHtmlNode()->type == HtmlNodeType::Text)
                        line(name + ".text" + (texts++ > 0 ? std::to_string(texts - 1) : ""), c->getRect());
            }
            // Done for unnamed widgets too, so that an element with an id is found below parents
            // without one.
            for (const UIWidgetPtr& c : w->getChildren())
                walk(c, name);
        };
        walk(top, "");
        return out;
    }
    UIWidgetPtr top() const { return g_html.getRootWidget(m_document); }
    // The font both engines lay the pages out with, DejaVu Sans at 12 px, as the widgets' font.
    void useDejaVuSans()
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(std::filesystem::exists(std::string(kFontDir) + "/DejaVuSans.ttf"))
            << "no DejaVu Sans in " << kFontDir;
        // Must come before loadTtfFont, which looks the font up through the resource paths.
        ASSERT_TRUE(g_resources.addSearchPath(kFontDir));
        g_fonts.init();
        // The size has to stay equal to the 12px in the style of browserPage and
        // browserPageOfFile, or every text would differ between the two lists.
        const std::string font = g_fonts.loadTtfFont("/DejaVuSans.ttf", 12, 0, Color::black);
        ASSERT_FALSE(font.empty());
        g_fonts.setDefaultWidgetFont(g_fonts.getFont(font));
    }
    void dropDejaVuSans()
    {
        // Undoes useDejaVuSans in an order that matters: the widgets' default font is let go
        // before the font manager that loaded it is shut down.
        g_fonts.setDefaultWidgetFont(nullptr);
        g_fonts.terminate();
        g_resources.removeSearchPath(kFontDir);
    }

private:
    // The page now loaded, as g_html numbers it; zero means none.
    uint32_t m_document = 0;
};

// The page a browser lays out: the same sheets and body, DejaVu Sans at the size our font has,
// and a script that writes "id x y width height" of every element with an id and of its texts
// into an element `#velmora-rects` (read by `chromium --headless --dump-dom`).
std::string browserPage(const std::string& css, const std::string& body)
{
    // The script follows the body, so the elements exist when it runs. It measures from the body's
    // first element, which means body must hold at least one. Text nodes have no rectangle of
    // their own, hence the Range around each; those of white space only are left out. Left, top,
    // width and height are rounded one by one, since a browser lays out in fractions. The result
    // element is appended after the ids were collected and so does not list itself.
    return "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><style>\n"
           "body { margin: 0; font: 12px 'DejaVu Sans'; }\n" +
           std::string(kResetSheet) + css + "</style></head><body>" + body +
           "\n<script>\n"
           "(() => {\n"
           "const out = [];\n"
           "const origin = document.body.firstElementChild.getBoundingClientRect();\n"
           "const line = (id, b) => out.push(id + ' ' + Math.round(b.left - origin.left) + ' ' + "
           "Math.round(b.top - origin.top) + ' ' + Math.round(b.width) + ' ' + Math.round(b.height));\n"
           "document.body.querySelectorAll('[id]').forEach(e => {\n"
           "  line(e.id, e.getBoundingClientRect());\n"
           "  let texts = 0;\n"
           "  e.childNodes.forEach(n => {\n"
           "    if (n.nodeType !== 3 || !n.textContent.trim()) return;\n"
           "    const range = document.createRange(); range.selectNodeContents(n);\n"
           "    line(e.id + '.text' + (texts++ > 0 ? texts - 1 : ''), range.getBoundingClientRect());\n"
           "  });\n"
           "});\n"
           "const pre = document.createElement('pre'); pre.id = 'velmora-rects';\n"
           "pre.textContent = '\\n' + out.join('\\n') + '\\n'; document.body.appendChild(pre);\n"
           "})();\n"
           "</script></body></html>\n";
}

// The page a browser lays out for an author's page file: the file's text as it stands (relative
// links read from its folder), after the `sheets` every page gets, with DejaVu Sans at the size
// our font has, and a script that writes the rectangles of every element (named as
// rectangles(true) names them) and of its texts into `#velmora-rects`.
std::string browserPageOfFile(const std::filesystem::path& page, const std::vector<std::filesystem::path>& sheets)
{
    // Binary mode keeps the file's bytes as they are.
    std::ifstream in(page, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string links;
    for (const std::filesystem::path& sheet : sheets)
        links += "<link rel='stylesheet' href='file://" + std::filesystem::absolute(sheet).string() + "'>\n";
    // The sheets stand ahead of the author's text, so the page's own styles come later in the
    // cascade. The page may begin with style or link elements, so the script takes the first body
    // child of another kind as top, and writes no result element if there is none. An element
    // without client rectangles is left out with all it contains. The number in a name still
    // counts every element sibling, left out or not: a div after one style element is "div:2".
    return "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><base href='file://" +
           std::filesystem::absolute(page).parent_path().string() +
           "/'>\n<style>body { margin: 0; font: 12px 'DejaVu Sans'; }</style>\n" + links + "</head><body>\n" + text +
           "\n<script>\n"
           "(() => {\n"
           "const skip = ['STYLE', 'LINK', 'SCRIPT', 'META', 'TITLE', 'BASE'];\n"
           "const top = [...document.body.children].find(e => !skip.includes(e.tagName));\n"
           "if (!top) return;\n"
           "const out = [];\n"
           "const origin = top.getBoundingClientRect();\n"
           "const line = (id, b) => out.push(id + ' ' + Math.round(b.left - origin.left) + ' ' + "
           "Math.round(b.top - origin.top) + ' ' + Math.round(b.width) + ' ' + Math.round(b.height));\n"
           "const walk = (e, parentName) => {\n"
           "  if (skip.includes(e.tagName) || e.getClientRects().length === 0) return; // not laid out\n"
           "  let name = e.id;\n"
           "  if (!name) {\n"
           "    const tag = e.tagName.toLowerCase();\n"
           "    name = parentName ? parentName + '/' + tag + ':' + ([...e.parentElement.children].indexOf(e) + 1) : tag;\n"
           "  }\n"
           "  line(name, e.getBoundingClientRect());\n"
           "  let texts = 0;\n"
           "  e.childNodes.forEach(n => {\n"
           "    if (n.nodeType !== 3 || !n.textContent.trim()) return;\n"
           "    const range = document.createRange(); range.selectNodeContents(n);\n"
           "    line(name + '.text' + (texts++ > 0 ? texts - 1 : ''), range.getBoundingClientRect());\n"
           "  });\n"
           "  [...e.children].forEach(c => walk(c, name));\n"
           "};\n"
           "walk(top, '');\n"
           "const pre = document.createElement('pre'); pre.id = 'velmora-rects';\n"
           "pre.textContent = '\\n' + out.join('\\n') + '\\n'; document.body.appendChild(pre);\n"
           "})();\n"
           "</script></body></html>\n";
}

// The paths of a list of files, one a line.
std::vector<std::filesystem::path> fileList(const char* lines)
{
    std::vector<std::filesystem::path> files;
    // getenv answers null for a variable that is not set. That becomes an empty list here, as a
    // stream cannot be made from a null pointer.
    std::istringstream in(lines ? lines : "");
    // Blank lines are passed over, so a newline at the end of the variable adds no empty path.
    for (std::string file; std::getline(in, file);)
        if (!file.empty())
            files.emplace_back(file);
    return files;
}

// Writes, into the folder VELMORA_HTML_VS_BROWSER_DIR, `<page>.ours` (our rectangles) and
// `<page>.html` (the browser's page) for the hand-written pages and VELMORA_HTML_VS_BROWSER_SEEDS
// (default 300) generated ones. Run by scripts/html-vs-browser.sh.
TEST_F(HtmlVsBrowser, DISABLED_WritePages)
{
    // GoogleTest leaves out tests whose name starts with DISABLED_ unless it is told to run them,
    // so an ordinary run needs neither this variable nor the font.
    const char* folder = std::getenv("VELMORA_HTML_VS_BROWSER_DIR");
    ASSERT_TRUE(folder) << "VELMORA_HTML_VS_BROWSER_DIR names no folder";
    const char* seedText = std::getenv("VELMORA_HTML_VS_BROWSER_SEEDS");
    // atoi gives 0 for a text that does not begin with a number.
    const int seeds = seedText ? std::atoi(seedText) : 300;
    // Stops the test here if the font is missing; otherwise pages would be written with another
    // font's measures.
    ASSERT_NO_FATAL_FAILURE(useDejaVuSans());

    for (const Page& p : comparedPages(seeds)) {
        // A page that does not settle is still written, with a line starting with '#' ahead of its
        // rectangles, so that one restless page does not cost the others.
        const bool rest = show(p.css, p.body);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the next step.
        std::ofstream(std::filesystem::path(folder) / (p.name + ".ours"))
            << (rest ? "" : "# the page did not come to rest\n") << rectangles();
        // Built from the same css and body that show was given; only the reset sheet is added, on
        // both sides.
        std::ofstream(std::filesystem::path(folder) / (p.name + ".html")) << browserPage(p.css, p.body);
    }
    dropDejaVuSans();
}

// The half of scripts/html-vs-browser.sh --pages: for each of an author's page files
// (VELMORA_HTML_VS_BROWSER_PAGES, one path a line), loaded with g_html.load as a module of its
// own after the sheets of VELMORA_HTML_VS_BROWSER_SHEETS (read with g_html.addGlobalStyle,
// as a module reads its sheet for every page) with DejaVu Sans, writes `<page>.ours` with the
// rectangles of every element and `<page>.html` for the browser into
// VELMORA_HTML_VS_BROWSER_DIR. Nothing else is added: no reset sheet, no style.
TEST_F(HtmlVsBrowser, DISABLED_WriteAuthorPages)
{
    const char* folder = std::getenv("VELMORA_HTML_VS_BROWSER_DIR");
    ASSERT_TRUE(folder) << "VELMORA_HTML_VS_BROWSER_DIR names no folder";
    const std::vector<std::filesystem::path> pages = fileList(std::getenv("VELMORA_HTML_VS_BROWSER_PAGES"));
    const std::vector<std::filesystem::path> sheets = fileList(std::getenv("VELMORA_HTML_VS_BROWSER_SHEETS"));
    // Pages are required, whereas the list of sheets may be empty.
    ASSERT_FALSE(pages.empty()) << "VELMORA_HTML_VS_BROWSER_PAGES names no page";
    ASSERT_NO_FATAL_FAILURE(useDejaVuSans());

    // All sheets are registered before the first page is loaded, in the order in which
    // browserPageOfFile links them, so that both engines see the same cascade.
    for (size_t i = 0; i < sheets.size(); ++i) {
        ASSERT_TRUE(std::filesystem::exists(sheets[i])) << sheets[i];
        // Sheets are stored under their number, so two files of one name from different folders do
        // not overwrite each other. The lambda is called on the spot to read the file's bytes.
        write("sheets/" + std::to_string(i) + ".css", [&] {
            std::ifstream in(sheets[i], std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }());
        g_html.addGlobalStyle("/sheets/" + std::to_string(i) + ".css");
    }
    std::set<std::string> names;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::filesystem::path& page = pages[i];
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
        // Pages of one name from two folders are told apart by a number.
        std::string name = page.stem().string();
        // insert reports false for a name already taken. With a/shop.html and b/shop.html as pages
        // 0 and 1, the outputs are "shop" and "shop-1". The loop asks again, as the longer name
        // may be taken too.
        while (!names.insert(name).second)
            name += "-" + std::to_string(i);
        // Each page gets a module of its own, so files of one name beside two pages do not mix.
        // The path is made absolute because showFile copies the parent folder, which is empty for
        // a bare file name.
        const bool rest = showFile(std::filesystem::absolute(page), "page" + std::to_string(i));
        std::ofstream(std::filesystem::path(folder) / (name + ".ours"))
            << (rest ? "" : "# the page did not come to rest\n") << rectangles(true);
        // The browser reads the original page and sheets, not the copies made for the engine, so
        // its links point at the author's folders.
        std::ofstream(std::filesystem::path(folder) / (name + ".html")) << browserPageOfFile(page, sheets);
    }
    dropDejaVuSans();
}

// Each row of the authors' table in docs/modules.md: what the engine does where a browser does
// otherwise, and that the CSS the row gives gets the browser's result.
TEST_F(HtmlVsBrowser, AuthorsTableHolds)
{
    // DejaVu Sans is not loaded here. Checks that involve text therefore compare boxes with each
    // other, such as a wrapped text with a one-letter line, and do not count on a glyph's size in
    // pixels.
    g_fonts.setDefaultWidgetFont(makeCodeFont("browser"));
    // One line of the table: a page to show and a check to run while it stands. The last two
    // members have defaults, so most rows end with their check.
    struct Row
    {
        // Also the trace that names the row when one of its checks fails.
        std::string difference, css, body;
        bool reset; // the reset sheet before the row's own
        std::function<void(HtmlVsBrowser&)> check;
        // When true the attributes are recorded, to be read with attributesOf, and the widgets
        // themselves stay without them.
        bool hooks = false;     // the stand-in framework's hooks take the attributes they are handed
        std::string setup = {}; // Lua run before the page is shown (the stand-in's hooks come back after)
    };
    // Finds a widget of the page now shown. A missing one is an EXPECT failure because ASSERT
    // cannot be used in a lambda that returns a value; the check then goes on with a default Rect.
    const auto rect = [](const std::string& id) {
        const UIWidgetPtr w = g_ui.getRootWidget()->recursiveGetChildById(id);
        EXPECT_TRUE(w) << id;
        return w ? w->getRect() : Rect();
    };
    // A row about a difference is often followed by one with the CSS that evens it out. For
    // example, 50% of 200 is 100 with the paddings inside, while a browser would add 10 + 10;
    // asking for 60% gives the same 120. Borders work alike: 140 + 2 and 64 + 2 give the 142 x 66
    // box.
    const std::vector<Row> rows = {
        {"an element without display or size has none: 0 x 0, its text drawn from its corner", "",
         "<div id='a'>text</div>", false, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("a").size(), Size(0, 0)); }},
        {"display: block without a width or height is 0 x 0, not auto", "#a { display: block }\n",
         "<div id='top' style='display: block; width: 100px; height: 50px'><div id='a'><div id='in' "
         "style='display: block; width: 30px; height: 10px'></div></div></div>",
         false, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("a").size(), Size(0, 0)); }},
        {"width: auto; height: auto on a block: the parent's width and the content's height",
         "#a { display: block; width: auto; height: auto }\n",
         "<div id='top' style='display: block; width: 100px; height: 50px'><div id='a'><div id='in' "
         "style='display: block; width: 30px; height: 10px'></div></div></div>",
         false, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("a").size(), Size(100, 10)); }},
        {"a percentage width is the whole box, paddings included",
         "#outer { width: 200px }\n#p { width: 50%; padding: 10px; height: 10px }\n",
         "<div id='outer'><div id='p'></div></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_EQ(rect("p").size(), Size(100, 30)); }},
        {"the percentage that gives a browser's box: the paddings added in",
         "#outer { width: 200px }\n#p { width: 60%; padding: 10px; height: 10px }\n",
         "<div id='outer'><div id='p'></div></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_EQ(rect("p").size(), Size(120, 30)); }},
        {"a pixel width adds the paddings, as a browser does", "#p { width: 100px; padding: 10px; height: 10px }\n",
         "<div id='p'></div>", true, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("p").size(), Size(120, 30)); }},
        {"a border is drawn inside the box: a bordered 140 x 64 box stays 140 x 64",
         ".item { width: 140px; height: 64px; border-width: 1px; border-color: #000000 }\n",
         "<div class='item' id='b'></div>", true, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("b").size(), Size(140, 64)); }},
        {"the border's widths added to the size give a browser's box",
         ".item { width: 142px; height: 66px; border-width: 1px; border-color: #000000 }\n",
         "<div class='item' id='b'></div>", true, [&](HtmlVsBrowser&) { EXPECT_EQ(rect("b").size(), Size(142, 66)); }},
        {"width: fit-content on an item of a column keeps its content's width, as a browser",
         "#col { display: flex; flex-direction: column; width: 300px; height: 100px }\n"
         "#i { width: fit-content; height: 10px }\n#in { width: 40px; height: 10px }\n",
         "<div id='col'><div id='i'><div id='in'></div></div></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_EQ(rect("i").width(), 40); }},
        {"height: fit-content on an item of a row keeps its content's height, as a browser",
         "#row { display: flex; width: 300px; height: 100px }\n"
         "#i { height: fit-content; width: 10px }\n#in { width: 10px; height: 30px }\n",
         "<div id='row'><div id='i'><div id='in'></div></div></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_EQ(rect("i").height(), 30); }},
        {"inline blocks are centred on their lines, which are as high as their tallest box",
         "#line { width: 130px }\nspan { width: 50px; height: 12px }\n",
         "<div id='line'><span id='s1'></span><span id='s2'></span><span id='s3'></span></div>", true,
         [&](HtmlVsBrowser&) {
             const Rect line = rect("line");
             // Two spans of 50 fit into 130 and leave 30, half of it on each side.
             EXPECT_EQ(rect("s1").topLeft() - line.topLeft(), Point(15, 0));
             // The third span wraps and is centred alone: (130 - 50) / 2 = 40, one line of 12
             // further down.
             EXPECT_EQ(rect("s3").topLeft() - line.topLeft(), Point(40, 12));
         }},
        {"text-align: left puts them on the left",
         "#line { width: 130px; text-align: left }\nspan { width: 50px; height: 12px }\n",
         "<div id='line'><span id='s1'></span><span id='s2'></span><span id='s3'></span></div>", true,
         [&](HtmlVsBrowser&) {
             const Rect line = rect("line");
             EXPECT_EQ(rect("s1").topLeft() - line.topLeft(), Point(0, 0));
             // The wrap is the same as in the centred row; only the start of each line moves to 0.
             EXPECT_EQ(rect("s3").topLeft() - line.topLeft(), Point(0, 12));
         }},
        {"an item with width: auto is its content's width in a row and stretched in a column, as a browser",
         "#row { display: flex; width: 300px; height: 20px }\n#col { display: flex; flex-direction: column; "
         "width: 300px }\n.i { width: auto; height: 10px }\n.in { width: 40px; height: 10px }\n",
         "<div id='row'><div class='i' id='ri'><div class='in'></div></div></div>"
         "<div id='col'><div class='i' id='ci'><div class='in'></div></div></div>",
         true,
         [&](HtmlVsBrowser&) {
             // Along the row the item takes the 40 of its content; in the column below, the width
             // is the cross axis and is stretched to 300.
             EXPECT_EQ(rect("ri").width(), 40);
             EXPECT_EQ(rect("ci").width(), 300);
         }},
        {"a table has no spacing between its cells and no padding in them",
         "#grid { width: 300px }\ntd { height: 20px }\n",
         "<table id='grid'><tbody><tr id='r1'><td id='a'></td><td id='b'></td></tr>"
         "<tr id='r2'><td id='c'></td></tr></tbody></table>",
         true,
         [&](HtmlVsBrowser&) {
             // x2 and y2 are the last pixels inside a Rect, so a box that touches another starts
             // one past them. A spacing of even one pixel would fail here.
             EXPECT_EQ(rect("b").x1, rect("a").x2 + 1);
             EXPECT_EQ(rect("c").y1, rect("a").y2 + 1);
             EXPECT_EQ(rect("a").height(), 20);
         }},
        {"a run of text is a box as wide as its element", "#t { width: 200px; height: 20px; padding: 0 5px }\n",
         "<div id='t'>abc</div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr t = g_ui.getRootWidget()->recursiveGetChildById("t");
             // Children are counted from 1, so index 1 is the text, the element's only child.
             ASSERT_TRUE(t && t->getChildCount() == 1);
             // 200 plus the paddings of 5 on both sides: the text's box spans the padding too, and
             // does not hug the three letters.
             EXPECT_EQ(t->getChildByIndex(1)->getWidth(), 210);
         }},
        {"an element's own text (setText) is centred", "#t { width: 200px; height: 20px }\n", "<div id='t'></div>",
         true,
         [&](HtmlVsBrowser&) {
             // The alignment can be read from the widget before any text is set.
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("t")->getTextAlign(), Fw::AlignCenter);
         }},
        {"text-align: left puts it on the left", "#t { width: 200px; height: 20px; text-align: left }\n",
         "<div id='t'></div>", true,
         [&](HtmlVsBrowser&) {
             // The mask looks at the left bit alone, as the value may carry a vertical alignment
             // beside it.
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("t")->getTextAlign() & Fw::AlignLeft, Fw::AlignLeft);
         }},
        {"type=password hides nothing: the attribute goes to the module's hook", "",
         "<div id='form'><input id='pw' type='password' value='secret'></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_EQ(HtmlTest::attributesOf("pw"), "type=password,text=secret"); }, true},
        {"autofocus is not read: the attribute goes to the module's hook, and the last input of the form is "
         "focused as any focusable widget added last",
         "", "<div id='form'><input id='a' autofocus><input id='b'></div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr a = g_ui.getRootWidget()->recursiveGetChildById("a");
             const UIWidgetPtr b = g_ui.getRootWidget()->recursiveGetChildById("b");
             // Both are checked before use, since the lines below would otherwise go through a
             // null pointer.
             ASSERT_TRUE(a && b);
             EXPECT_FALSE(a->isFocused());
             EXPECT_TRUE(b->isFocused());
             // An attribute written without a value is handed over with nothing after the equals
             // sign.
             EXPECT_EQ(HtmlTest::attributesOf("a"), "autofocus=");
         },
         true},
        {"overflow: auto does not clip; hidden, clip and scroll do", "", "<div id='a'></div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr a = g_ui.getRootWidget()->recursiveGetChildById("a");
             ASSERT_TRUE(a);
             // The values are set one after another on the same widget, so each also has to undo
             // the one before: "visible" must end the clipping that "clip" began. The value scroll
             // has a row of its own, because it adds a scroll bar.
             for (const auto& [overflow, clips] : std::vector<std::pair<std::string, bool>>{
                      {"auto", false}, {"hidden", true}, {"clip", true}, {"visible", false}}) {
                 a->setOverflow(overflow);
                 EXPECT_EQ(a->isClipping(), clips) << overflow;
             }
         }},
        {"overflow: scroll clips and puts a VerticalScrollBar over the element's right edge, beside it in its parent",
         "#list { overflow: scroll; width: 100px; height: 50px }\n.i { height: 20px }\n",
         "<div id='box'><div id='list'><div class='i' id='i1'></div><div class='i' id='i2'></div>"
         "<div class='i' id='i3'></div><div class='i' id='i4'></div></div></div>",
         true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr list = g_ui.getRootWidget()->recursiveGetChildById("list");
             ASSERT_TRUE(list);
             EXPECT_TRUE(list->isClipping());
             const UIWidgetPtr box = list->getParent();
             // The page puts only the list into the box, so a second child can only be the bar the
             // engine added.
             ASSERT_EQ(box->getChildCount(), 2);
             const UIWidgetPtr bar = box->getChildByIndex(2);
             ASSERT_TRUE(bar && bar != list);
             EXPECT_EQ(bar->getStyleName(), "VerticalScrollBar");
             // x2 is the last pixel inside, so a bar 10 wide starts at x2 - 9: for a list from 0
             // to 99 it covers 90 to 99. The width comes from the VerticalScrollBar style imported
             // below the table.
             EXPECT_EQ(bar->getRect(), Rect(list->getRect().x2 - 9, list->getY(), 10, list->getHeight()));
         }},
        {"a flex container ignores its virtual offset; a block's children follow it",
         "#row { display: flex; width: 100px; height: 20px }\n#blk { width: 100px; height: 20px }\n"
         ".i { width: 30px; height: 10px }\n",
         "<div id='row'><div class='i' id='ri'></div></div><div id='blk'><div class='i' id='bi'></div></div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr row = g_ui.getRootWidget()->recursiveGetChildById("row");
             const UIWidgetPtr blk = g_ui.getRootWidget()->recursiveGetChildById("blk");
             ASSERT_TRUE(row && blk);
             // Taken before the offsets are set, to compare with afterwards.
             const Point rowItem = rect("ri").topLeft(), blockItem = rect("bi").topLeft();
             row->setVirtualOffset(Point(0, 15));
             blk->setVirtualOffset(Point(0, 15));
             // Without a fresh layout the row's item would stay in place simply because nothing
             // had moved it, and the check would prove nothing.
             row->setWidth(101); // the flex layout runs again
             for (int polls = 0; polls < 10; ++polls)
                 poll();
             // The new layout left the offset out, while the block's child below has moved up by
             // the full 15.
             EXPECT_EQ(rect("ri").topLeft(), rowItem);
             EXPECT_EQ(rect("bi").topLeft(), blockItem - Point(0, 15));
         }},
        {"an img's src and an input's value go to the module's hook as image-source and text: nothing is drawn "
         "or shown without it",
         "#i { display: inline-block; width: 16px; height: 16px }\n",
         "<div id='form'><img id='i' src='icon.png'>"
         "<input id='in' value='Aya'></div>",
         true,
         [&](HtmlVsBrowser&) {
             // The attributes arrive under the engine's names: src as image-source and value as
             // text.
             EXPECT_EQ(HtmlTest::attributesOf("i"), "image-source=icon.png");
             EXPECT_EQ(HtmlTest::attributesOf("in"), "text=Aya");
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("i")->getImageSource(), "");
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("in")->getText(), "");
         },
         true},
        {"the hook's lines of the table apply them", "#i { display: inline-block; width: 16px; height: 16px }\n",
         "<div id='form'><img id='i' src='icon.png'><input id='in' value='Aya'></div>", true,
         [&](HtmlVsBrowser&) {
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("i")->getImageSource(), "/modules/mod/icon.png");
             EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById("in")->getText(), "Aya");
         },
         false,
         "UIHTML = { create = function()\n"
         "  local w = UIWidget.create()\n"
         "  w.__applyOrBindHtmlAttribute = function(self, name, value, inheritable, module)\n"
         "    if name == 'image-source' then self:setImageSource('/modules/' .. module .. '/' .. value) end\n"
         "    if name == 'text' then self:setText(value) end\n"
         "  end\n"
         "  return w\n"
         "end }"},
        {"image-source in the CSS: url(...) or a path, a relative one read from the page's folder",
         ".im { display: inline-block; width: 2px; height: 2px }\n#a { image-source: url(icons/green.png) }\n"
         "#b { image-source: url('/modules/mod/icons/green.png') }\n#c { image-source: icons/green.png }\n",
         "<div id='top'><div class='im' id='a'></div><div class='im' id='b'></div><div class='im' id='c'></div></div>",
         true,
         [&](HtmlVsBrowser&) {
             // All three spellings must end in one path. The relative ones are completed with
             // /modules/mod, the folder of the page.
             for (const char* id : {"a", "b", "c"})
                 EXPECT_EQ(g_ui.getRootWidget()->recursiveGetChildById(id)->getImageSource(),
                           "/modules/mod/icons/green.png")
                     << id;
         }},
        {"a button's text is drawn from its top left corner (a browser centres it)",
         "button { display: block; width: 100px; height: 24px }\n", "<div id='top'><button id='b'>Close</button></div>",
         true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr b = g_ui.getRootWidget()->recursiveGetChildById("b");
             ASSERT_TRUE(b && b->getChildCount() == 1);
             const UIWidgetPtr text = b->getChildByIndex(1);
             // Same corner as the button itself, which shows that nothing shifts the text inwards.
             EXPECT_EQ(text->getPosition(), b->getPosition());
             EXPECT_EQ(text->getTextAlign() & Fw::AlignLeft, Fw::AlignLeft);
         }},
        {"display: flex with justify-content and align-items centre it as a browser does",
         "button { display: flex; width: 100px; height: 24px; justify-content: center; align-items: center }\n",
         "<div id='top'><button id='b'>Close</button></div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr b = g_ui.getRootWidget()->recursiveGetChildById("b");
             ASSERT_TRUE(b && b->getChildCount() == 1);
             const Rect text = b->getChildByIndex(1)->getRect();
             // An empty box could be centred just as well, so the text must first have a width.
             EXPECT_GT(text.width(), 0);
             // Compares the gap on the left with the gap on the right, again with x2 as the last
             // pixel inside. One pixel of difference is allowed because an odd remainder cannot be
             // halved: 69 left over splits into 34 and 35.
             EXPECT_LE(std::abs((text.x1 - b->getX()) - (b->getX() + b->getWidth() - 1 - text.x2)), 1);
             EXPECT_LE(std::abs((text.y1 - b->getY()) - (b->getY() + b->getHeight() - 1 - text.y2)), 1);
         }},
        {"a first child's top margin stays inside its parent, which grows by it (a browser lets it collapse "
         "through a parent without padding or border)",
         "#top { width: 200px }\n#a { height: 20px; margin-bottom: 10px }\n#c { height: 20px; margin-top: 20px }\n",
         "<div id='top'><div id='a'></div><div id='p'><div id='c'></div></div></div>", true,
         [&](HtmlVsBrowser&) {
             // 20 for the first box and 10 for its bottom margin. The child's top margin is not
             // part of this, as it stays inside p.
             EXPECT_EQ(rect("p").y1 - rect("top").y1, 30);
             EXPECT_EQ(rect("c").y1 - rect("top").y1, 50); // a browser: 40, p and c together
         }},
        {"a flex item narrower than its longest word shrinks to its line, its text broken inside words (a browser "
         "keeps it as wide as the word)",
         "#row { display: flex; width: 30px }\n#w { width: 300px }\n",
         "<div id='row'><div id='i'>longwordlongword</div></div><div id='w'>a</div>", true,
         [&](HtmlVsBrowser&) {
             // The element w holds one letter and so gives the height of a single line; a higher i
             // has been broken into several.
             EXPECT_EQ(rect("i").width(), 30);
             EXPECT_GT(rect("i").height(), rect("w").height());
         }},
        {"flex-shrink: 0 keeps it as wide as its words", "#row { display: flex; width: 30px }\n#i { flex-shrink: 0 }\n",
         "<div id='row'><div id='i'>longwordlongword</div></div>", true,
         [&](HtmlVsBrowser&) { EXPECT_GT(rect("i").width(), 30); }},
        {"width: fit-content with a text longer than the parent is wide: one line past the parent (a browser wraps "
         "it at the parent's width)",
         "#top { width: 100px }\n#f { width: fit-content }\n#w { width: 100px }\n",
         "<div id='top'><div id='f'>a text far longer than its parent is wide</div><div id='w'>a</div></div>", true,
         [&](HtmlVsBrowser&) {
             // Wider than the parent but, by the next line, as high as one line: the text was not
             // wrapped.
             EXPECT_GT(rect("f").width(), 100);
             EXPECT_EQ(rect("f").height(), rect("w").height());
         }},
        {"a maximum width wraps it there",
         "#top { width: 100px }\n#f { width: fit-content; max-width: 100px }\n#w { width: 100px }\n",
         "<div id='top'><div id='f'>a text far longer than its parent is wide</div><div id='w'>a</div></div>", true,
         [&](HtmlVsBrowser&) {
             // The maximum holds the width at 100, so the same text must now take more than one
             // line.
             EXPECT_EQ(rect("f").width(), 100);
             EXPECT_GT(rect("f").height(), rect("w").height());
         }},
        {"two runs of text a script made neighbours stay two: in a flex container, two items (a browser lays them "
         "out as one)",
         "#row { display: flex; width: 300px }\n", "<div id='row'>first<span id='m'>m</span>second</div>", true,
         [&](HtmlVsBrowser&) {
             const UIWidgetPtr row = g_ui.getRootWidget()->recursiveGetChildById("row");
             ASSERT_TRUE(row);
             // Removing the span leaves "first" and "second" side by side with no element between
             // them.
             g_ui.getRootWidget()->recursiveGetChildById("m")->destroy();
             // Lets the layout that follows the removal run before the places are read.
             poll();
             ASSERT_EQ(row->getChildCount(), 2);
             // Two items of a row stand next to each other, so the second text starts further
             // right.
             EXPECT_GT(row->getChildByIndex(2)->getX(), row->getChildByIndex(1)->getX());
         }},
        {"the margin on the parent gives a browser's places",
         "#top { width: 200px }\n#a { height: 20px; margin-bottom: 10px }\n"
         "#p { margin-top: 20px }\n#c { height: 20px }\n",
         "<div id='top'><div id='a'></div><div id='p'><div id='c'></div></div></div>", true,
         [&](HtmlVsBrowser&) {
             // The margins of 10 and 20 between the siblings collapse into the larger: 20 + 20 =
             // 40. The child has no margin now and starts where its parent does.
             EXPECT_EQ(rect("p").y1 - rect("top").y1, 40);
             EXPECT_EQ(rect("c").y1 - rect("top").y1, 40);
         }},
    };
    // Gives the scroll bar of the overflow row its style, by the name the engine asks for, and the
    // width of 10 that row counts on. It has to be imported before the loop shows any page.
    g_ui.importStyleFromLUML(
        LUMLDocument::parseString("VerticalScrollBar < UIWidget\n  width: 10\n")->children().front());
    // Sixteen samples make four channels for each of the 2 x 2 pixels.
    fixtures::PngSpec green;
    green.width = green.height = 2;
    green.samples = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // The files lie where the rows' pages look for them, in the folder of module mod, and must
    // exist before the first row is shown.
    write("modules/mod/icon.png", fixtures::writePng(green));
    write("modules/mod/icons/green.png", fixtures::writePng(green));
    for (const Row& row : rows) {
        // Adds the row's sentence to every failure inside it, since the loop's line number alone
        // would not tell which row failed.
        SCOPED_TRACE(row.difference);
        // Set again for each row because Lua globals outlive a page. Emptying calls keeps
        // attributes recorded for an earlier row, under an id such as "a" or "i", out of this one.
        ASSERT_EQ(run(row.hooks ? "hooked = true calls = {}" : "hooked = false"), 0);
        if (!row.setup.empty()) {
            // Must run before show, as the widgets are made through UIHTML.create while the page
            // loads.
            ASSERT_EQ(run(row.setup), 0);
        }
        show(row.css, row.body, row.reset);
        // An ASSERT inside a check leaves only that check's lambda, so the rows after it still
        // run.
        row.check(*this);
        if (!row.setup.empty())
            SetUpHooks();
    }
}

} // namespace
