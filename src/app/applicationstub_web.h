#pragma once

// Stand-in for the HTML manager (g_html) until it lands. The names and signatures are those of
// the real class.
// Thread: the logic-and-draw (Lua) thread.

class HtmlManager
{
public:
    void clearDocuments() {}
};

inline HtmlManager g_html;
