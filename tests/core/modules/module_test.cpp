// One module: its descriptor keys, devices, script lists, load and unload in the Lua engine,
// its environment, and the errors of loading.

#include "module_testenv.h"

#include "luml/lumldocument.h"
#include "luml/lumlexception.h"

namespace {

using namespace modtest;

TEST_F(ModuleTest, DescriptorKeysAndDefaults)
{
    // The braces hold, in order, the name, the dependencies, the scripts, the load-later modules
    // and extra lines written into the descriptor as they stand.
    writeModule({"plain", {}, {}, {}, {}});
    writeModule({"full",
                 {"plain"},
                 {},
                 {"later"},
                 {
                     "  description: \"Full module\"",
                     "  author: someone",
                     "  website: example.org",
                     "  version: 1.2",
                     "  enabled: false",
                     "  autoload: true",
                     "  reloadable: false",
                     "  sandboxed: true",
                     "  autoload-priority: -5",
                     "  @onLoad: |",
                     "    x = 1",
                     "  @onUnload: x = nil",
                 }});
    const ModulePtr plain = g_modules.discoverModule("/plain/plain.lumod");
    const ModulePtr full = g_modules.discoverModule("/full/full.lumod");
    ASSERT_TRUE(plain && full);

    EXPECT_EQ(plain->getDescription(), "none");
    EXPECT_EQ(plain->getAuthor(), "none");
    EXPECT_EQ(plain->getWebsite(), "none");
    EXPECT_EQ(plain->getVersion(), "none");
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(plain->isAutoLoad());
    EXPECT_TRUE(plain->isReloadble());
    EXPECT_FALSE(plain->isSandboxed());
    // The default when the key is absent; the other descriptor shows that a negative priority is
    // accepted as well.
    EXPECT_EQ(plain->getAutoLoadPriority(), 9999);
    EXPECT_TRUE(plain->getOnLoadCode().second.empty());

    EXPECT_EQ(full->getDescription(), "Full module");
    EXPECT_EQ(full->getAuthor(), "someone");
    EXPECT_EQ(full->getVersion(), "1.2");
    EXPECT_FALSE(full->isEnabled());
    EXPECT_TRUE(full->isAutoLoad());
    EXPECT_FALSE(full->isReloadble());
    EXPECT_TRUE(full->isSandboxed());
    EXPECT_EQ(full->getAutoLoadPriority(), -5);
    EXPECT_EQ(full->getDependencies(), std::vector<std::string>{"plain"});
    EXPECT_EQ(full->getLoadLaterModules(), std::vector<std::string>{"later"});
    // The chunk name names the descriptor, the line and the key.
    EXPECT_EQ(full->getOnLoadCode().first, "@/full/full.lumod:14:[@onLoad]");
    // A block value written with | keeps its line end, while the one-line @onUnload value below
    // has none.
    EXPECT_EQ(full->getOnLoadCode().second, "x = 1\n");
    EXPECT_EQ(full->getOnUnloadCode().first, "@/full/full.lumod:16:[@onUnload]");
    EXPECT_EQ(full->getOnUnloadCode().second, "x = nil");
}

TEST_F(ModuleTest, BadValueStopsDiscoveryAfterTheKeysBeforeIt)
{
    // The module is built without the manager, so the exception from discover() reaches the test
    // directly.
    const auto module = std::make_shared<Module>("m");
    const LUMLDocumentPtr doc = LUMLDocument::parseString(
        "Module\n  name: m\n  author: me\n  sandboxed: true\n  autoload-priority: soon\n  dependencies: [ x ]\n");
    EXPECT_THROW(module->discover(doc->at("Module")), LUMLException);
    // Nothing is rolled back: values read before the bad priority stay set, so a module whose
    // discovery threw is partly filled.
    EXPECT_EQ(module->getAuthor(), "me");
    EXPECT_TRUE(module->isSandboxed());
    EXPECT_TRUE(module->getDependencies().empty()) << "keys after the bad one are not read";
}

// The device list decides where a module loads; this machine is a Linux desktop. An entry that
// names no known device is an error for that entry and matches nothing (it must not become
// "any device").
TEST_F(ModuleTest, DevicesDecideWhereAModuleLoads)
{
    // A null device list leaves the key out of the descriptor. The two flags are independent: "[
    // tablet, desktop ]" logs an error for its first entry and still loads through the second.
    struct Case
    {
        const char* devices;
        bool loads;
        bool error;
    };
    const std::vector<Case> cases = {
        {nullptr, true, false},
        {"[ desktop ]", true, false},
        {"[ desktop:linux ]", true, false},
        {"[ mobile ]", false, false},
        {"[ desktop:windows ]", false, false},
        {"[ mobile, desktop:linux ]", true, false},
        {"[ tablet ]", false, true},
        {"[ desktop:beos ]", false, true},
        {"[ desktop:linux:extra ]", false, true},
        {"[ tablet, desktop ]", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices ? c.devices : "(no devices key)");
        // Each case gets a name of its own, dev0, dev1 and so on, so a module or script from an
        // earlier case cannot answer for it. The script records that same name.
        const std::string name = "dev" + std::to_string(n++);
        Descriptor d{name, {}, {"main"}, {}, {}};
        if (c.devices)
            d.extra.push_back(std::string("  devices: ") + c.devices);
        writeModule(d);
        writeScript(name + "/main.lua", name);
        // Cleared before discovery because that is where an unknown device is reported, not at
        // load().
        g_logger.clearHistory();
        const ModulePtr module = g_modules.discoverModule("/" + name + "/" + name + ".lumod");
        ASSERT_TRUE(module);
        EXPECT_EQ(logged("Unknown device", Fw::LogError), c.error);
        // The record is shared by all cases, so it must be empty for the comparison with a single
        // name below.
        clearRecord();
        EXPECT_TRUE(module->load()) << "a module not meant for this device counts as loaded";
        // load() answers true for a module that does not belong on this device, so only isLoaded()
        // tells whether it really runs.
        EXPECT_EQ(module->isLoaded(), c.loads);
        EXPECT_EQ(record(), c.loads ? name : "");
    }

    // The match rule itself: 0 in either field is "any".
    const auto module = std::make_shared<Module>("m");
    // A bare "mobile" leaves the system open and so matches Android. "desktop:windows" fixes both
    // fields, which is why a Linux desktop matches neither entry.
    const LUMLDocumentPtr doc =
        LUMLDocument::parseString("Module\n  name: m\n  devices: [ mobile, desktop:windows ]\n");
    module->discover(doc->at("Module"));
    EXPECT_TRUE(module->supportsDevice({Platform::Mobile, Platform::Android}));
    EXPECT_TRUE(module->supportsDevice({Platform::Desktop, Platform::Windows}));
    EXPECT_FALSE(module->supportsDevice({Platform::Desktop, Platform::Linux}));
}

TEST_F(ModuleTest, ScriptPathsAndWildcards)
{
    // b.lua is created before a.lua, so the order a, b expected below comes from the listing and
    // not from the order of creation.
    writeScript("m/lib/b.lua", "b");
    writeScript("m/lib/a.lua", "a");
    writeScript("m/lib/deep/c.lua", "c");
    write("m/lib/readme.txt", "not a script");
    write("m/lib/d.luac", "not a script either");
    // The two wildcards find the same scripts, and the second adds nothing because a wildcard
    // skips paths already in the list. The plain entry lib/a after them is added again all the
    // same.
    writeModule({"m", {}, {"main.lua", "/shared/util", "lib/*", "lib/*.lua", "lib/a", ".hidden", "v1.2/x"}, {}, {}});

    const ModulePtr m = g_modules.discoverModule("/m/m.lumod");
    ASSERT_TRUE(m);
    const std::vector<std::string> expected = {
        "/m/main",                                   // extension dropped, made relative to the descriptor
        "/shared/util",                              // absolute paths stay
        "/m/lib/a",     "/m/lib/b", "/m/lib/deep/c", // the wildcard, recursively, in listing order
        "/m/lib/a",                                  // a plain entry is never checked for duplicates
        "/m/.hidden",                                // a name starting with its only dot has no extension
        "/m/v1.2/x",                                 // only the last component loses its extension
    };
    EXPECT_EQ(m->getScripts(), expected);

    // Discovering the same descriptor again appends the plain entries, not the wildcard ones.
    g_modules.discoverModule("/m/m.lumod");
    // The wildcard entries find all their paths already present, so only the five plain entries
    // are added a second time.
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), {"/m/main", "/shared/util", "/m/lib/a", "/m/.hidden", "/m/v1.2/x"});
    EXPECT_EQ(m->getScripts(), twice);
    EXPECT_EQ(m->getDependencies().size(), 0u);
}

TEST_F(ModuleTest, LoadRunsDependenciesScriptsThenOnLoadAndUnloadUndoesIt)
{
    // Each script records its tag when it runs, so record() shows which scripts ran and in what
    // order.
    writeScript("a/a.lua", "a");
    writeScript("b/one.lua", "b1");
    writeScript("b/two.lua", "b2");
    writeModule({"a", {}, {"a"}, {}, {"  @onUnload: table.insert(rec, 'a-unload')"}});
    writeModule({"b",
                 {"a"},
                 {"one", "two"},
                 {},
                 {
                     "  @onLoad: |",
                     "    table.insert(rec, 'b-onload')",
                     "    bLoaded = true",
                     "  @onUnload: table.insert(rec, 'b-unload')",
                 }});
    const ModulePtr a = g_modules.discoverModule("/a/a.lumod");
    const ModulePtr b = g_modules.discoverModule("/b/b.lumod");
    ASSERT_TRUE(a && b);

    // Only b is asked for; a is loaded first as its dependency, then b's scripts run in list order
    // and its @onLoad comes last.
    EXPECT_TRUE(b->load());
    EXPECT_EQ(record(), "a b1 b2 b-onload");
    EXPECT_TRUE(a->isLoaded() && b->isLoaded());
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"b", "a"})) << "most recently loaded first";
    EXPECT_FALSE(g_modules.getCurrentModule());
    // package.loaded holds the module's environment table, which scripts may fill.
    run("package.loaded.b.field = 42");
    EXPECT_EQ(evalString("package.loaded.b.field"), "42");
    EXPECT_EQ(evalString("bLoaded"), "true") << "not sandboxed: scripts write the globals";

    EXPECT_TRUE(b->load()) << "loading a loaded module does nothing";
    EXPECT_EQ(record(), "a b1 b2 b-onload");

    // A loaded module that another loaded module depends on can be neither unloaded nor reloaded.
    // Once b is gone, a is free again, as checked at the end.
    EXPECT_FALSE(a->canUnload()) << "b depends on it";
    EXPECT_FALSE(a->canReload());
    EXPECT_TRUE(b->canUnload());
    EXPECT_TRUE(a->hasLoadedDependent());

    b->unload();
    EXPECT_EQ(record(), "a b1 b2 b-onload b-unload");
    EXPECT_FALSE(b->isLoaded());
    EXPECT_EQ(evalString("package.loaded.b"), "nil");
    // The environment table was emptied.
    g_lua.getRef(b->getSandboxRef());
    g_lua.pushNil();
    EXPECT_FALSE(g_lua.next(-2));
    g_lua.pop(1);
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"a", "b"})) << "an unloaded module moves to the back";
    EXPECT_TRUE(a->canUnload());

    clearRecord();
    // a is still loaded and is not run again, so its tag is absent from the new record.
    EXPECT_TRUE(b->reload()) << "reload of an unloaded module loads it";
    EXPECT_EQ(record(), "b1 b2 b-onload");
}

TEST_F(ModuleTest, SandboxedModuleKeepsItsGlobalsInItsEnvironment)
{
    // secret is a plain global assignment, which the sandbox turns into a field of the module's
    // own table. get() still finds it there when called from outside.
    write("s/s.lua", "secret = 7\nfunction get() return secret end\n");
    writeModule({"s",
                 {},
                 {"s"},
                 {},
                 {
                     "  sandboxed: true",
                     "  @onLoad: table.insert(rec, tostring(secret))",
                     "  @onUnload: table.insert(rec, 'gone ' .. tostring(secret))",
                 }});
    const ModulePtr s = g_modules.discoverModule("/s/s.lumod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->load());
    EXPECT_EQ(record(), "7") << "@onLoad runs in the module's environment";
    EXPECT_EQ(evalString("secret"), "nil") << "the globals stay clean";
    EXPECT_EQ(evalString("package.loaded.s.get()"), "7");

    // getSandbox pushes the same table.
    EXPECT_EQ(s->getSandbox(&g_lua), 1);
    g_lua.getField("secret", -1);
    EXPECT_EQ(g_lua.popInteger(), 7);
    g_lua.pop(1);

    // If loading left the thread on the module's environment, this assignment would land there
    // instead of in the globals.
    run("afterwards = 1");
    EXPECT_EQ(evalString("afterwards"), "1") << "the thread is back on the globals after loading";

    s->unload();
    // The value is still 7 and not nil, so @onUnload has to run before the environment table is
    // emptied.
    EXPECT_EQ(record(), "7 gone 7") << "@onUnload runs in the module's environment";
    EXPECT_EQ(evalString("afterwards"), "1");
}

// Every load failure is logged with the module's name, leaves the module unloaded with no
// package.loaded entry and no current module.
TEST_F(ModuleTest, LoadErrors)
{
    // The message is what marks this kind of failure; the line naming the module is checked
    // separately for every case.
    struct Case
    {
        const char* module;
        const char* message;
    };
    writeModule({"self", {"self"}, {}, {}, {}});
    writeModule({"orphan", {"nowhere"}, {}, {}, {}});
    writeModule({"ping", {"pong"}, {}, {}, {}});
    writeModule({"pong", {"ping"}, {}, {}, {}});
    writeModule({"broken", {}, {"broken"}, {}, {}});
    // This script compiles and fails when it runs, whereas the @onLoad text of badsyntax below
    // does not even compile.
    write("broken/broken.lua", "error('script went wrong')");
    writeModule({"needsbroken", {"broken"}, {}, {}, {}});
    writeModule({"missingscript", {}, {"nothere"}, {}, {}});
    writeModule({"badonload", {}, {}, {}, {"  @onLoad: error('onload went wrong')"}});
    writeModule({"badsyntax", {}, {}, {}, {"  @onLoad: this is not lua"}});
    const std::vector<Case> cases = {
        {"self", "Unable to load module 'self': cannot depend on itself"},
        {"orphan", "Unable to load module 'orphan': dependency 'nowhere' was not found"},
        {"ping", "Unable to load module 'ping': dependency 'pong' is recursively depending on itself"},
        {"broken", "script went wrong"},
        {"needsbroken", "Unable to load module 'needsbroken': dependency 'broken' has failed to load"},
        {"missingscript", "Unable to load module 'missingscript'"},
        {"badonload", "onload went wrong"},
        {"badsyntax", "Unable to load module 'badsyntax'"},
    };
    // All descriptors are discovered before any load, since ping and pong must both be known for
    // their cycle to be seen.
    g_modules.discoverModules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Loading needsbroken tries broken again and logs that failure too, so each case starts
        // with an empty log.
        g_logger.clearHistory();
        const ModulePtr m = g_modules.getModule(c.module);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->load());
        EXPECT_FALSE(m->isLoaded());
        EXPECT_TRUE(logged(c.message, Fw::LogError));
        EXPECT_TRUE(logged("Unable to load module '" + std::string(c.module) + "'", Fw::LogError));
        EXPECT_EQ(evalString("package.loaded['" + std::string(c.module) + "']"), "nil");
        EXPECT_FALSE(g_modules.getCurrentModule());
        // A failure path that left a value on the Lua stack would let it pile up from load to
        // load.
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

// A Lua error of a script, "@onLoad" or "@onUnload" is one error line: the module's line, which
// holds the error with its traceback (a "Lua exception" line before it said the same again).
TEST_F(ModuleTest, LuaErrorOfALoadOrUnloadIsOneLineWithItsTraceback)
{
    writeModule({"script", {}, {"script"}, {}, {}});
    write("script/script.lua", "error('script went wrong')");
    writeModule({"onload", {}, {}, {}, {"  @onLoad: error('onload went wrong')"}});
    writeModule({"onunload", {}, {}, {}, {"  @onUnload: error('unload went wrong')"}});
    g_modules.discoverModules();
    // The first text is how the module's line begins and the second is the Lua error it must
    // contain. The flag tells whether the error comes from unloading.
    const struct
    {
        const char *module, *line, *error;
        bool unload;
    } cases[] = {
        {"script", "Unable to load module 'script': LUA ERROR:\n", "/script/script.lua:1: script went wrong", false},
        {"onload", "Unable to load module 'onload': LUA ERROR:\n",
         "/onload/onload.lumod:3:[@onLoad]:1: onload went wrong", false},
        {"onunload", "Unable to unload module 'onunload': LUA ERROR:\n", "unload went wrong", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const ModulePtr m = g_modules.getModule(c.module);
        ASSERT_TRUE(m);
        // Only a loaded module runs its @onUnload, so this one is loaded first. The log is cleared
        // after that, which leaves only the unload's lines to count.
        if (c.unload) {
            ASSERT_TRUE(m->load());
        }
        g_logger.clearHistory();
        if (c.unload)
            m->unload();
        else
            EXPECT_FALSE(m->load());
        // Four counts of one together mean that a single error line carries the module's name, the
        // Lua error and the traceback.
        EXPECT_EQ(loggedCount(c.error, Fw::LogError), 1);
        EXPECT_EQ(loggedCount("", Fw::LogError), 1);
        EXPECT_EQ(loggedCount(std::string(c.line), Fw::LogError), 1);
        EXPECT_EQ(loggedCount("stack traceback:", Fw::LogError), 1);
        EXPECT_FALSE(logged("Lua exception"));
    }
}

// A cycle that does not pass through the module asked about (b and c need each other, a needs
// b) ends the recursive search and fails with a clear error instead of recursing forever.
TEST_F(ModuleTest, DependencyCycleBehindADependencyIsReported)
{
    // The graph is a to b, b to c and c back to b, so a search that starts at a runs into a loop
    // that never returns to a.
    writeModule({"a", {"b"}, {}, {}, {}});
    writeModule({"b", {"c"}, {}, {}, {}});
    writeModule({"c", {"b"}, {}, {}, {}});
    g_modules.discoverModules();
    const ModulePtr a = g_modules.getModule("a");
    ASSERT_TRUE(a);
    // The search has to end with an answer even if the name is never found: "a" is not among its
    // own dependencies, and "z" does not exist. "c" is found only when the search goes past the
    // direct dependency b.
    EXPECT_FALSE(a->dependsOn("a", true));
    EXPECT_TRUE(a->dependsOn("c", true));
    EXPECT_FALSE(a->dependsOn("c", false));
    EXPECT_FALSE(a->dependsOn("z", true));

    // Loading a first loads b, which is refused because c depends on b. That failure then fails a,
    // which gives one error line for each of the two.
    EXPECT_FALSE(a->load());
    EXPECT_TRUE(logged("Unable to load module 'b': dependency 'c' is recursively depending on itself", Fw::LogError));
    EXPECT_TRUE(logged("Unable to load module 'a': dependency 'b' has failed to load", Fw::LogError));
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(g_modules.getModule(name)->isLoaded()) << name;
}

// A load that leads back to the module being loaded (here through b's load-later list) is
// refused instead of running a's scripts a second time.
TEST_F(ModuleTest, ReenteringALoadInProgressIsRefused)
{
    writeScript("a/a.lua", "a");
    writeScript("b/b.lua", "b");
    // Loading a loads b first, and b's load-later list asks for a again while a is still in
    // progress.
    writeModule({"a", {"b"}, {"a"}, {}, {}});
    writeModule({"b", {}, {"b"}, {"a"}, {}});
    g_modules.discoverModules();
    // The refusal fails only the inner request: b still counts as loaded and a goes on to its own
    // script, so each tag is recorded once.
    EXPECT_TRUE(g_modules.getModule("a")->load());
    EXPECT_EQ(record(), "b a");
    EXPECT_TRUE(g_modules.getModule("a")->isLoaded());
    EXPECT_TRUE(g_modules.getModule("b")->isLoaded());
    EXPECT_TRUE(logged("Unable to load module 'a': it is already being loaded", Fw::LogError));
}

TEST_F(ModuleTest, LoadLaterDisabledAndUnloadErrors)
{
    writeScript("later/later.lua", "later");
    writeScript("off/off.lua", "off");
    // The load-later list names one module that exists and one that does not, and the @onUnload
    // error is kept for the end of the test.
    writeModule({"first", {}, {}, {"later", "ghost"}, {"  @onUnload: error('unload went wrong')"}});
    writeModule({"later", {}, {"later"}, {}, {}});
    writeModule({"off", {}, {"off"}, {}, {"  enabled: false"}});
    g_modules.discoverModules();

    const ModulePtr first = g_modules.getModule("first");
    EXPECT_TRUE(first->load()) << "a missing load-later module does not fail the load";
    EXPECT_TRUE(g_modules.getModule("later")->isLoaded());
    EXPECT_TRUE(logged("Unable to find module 'ghost' required by 'first'", Fw::LogError));

    const ModulePtr off = g_modules.getModule("off");
    // A disabled module answers like one meant for another device: load() says true, but nothing
    // runs and isLoaded() stays false.
    EXPECT_TRUE(off->load());
    EXPECT_FALSE(off->isLoaded());
    EXPECT_EQ(record(), "later");

    // An error in @onUnload is logged and does not stop the unload, so the module is marked
    // unloaded and its package.loaded entry goes away as usual.
    first->unload();
    EXPECT_TRUE(logged("Unable to unload module 'first'", Fw::LogError));
    EXPECT_FALSE(first->isLoaded()) << "the unload completes";
    EXPECT_EQ(evalString("package.loaded.first"), "nil");
}

// The manager names the module whose load runs; a dependency's load ends by clearing it, so
// the dependent's scripts run with no current module.
TEST_F(ModuleTest, CurrentModuleWhileScriptsRun)
{
    // Lets a script ask for the current module while it runs. The returned 1 is the number of
    // results pushed, and "-" stands for no current module.
    g_lua.registerGlobalFunction("currentName", [](LuaInterface* lua) {
        const ModulePtr current = g_modules.getCurrentModule();
        lua->pushString(current ? current->getName() : "-");
        return 1;
    });
    // These files are written in full instead of with a fixed tag, because each one has to record
    // what currentName() gives at that moment.
    write("a/a.lua", "table.insert(rec, 'a:' .. currentName())");
    write("b/b.lua", "table.insert(rec, 'b:' .. currentName())");
    write("c/c.lua", "table.insert(rec, 'c:' .. currentName())");
    writeModule({"a", {}, {"a"}, {}, {}});
    writeModule({"b", {"a"}, {"b"}, {}, {}});
    writeModule({"c", {}, {"c"}, {}, {}});
    g_modules.discoverModules();
    EXPECT_TRUE(g_modules.getModule("b")->load());
    EXPECT_TRUE(g_modules.getModule("c")->load());
    // The load of a ends by clearing the current module, so b's script sees "-" although b is
    // still loading. c has no dependency and sees its own name.
    EXPECT_EQ(record(), "a:a b:- c:c");
    EXPECT_FALSE(g_modules.getCurrentModule());
}

} // namespace
