#pragma once

// Module: one Lua module as its descriptor (a LUML file with the extension "lumod" and the
// root tag "Module") describes it. It keeps what the descriptor says and loads the module into
// the Lua engine - dependencies first, optionally inside its own environment table, then its
// scripts, then its "@onLoad" code - and unloads it again ("@onUnload", then its table is
// emptied). Script-visible as the class "Module".
//
// Thread: the logic-and-draw (Lua) thread only; nothing is locked. Owned by the module
// manager (g_modules) through shared pointers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lua/luaobject.h"
#include "platform/os/platform.h"

class LUMLNode;
class Module;
using ModulePtr = std::shared_ptr<Module>;

class Module : public LuaObject
{
public:
    // Makes the module's environment table (a table whose missing keys read the globals) when
    // the Lua engine runs.
    explicit Module(std::string_view name);
    ~Module() override;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Reads a descriptor's "Module" node into the fields. Texts and flags are replaced, the
    // lists are appended to. Throws LUMLException (a stdext::exception) on a value that does
    // not convert; the keys read before it keep their new values.
    void discover(const std::shared_ptr<LUMLNode>& moduleNode);

    // True when the module is loaded afterwards, or is disabled, or is not meant for this
    // device. Errors are logged ("Unable to load module ...") and give false.
    bool load();
    // Runs "@onUnload" (errors logged) and empties the module's table. Does not look at
    // dependents: callers that care ask canUnload first.
    void unload();
    bool reload();

    bool canUnload() const { return m_loaded && m_reloadable && !hasLoadedDependent(); }
    bool canReload() const { return m_reloadable && !hasLoadedDependent(); }

    // Whether `name` is a direct dependency, or (recursive) a dependency of a dependency at any
    // depth. The recursive search visits each module once, so it ends on dependency cycles.
    bool dependsOn(std::string_view name, bool recursive) const;
    // Entries use 0 (unknown) in either field as "any".
    bool supportsDevice(const Platform::Device& device) const;
    // Some loaded module of the manager depends directly on this one.
    bool hasLoadedDependent() const;

    bool isEnabled() const { return m_enabled; }
    bool isLoaded() const { return m_loaded; }
    bool isAutoLoad() const { return m_autoLoad; }
    bool isSandboxed() const { return m_sandboxed; }
    // The script-visible name is spelled this way.
    bool isReloadble() const { return m_reloadable; }

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getWebsite() const { return m_website; }
    const std::string& getVersion() const { return m_version; }
    int32_t getAutoLoadPriority() const { return m_autoLoadPriority; }

    // Pushes the module's environment table (nil without a Lua engine); one result.
    int getSandbox(LuaInterface* lua);
    int getSandboxRef() const { return m_sandboxEnvironment; }

    const std::vector<std::string>& getDependencies() const { return m_dependencies; }
    const std::vector<std::string>& getScripts() const { return m_scripts; }
    const std::vector<std::string>& getLoadLaterModules() const { return m_loadLaterModules; }
    const std::vector<Platform::Device>& getSupportedDevices() const { return m_supportedDevices; }
    // True when the descriptor named any device at all, also one that was not recognised:
    // such a module loads only on the devices it names correctly.
    bool isDeviceRestricted() const { return m_deviceRestricted; }
    // (chunk name, code); empty code means none.
    const std::pair<std::string, std::string>& getOnLoadCode() const { return m_onLoadCode; }
    const std::pair<std::string, std::string>& getOnUnloadCode() const { return m_onUnloadCode; }

private:
    ModulePtr self();
    // The environment reference belongs to the running Lua engine (not one closed since).
    bool hasEnvironment() const;
    bool dependsOnVisiting(std::string_view name, std::vector<const Module*>& visited) const;
    void setPackageLoaded(bool present);
    void readDevices(const LUMLNode& node);
    void readScripts(const LUMLNode& node);

    bool m_enabled = true;
    bool m_loaded = false;
    bool m_autoLoad = false;
    bool m_reloadable = false;
    bool m_sandboxed = false;
    bool m_deviceRestricted = false;
    // Set while load() runs: a load that re-enters it (a load-later or script cycle) fails
    // instead of running the scripts twice or recursing without end.
    bool m_loading = false;
    int32_t m_autoLoadPriority = 0;
    int m_sandboxEnvironment = -1;
    uint32_t m_luaSession = 0; // engine session of m_sandboxEnvironment
    std::pair<std::string, std::string> m_onLoadCode;
    std::pair<std::string, std::string> m_onUnloadCode;
    std::string m_name;
    std::string m_description;
    std::string m_author;
    std::string m_website;
    std::string m_version;
    std::vector<std::string> m_dependencies;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_loadLaterModules;
    std::vector<Platform::Device> m_supportedDevices;
};
