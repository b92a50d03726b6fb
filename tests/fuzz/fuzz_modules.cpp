// Arbitrary bytes as the module descriptors of up to four module folders, discovered, auto-loaded,
// loaded, reloaded and unloaded as the client's module manager does at start-up and shut-down.
// Each folder holds scripts of its own for the descriptors to name ("main", "lib/*"). The Lua
// that descriptors carry ("@onLoad", "@onUnload") runs confined (luaconfine.h). Besides not crashing or hanging:
// - a load that answers false leaves the module unloaded, with no entry in package.loaded;
// - a disabled module, or one for other devices, answers true and stays unloaded;
// - no load leaves a current module behind;
// - after the modules are unloaded none is loaded and package.loaded holds none of them.
//
// Input: the descriptors of the folders m0, m1, m2, m3 in order, separated by zero bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/logging/logger.h"
#include "core/modules/modulemanager.h"
#include "lua/luainterface.h"
#include "luaconfine.h"
#include "platform/os/platform.h"
#include "scratchdir.h"

namespace {

constexpr int kFolders = 4;
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// The module scripts the descriptors may name.
constexpr const char* kScripts[][2] = {
    {"main.lua", "mainRuns = (mainRuns or 0) + 1"},
    {"lib/a.lua", "libRuns = (libRuns or 0) + 1"},
    {"lib/b.lua", "function libFunction() return 1 end"},
};

bool inPackageLoaded(const std::string& name)
{
    g_lua.getGlobalField("package", "loaded");
    g_lua.getField(name, -1);
    const bool present = !g_lua.isNil(-1);
    g_lua.pop(2);
    return present;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad descriptors and failing modules are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    for (int folder = 0; folder < kFolders; ++folder)
        for (const auto& [file, code] : kScripts)
            fuzzinput::ScratchDir::write("m" + std::to_string(folder) + "/" + file, code);
    g_lua.init();
    fuzzinput::confineLua();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string name = "m" + std::to_string(folder) + "/m" + std::to_string(folder) + ".lumod";
        if (folder > 0 && rest.data() == nullptr) {
            fuzzinput::ScratchDir::remove(name);
            continue;
        }
        const size_t end = rest.find('\0');
        fuzzinput::ScratchDir::write(name, rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    fuzzinput::LuaBudget::get().reset();

    g_modules.discoverModules();
    g_modules.autoLoadModules(INT32_MAX);
    for (const ModulePtr& module : g_modules.getModules()) {
        const bool loaded = module->load();
        if (g_modules.getCurrentModule())
            fail("a load left a current module: " + module->getName());
        if (!loaded && (module->isLoaded() || inPackageLoaded(module->getName())))
            fail("a module that failed to load is loaded: " + module->getName());
        const bool forOthers = module->isDeviceRestricted() && !module->supportsDevice(g_platform.getDevice());
        if (module->isLoaded() && (!module->isEnabled() || forOthers))
            fail("a disabled module, or one for other devices, was loaded: " + module->getName());
    }
    g_modules.reloadModules();
    g_modules.unloadModules();
    for (const ModulePtr& module : g_modules.getModules())
        if (module->isLoaded() || inPackageLoaded(module->getName()))
            fail("a module is still loaded after the unload: " + module->getName());
    g_modules.clear();
    g_lua.collectGarbage();
    return 0;
}
