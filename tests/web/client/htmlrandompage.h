#pragma once

// A seeded generator of pages of nested boxes, shared by the flex nesting tests and the
// comparison of our layout with a browser's (htmlbrowser_test.cpp). The page's top element
// has the id "page"; every box and leaf has an id of its own.

#include <cstdint>
#include <string>

// A random page of nested boxes: flex rows, columns, wraps and blocks, with paddings, margins,
// gaps, fixed, percent, fit-content and auto sizes, growing and rigid items, alignments, text,
// wrapping text and positioned badges.
class RandomPage
{
public:
    explicit RandomPage(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    std::string body() { return "<div id='page'>" + box(2 + int(roll(2)), false) + "</div>"; }

private:
    static std::string sizedBox(const std::string& id, int w, int h)
    {
        return "<div id='" + id + "' style='width: " + std::to_string(w) + "px; height: " + std::to_string(h) +
               "px'></div>";
    }
    uint32_t roll(uint32_t n)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % n;
    }
    std::string size()
    {
        switch (roll(6)) {
            case 0: return std::to_string(10 + roll(120)) + "px";
            case 1: return std::to_string(30 + roll(70)) + "%";
            case 2: return "fit-content";
            default: return "auto";
        }
    }
    std::string style(bool flexItem)
    {
        static const char* const kDisplays[] = {"block", "inline-flex", "flex", "flex", "flex"};
        std::string s = std::string("display: ") + kDisplays[roll(5)] + "; ";
        if (roll(2))
            s += "flex-direction: column; ";
        if (roll(4) == 0)
            s += "flex-wrap: wrap; ";
        if (roll(3) == 0)
            s += "gap: " + std::to_string(roll(6)) + "px; ";
        if (roll(3) == 0)
            s += "padding: " + std::to_string(roll(5)) + "px; ";
        if (roll(4) == 0)
            s += "margin: " + std::to_string(roll(4)) + "px; ";
        s += "width: " + size() + "; height: " + size() + "; ";
        if (flexItem && roll(3) == 0)
            s += "flex-grow: " + std::to_string(roll(3)) + "; ";
        if (flexItem && roll(5) == 0)
            s += "flex-shrink: 0; ";
        if (roll(5) == 0)
            s += std::string("align-items: ") + (roll(2) ? "center; " : "flex-end; ");
        if (roll(5) == 0)
            s += std::string("justify-content: ") + (roll(2) ? "space-between; " : "center; ");
        if (roll(6) == 0)
            s += "position: relative; ";
        return s;
    }
    std::string leaf()
    {
        const std::string id = "x" + std::to_string(m_next++);
        switch (roll(5)) {
            case 0: return "<span id='" + id + "'>word " + std::to_string(roll(100)) + "</span>";
            case 1: return "<div id='" + id + "'>some words that may wrap in a box</div>";
            case 2:
                return "<div id='" + id +
                       "' style='position: absolute; top: 0; right: 0; width: 4px; height: 4px'></div>";
            default: return sizedBox(id, 3 + int(roll(40)), 3 + int(roll(20)));
        }
    }
    std::string box(int depth, bool flexItem)
    {
        const std::string id = "b" + std::to_string(m_next++);
        const std::string s = style(flexItem);
        const bool flex = s.find("flex;") != std::string::npos;
        std::string out = "<div id='" + id + "' style='" + s + "'>";
        const int children = 1 + int(roll(3));
        for (int i = 0; i < children; ++i)
            out += depth > 0 && roll(3) != 0 ? box(depth - 1, flex) : leaf();
        return out + "</div>";
    }

    uint32_t m_state;
    int m_next = 0;
};
