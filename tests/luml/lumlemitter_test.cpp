/*
 * Compares the text that LUML nodes and documents emit with expected text, and parses emitted text
 * back to see that the tree survives. Trees are mostly built by hand with node(), written by
 * emit(), read by LUMLDocument::parseString and compared by expectSameTree, which walks both in
 * step. The fixture at the end takes the same round trip through files in a temporary write
 * directory, which has to be set before save() and parse() are called.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "core/resources/resourcemanager.h"
#include "luml/lumlemitter.h"
#include "lumltest.h"

using lumltest::dump;

namespace {

// The value is stored raw: given with double quotes around it, it is decoded only when value()
// reads it.
LUMLNodePtr node(std::string_view tag, bool unique, std::string_view value = {}, bool null = false)
{
    auto n = LUMLNode::create(tag, unique);
    n->setValue(value);
    n->setNull(null);
    return n;
}

// Tags, flags, null marks, text values and structure are equal. The unique flag of a list
// entry has no effect anywhere and the format cannot express it, so it is not compared.
void expectSameTree(const LUMLNode& a, const LUMLNode& b, const std::string& where)
{
    // The sizes must match before the loop, as atIndex throws for an index the other tree lacks.
    // ASSERT_EQ returns from this call only, so the levels above go on comparing.
    ASSERT_EQ(a.size(), b.size()) << where;
    // Indexing reaches null nodes too; children() would skip them and hide a lost one.
    for (int i = 0; i < a.size(); ++i) {
        const auto& x = *a.atIndex(i);
        const auto& y = *b.atIndex(i);
        const std::string at = where + "/" + x.tag() + "#" + std::to_string(i);
        EXPECT_EQ(x.tag(), y.tag()) << at;
        if (x.hasTag()) {
            EXPECT_EQ(x.isUnique(), y.isUnique()) << at;
        }
        EXPECT_EQ(x.isNull(), y.isNull()) << at;
        if (!x.isNull()) {
            EXPECT_EQ(x.value(), y.value()) << at;
        }
        expectSameTree(x, y, at);
    }
}

} // namespace

TEST(LUMLEmitter, Lines)
{
    struct Case
    {
        LUMLNodePtr node;
        std::string expected;
    };
    auto withChildren = node("p", true);
    withChildren->addChild(node("a", true, "1"));
    auto inner = node("b", false);
    inner->addChild(node("", false, "x"));
    inner->addChild(node("c", true, {}, true));
    withChildren->addChild(inner);

    // The block mark tells how many newlines end the value: |- for none, | for one, |+ for more.
    // So a with two newlines becomes |+, the line a and one more indented line. Spaces that start
    // a block line stay after the block's own two, so two spaces and a are written with four.
    const std::vector<Case> cases = {
        {node("margin", true, "5"), "margin: 5"},
        {node("Label", false), "Label"},
        {node("anchors", true), "anchors:"},
        {node("", false, "x"), "- x"},
        {node("", false), "-"},
        {node("t", true, {}, true), "t: ~"},
        {node("", false, {}, true), "- ~"},
        {node("t", true, "\"quoted text\""), "t: quoted text"},
        {node("t", true, "\"a\\nb\""), "t: |-\n  a\n  b"},
        {node("t", true, "a\n"), "t: |\n  a"},
        {node("t", true, "a\n\n"), "t: |+\n  a\n  "},
        {node("t", true, "\n"), "t: |\n  "},
        {node("t", true, "  a\n\tb\nc"), "t: |-\n    a\n  \tb\n  c"},
        {withChildren, "p:\n  a: 1\n  b\n    - x\n    c: ~"},
        // Forms that would read back as something else are quoted.
        {node("t", true, " a"), "t: \" a\""},
        {node("t", true, "~"), "t: \"~\""},
        {node("t", true, "[x]"), "t: \"[x]\""},
        {node("t", true, "|-"), "t: \"|-\""},
        {node("t", true, "$var"), "t: \"$var\""},
        {node("t", true, "\"\\\"q\\\"\""), "t: \"\\\"q\\\"\""},
        {node("t", true, "\"\""), "t: \"\""},
        {node("t", true, "a\n \nb"), "t: \"a\\n \\nb\""},
        {node("http://h:80/x", true, "end:"), "\"http://h:80/x\": end:"},
        {node("127.0.0.1:7171", true, "v"), "\"127.0.0.1:7171\": v"},
        {node("-x", false), "\"-x\""},
        {node("a\\b\"c", true), "a\\b\"c:"},
        {node("\"a", true), "\"\\\"a\":"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.node->emit(), c.expected) << c.expected;

    // A multi-line value over children is quoted: the children's lines would join the block.
    auto block = node("t", true, "a\nb");
    block->addChild(node("c", true, "1"));
    EXPECT_EQ(block->emit(), "t: \"a\\nb\"\n  c: 1");
}

TEST(LUMLEmitter, Documents)
{
    // An empty document still gives one newline. emitNode treats the same object as an ordinary
    // node at depth 0 and writes its tag, doc.
    EXPECT_EQ(LUMLDocument::create()->emit(), "\n");
    EXPECT_EQ(LUMLEmitter::emitNode(*LUMLDocument::create(), 0), "doc");

    // The inline list comes out as one entry a line, so the text changes while the tree stays
    // equal.
    auto doc = LUMLDocument::parseString("a: 1\nl: [x, y]\nn:\n  m: ~", "d");
    EXPECT_EQ(doc->emit(), "a: 1\nl:\n  - x\n  - y\nn:\n  m: ~\n");
    expectSameTree(*doc, *LUMLDocument::parseString(doc->emit(), "d"), "");
}

TEST(LUMLEmitter, RoundTripOfTrickyTexts)
{
    // The entry with a zero byte passes its length, 8, because a string made from the bare literal
    // would end at nul.
    const std::vector<std::string> values = {
        "plain",
        " lead",
        "trail ",
        "\tboth\t",
        "\v",
        "~",
        " ~ ",
        "[a, b]",
        "[",
        "]",
        "[x]y",
        "|",
        "|-",
        "|+",
        "| x",
        "\"",
        "\"q\"",
        "\"\"",
        "'s'",
        "\"a'",
        "$x",
        "$&x",
        "$",
        " $x",
        "a\\nb",
        "\\",
        "a\\",
        "\\\"",
        "a\nb",
        "a\n",
        "a\n\n",
        "a\n\n\n",
        "\n",
        "\n\n",
        "\n\na",
        " \n ",
        "a\n \nb",
        "a\n\tb",
        "x\r",
        "\r\n",
        "a\r\nb\r\n",
        "a: b",
        ":",
        "a:",
        "http://h:1",
        "#c",
        "//c",
        "- d",
        "-",
        "a\tb",
        "\"a\nb\"",
        "[a\nb]",
        "$x\ny",
        "  $x\n",
        "\xe9\xff\x01",
        std::string("nul\0byte", 8),
        "\"a\\nb\"",
        "'a\nb'",
    };
    const std::vector<std::string> tags = {
        "k",
        "a:b",
        ":",
        " sp",
        "tr ",
        "-dash",
        "#hash",
        "//sl",
        "\"q",
        "q\"",
        "a\"b:c",
        "http://h",
        "https://h:80/x",
        "https://h/x:",
        "a\nb",
        "a\\b",
        "~",
        "|",
        "[a]",
        "$x",
        "\xe9",
    };

    auto doc = LUMLDocument::create();
    int index = 0;
    for (const auto& tag : tags) {
        for (const auto& value : values) {
            // Numbered tags keep the holders apart: addChild would replace or merge unique nodes
            // of equal tag. The suffixes _c, _n, _u and _z do the same for the siblings inside a
            // holder.
            auto holder = node("n" + std::to_string(index++), true);
            holder->addChild(node(tag, true, value));
            holder->addChild(node("", false, value));
            // The same value once more over a child, where a text of several lines must be quoted
            // instead of written as a block.
            auto withChild = node(tag + "_c", true, value);
            withChild->addChild(node("c", true, value));
            holder->addChild(withChild);
            holder->addChild(node(tag + "_n", false));
            holder->addChild(node(tag + "_u", true));
            holder->addChild(node(tag + "_z", true, {}, true));
            doc->addChild(holder);
        }
    }
    const std::string text = doc->emit();
    // Cleared after emitting, so the check below sees nothing that was logged while the tree was
    // built or written.
    g_logger.clearHistory();
    LUMLDocumentPtr back;
    try {
        back = LUMLDocument::parseString(text, "r");
    } catch (const LUMLException& e) {
        // FAIL leaves the test, so back is set whenever the lines below run.
        FAIL() << e.what();
    }
    expectSameTree(*doc, *back, "");
    EXPECT_TRUE(g_logger.getHistory().empty()) << lumltest::logLines();

    // Emitting what was read gives the same text again.
    EXPECT_EQ(back->emit(), text);
}

TEST(LUMLEmitter, KeepTrailingBlockAtTheDocumentEnd)
{
    // These values end in several newlines, and a document adds a final one of its own that must
    // not become part of the value. The block in first is followed by another node, while the one
    // in o ends the document.
    for (const std::string value : {"a\n\n", "\n\n", "a\nb\n\n\n"}) {
        auto doc = LUMLDocument::create();
        auto outer = node("o", true);
        outer->addChild(node("t", true, value));
        doc->addChild(node("first", true, value));
        doc->addChild(outer);
        const auto back = LUMLDocument::parseString(doc->emit(), "r");
        expectSameTree(*doc, *back, "");

        // The node form has no final newline and reads back alike.
        const auto single = LUMLDocument::parseString(node("t", true, value)->emit(), "r");
        EXPECT_EQ(single->at("t")->value(), value);
    }
}

namespace {

// A private write directory mounted as the virtual file system's root.
class LUMLFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-luml-XXXXXX").string();
        // mkdtemp fills in the X's in place, hence the writable string. m_dir is set only once the
        // directory exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        g_resources.init("test");
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.generic_string() + "/"));
    }
    void TearDown() override
    {
        // The manager is shut down before the directory it was given disappears.
        g_resources.terminate();
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

} // namespace

TEST_F(LUMLFiles, SaveAndLoad)
{
    auto doc = LUMLDocument::create();
    doc->addChild(node("a", true, " spaced "));
    auto list = node("list", true);
    list->appendItem("x");
    doc->addChild(list);
    ASSERT_TRUE(doc->save("/cfg.luml"));
    EXPECT_EQ(doc->source(), "/cfg.luml");

    const auto back = LUMLDocument::parse("/cfg.luml");
    EXPECT_EQ(back->source(), "/cfg.luml");
    // A parsed node's source is the file and its line. expectSameTree does not compare sources, so
    // they are checked here.
    EXPECT_EQ(back->at("a")->source(), "/cfg.luml:1");
    expectSameTree(*doc, *back, "");

    // An empty file is an empty document.
    ASSERT_TRUE(g_resources.writeFileContents("/empty.luml", ""));
    EXPECT_EQ(LUMLDocument::parse("/empty.luml")->size(), 0);

    EXPECT_THROW(LUMLDocument::parse("/missing.luml"), stdext::exception);
    ASSERT_TRUE(g_resources.writeFileContents("/bad.luml", "a\n   b"));
    try {
        LUMLDocument::parse("/bad.luml");
        FAIL() << "no error";
    } catch (const LUMLException& e) {
        EXPECT_STREQ(e.what(), "LUML error in '/bad.luml' at line 2: must indent every 2 spaces");
    }
}
