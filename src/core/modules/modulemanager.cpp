#include "core/modules/modulemanager.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumldocument.h"
#include "util/exception.h"
#include "util/thread.h"

ModuleManager g_modules;

namespace {

// True while a live-reload file scan is in progress: set on the logic thread when a scan is
// handed to the pool, cleared by the scan task when it ends, so one scan at a time writes the
// recorded file times.
std::atomic<bool> s_scanning{false};

const char* const kDefaultAppName = "Korvath-LU";
const char* const kReloadMark = " (LIVE RELOAD ENABLED)";

} // namespace

// The watch list, fixed when live reload is switched on, shared by the repeating watcher event
// (logic thread) and the scan tasks (worker pool). Modules are held weakly: a scan task may be
// the last holder of this list when it ends, and a Module - a Lua object - must never be
// destroyed off the Lua thread. The reload events lock them again on the logic thread.
struct ModuleManager::Watcher
{
    struct FileInfo
    {
        std::string path;
        int64_t time; // written only by the one scan in progress (see s_scanning)
    };
    struct WatchedModule
    {
        std::weak_ptr<Module> module;
        std::vector<FileInfo> files;
    };

    std::vector<WatchedModule> modules;
    // Set at shut-down: a scan in progress stops at its next file and posts nothing.
    std::atomic<bool> stopped{false};

    // Worker thread. At most one reload per scan: the first changed file ends it.
    static void scan(const std::shared_ptr<Watcher>& watcher)
    {
        for (WatchedModule& watched : watcher->modules) {
            for (FileInfo& file : watched.files) {
                if (watcher->stopped.load(std::memory_order_acquire))
                    return;
                const int64_t time = g_resources.getFileTime(file.path);
                if (time <= file.time)
                    continue;
                file.time = time;
                g_dispatcher.addEvent([weakWatcher = std::weak_ptr<Watcher>(watcher), module = watched.module] {
                    const std::shared_ptr<Watcher> current = weakWatcher.lock();
                    if (!current || current->stopped.load(std::memory_order_acquire))
                        return;
                    const ModulePtr target = module.lock();
                    if (!target)
                        return;
                    g_logger.info("Reloading " + target->getName());
                    target->reload();
                });
                return;
            }
        }
    }
};

ModuleManager::ModuleManager() = default;

ModuleManager::~ModuleManager()
{
    // At process exit a scan may still be running on the pool: let it end at its next file.
    if (m_watcher)
        m_watcher->stopped.store(true, std::memory_order_release);
}

void ModuleManager::discoverModules()
{
    assert(!isOffLuaThread());
    m_autoLoadQueue.clear();
    for (const std::string& dir : g_resources.listDirectoryFiles("/", false, false, false)) {
        for (const std::string& file : g_resources.listDirectoryFiles("/" + dir, false, false, false)) {
            if (!g_resources.isFileType(file, "lumod"))
                continue;
            const ModulePtr module = discoverModule("/" + dir + "/" + file);
            // multimap::emplace puts it behind the entries of equal priority.
            if (module && module->isAutoLoad())
                m_autoLoadQueue.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

ModulePtr ModuleManager::discoverModule(const std::string& file)
{
    try {
        const LUMLDocumentPtr document = LUMLDocument::parse(file);
        const LUMLNodePtr node = document->at("Module");
        const std::string name = node->at("name")->value<std::string>();

        ModulePtr module = getModule(name);
        const bool isNew = !module;
        if (isNew)
            module = std::make_shared<Module>(name);
        module->discover(node);
        if (isNew)
            m_modules.push_back(module);
        return module;
    } catch (const stdext::exception& e) {
        // A descriptor that failed half-way is not handed back: its module would otherwise be
        // queued for auto-load with whatever keys were read before the bad one.
        g_logger.error("Unable to discover module from file '{}': {}", file, e.what());
        return nullptr;
    }
}

void ModuleManager::autoLoadModules(int32_t maxPriority)
{
    // Taken out first: a module's scripts may run discovery again, which rebuilds the queue.
    std::vector<ModulePtr> modules;
    for (const auto& [priority, module] : m_autoLoadQueue) {
        if (priority > maxPriority)
            break;
        modules.push_back(module);
    }
    for (const ModulePtr& module : modules)
        module->load();
}

void ModuleManager::ensureModuleLoaded(std::string_view name)
{
    const ModulePtr module = getModule(name);
    if (!module || !module->load())
        g_logger.fatal("Unable to load '{}' module", name);
}

void ModuleManager::unloadModules()
{
    const std::deque<ModulePtr> modules = m_modules;
    for (const ModulePtr& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    assert(!isOffLuaThread());
    // Ten passes take apart dependency chains up to ten levels deep whatever their order in
    // the list: a module is unloaded once nothing loaded depends on it any more.
    std::deque<ModulePtr> reloadList;
    for (int pass = 0; pass < 10; ++pass) {
        const std::deque<ModulePtr> modules = m_modules;
        for (const ModulePtr& module : modules) {
            if (module->canUnload()) {
                module->unload();
                reloadList.push_front(module);
            }
        }
    }
    for (const ModulePtr& module : reloadList)
        module->load();
}

ModulePtr ModuleManager::getModule(std::string_view name) const
{
    for (const ModulePtr& module : m_modules)
        if (module->getName() == name)
            return module;
    return nullptr;
}

void ModuleManager::enableAutoReload()
{
    assert(!isOffLuaThread());
    if (m_autoReloadEnabled)
        return;
    m_autoReloadEnabled = true;
    applyAutoReloadTitle();

    auto watcher = std::make_shared<Watcher>();
    const std::deque<ModulePtr> modules = m_modules;
    for (const ModulePtr& module : modules) {
        if (!module->isReloadble())
            continue;
        Watcher::WatchedModule watched{module, {}};
        // A module's files are expected in the top-level directory named after it.
        for (std::string& path : g_resources.listDirectoryFiles("/" + module->getName(), true, false, true)) {
            const int64_t time = g_resources.getFileTime(path);
            if (time > 0)
                watched.files.push_back({std::move(path), time});
        }
        if (watched.files.empty())
            g_logger.warning("ERROR: unable to find any file for module(" + module->getName() + ")");
        else
            watcher->modules.push_back(std::move(watched));
    }
    m_watcher = watcher;

    m_watchEvent = g_dispatcher.cycleEvent(
        [watcher] {
            if (watcher->stopped.load(std::memory_order_acquire))
                return;
            bool idle = false;
            if (!s_scanning.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
                return; // the previous scan has not finished
            if (!g_workerPool) {
                s_scanning.store(false, std::memory_order_release);
                return;
            }
            g_workerPool->detach_task([watcher] {
                struct ScanDone
                {
                    ~ScanDone() { s_scanning.store(false, std::memory_order_release); }
                } done;
                Watcher::scan(watcher);
            });
        },
        kAutoReloadInterval);
}

std::string ModuleManager::autoReloadTitle() const
{
    const std::string name = m_hooks.appName ? m_hooks.appName() : std::string(kDefaultAppName);
    return name + kReloadMark;
}

void ModuleManager::applyAutoReloadTitle()
{
    if (m_autoReloadEnabled && m_hooks.setWindowTitle)
        m_hooks.setWindowTitle(autoReloadTitle());
}

void ModuleManager::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    applyAutoReloadTitle();
}

void ModuleManager::repositionModule(const ModulePtr& module)
{
    const auto it = std::find(m_modules.begin(), m_modules.end(), module);
    if (it != m_modules.end())
        m_modules.erase(it);
    if (module->isLoaded())
        m_modules.push_front(module);
    else
        m_modules.push_back(module);
}

void ModuleManager::clear()
{
    assert(!isOffLuaThread());
    if (m_watcher)
        m_watcher->stopped.store(true, std::memory_order_release);
    if (m_watchEvent)
        m_watchEvent->cancel();
    m_watcher.reset();
    m_watchEvent.reset();
    // Nothing is left to watch; a later discovery may switch live reload on again.
    m_autoReloadEnabled = false;

    m_modules.clear();
    m_autoLoadQueue.clear();
    m_currentModule.reset();
}
