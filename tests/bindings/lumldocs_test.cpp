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
