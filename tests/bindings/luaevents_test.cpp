// The events list (docs/lua-events.md) holds every event the engine raises into Lua: each
// "on<Name>" string literal in the engine's sources (outside comments) is an event name handed
// to a raise call or to a helper that raises it, so a new raise site with a name the list does
// not hold fails here, as does a listed event no source raises any more.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// "on..." literals that are no events: the thing-type attribute names of the thing-type dump.
const std::set<std::string> kNotEvents = {"onTop", "onBottom"};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The event names of the source text: "on" and a capital in a string literal, on the code part
// of each line (before a line comment).
std::set<std::string> raisedNames(const std::string& text)
{
    static const std::regex literal("\"(on[A-Z][A-Za-z0-9_]*)\"");
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

// The first column of the events table: | "onName" | ...
std::set<std::string> listedNames(const std::string& text)
{
    static const std::regex row("^\\| \"(on[A-Z][A-Za-z0-9_]*)\" \\|");
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row))
            names.insert(match[1].str());
    }
    return names;
}

} // namespace

TEST(LuaEvents, RaiseSiteNamesAreReadFromCodeOnly)
{
    const struct
    {
        const char* text;
        std::set<std::string> names;
    } cases[] = {
        {"callLuaField(\"onAppear\");", {"onAppear"}},
        {"g_lua.callGlobalField(\"g_game\", \"onTalk\", name, text);", {"onTalk"}},
        {"raise(kind == 1 ? \"onGet\" : \"onPost\", id);", {"onGet", "onPost"}},
        {"// Raised as \"onHidden\" by the caller", {}},
        {"callField(\"onKeyDown\", key); // not \"onKeyUp\"", {"onKeyDown"}},
        {"const char* tag = \"online\";", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raisedNames(c.text), c.names) << c.text;
}

TEST(LuaEvents, EveryRaisedEventIsListed)
{
    const std::filesystem::path root(VELMORA_SOURCE_DIR);
    const std::set<std::string> listed = listedNames(readFile(root / "docs/lua-events.md"));
    ASSERT_FALSE(listed.empty());
    std::set<std::string> raised;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        for (const std::string& name : raisedNames(readFile(entry.path())))
            if (!kNotEvents.count(name))
                raised.insert(name);
    }
    for (const std::string& name : raised)
        EXPECT_TRUE(listed.count(name)) << "\"" << name << "\" is raised but not in docs/lua-events.md";
    for (const std::string& name : listed)
        EXPECT_TRUE(raised.count(name)) << "\"" << name << "\" is listed in docs/lua-events.md but never raised";
}
