#pragma once

// The registry of all Lua modules (g_modules, also the Lua global "g_modules"). It finds the
// module descriptors one level below the root of the virtual file system, keeps one Module per
// name, loads the auto-load modules by priority, unloads and reloads them, tells scripts which
// module is loading and, once live reload is on, reloads a module when one of its files changes.
//
// Thread: the logic-and-draw (Lua) thread, except the live-reload file scan, which runs on the
// worker pool (see enableAutoReload).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/modules/module.h"

class ScheduledEvent;

class ModuleManager
{
public:
    // Services of the application, which sits above this library; installed at start-up.
    struct Hooks
    {
        // The application's name; "Korvath-LU" when unset.
        std::function<std::string()> appName;
        // Sets the native window's title. Installed once the window exists; a live-reload mark
        // switched on before that is applied when the hook arrives.
        std::function<void(const std::string& title)> setWindowTitle;
    };

    ModuleManager();
    ~ModuleManager();
    ModuleManager(const ModuleManager&) = delete;
    ModuleManager& operator=(const ModuleManager&) = delete;

    // Lists every top-level directory of the virtual file system and reads each ".lumod" file
    // in it; rebuilds the auto-load queue from scratch (modules made before are kept).
    void discoverModules();
    // Reads one descriptor. Empty when it could not be read or converted (the error is logged);
    // such a module is neither added nor queued for auto-load.
    ModulePtr discoverModule(const std::string& file);
    // Loads the queued modules whose priority is not above maxPriority, smallest first.
    void autoLoadModules(int32_t maxPriority);
    // Loads a module or ends the program with a fatal log line.
    void ensureModuleLoaded(std::string_view name);
    // Unloads every module, most recently loaded first (dependents before dependencies).
    void unloadModules();
    // Unloads every unloadable module (dependents first) and loads them again.
    void reloadModules();

    ModulePtr getModule(std::string_view name) const;
    std::deque<ModulePtr> getModules() const { return m_modules; }
    ModulePtr getCurrentModule() const { return m_currentModule; }

    // Switches live reload on (once; it cannot be switched off while the program runs): marks
    // the window title and watches every file of the reloadable modules. Every 500 ms an
    // event on g_dispatcher hands one file scan to the worker pool; a changed file posts the
    // reload of its module back to g_dispatcher.
    void enableAutoReload();
    bool isAutoReloadEnabled() const { return m_autoReloadEnabled; }
    // The title live reload gives the window: the application's name and the reload mark.
    std::string autoReloadTitle() const;

    // Removes the module's entry and puts it at the front when loaded, at the back when not.
    void repositionModule(const ModulePtr& module);
    // Shut-down: stops live reload at once (the watcher event is canceled, a scan in progress
    // stops at its next file and posts nothing), then empties the module list and the queue.
    void clear();

    // Set by Module::load while it runs.
    void setCurrentModule(const ModulePtr& module) { m_currentModule = module; }
    void clearCurrentModule() { m_currentModule.reset(); }

    void setHooks(Hooks hooks);
    const Hooks& hooks() const { return m_hooks; }

    // Interval of the live-reload file scan, in milliseconds.
    static constexpr int kAutoReloadInterval = 500;

private:
    struct Watcher; // watch list and stop flag, shared with the scan tasks

    void applyAutoReloadTitle();

    std::deque<ModulePtr> m_modules;
    std::multimap<int32_t, ModulePtr> m_autoLoadQueue;
    ModulePtr m_currentModule;
    bool m_autoReloadEnabled = false;
    std::shared_ptr<Watcher> m_watcher;
    std::shared_ptr<ScheduledEvent> m_watchEvent;
    Hooks m_hooks;
};

extern ModuleManager g_modules;
