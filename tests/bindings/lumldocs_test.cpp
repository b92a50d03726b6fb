// The LUML property table (docs/luml.md) holds every style key the widgets read: each key the
// widget code compares a style node's tag with (`tag == "..."` in the widget and layout
// sources of src/ui and src/game/view) must be a row of the table, and every row a key some
// widget still reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/textfile.h"

namespace {

std::set<std::string> styleKeys(const std::string& text)
{
    static const std::regex compare("\\btag(\\(\\))? == \"([^\"]+)\"");
    std::set<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), compare), end; it != end; ++it)
        keys.insert((*it)[2].str());
    return keys;
}

// The first column of the table of the "## Properties" section: | `key` | Widget | Value |
std::set<std::string> listedKeys(const std::string& text)
{
    static const std::regex row("^\\| `([^`]+)` \\| [A-Z]");
    std::set<std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inProperties = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0)
            inProperties = line == "## Properties";
        std::smatch match;
        if (inProperties && std::regex_search(line, match, row))
            keys.insert(match[1].str());
    }
    return keys;
}

} // namespace

TEST(LumlDocs, StyleKeysAreReadFromTagComparisons)
{
    const struct
    {
        const char* text;
        std::set<std::string> keys;
    } cases[] = {
        {"if (tag == \"color\")", {"color"}},
        {"else if (node->tag() == \"image-source\")", {"image-source"}},
        {"tag == \"border-width-top\" || tag == \"border-top-width\"", {"border-width-top", "border-top-width"}},
        {"if (styleTag == \"x\")", {}},
        {"if (tag != \"y\")", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styleKeys(c.text), c.keys) << c.text;
}

TEST(LumlDocs, EveryStyleKeyIsListed)
{
    const std::filesystem::path root(VELMORA_SOURCE_DIR);
    const std::set<std::string> listed = listedKeys(support::readFile(root / "docs/luml.md"));
    ASSERT_FALSE(listed.empty());
    std::set<std::string> read;
    for (const char* folder : {"src/ui", "src/game/view"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".cpp" || name.rfind("ui", 0) != 0)
                continue;
            for (const std::string& key : styleKeys(support::readFile(entry.path())))
                read.insert(key);
        }
    }
    for (const std::string& key : read)
        EXPECT_TRUE(listed.count(key)) << "style key '" << key << "' is read but not in docs/luml.md";
    for (const std::string& key : listed)
        EXPECT_TRUE(read.count(key)) << "style key '" << key << "' is in docs/luml.md but no widget reads it";
}

namespace {

// The tags the base style parser compares in its groups `sections` (a group runs from its
// comment, "        // <name>", to the next such comment), and those of the group of sizes
// that name a width or a height.
std::set<std::string> layoutKeysOfTheStyleCode(const std::string& parser)
{
    const size_t begin = parser.find("void UIWidget::parseBaseStyle(");
    const size_t end = parser.find("\n}\n", begin);
    std::istringstream lines(parser.substr(begin, end - begin));
    std::set<std::string> keys;
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("        // ", 0) == 0) {
            section = line.substr(11);
            continue;
        }
        for (const std::string& key : styleKeys(line)) {
            const bool size = section == "position, size and limits" &&
                              (key.find("width") != std::string::npos || key.find("height") != std::string::npos);
            if (size || section == "HTML box model" || section == "flex")
                keys.insert(key);
        }
    }
    return keys;
}

// The properties of the list "The layout reads these properties" of docs/modules.md: on each
// line of the list, the names in backticks before a ": " and outside parentheses.
std::set<std::string> layoutKeysOfTheGuide(const std::string& guide)
{
    const size_t begin = guide.find("The layout reads these properties");
    const size_t list = guide.find("\n- ", begin);
    const size_t end = guide.find("\n\n", list);
    std::set<std::string> keys;
    if (begin == std::string::npos || list == std::string::npos)
        return keys;
    std::istringstream lines(guide.substr(list + 1, end - list - 1));
    std::string item;
    std::vector<std::string> items;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("- ", 0) == 0)
            items.push_back(line);
        else if (!items.empty())
            items.back() += " " + line;
    }
    for (std::string text : items) {
        text = text.substr(0, text.find(": "));
        std::string outside;
        int depth = 0;
        for (const char c : text) {
            depth += (c == '(') - (c == ')');
            if (depth == 0 && c != ')')
                outside += c;
        }
        static const std::regex name("`([a-z-]+)`");
        for (std::sregex_iterator it(outside.begin(), outside.end(), name), stop; it != stop; ++it)
            keys.insert((*it)[1].str());
    }
    return keys;
}

} // namespace

TEST(LumlDocs, TheModulesGuideListsWhatTheLayoutReads)
{
    const std::filesystem::path root(VELMORA_SOURCE_DIR);
    std::set<std::string> read = layoutKeysOfTheStyleCode(support::readFile(root / "src/ui/uiwidgetbasestyle.cpp"));
    // What the flow placement reads from the element itself.
    static const std::regex fromElement("getStyle\\(\"([a-z-]+)\"\\)");
    const std::string flow = support::readFile(root / "src/ui/uiwidgetflow.cpp");
    for (std::sregex_iterator it(flow.begin(), flow.end(), fromElement), end; it != end; ++it)
        read.insert((*it)[1].str());
    // A side of the margin or the padding is listed with them.
    std::set<std::string> code;
    for (const std::string& key : read) {
        const bool side = (key.rfind("margin-", 0) == 0 || key.rfind("padding-", 0) == 0);
        code.insert(side ? key.substr(0, key.find('-')) : key);
    }
    ASSERT_TRUE(code.count("display") && code.count("flex-direction") && code.count("width")) << "the groups moved";

    const std::set<std::string> listed = layoutKeysOfTheGuide(support::readFile(root / "docs/modules.md"));
    ASSERT_FALSE(listed.empty());
    for (const std::string& key : code)
        EXPECT_TRUE(listed.count(key)) << "the layout reads '" << key << "', which docs/modules.md does not list";
    for (const std::string& key : listed)
        EXPECT_TRUE(code.count(key)) << "docs/modules.md lists '" << key << "', which the layout does not read";
}
