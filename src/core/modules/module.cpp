/*
 * Fills a module from its parsed descriptor node and runs its Lua code through the shared engine
 * g_lua. discover() sets the fields and lists that load() works from; load() pulls dependencies in
 * through g_modules, runs the scripts and the load code, and moves the module within the manager's
 * list, while unload() takes this back and reload() chains the two. The Lua side hangs on one
 * table reference, made in the constructor and tested by hasEnvironment(). The Lua stack and the
 * thread environment are shared with other modules, so a failed run restores the stack height, and
 * a sandboxed module hands the globals back whether its code succeeds or throws.
 */
#include "core/modules/module.h"

#include <algorithm>
#include <cassert>

#include "core/logging/logger.h"
#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumlnode.h"
#include "util/exception.h"
#include "util/path.h"
#include "util/string.h"
#include "util/thread.h"
#include "util/time.h"

namespace {

// "/a/b/name.lua" -> "/a/b/name". The extension is the text from the last '.' of the last
// component, unless that component is "." or ".." or starts with its only '.'.
std::string withoutExtension(std::string path)
{
    // The dot is searched in the last component alone, so a dot in a directory name does not
    // count: "/a.b/name" comes back unchanged, and "/a/x.y.lua" gives "/a/x.y".
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view last = std::string_view(path).substr(start);
    if (last == "." || last == "..")
        return path;
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return path;
    // dot counts from the start of the last component, so start is added back. The view into path
    // is not used after this, since erase changes the text under it.
    path.erase(start + dot);
    return path;
}

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A key whose child is absent or null takes the default.
template<typename T>
T valueOr(const LUMLNode& node, std::string_view key, T fallback)
{
    // The fallback covers a missing key, not a bad value: a child that does not convert makes
    // value() throw, which ends discover().
    if (const std::shared_ptr<LUMLNode> child = node.get(key))
        return child->value<T>();
    return fallback;
}

// Keeps a flag set for the length of a scope.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // Also runs on early returns and exceptions. It sets false rather than the earlier value, so
    // two scopes on one flag must not nest; load() tests m_loading before it makes one.
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

// The table is made here and nowhere else. A module constructed without a running engine keeps the
// reference -1, and its load() fails even if an engine starts later.
Module::Module(std::string_view name) : m_name(name)
{
    if (g_lua.isInitialized()) {
        m_sandboxEnvironment = g_lua.newSandboxEnvironment();
        m_luaSession = LuaInterface::stateSession();
    }
}

Module::~Module()
{
    // A reference of an engine that was closed or restarted meanwhile is void.
    if (hasEnvironment())
        g_lua.unref(m_sandboxEnvironment);
}

bool Module::hasEnvironment() const
{
    // A reference is just a number within one engine session. After a restart the same number may
    // stand for some other value, so the session has to match before it is used or released.
    return m_sandboxEnvironment != -1 && g_lua.isInitialized() && m_luaSession == LuaInterface::stateSession();
}

// Needs a module already owned by a shared pointer, so it cannot be called from the constructor.
ModulePtr Module::self() { return std::static_pointer_cast<Module>(shared_from_this()); }

void Module::discover(const std::shared_ptr<LUMLNode>& moduleNode)
{
    const LUMLNode& node = *moduleNode;
    m_description = valueOr<std::string>(node, "description", "none");
    m_author = valueOr<std::string>(node, "author", "none");
    m_website = valueOr<std::string>(node, "website", "none");
    m_version = valueOr<std::string>(node, "version", "none");
    m_enabled = valueOr<bool>(node, "enabled", true);
    m_autoLoad = valueOr<bool>(node, "autoload", false);
    m_reloadable = valueOr<bool>(node, "reloadable", true);
    m_sandboxed = valueOr<bool>(node, "sandboxed", false);
    // autoLoadModules() stops at the first priority above its limit, so a module without this key
    // waits for a call with a limit of at least 9999.
    m_autoLoadPriority = valueOr<int>(node, "autoload-priority", 9999);

    if (const std::shared_ptr<LUMLNode> devices = node.get("devices"))
        readDevices(*devices);
    if (const std::shared_ptr<LUMLNode> dependencies = node.get("dependencies"))
        for (const std::shared_ptr<LUMLNode>& entry : dependencies->children())
            m_dependencies.push_back(entry->value<std::string>());
    if (const std::shared_ptr<LUMLNode> scripts = node.get("scripts"))
        readScripts(*scripts);
    if (const std::shared_ptr<LUMLNode> later = node.get("load-later"))
        for (const std::shared_ptr<LUMLNode>& entry : later->children())
            m_loadLaterModules.push_back(entry->value<std::string>());

    // The chunk name carries the descriptor file, its line and the key, for Lua error texts.
    // (Built by appending: GCC 12 reports a false -Wrestrict on "@" + text in release builds.)
    const auto chunkName = [](const LUMLNode& entry) {
        // Lua reads a leading "@" as "this chunk name is a file name" and shows the rest as it
        // stands in messages. A source of "/m/a.lumod:12" gives "@/m/a.lumod:12:[@onLoad]".
        std::string name = "@";
        name.append(entry.source()).append(":[").append(entry.tag()).append("]");
        return name;
    };
    if (const std::shared_ptr<LUMLNode> onLoad = node.get("@onLoad"))
        m_onLoadCode = {chunkName(*onLoad), onLoad->value<std::string>()};
    if (const std::shared_ptr<LUMLNode> onUnload = node.get("@onUnload"))
        m_onUnloadCode = {chunkName(*onUnload), onUnload->value<std::string>()};
}

void Module::readDevices(const LUMLNode& node)
{
    for (const std::shared_ptr<LUMLNode>& entry : node.children()) {
        const std::string text = entry->value<std::string>();
        // Any entry at all restricts the module to the devices it names. An entry that names
        // no known device is an error for that entry alone; it must not turn into (0, 0),
        // which would match every device.
        m_deviceRestricted = true;
        // "type" alone accepts any system, "type:os" names one, and a third piece is rejected.
        const std::vector<std::string> pieces = stdext::split(text, ":");
        const Platform::DeviceType type = pieces.empty() ? Platform::DeviceUnknown
                                                         : Platform::getDeviceTypeByName(pieces[0]);
        const Platform::OperatingSystem os = pieces.size() > 1 ? Platform::getOsByName(pieces[1]) : Platform::OsUnknown;
        // An unknown system is an error only if one was written; with a single piece the same
        // value is the wildcard that supportsDevice() looks for.
        if (type == Platform::DeviceUnknown || (pieces.size() > 1 && os == Platform::OsUnknown) || pieces.size() > 2) {
            g_logger.error("Unknown device '{}' in module '{}' ({})", text, m_name, node.source());
            continue;
        }
        m_supportedDevices.push_back(Platform::Device{type, os});
    }
}

void Module::readScripts(const LUMLNode& node)
{
    const std::string& source = node.source();
    for (const std::shared_ptr<LUMLNode>& entry : node.children()) {
        std::string path = withoutExtension(stdext::resolve_path(entry->value<std::string>(), source));
        if (path.empty() || path.back() != '*') {
            m_scripts.push_back(std::move(path));
            continue;
        }
        // "dir/*" (or "dir/*.lua"): every Lua file below dir, in listing order, each once.
        path.pop_back();
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        for (const std::string& file : g_resources.listDirectoryFiles(path, true, false, true)) {
            if (!g_resources.isFileType(file, "lua"))
                continue;
            std::string script = withoutExtension(file);
            if (!contains(m_scripts, script))
                m_scripts.push_back(std::move(script));
        }
    }
}

// Lua's require looks in package.loaded first, so an entry under the module's name makes require
// return the environment table without searching for a file. Setting nil removes the entry.
// Callers check hasEnvironment() beforehand.
void Module::setPackageLoaded(bool present)
{
    const int base = g_lua.stackSize();
    g_lua.getGlobalField("package", "loaded");
    if (g_lua.isTable(-1)) {
        if (present)
            g_lua.getRef(m_sandboxEnvironment);
        else
            g_lua.pushNil();
        // The value is on top and the table right below it, hence -2.
        g_lua.setField(m_name, -2);
    }
    g_lua.pop(g_lua.stackSize() - base);
}

bool Module::load()
{
    assert(!isOffLuaThread());
    // True here does not mean loaded. A disabled module, or one for other devices, also gives
    // true, so it does not stop a module that depends on it.
    if (m_loaded || !m_enabled || (m_deviceRestricted && !supportsDevice(g_platform.getDevice())))
        return true;
    if (m_loading) {
        // Reached again from inside its own load (load-later lists or scripts that lead back
        // here): a cycle. Left alone, the scripts would run twice or recurse without end.
        g_logger.error("Unable to load module '{}': {}", m_name, "it is already being loaded (dependency cycle)");
        // Leaves before the FlagScope below exists, so the flag stays set for the outer load that
        // is still running.
        return false;
    }
    const FlagScope loading(m_loading);
    const ModulePtr me = self();

    const int64_t start = stdext::millis();
    g_modules.setCurrentModule(me);
    const int stackBase = g_lua.stackSize();

    try {
        if (!hasEnvironment())
            throw stdext::exception("the Lua engine is not running");
        // Comes before the scripts so that they can already require this module by name; the catch
        // block takes the entry out again.
        setPackageLoaded(true);

        for (const std::string& dependency : m_dependencies) {
            if (dependency == m_name)
                throw stdext::exception("cannot depend on itself");
            const ModulePtr module = g_modules.getModule(dependency);
            if (!module)
                throw stdext::exception("dependency '{}' was not found", dependency);
            // Finds a cycle before anything in it is loaded. With A needing B, B needing C and C
            // needing A, loading A asks whether B depends on A, and the search finds A in C's
            // list.
            if (module->dependsOn(m_name, true))
                throw stdext::exception("dependency '{}' is recursively depending on itself", dependency);
            // Dependencies load in list order. Those loaded before a later one fails stay loaded.
            if (!module->isLoaded() && !module->load())
                throw stdext::exception("dependency '{}' has failed to load", dependency);
        }

        // Must follow the dependency loop: a sandboxed dependency ends its own load by setting the
        // thread environment back to the globals, which would undo this.
        if (m_sandboxed)
            g_lua.setThreadEnvironment(m_sandboxEnvironment);

        // Called unlogged: the catch below logs a Lua error, traceback included, in the one
        // line that names the module.
        for (const std::string& script : m_scripts) {
            g_lua.loadScript(script);
            g_lua.protectedCall(0, 0);
        }

        if (!m_onLoadCode.second.empty()) {
            g_lua.loadChunk(m_onLoadCode.second, m_onLoadCode.first);
            if (m_sandboxed) {
                // Gives the chunk its environment directly: the table is pushed above the
                // function, so the function sits at -2.
                g_lua.getRef(m_sandboxEnvironment);
                g_lua.setEnv(-2);
            }
            g_lua.protectedCall(0, 0);
        }

        // Without this, chunks loaded later on this thread, by other modules too, would start in
        // this module's table.
        if (m_sandboxed)
            g_lua.setThreadEnvironment(g_lua.getGlobalsRef());

        // Set once all the code has run without an error, and before repositionModule(), which
        // reads it to choose the end of the list.
        m_loaded = true;
        g_logger.debug("Loaded module '{}' ({:.2f}s)", m_name, static_cast<double>(stdext::millis() - start) / 1000.0);
    } catch (const stdext::exception& e) {
        // The exception may be the one for a missing engine, in which case there is no stack or
        // table to restore.
        if (hasEnvironment()) {
            if (g_lua.stackSize() > stackBase)
                g_lua.pop(g_lua.stackSize() - stackBase);
            setPackageLoaded(false);
            if (m_sandboxed)
                g_lua.setThreadEnvironment(g_lua.getGlobalsRef());
        }
        g_logger.error("Unable to load module '{}': {}", m_name, e.what());
        g_modules.clearCurrentModule();
        return false;
    }

    // Loaded modules go to the front. If A needs B, B moves there first and A then lands ahead of
    // it, so unloadModules(), walking from the front, reaches A before B.
    g_modules.repositionModule(me);

    // Runs after this module counts as loaded, so the modules named here may depend on it. A
    // failure among them is logged and leaves the result true.
    for (const std::string& name : m_loadLaterModules) {
        const ModulePtr module = g_modules.getModule(name);
        if (!module)
            g_logger.error("Unable to find module '{}' required by '{}'", name, m_name);
        else if (!module->isLoaded())
            module->load();
    }

    g_modules.clearCurrentModule();
    return true;
}

void Module::unload()
{
    assert(!isOffLuaThread());
    if (!m_loaded)
        return;
    // Keeps the module alive to the end, even if its unload code makes the manager let go of it.
    const ModulePtr me = self();

    // Without a matching engine session just the flag and the list position change.
    if (hasEnvironment()) {
        const int stackBase = g_lua.stackSize();
        try {
            if (m_sandboxed)
                g_lua.setThreadEnvironment(m_sandboxEnvironment);
            if (!m_onUnloadCode.second.empty()) {
                g_lua.loadChunk(m_onUnloadCode.second, m_onUnloadCode.first);
                g_lua.protectedCall(0, 0);
            }
            if (m_sandboxed)
                g_lua.setThreadEnvironment(g_lua.getGlobalsRef());
        } catch (const stdext::exception& e) {
            // An error in the unload code does not stop the unload: the stack and environment are
            // restored, and the steps below still run.
            if (g_lua.stackSize() > stackBase)
                g_lua.pop(g_lua.stackSize() - stackBase);
            if (m_sandboxed)
                g_lua.setThreadEnvironment(g_lua.getGlobalsRef());
            g_logger.error("Unable to unload module '{}': {}", m_name, e.what());
        }

        // The table is emptied, not replaced, so the reference stays valid for the next load, and
        // whoever still holds the table sees it empty.
        g_lua.getRef(m_sandboxEnvironment);
        if (g_lua.isTable(-1))
            g_lua.clearTable(-1);
        g_lua.pop(1);
        setPackageLoaded(false);
    }

    m_loaded = false;
    g_modules.repositionModule(me);
}

bool Module::reload()
{
    // unload() does nothing on a module that is not loaded, so reload() then acts as a plain load.
    // canReload() is left to the caller.
    unload();
    return load();
}

bool Module::dependsOn(std::string_view name, bool recursive) const
{
    if (contains(m_dependencies, name))
        return true;
    if (!recursive)
        return false;
    // Starting with this module keeps a cycle that leads back here from searching its list a
    // second time.
    std::vector<const Module*> visited{this};
    return dependsOnVisiting(name, visited);
}

bool Module::dependsOnVisiting(std::string_view name, std::vector<const Module*>& visited) const
{
    for (const std::string& dependency : m_dependencies) {
        // A dependency the manager does not know has no list to follow and is skipped; its own
        // name was already compared one level up.
        const ModulePtr module = g_modules.getModule(dependency);
        if (!module || std::find(visited.begin(), visited.end(), module.get()) != visited.end())
            continue;
        visited.push_back(module.get());
        if (contains(module->m_dependencies, name) || module->dependsOnVisiting(name, visited))
            return true;
    }
    return false;
}

bool Module::supportsDevice(const Platform::Device& device) const
{
    // An empty list matches no device. load() therefore asks only when m_deviceRestricted is set,
    // and a module whose entries were all unknown loads nowhere.
    return std::any_of(m_supportedDevices.begin(), m_supportedDevices.end(), [&](const Platform::Device& entry) {
        return (entry.type == device.type || entry.type == Platform::DeviceUnknown) &&
               (entry.os == device.os || entry.os == Platform::OsUnknown);
    });
}

bool Module::hasLoadedDependent() const
{
    // Direct dependents are enough for taking chains apart: with C needing B and B needing A, B
    // blocks A until B is unloaded, and C blocks B. reloadModules() relies on this in its repeated
    // passes.
    for (const ModulePtr& module : g_modules.getModules())
        if (module->isLoaded() && module->dependsOn(m_name, false))
            return true;
    return false;
}

int Module::getSandbox(LuaInterface* lua)
{
    if (hasEnvironment())
        lua->getRef(m_sandboxEnvironment);
    else
        lua->pushNil();
    return 1;
}
