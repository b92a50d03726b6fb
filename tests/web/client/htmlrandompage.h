#pragma once

// A seeded generator of pages of nested boxes, shared by the flex nesting tests, the tests of
// the layout pass and the comparison of our layout with a browser's (htmlbrowser_test.cpp). The
// page's top element has the id "page"; every box and leaf has an id of its own. A page is
// made as a tree (RandomNode) that tests may change and write out again.

#include <cstdint>
#include <string>
#include <vector>

// One node of a generated page: an element with its id, class and inline style, holding words
// or children; or a run of bare words (an empty id).
struct RandomNode
{
    std::string tag = "div";
    std::string id;
    std::string classes;
    std::string style;
    std::string text;
    std::vector<RandomNode> children;

    bool isText() const { return id.empty(); }

    void write(std::string& out) const
    {
        if (isText()) {
            out += text;
            return;
        }
        out += "<" + tag + " id='" + id + "'";
        if (!classes.empty())
            out += " class='" + classes + "'";
        if (!style.empty())
            out += " style='" + style + "'";
        out += ">" + text;
        for (const RandomNode& child : children)
            child.write(out);
        out += "</" + tag + ">";
    }
    std::string html() const
    {
        std::string out;
        write(out);
        return out;
    }
};

// A random page of nested boxes: flex rows, columns, wraps and blocks, with paddings, margins,
// gaps, fixed, percent, fit-content and auto sizes, growing and rigid items, alignments, text,
// wrapping text and positioned badges; with `bareTexts`, runs of words written straight inside
// the boxes beside their children (a flex container holding bare words among them).
class RandomPage
{
public:
    struct Options
    {
        bool bareTexts = false;
    };
    explicit RandomPage(uint32_t seed) : RandomPage(seed, Options{}) {}
    RandomPage(uint32_t seed, Options options) : m_state(seed * 2654435761u + 1), m_options(options) {}

    RandomNode tree()
    {
        RandomNode page;
        page.id = "page";
        page.children.push_back(box(2 + int(roll(2)), false));
        return page;
    }
    std::string body() { return tree().html(); }

    // Words for a run of text, `count` of them.
    std::string words(int count)
    {
        static const char* const kWords[] = {
            "level",  "world",  "sword", "of",     "the",
            "dragon", "amulet", "ring",  "mana",   "north",
            "gold",   "rune",   "a",     "server", "supercalifragilisticexpialidocious",
            "scale",  "premium"};
        std::string s;
        for (int i = 0; i < count; ++i)
            s += std::string(i > 0 ? " " : "") + kWords[roll(sizeof(kWords) / sizeof(kWords[0]))];
        return s;
    }
    // A size of the kinds the boxes get.
    std::string size()
    {
        switch (roll(6)) {
            case 0: return std::to_string(10 + roll(120)) + "px";
            case 1: return std::to_string(30 + roll(70)) + "%";
            case 2: return "fit-content";
            default: return "auto";
        }
    }
    uint32_t roll(uint32_t n)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % n;
    }
    // An element of a fixed size.
    static RandomNode sizedBox(const std::string& id, int w, int h)
    {
        RandomNode n;
        n.id = id;
        n.style = "width: " + std::to_string(w) + "px; height: " + std::to_string(h) + "px";
        return n;
    }
    int nextId() { return m_next++; }

private:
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
    RandomNode leaf()
    {
        const std::string id = "x" + std::to_string(m_next++);
        RandomNode n;
        n.id = id;
        switch (roll(5)) {
            case 0:
                n.tag = "span";
                n.text = "word " + std::to_string(roll(100));
                break;
            case 1: n.text = "some words that may wrap in a box"; break;
            case 2: n.style = "position: absolute; top: 0; right: 0; width: 4px; height: 4px"; break;
            default: n = sizedBox(id, 3 + int(roll(40)), 3 + int(roll(20))); break;
        }
        return n;
    }
    // A run of 1 to 30 words straight in the box, now and then.
    void maybeBareText(RandomNode& box)
    {
        if (!m_options.bareTexts || roll(3) != 0)
            return;
        RandomNode text;
        text.text = words(1 + int(roll(30)));
        box.children.push_back(text);
    }
    RandomNode box(int depth, bool flexItem)
    {
        RandomNode n;
        n.id = "b" + std::to_string(m_next++);
        n.style = style(flexItem);
        const bool flex = n.style.find("flex;") != std::string::npos;
        const int children = 1 + int(roll(3));
        for (int i = 0; i < children; ++i) {
            maybeBareText(n);
            n.children.push_back(depth > 0 && roll(3) != 0 ? box(depth - 1, flex) : leaf());
        }
        maybeBareText(n);
        return n;
    }

    uint32_t m_state;
    Options m_options;
    int m_next = 0;
};
