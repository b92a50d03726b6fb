#pragma once

// A page of rows 40 px high holding fit-content columns of wrapping text 60 % wide, nested
// `levels` deep: each level is a column holding a row of the level inside and a column of two
// texts beside it. A layout that stretched such a column, measured it at its content and set
// another size queued the row again and never came to rest. Shared by the flex nesting tests
// and the flex benchmarks.

#include <string>

inline std::string fitContentRowsPage(int levels)
{
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += (i ? " word" : "word") + std::to_string(i);
    const std::string pair = "<div class='col'><div class='txt'>" + words + "</div><div class='txt'>" + words +
                             "</div></div>";
    std::string rows = pair + pair;
    for (int level = 0; level < levels; ++level)
        rows = "<div class='col'><div class='row'>" + rows + "</div></div>" + (level < levels - 1 ? pair : "");
    return "<style>\n"
           "div { display: block; width: auto; height: auto }\n"
           "span { display: inline-block; width: auto; height: auto }\n"
           ".row { display: flex; flex-direction: row; height: 40px }\n"
           ".col { display: flex; flex-direction: column; height: fit-content }\n"
           ".txt { display: block; width: 60% }\n</style>\n"
           "<html><div id='top' style='display: block; width: 1200px; height: 700px'>" +
           rows + "</div></html>";
}
