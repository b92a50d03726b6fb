// Script loading through the resource manager: dofile, dofiles, loadfile, require, source
// paths, and where precompiled chunks may come from.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/resources/resourcemanager.h"
#include "lua/luabinder.h"
#include "luatestenv.h"
#include "app/runtime/eventdispatcher.h"
#include "util/thread.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own directory on disk, mounted as the only search path the fixture adds, and
// a fresh Lua engine on top of it. Tests write scripts with write(), run them, and read the
// globals those scripts set through eval(). A path such as "/scripts/a/main.lua" is therefore
// rooted at m_dir. Teardown goes in the opposite order: engine, resource manager, then the files.
class LuaScriptTest : public LuaTest
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart; a directory left by an
        // earlier process with the same id is removed first.
        m_dir = fs::temp_directory_path() / fmt::format("velmora_lua_scripts_{}", ::getpid());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        g_resources.init("test_lua");
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.string()));
        LuaTest::SetUp();
        // Bound after LuaTest::SetUp because that call starts the engine which holds the globals.
        // Scripts call where() to report the directory they run from.
        g_lua.bindGlobalFunction("where", [] { return g_lua.getCurrentSourcePath(0); });
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        // g_resources outlives the test, so a lookup installed by one test would otherwise go on
        // answering in the next.
        g_resources.hooks().downloadLookup = {};
        g_resources.terminate();
        fs::remove_all(m_dir);
    }

    void write(const std::string& path, std::string_view contents)
    {
        // The path must start with '/'. That slash is dropped because joining an absolute path
        // with operator/ would discard m_dir: "/data/x.lua" has to become m_dir/data/x.lua.
        const fs::path file = m_dir / path.substr(1);
        fs::create_directories(file.parent_path());
        // Binary mode keeps bytecode unchanged byte for byte. The temporary stream closes at the
        // end of the statement, so the file is complete before a script loads it.
        std::ofstream(file, std::ios::binary) << contents;
    }

    fs::path m_dir;
};

TEST_F(LuaScriptTest, DofileResolvesAgainstTheRunningScript)
{
    // 'util' has neither directory nor extension and must resolve to /scripts/a/util.lua, while
    // '/data/x' starts at the root. where() runs after both calls, so it also shows that running a
    // file from /data leaves this script's directory as it was.
    write("/scripts/a/main.lua", "first, second = dofile('util') data = dofile('/data/x') here = where()");
    write("/scripts/a/util.lua", "util_dir = where() return 1, 2");
    write("/data/x.lua", "return 'x'");
    g_lua.runScript("/scripts/a/main.lua");
    EXPECT_EQ(eval<int>("first + second"), 3);
    EXPECT_EQ(eval<std::string>("data"), "x");
    EXPECT_EQ(eval<std::string>("here"), "/scripts/a");
    EXPECT_EQ(eval<std::string>("util_dir"), "/scripts/a");
}

TEST_F(LuaScriptTest, RelativeResourcePathsFollowTheRunningScript)
{
    // The name is resolved inside a native function, so the directory has to come from the script
    // that called it: 'data.txt' becomes /scripts/b/data.txt. No such file exists at the root.
    g_lua.bindGlobalFunction("readRelative",
                             [](const std::string& name) { return g_resources.readFileContents(name); });
    write("/scripts/b/main.lua", "text = readRelative('data.txt')");
    write("/scripts/b/data.txt", "beside the script");
    g_lua.runScript("/scripts/b/main.lua");
    EXPECT_EQ(eval<std::string>("text"), "beside the script");
}

TEST_F(LuaScriptTest, RequireFindsModulesBesideTheRequiringScript)
{
    // pcall turns the failed require into a value, so the script finishes and its message can be
    // read from err.
    write("/scripts/a/main.lua", "lib = require 'lib' ok, err = pcall(require, 'nothere')");
    write("/scripts/a/lib.lua", "return { name = 'lib' }");
    g_lua.runScript("/scripts/a/main.lua");
    EXPECT_EQ(eval<std::string>("lib.name"), "lib");
    EXPECT_FALSE(eval<bool>("ok"));
    const std::string error = eval<std::string>("err");
    EXPECT_NE(error.find("module 'nothere' not found"), std::string::npos) << error;
    // The message lists the path that was tried, which shows that the missing module was also
    // sought beside the script.
    EXPECT_NE(error.find("\n\tunable to open file '/scripts/a/nothere.lua'"), std::string::npos) << error;
}

TEST_F(LuaScriptTest, SourceDirectoryOfChunkNames)
{
    // The directory ends before the last slash, and before a colon if one is left: "/a:b/c.lua"
    // gives "/a:b" and then "/a". A file at the root gives an empty string, a name without a slash
    // comes back whole, and a chunk name starting with '=' is no file and has no directory.
    const struct
    {
        const char* chunk;
        const char* dir;
    } cases[] = {
        {"@/scripts/a/main.lua", "/scripts/a"},
        {"@/init.lua", ""},
        {"@init.lua", "init.lua"},
        {"@/mod/x:1.lua", "/mod"},
        {"@/a:b/c.lua", "/a"},
        {"=string chunk", ""},
    };
    for (const auto& c : cases) {
        g_lua.loadChunk("return 1", c.chunk);
        EXPECT_EQ(g_lua.sourceDirOfFunction(), c.dir) << c.chunk;
        // loadChunk left the function on the stack, so an empty stack means that
        // sourceDirOfFunction removed it without running it.
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
    EXPECT_EQ(g_lua.getCurrentSourcePath(0), "") << "no script runs";
}

TEST_F(LuaScriptTest, SourcePathIsRefusedOffTheLuaThread)
{
    // Lines logged off the Lua thread are handed to it through the logic dispatcher.
    static const bool dispatcherReady = (g_dispatcher.init(), true);
    // The static initialiser runs once per process, so repeating the test does not initialise the
    // dispatcher again.
    ASSERT_TRUE(dispatcherReady);
    // With this thread registered as the Lua thread, the one started below counts as foreign.
    setLuaThreadId(getThreadId());
    // Starts as a value the call cannot be expected to return, so the empty result below proves
    // that path was assigned.
    std::string path = "?";
    std::thread([&] { path = g_lua.getCurrentSourcePath(0); }).join();
    // Runs the log line queued by the other thread; without this the check for the message would
    // find nothing.
    g_dispatcher.poll();
    setLuaThreadId(-1);
    EXPECT_EQ(path, "");
    EXPECT_TRUE(logged("GetCurrentSourcePath is being called outside the context of the lua call."));
}

TEST_F(LuaScriptTest, DofilesFiltersAndRecurses)
{
    write("/d/a_test.lua", "ran = ran .. 'a'");
    write("/d/b.lua", "ran = ran .. 'b'");
    write("/d/notes.txt", "ran = ran .. 'n'");
    write("/d/sub/c_test.lua", "ran = ran .. 'c'");
    // Without recursion only a_test.lua qualifies: b.lua lacks '_test' and c_test.lua lies one
    // level down.
    run("ran = '' dofiles('/d', false, '_test')");
    EXPECT_EQ(eval<std::string>("ran"), "a");
    run("ran = '' dofiles('/d', true, '_test')");
    std::string ran = eval<std::string>("ran");
    // Sorted because the order in which files and directories are visited is not part of what is
    // tested.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, "ac");

    // A script's own error reaches the caller of dofiles unchanged.
    write("/e/bad.lua", "error('bad script')");
    const std::string error = eval<std::string>("select(2, pcall(dofiles, '/e'))");
    EXPECT_NE(error.find("bad script"), std::string::npos) << error;
    // The prefix would show that the error had been caught and wrapped on its way through dofiles.
    EXPECT_EQ(error.find("LUA ERROR"), std::string::npos) << error;
}

TEST_F(LuaScriptTest, LoadErrorsReachTheScript)
{
    write("/broken.lua", "this is not lua");
    const std::string compile = eval<std::string>("select(2, pcall(loadfile, '/broken.lua'))");
    EXPECT_TRUE(compile.starts_with("LUA ERROR:")) << compile;

    const std::string missing = eval<std::string>("select(2, pcall(dofile, '/nothing'))");
    EXPECT_NE(missing.find("unable to open file '/nothing.lua'"), std::string::npos) << missing;

    // safeRunScript reports failure by its result and a log line instead of an exception, and must
    // leave nothing on the stack.
    EXPECT_FALSE(g_lua.safeRunScript("/nope.lua"));
    EXPECT_TRUE(logged("Failed to load script '/nope.lua': unable to open file"));
    EXPECT_EQ(g_lua.stackSize(), 0);

    // Unlike /broken.lua this one compiles, so the failure comes from running it.
    write("/fails.lua", "error('at run time')");
    EXPECT_FALSE(g_lua.safeRunScript("/fails.lua"));
    EXPECT_TRUE(logged("Failed to load script '/fails.lua': LUA ERROR:"));
}

TEST_F(LuaScriptTest, BytecodeOnlyFromTheWorkDirectory)
{
    // Make the temporary directory the work directory.
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process. It is restored before the assertion,
    // since a failing ASSERT returns at once and would leave the process in a directory that
    // TearDown deletes.
    fs::current_path(m_dir);
    write("/init.lua", "");
    const bool found = g_resources.discoverWorkDir("init.lua");
    fs::current_path(previous);
    ASSERT_TRUE(found);

    run("compiled = string.dump(function() return 'from bytecode' end)");
    const std::string bytecode = eval<std::string>("compiled");
    // LuaJIT bytecode starts with ESC, 'L', 'J'. The check makes sure that the files below really
    // hold bytecode, although their names end in .lua.
    ASSERT_TRUE(bytecode.starts_with("\x1bLJ"));
    write("/local.lua", bytecode);
    EXPECT_EQ(eval<std::string>("dofile('/local.lua')"), "from bytecode");

    // The same bytes from the download store are refused; plain source from there runs.
    g_resources.hooks().downloadLookup = [bytecode](const std::string& name) -> DownloadedFilePtr {
        // The lookup receives the name without "/downloads/". The lambda holds its own copy of the
        // bytecode because the hook stays installed until TearDown, after the test's locals are
        // gone.
        if (name == "evil.lua")
            return std::make_shared<const std::string>(bytecode);
        if (name == "plain.lua")
            return std::make_shared<const std::string>("return 'plain'");
        return nullptr;
    };
    const std::string error = eval<std::string>("select(2, pcall(dofile, '/downloads/evil.lua'))");
    EXPECT_NE(error.find("precompiled script '/downloads/evil.lua' is not a local file"), std::string::npos) << error;
    EXPECT_EQ(eval<std::string>("dofile('/downloads/plain.lua')"), "plain");
}

// A chunk given as a string (or by a reader function) may come from anywhere, and so may a
// file that package.path finds on disk: those loaders take source text only.
TEST_F(LuaScriptTest, StringAndPathLoadersTakeTextOnly)
{
    run("compiled = string.dump(function() return 'from bytecode' end)");
    // Makes a reader function for load: the first call returns the whole text and the next returns
    // nil, which ends the chunk.
    run("pieces = function(text) local done = false; return function() "
        "if done then return nil end; done = true; return text end end");
    const std::string binaryRefused = "attempt to load chunk with wrong mode";
    // load returns nil and a message on failure, so select(2, ...) picks the message. The last two
    // ask for binary chunks explicitly with modes 'b' and 'bt' and must be refused all the same.
    for (const char* refused :
         {"select(2, load(compiled))", "select(2, loadstring(compiled))", "select(2, load(pieces(compiled)))",
          "select(2, load(compiled, 'x', 'b'))", "select(2, load(compiled, 'x', 'bt', {}))"}) {
        const std::string message = eval<std::string>(refused);
        EXPECT_NE(message.find(binaryRefused), std::string::npos) << refused << ": " << message;
    }

    // Text chunks load as before, with their chunk names and environments.
    EXPECT_EQ(eval<int>("load('return 1 + 1')()"), 2);
    EXPECT_EQ(eval<std::string>("loadstring('return ...', 'named')('arg')"), "arg");
    EXPECT_EQ(eval<std::string>("load(pieces('return \\'pieces\\''))()"), "pieces");
    EXPECT_EQ(eval<int>("load('return x', 'env', 't', {x = 7})()"), 7);
    // A leading '=' makes Lua use the rest of the chunk name as it stands, hence "broken:1:".
    EXPECT_EQ(eval<std::string>("select(2, load('return (', '=broken'))"), "broken:1: unexpected symbol near '<eof>'");
    EXPECT_FALSE(eval<bool>("load('return 1', 'x', 'b') ~= nil")); // no text with mode "b" either

    // package.path reaches files outside the work directory.
    const fs::path outside = m_dir / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precompiled.lua", std::ios::binary) << eval<std::string>("compiled");
    std::ofstream(outside / "plainmod.lua") << "return 'plain module'";
    // require puts the module name in place of '?', so 'plainmod' opens outside/plainmod.lua.
    run("package.path = '" + (outside / "?.lua").string() + "'");
    EXPECT_EQ(eval<std::string>("require('plainmod')"), "plain module");
    const std::string error = eval<std::string>("select(2, pcall(require, 'precompiled'))");
    EXPECT_NE(error.find(binaryRefused), std::string::npos) << error;
    // Together with the mode message this shows that the file was found and then refused, not
    // merely missed.
    EXPECT_NE(error.find("error loading module 'precompiled' from file"), std::string::npos) << error;
}

} // namespace
