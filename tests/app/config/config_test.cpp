/*
 * Runs g_configs against real files in a temporary folder and checks both the values in memory and
 * the bytes left on disk. The fixture makes that folder the write directory and the search path,
 * so a document that is saved can be read back directly with readFile. The tests cover value, list
 * and node access, when documents are written, and what remains after a failed parse or an unload.
 * Resources and configs are global, so each test starts them in SetUp and ends them in TearDown; a
 * test that terminates the configs itself must start them again.
 */
#include "app/config/configmanager.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A write directory in a fresh temporary tree, also on the search path, for each test.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() / ("velmora-config-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        g_resources.init("test");
        ASSERT_TRUE(g_resources.setWriteDir(dir.string()));
        ASSERT_TRUE(g_resources.addSearchPath(dir.string()));
        g_configs.init();
    }

    void TearDown() override
    {
        // The configs go first, because their termination writes the settings document and needs
        // the write directory; the folder is removed last.
        g_configs.terminate();
        g_resources.terminate();
        fs::remove_all(dir);
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the caller loads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    std::string readFile(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool logged(std::string_view text)
    {
        const auto& history = g_logger.getHistory();
        return std::any_of(history.begin(), history.end(),
                           [&](const auto& m) { return m.message.find(text) != std::string::npos; });
    }

    fs::path dir;
};

} // namespace

TEST_F(ConfigTest, ValuesListsAndNullKeys)
{
    // The doubled backslash leaves an escape for the LUML parser, which turns it into a line break
    // inside the quoted value. The tilde is a null value.
    writeFile("a.luml", "name: \"quoted\\nline\"\ngone: ~\ntwice: 1\ntwice: 2\nlist:\n  - x\n  - y\n");
    auto config = g_configs.load("/a.luml");
    ASSERT_TRUE(config);

    EXPECT_EQ(config->getValue("name"), "quoted\nline");
    // A null key counts as absent, not as a key with an empty value.
    EXPECT_FALSE(config->exists("gone"));
    EXPECT_EQ(config->getValue("gone"), "");
    EXPECT_EQ(config->getNodeSize("gone"), 0);
    EXPECT_EQ(config->getList("list"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(config->getList("name").empty());
    EXPECT_EQ(config->getNodeSize("name"), 0);

    config->setValue("twice", "3");
    // The key stands twice in the file, so the new value must not be hidden by a leftover
    // duplicate.
    EXPECT_EQ(config->getValue("twice"), "3");
    // Storing an empty value removes the key, and storing an empty list below does the same.
    config->setValue("name", "");
    EXPECT_FALSE(config->exists("name"));
    config->setList("list", {});
    EXPECT_FALSE(config->exists("list"));
    EXPECT_TRUE(config->getList("list").empty());

    // The same file loads once; unloading drops it.
    EXPECT_EQ(g_configs.load("/a.luml"), config);
    EXPECT_TRUE(g_configs.unload("/a.luml"));
    EXPECT_EQ(g_configs.get("/a.luml"), nullptr);
    EXPECT_NE(g_configs.load("/a.luml"), config);
}

TEST_F(ConfigTest, MergeAndGetOrCreateNode)
{
    auto config = g_configs.create("/nodes.luml");
    auto stored = LUMLNode::create("ignored", true);
    stored->addChild(LUMLNode::create("a", "1"));
    stored->addChild(LUMLNode::create("b", "2"));
    config->setNode("k", stored);

    auto more = LUMLNode::create();
    more->addChild(LUMLNode::create("b", "20"));
    more->addChild(LUMLNode::create("c", "30"));
    config->mergeNode("k", more);
    auto merged = config->getNode("k");
    ASSERT_TRUE(merged);
    // Children merge by tag: a=1, b=2 with b=20, c=30 gives a=1, b=20, c=30, so three children and
    // not four.
    EXPECT_EQ(merged->size(), 3);
    EXPECT_EQ(merged->at("b")->value<std::string>(), "20");

    // getOrCreateNode stores a copy, writes the file at once and returns the given node.
    auto fresh = LUMLNode::create();
    fresh->addChild(LUMLNode::create("z", "9"));
    EXPECT_EQ(config->getOrCreateNode("new", fresh), fresh);
    // Changing the given node afterwards must not reach the document, whose node still has the
    // single child z.
    fresh->addChild(LUMLNode::create("later", "x"));
    EXPECT_EQ(config->getNodeSize("new"), 1);
    EXPECT_NE(readFile("nodes.luml").find("z: 9"), std::string::npos);
    EXPECT_EQ(config->getOrCreateNode("absent", nullptr), nullptr);
}

TEST_F(ConfigTest, SettingsAreSavedAtTerminationOthersAreNot)
{
    EXPECT_EQ(g_configs.loadSettings("/settings.luml"), nullptr); // missing file
    // The failed load still leaves a usable settings document that is bound to the requested name.
    g_configs.getSettings()->setValue("volume", "7");
    auto other = g_configs.create("/other.luml");
    other->setValue("unsaved", "1");
    // Terminating here makes the write visible to the checks; the init at the end gives TearDown a
    // started manager to terminate.
    g_configs.terminate();
    EXPECT_NE(readFile("settings.luml").find("volume: 7"), std::string::npos);
    EXPECT_EQ(readFile("other.luml").find("unsaved"), std::string::npos);
    g_configs.init();
}

TEST_F(ConfigTest, UnparsableFileIsNeverOverwrittenByAnEmptyDocument)
{
    const std::string broken = "key: value\n   bad indentation\n";
    writeFile("broken.luml", broken);
    auto config = g_configs.create("/broken.luml");
    ASSERT_TRUE(config);
    EXPECT_TRUE(logged("Unable to parse configuration file '/broken.luml': "));
    EXPECT_EQ(readFile("broken.luml"), broken);
    // While the document is unchanged since the failed parse, saving is refused and the file keeps
    // its bytes.
    EXPECT_FALSE(config->save());
    EXPECT_EQ(readFile("broken.luml"), broken);

    // ...until a script really changes the document.
    config->setValue("fixed", "yes");
    EXPECT_TRUE(config->save());
    EXPECT_NE(readFile("broken.luml").find("fixed: yes"), std::string::npos);

    // The same holds for the settings document at termination.
    writeFile("settings.luml", broken);
    EXPECT_EQ(g_configs.loadSettings("/settings.luml"), nullptr);
    // Termination normally writes the settings, so this is the moment when the broken file could
    // be lost.
    g_configs.terminate();
    EXPECT_EQ(readFile("settings.luml"), broken);
    g_configs.init();
}

TEST_F(ConfigTest, UnloadedConfigBehavesAsEmpty)
{
    auto config = g_configs.create("/gone.luml");
    config->setValue("a", "1");
    EXPECT_TRUE(g_configs.unload("/gone.luml"));
    // The caller's handle outlives the unload: reads give empty results, the changes below are
    // accepted without effect, and save reports false.
    EXPECT_FALSE(config->isLoaded());
    EXPECT_FALSE(config->exists("a"));
    EXPECT_EQ(config->getValue("a"), "");
    EXPECT_EQ(config->getNode("a"), nullptr);
    config->setValue("b", "2");
    config->setList("c", {"x"});
    config->clear();
    EXPECT_FALSE(config->save());
    EXPECT_EQ(g_configs.load(""), nullptr);
    EXPECT_TRUE(logged("Must provide a configuration file to load."));
}
