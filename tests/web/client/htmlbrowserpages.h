/*
 * Builds named pages, each a sheet and a body, and puts one together as the document text the
 * engine loads. Pages come from a fixed list or from a seeded generator, and a page keeps its own
 * CSS apart from its markup, so the reset sheet is only joined on in the last step. Two small
 * helpers write repeated boxes and table rows with numbered ids for the fixed list. No function
 * keeps state between calls: each builds fresh strings and returns them by value.
 */
#pragma once

// The pages scripts/html-vs-browser.sh lays out in our engine and in a browser: pages written
// by hand and generated pages of nested boxes, each with the reset sheet both engines get.
// Shared by the comparison's test (htmlbrowser_test.cpp) and its timing benchmark
// (bench/htmlbrowser_bench.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "web/client/htmlrandompage.h"

namespace browserpages {

// The sheet every page gets before its own, in both engines (the tests' reset sheet).
inline const char* const kResetSheet = "div { display: block; width: auto; height: auto }\n"
                                       "span { display: inline-block; width: auto; height: auto }\n"
                                       "table { display: table; width: auto; height: auto }\n"
                                       "thead { display: table-header-group; width: auto; height: auto }\n"
                                       "tbody { display: table-row-group; width: auto; height: auto }\n"
                                       "tr { display: table-row; width: auto; height: auto }\n"
                                       "td { display: table-cell; width: auto; height: auto }\n";

// The pages are made with positional braces, in the order name, css, body. All three are strings,
// so swapping two of them still compiles. The css leaves out the reset sheet and may be empty; the
// body leaves out the html element that goes round it.
struct Page
{
    std::string name, css, body;
};

// Ids count from 0, so boxes("b", 7, ...) gives b0 to b6, and a count of zero or less gives an
// empty string. The prefix and the style go between single quotes as they are, so neither may hold
// a single quote.
inline std::string boxes(const std::string& prefix, int count, const std::string& style)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<div id='" + prefix + std::to_string(i) + "' style='" + style + "'></div>";
    return s;
}

// Each row repeats the same cell markup, so an id inside the cell would occur once per row; only
// the rows get ids of their own, r0 to r19 for 20 rows. The rows stand directly in the table, and
// a browser's HTML parser puts a tbody round them by itself.
inline std::string tableRows(int rows, const std::string& cell)
{
    std::string s = "<table id='t'>";
    for (int i = 0; i < rows; ++i)
        s += "<tr id='r" + std::to_string(i) + "'>" + cell + "</tr>";
    return s + "</table>";
}

// Pages written by hand: the arrangements authors reported, screens as authors write them,
// and pages of the layout tests and the benchmarks.
inline std::vector<Page> handPages()
{
    // The sizes are picked to force an arrangement, so changing one can empty a page of its point.
    // In the wrapped-lines page two boxes and a gap take 120 + 8 + 120 = 248 of 300px and a third
    // would need 376, so seven boxes make four lines, 4 * 40 + 3 * 8 = 184px high in a 100px
    // container. In the inline-block page two spans take 100 of 130px and the third wraps; its
    // markup has no spaces between spans, which would add width.
    return {
        {"login-in-growing-column",
         "#app { position: absolute; left: 0px; top: 0px; width: 300px; height: 300px; display: flex; "
         "flex-direction: column; }\n#content { display: flex; flex-direction: column; flex-grow: 1; }\n"
         "#login { height: auto; display: flex; flex-direction: column; padding: 8px; gap: 4px; }\n"
         ".label { display: block; height: 16px; }\n",
         "<div id='app'><div id='content'><div id='login'><div class='label' id='l1'>Account</div>"
         "<div class='label' id='l2'>x</div></div></div></div>"},
        {"wrapped-lines-below-the-container",
         "#box { display: flex; width: 300px; height: 100px; flex-wrap: wrap; gap: 8px }\n",
         "<div id='box'>" + boxes("b", 7, "width: 120px; height: 40px") + "</div>"},
        {"fit-content-column-items",
         "#col { display: flex; flex-direction: column; width: 300px; height: 200px }\n"
         ".item { height: fit-content; width: fit-content }\n",
         "<div id='col'><div class='item' id='i1'>first item</div><div class='item' id='i2'>second</div></div>"},
        {"toolbar",
         "#bar { display: flex; width: 500px; height: 30px; gap: 10px; justify-content: space-between; "
         "align-items: center }\n.tool { width: 80px; height: 20px }\n#grow { flex-grow: 1 }\n",
         "<div id='bar'><div class='tool' id='a'>Open</div><div class='tool' id='grow'>Search</div>"
         "<div class='tool' id='c'>Close</div></div>"},
        {"cards-with-badges",
         "#cards { display: flex; flex-wrap: wrap; width: 320px; gap: 10px }\n"
         ".card { position: relative; width: 90px; height: 40px; padding: 4px }\n"
         ".badge { position: absolute; top: 0px; right: 0px; width: 5px; height: 5px }\n",
         "<div id='cards'><div class='card' id='c1'>One<div class='badge' id='g1'></div></div>"
         "<div class='card' id='c2'>Two</div><div class='card' id='c3'>Three</div>"
         "<div class='card' id='c4'>Four</div></div>"},
        {"sidebar",
         "#screen { display: flex; width: 600px; height: 300px }\n#side { width: 150px; display: flex; "
         "flex-direction: column; gap: 4px; padding: 6px }\n#main { flex-grow: 1; padding: 10px }\n"
         ".entry { height: 20px }\n",
         "<div id='screen'><div id='side'><div class='entry' id='e1'>Home</div><div class='entry' id='e2'>Settings</div>"
         "</div><div id='main'><div id='title'>Title</div><div id='text'>Some words of the main part that "
         "run over more than one line of the main part of the screen.</div></div></div>"},
        {"percent-with-padding", "#outer { width: 200px }\n#p { width: 50%; padding: 10px; height: 10px }\n",
         "<div id='outer'><div id='p'></div></div>"},
        {"text-in-a-block", "#t { width: 200px; height: 20px }\n", "<div id='t'>abc</div>"},
        {"inline-blocks-wrapping", "#line { width: 130px }\nspan { width: 50px; height: 12px }\n",
         "<div id='line'><span id='s1'></span><span id='s2'></span><span id='s3'></span></div>"},
        {"padded-cells", "#grid { width: 450px }\ntd { height: 20px }\n",
         "<table id='grid' cellpadding='3'><tbody id='body'><tr id='r1'><td id='a1'></td><td id='b1'></td>"
         "<td id='c1'></td></tr><tr id='r2'><td id='a2'></td><td id='b2'></td><td id='c2'></td></tr></tbody></table>"},
        {"spanning-cells", "td { height: 20px }\n#a { width: 50px }\n#b { width: 70px }\n#c { width: 30px }\n",
         "<table id='grid' cellpadding='4'><tbody><tr id='r1'><td id='head' colspan='2'></td><td id='c'></td></tr>"
         "<tr id='r2'><td id='a'></td><td id='b'></td><td id='d'></td></tr></tbody></table>"},
        {"one-cell-rows", "", tableRows(20, "<td style='width:50px;height:10px'></td>")},
        {"nested-rows", ".n { display: flex; padding: 2px; gap: 3px }\n",
         "<div class='n' id='n0'><div id='a0' style='width: 10px; height: 6px'></div><div class='n' id='n1'>"
         "<div id='a1' style='width: 11px; height: 6px'></div><div id='leaf' style='width: 5px; height: 5px'></div>"
         "</div></div>"},
        {"bordered-boxes-in-a-row",
         "#holder { display: flex; width: 400px; height: 200px }\n"
         ".item { width: 140px; height: 64px; border-width: 1px; border-style: solid; border-color: #000000 }\n",
         "<div id='holder'><div class='item' id='one'></div><div class='item' id='two'></div></div>"},
    };
}


// The hand-written pages, then `seeds` generated ones ("random-<seed>").
inline std::vector<Page> comparedPages(int seeds)
{
    std::vector<Page> pages = handPages();
    // The number in the name is the generator's seed, so "random-17" can be made again alone with
    // RandomPage(17). With seeds at zero or below, just the hand-written pages are returned. The
    // css stays empty because the generator is asked for a body alone.
    for (int seed = 0; seed < seeds; ++seed)
        pages.push_back({"random-" + std::to_string(seed), "", RandomPage(uint32_t(seed)).body()});
    return pages;
}

// The document our engine loads for a page: the reset sheet and the page's own, then its body.
inline std::string engineDocument(const Page& page)
{
    // The reset sheet comes first so that a page's rule of equal specificity wins by coming later:
    // "td { height: 20px }" replaces the reset's "height: auto". The std::string is needed because
    // a literal and a char pointer cannot be added.
    return "<style>\n" + std::string(kResetSheet) + page.css + "</style>\n<html>" + page.body + "</html>\n";
}

} // namespace browserpages
