// The module registry: discovery, auto-load by priority, unload and reload order, the fatal
// ensureModuleLoaded, and live reload through the dispatcher and the worker pool.

#include "module_testenv.h"

#include <cstdlib>

namespace {

using namespace modtest;

class ModuleManagerTest : public ModuleTest
{
protected:
    // A module whose script and hooks report "<name>", "<name>-unload".
    void writeReporting(Descriptor d, const std::string& dir = {})
    {
        const std::string folder = dir.empty() ? d.name : dir;
        writeScript(folder + "/" + d.name + ".lua", d.name);
        d.scripts.push_back(d.name);
        d.extra.push_back("  @onUnload: table.insert(rec, '" + d.name + "-unload')");
        writeModule(d, dir);
    }
};

using ModuleManagerDeathTest = ModuleManagerTest;

TEST_F(ModuleManagerTest, DiscoveryLooksOneLevelBelowTheRoot)
{
    writeModule({"a", {}, {}, {}, {"  autoload: true"}});
    writeModule({"y", {}, {}, {}, {}}, "deep/x");                 // two levels down: not found
    write("top.lumod", Descriptor{"top", {}, {}, {}, {}}.text()); // in the root: not found
    write("c/notes.txt", "Module\n  name: notes\n");              // not a descriptor file
    writeModule({"twin", {"a"}, {}, {}, {"  autoload: true"}}, "twin");
    write("twin/second.lumod", Descriptor{"twin", {"a"}, {}, {}, {"  autoload: true"}}.text());
    // Fails after "autoload" was read: neither kept nor queued for auto-load.
    writeModule({"bad", {}, {}, {}, {"  autoload: true", "  autoload-priority: soon"}});
    write("nameless/nameless.lumod", "Module\n  author: me\n");

    g_modules.discoverModules();
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"a", "twin"}));
    EXPECT_TRUE(logged("Unable to discover module from file '/bad/bad.lumod': ", Fw::LogError));
    EXPECT_TRUE(logged("Unable to discover module from file '/nameless/nameless.lumod': ", Fw::LogError));
    EXPECT_FALSE(g_modules.getModule("bad"));
    EXPECT_EQ(g_modules.getModule("twin")->getDependencies(), (std::vector<std::string>{"a", "a"}))
        << "a second descriptor of the same name updates the first module";
    EXPECT_FALSE(g_modules.discoverModule("/missing/missing.lumod"));
    EXPECT_TRUE(logged("Unable to discover module from file '/missing/missing.lumod'", Fw::LogError));

    // Running discovery again keeps the modules made before.
    const ModulePtr a = g_modules.getModule("a");
    g_modules.discoverModules();
    EXPECT_EQ(g_modules.getModule("a"), a);
    EXPECT_EQ(g_modules.getModules().size(), 2u);

    g_modules.autoLoadModules(1000000);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_TRUE(g_modules.getModule("twin")->isLoaded());
    EXPECT_EQ(evalString("package.loaded.bad"), "nil") << "the broken descriptor was not auto-loaded";
}

TEST_F(ModuleManagerTest, AutoLoadFollowsPriorityThenDiscoveryOrder)
{
    writeReporting({"m1", {}, {}, {}, {"  autoload: true", "  autoload-priority: 100"}});
    writeReporting({"m2", {}, {}, {}, {"  autoload: true", "  autoload-priority: 5"}});
    writeReporting({"m3", {}, {}, {}, {"  autoload: true", "  autoload-priority: 5"}});
    writeReporting({"m4", {}, {}, {}, {"  autoload: true"}});       // priority 9999
    writeReporting({"m5", {}, {}, {}, {"  autoload-priority: 1"}}); // not auto-loaded
    writeReporting({"m6", {}, {}, {}, {"  autoload: true", "  autoload-priority: -3"}});
    g_modules.discoverModules();

    struct Step
    {
        int32_t limit;
        const char* record;
    };
    const std::vector<Step> steps = {
        {-4, ""}, {4, "m6"}, {5, "m6 m2 m3"}, {99, "m6 m2 m3"}, {100, "m6 m2 m3 m1"}, {100000, "m6 m2 m3 m1 m4"},
    };
    for (const Step& step : steps) {
        g_modules.autoLoadModules(step.limit);
        EXPECT_EQ(record(), step.record) << "limit " << step.limit;
    }
    EXPECT_FALSE(g_modules.getModule("m5")->isLoaded());
}

TEST_F(ModuleManagerTest, UnloadAndReloadKeepDependencyOrder)
{
    writeReporting({"a", {}, {}, {}, {}});
    writeReporting({"b", {"a"}, {}, {}, {}});
    writeReporting({"fixed", {"c"}, {}, {}, {"  reloadable: false"}});
    writeReporting({"c", {}, {}, {}, {}});
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("b")->load());
    ASSERT_TRUE(g_modules.getModule("fixed")->load());
    EXPECT_EQ(record(), "a b c fixed");

    // b stands before a; "fixed" cannot be unloaded, so c, which it needs, stays loaded.
    clearRecord();
    g_modules.reloadModules();
    EXPECT_EQ(record(), "b-unload a-unload a b");
    EXPECT_TRUE(g_modules.getModule("c")->isLoaded());

    // After a alone was reloaded it stands before b: the first pass skips it, the second
    // unloads it; it still loads first.
    g_modules.getModule("a")->reload();
    EXPECT_EQ(moduleNames().front(), "a");
    clearRecord();
    g_modules.reloadModules();
    EXPECT_EQ(record(), "b-unload a-unload a b");

    clearRecord();
    g_modules.unloadModules();
    EXPECT_EQ(record(), "b-unload a-unload fixed-unload c-unload") << "most recently loaded first";
    for (const ModulePtr& m : g_modules.getModules())
        EXPECT_FALSE(m->isLoaded()) << m->getName();
}

TEST_F(ModuleManagerDeathTest, EnsureModuleLoadedEndsTheProgramWhenItCannotLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeModule({"off", {}, {"off"}, {}, {"  enabled: false"}});
    writeModule({"fails", {"nowhere"}, {}, {}, {}});
    writeReporting({"fine", {}, {}, {}, {}});
    g_modules.discoverModules();

    g_modules.ensureModuleLoaded("off"); // disabled counts as loaded
    g_modules.ensureModuleLoaded("fine");
    EXPECT_TRUE(g_modules.getModule("fine")->isLoaded());
    // The child closes the Lua engine on its way out, before the leak check looks at what
    // the engine's own allocator still holds.
    const auto closeLuaAtExit = [] { std::atexit([] { g_lua.terminate(); }); };
    EXPECT_EXIT((closeLuaAtExit(), g_modules.ensureModuleLoaded("missing")), testing::ExitedWithCode(255),
                "Unable to load 'missing' module");
    EXPECT_EXIT((closeLuaAtExit(), g_modules.ensureModuleLoaded("fails")), testing::ExitedWithCode(255),
                "Unable to load 'fails' module");
}

TEST_F(ModuleManagerTest, AutoReloadMarksTheWindowTitleThroughTheHook)
{
    std::vector<std::string> titles;
    g_modules.setHooks({[] { return std::string("Velmora"); }, {}});
    g_modules.enableAutoReload();
    EXPECT_TRUE(g_modules.isAutoReloadEnabled());
    EXPECT_TRUE(titles.empty());

    // The window comes later: its hook gets the mark as soon as it is installed.
    g_modules.setHooks({[] { return std::string("Velmora"); }, [&](const std::string& t) { titles.push_back(t); }});
    EXPECT_EQ(titles, std::vector<std::string>{"Velmora (LIVE RELOAD ENABLED)"});
    g_modules.enableAutoReload(); // a second call changes nothing
    EXPECT_EQ(titles.size(), 1u);

    g_modules.clear();
    g_modules.setHooks({{}, [&](const std::string& t) { titles.push_back(t); }});
    g_modules.enableAutoReload();
    EXPECT_EQ(titles.back(), "Korvath-LU (LIVE RELOAD ENABLED)") << "the application's default name";
}

TEST_F(ModuleManagerTest, TouchedFileReloadsItsModule)
{
    writeReporting({"a", {}, {}, {}, {}});
    writeReporting({"idle", {}, {}, {}, {}});
    writeModule({"fixed", {}, {}, {}, {"  reloadable: false"}});
    writeModule({"elsewhere", {}, {}, {}, {}}, "other"); // no directory named after it
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("a")->load());
    clearRecord();

    g_modules.enableAutoReload();
    EXPECT_TRUE(logged("ERROR: unable to find any file for module(elsewhere)", Fw::LogWarning));
    EXPECT_FALSE(logged("module(fixed)")) << "modules that cannot reload are not watched";

    touch("a/a.lua");
    ASSERT_TRUE(pollUntil([] { return record() == "a-unload a"; })) << record();
    EXPECT_TRUE(logged("Reloading a", Fw::LogInfo));

    // A watched module that is not loaded is loaded by the change.
    touch("idle/idle.lumod");
    ASSERT_TRUE(pollUntil([] { return g_modules.getModule("idle")->isLoaded(); }));
    EXPECT_EQ(record(), "a-unload a idle");

    // A file whose time went back triggers nothing; neither does anything after shut-down.
    const fs::path file = tmp.path() / "a/a.lua";
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    EXPECT_FALSE(pollUntil([] { return record() != "a-unload a idle"; }, std::chrono::milliseconds(1200)));
    g_modules.unloadModules();
    clearRecord();
    const ModulePtr a = g_modules.getModule("a");
    g_modules.clear();
    EXPECT_FALSE(g_modules.isAutoReloadEnabled());
    touch("a/a.lua");
    EXPECT_FALSE(pollUntil([&] { return a->isLoaded(); }, std::chrono::milliseconds(1200)));
}

// The acceptance case: a work directory with two modules, b depending on a, a listing its
// scripts with a wildcard.
TEST_F(ModuleManagerTest, TwoModulesLoadUnloadCycleAndReload)
{
    writeScript("a/lib/one.lua", "a1");
    writeScript("a/lib/two.lua", "a2");
    writeModule({"a",
                 {},
                 {"lib/*"},
                 {},
                 {"  autoload: true", "  autoload-priority: 20", "  @onUnload: table.insert(rec, 'a-unload')"}});
    writeReporting({"b", {"a"}, {}, {}, {"  autoload: true", "  autoload-priority: 10"}});
    write("init.lua", "-- start");
    g_modules.discoverModules();

    // b comes first by priority, which loads a before it.
    g_modules.autoLoadModules(9999);
    EXPECT_EQ(record(), "a1 a2 b");
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"b", "a"}));

    clearRecord();
    g_modules.unloadModules();
    EXPECT_EQ(record(), "b-unload a-unload");

    // Make a depend on b: the cycle is reported, nothing loads.
    writeModule({"a", {"b"}, {}, {}, {}});
    g_modules.discoverModules();
    clearRecord();
    g_logger.clearHistory();
    EXPECT_FALSE(g_modules.getModule("b")->load());
    EXPECT_TRUE(logged("Unable to load module 'b': dependency 'a' is recursively depending on itself", Fw::LogError));
    EXPECT_EQ(record(), "");

    // Without the cycle again (a fresh discovery), live reload picks up a change of a's script.
    g_modules.clear();
    writeModule({"a", {}, {"lib/*"}, {}, {"  autoload: true", "  autoload-priority: 20"}});
    g_modules.discoverModules();
    g_modules.autoLoadModules(9999);
    g_modules.enableAutoReload();
    clearRecord();
    write("a/lib/two.lua", "table.insert(rec, 'a2-changed')\n");
    touch("a/lib/two.lua");
    ASSERT_TRUE(pollUntil([] { return record() == "a1 a2-changed"; })) << record();
    EXPECT_TRUE(logged("Reloading a", Fw::LogInfo));
    EXPECT_TRUE(g_modules.getModule("b")->isLoaded()) << "reloading a does not unload its dependent";
}

} // namespace
