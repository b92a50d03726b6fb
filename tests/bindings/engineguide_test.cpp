// The engine guide (docs/engine.md) sends a developer to tests, files and build targets by
// name: each test it names (`Suite.Test`) is defined under tests/, each path it names (a
// `src/...`, `tests/...` path) exists, and each target it builds (`--target name`, "target
// `name`") is one the build makes. A rename that leaves the guide behind fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/textfile.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot(VELMORA_SOURCE_DIR);

std::string guide() { return support::readFile(kRoot / "docs/engine.md"); }

// Every match of the pattern's first group in the text.
std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 1)
{
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[group].str());
    return found;
}

// "TEST(Suite, Name)", "TEST_F(...)", "TEST_P(...)" of every test source, read by hand: a regular
// expression over all of tests/ took seconds in the sanitizer build.
std::set<std::string> definedTests()
{
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::set<std::string> tests;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "tests")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
            continue;
        const std::string text = support::readFile(entry.path());
        for (size_t at = text.find("TEST"); at != std::string::npos; at = text.find("TEST", at + 4)) {
            if (at > 0 && isWord(text[at - 1]))
                continue;
            size_t i = at + 4;
            if (text.compare(i, 2, "_F") == 0 || text.compare(i, 2, "_P") == 0)
                i += 2;
            if (i >= text.size() || text[i] != '(')
                continue;
            const auto word = [&](size_t& j) {
                while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])))
                    ++j;
                const size_t begin = j;
                while (j < text.size() && isWord(text[j]))
                    ++j;
                return text.substr(begin, j - begin);
            };
            ++i;
            const std::string suite = word(i);
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            if (suite.empty() || i >= text.size() || text[i] != ',')
                continue;
            ++i;
            const std::string name = word(i);
            if (!name.empty())
                tests.insert(suite + "." + name);
        }
    }
    return tests;
}

std::set<std::string> definedTargets()
{
    std::set<std::string> targets;
    static const std::regex made(R"(\b(?:add_executable|add_custom_target|add_library|velmora_area)\(\s*([\w]+))");
    static const std::regex tested(R"(\bvelmora_test\(\s*([\w/]+))");
    static const std::regex program(R"(\bvelmora_test_program\(\s*(test_\w+))");
    for (const auto& entry : fs::recursive_directory_iterator(kRoot)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().string().find("/build/") != std::string::npos ||
            (name != "CMakeLists.txt" && entry.path().extension() != ".cmake"))
            continue;
        const std::string text = support::readFile(entry.path());
        for (const std::string& target : matches(text, made))
            targets.insert(target);
        for (const std::string& target : matches(text, program))
            targets.insert(target);
        for (std::string test : matches(text, tested)) {
            std::replace(test.begin(), test.end(), '/', '_');
            targets.insert("test_" + test);
            targets.insert("test_" + test + "_display");
        }
    }
    // One target per benchmark and per fuzz target file.
    for (const auto& entry : fs::directory_iterator(kRoot / "bench"))
        if (const std::string stem = entry.path().stem().string(); stem.ends_with("_bench"))
            targets.insert("bench_" + stem.substr(0, stem.size() - 6));
    for (const auto& entry : fs::directory_iterator(kRoot / "tests/fuzz"))
        if (const std::string stem = entry.path().stem().string(); stem.starts_with("fuzz_"))
            targets.insert(stem);
    return targets;
}

} // namespace

TEST(EngineGuide, NamedTestsAreDefined)
{
    // `Suite.Test` in backticks, a suite's name in upper camel case (a Lua `g_game.walk` is
    // not one); `Suite.*` names a whole suite.
    static const std::regex named(R"(`([A-Z][A-Za-z0-9]*\.(?:DISABLED_)?[A-Z][A-Za-z0-9_]*)`)");
    static const std::regex suite(R"(`([A-Z][A-Za-z0-9]*)\.\*`)");
    const std::string text = guide();
    const std::set<std::string> tests = definedTests();
    ASSERT_FALSE(tests.empty());
    for (const std::string& test : matches(text, named))
        EXPECT_TRUE(tests.count(test)) << "docs/engine.md names the test " << test << ", which tests/ does not define";
    std::set<std::string> suites;
    for (const std::string& test : tests)
        suites.insert(test.substr(0, test.find('.')));
    for (const std::string& name : matches(text, suite))
        EXPECT_TRUE(suites.count(name)) << "docs/engine.md names the suite " << name
                                        << ", which tests/ does not define";
}

TEST(EngineGuide, NamedPathsExist)
{
    // Paths in backticks; those standing for many files (`<area>`, `*`, `{...}`) are left out.
    static const std::regex path(R"(`((?:src|tests|docs|scripts|bench|cmake|data)/[^`\s]*)`)");
    for (std::string file : matches(guide(), path)) {
        if (file.find_first_of("<*{") != std::string::npos)
            continue;
        while (!file.empty() && (file.back() == ',' || file.back() == '.' || file.back() == ')'))
            file.pop_back();
        EXPECT_TRUE(fs::exists(kRoot / file)) << "docs/engine.md names " << file << ", which does not exist";
    }
}

TEST(EngineGuide, BuiltTargetsExist)
{
    static const std::regex option(R"(--target\s+(\w+))");
    static const std::regex word(R"(target\s+`(\w+)`)");
    const std::string text = guide();
    const std::set<std::string> targets = definedTargets();
    ASSERT_TRUE(targets.count("test_game") && targets.count("replay_fuzz"));
    std::set<std::string> named = matches(text, option);
    named.merge(matches(text, word));
    for (const std::string& target : named)
        EXPECT_TRUE(targets.count(target))
            << "docs/engine.md builds the target " << target << ", which the build does not make";
}
