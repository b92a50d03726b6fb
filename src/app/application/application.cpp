#include "app/application/application.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <csignal>
#include <locale>

#include <fmt/format.h>

#include "net/proxymanager.h"
#include "app/runtime/clock.h"
#include "app/config/configmanager.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "net/connection.h"
#include "platform/os/platform.h"
#include "util/crypt.h"
#include "web/client/loginhttp.h"

#include "bindings/bindings.h"

namespace {

// The signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> s_signalReceived{false}; // set by the handler
std::atomic<bool> s_signalConsumed{false}; // the one close request was made
std::atomic<Application*> s_instance{nullptr};

bool isSecretOptionName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const char* word : {"pass", "secret", "token", "key", "encrypt"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

Application::Application() { s_instance.store(this, std::memory_order_release); }

Application::~Application()
{
    Application* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

void Application::setName(const std::string& name)
{
    m_name = name;
    g_platform.setCrashReportInfo({m_name, getVersion(), getBuildRevision(), getBuildCommit()});
}

std::string Application::maskedStartupOptions(const std::vector<std::string>& args)
{
    // "--encrypt <password>" takes its value as the next argument; "--password=..." style
    // options carry it after "=". Neither value belongs in a log file.
    std::string options;
    bool maskNext = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        options += ' ';
        if (maskNext) {
            options += "***";
            maskNext = false;
            continue;
        }
        const size_t eq = arg.find('=');
        const bool isOption = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
        if (isOption && eq != std::string::npos && isSecretOptionName(std::string_view(arg).substr(0, eq))) {
            options += arg.substr(0, eq + 1);
            options += "***";
            continue;
        }
        options += arg;
        if (isOption && eq == std::string::npos && isSecretOptionName(arg))
            maskNext = true;
    }
    return options;
}

void Application::init(std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context)
{
    m_context = std::move(context);

    std::signal(SIGTERM, &Application::exitSignalHandler);
    std::signal(SIGINT, &Application::exitSignalHandler);

    g_platform.installCrashHandler();
    g_platform.setCrashReportInfo({m_name, getVersion(), getBuildRevision(), getBuildCommit()});

    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());

    g_dispatcher.init();
    g_textDispatcher.init();
    g_mainDispatcher.init();

    std::string startupOptions;
    for (size_t i = 1; i < args.size(); ++i) {
        startupOptions += ' ';
        startupOptions += args[i];
    }
    if (!startupOptions.empty())
        g_logger.info("Startup options: {}", maskedStartupOptions(args));
    m_startupOptions = startupOptions;
    m_startupArgs = args;

    if (m_startupOptions.find("-mobile") != std::string::npos)
        g_platform.setDevice({Platform::Mobile, Platform::Android});

    g_configs.init();
    g_lua.init();
    registerLuaFunctions();
    g_proxy.init();
}

void Application::registerLuaFunctions()
{
    // A class comes after its base; a table is opened once, before its functions (the second
    // g_app block adds to the table of the first).
    registerGlobalFunctions();

    registerPlatformBindings();
    registerApplicationBindings();
    registerCryptBindings();
    registerClockBindings();
    registerConfigManagerBindings();
    registerLoggerBindings();

    registerLoginHttpClass();

    registerHttpBindings();
    registerModuleManagerBindings();
    registerDispatcherBindings();
    registerResourceBindings();
    registerStatsBindings();
    registerProxyBindings();

    registerConfigClass();
    registerModuleClass();
    registerEventClasses();

    registerGraphicalApplicationBindings();

    registerWindowBindings();
    registerUIManagerBindings();
    registerFontBindings();
    registerParticleManagerBindings();
    registerShaderBindings();

    registerUIWidgetClass();
    registerUILayoutClasses();
    registerUITextEditClass();
    registerUIQrCodeClass();
    registerShaderClasses();
    registerParticleEffectTypeClass();
    registerUIParticlesClass();

    registerNetworkClasses();

    registerSoundBindings();
}

void Application::poll()
{
    g_clock.update();
    Connection::poll();
    handleSignalRequest();
    g_dispatcher.poll();
    Connection::poll();
    g_clock.update();
}

void Application::handleSignalRequest()
{
    if (!s_signalReceived.load(std::memory_order_acquire) || m_deinitializing.load(std::memory_order_acquire))
        return;
    if (s_signalConsumed.exchange(true, std::memory_order_acq_rel))
        return;
    if (isStopping() || isTerminated())
        return;
    close();
}

bool Application::exit()
{
    m_closeUnderWay.store(true, std::memory_order_release);
    const bool answer = callLuaField("onExit");
    m_stopping.store(true, std::memory_order_release);
    return answer;
}

bool Application::close()
{
    if (callLuaField("onClose"))
        return true;
    return exit();
}

bool Application::restart()
{
    callLuaField("onRestart");
    // argv[0] of the new process is the executable itself; the rest are our arguments.
    const std::vector<std::string> args(m_startupArgs.size() > 1 ? m_startupArgs.begin() + 1 : m_startupArgs.end(),
                                        m_startupArgs.end());
    const std::string executable = g_resources.getExecutablePath().string();
    if (executable.empty() || !g_platform.spawnProcess(executable, args)) {
        // Exiting now would leave the player with no client at all.
        g_logger.error("Unable to restart: failed to start '{}'", executable);
        return false;
    }
    return exit();
}

void Application::deinit()
{
    m_closeUnderWay.store(true, std::memory_order_release);
    callLuaField("onTerminate");

    m_deinitializing.store(true, std::memory_order_release);
    poll();
    Application::poll();

    g_textDispatcher.shutdown();
    g_dispatcher.shutdown();
    g_mainDispatcher.shutdown();

    g_modules.unloadModules();
    g_modules.clear();

    g_lua.collectGarbage();
}

void Application::terminate()
{
    // Detached work (screenshot writers, loaders) may still use the file system and the
    // configuration: let the pool run dry before any of them goes. Long-running tasks
    // (the module watcher) are asked to return first.
    // A login waiting on a silent server would hold the wait up for minutes: end it first.
    LoginHttp::interruptAll();
    if (g_workerPool) {
        g_workerPool->requestStop();
        g_workerPool->wait();
    }

    Connection::terminate();
    g_configs.terminate();
    g_resources.terminate();
    g_lua.terminate();
    g_proxy.terminate();

    if (std::unique_ptr<WorkerPool> pool = std::move(g_workerPool))
        pool.reset();

    m_terminated.store(true, std::memory_order_release);

    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

bool Application::callLuaField(std::string_view field, std::optional<int64_t> argument)
{
    // Before the Lua state exists (and after it closed) there is nobody to ask.
    if (!g_lua.isInitialized())
        return false;
    if (argument)
        return g_lua.callGlobalField<bool>("g_app", field, *argument);
    return g_lua.callGlobalField<bool>("g_app", field);
}

void Application::exitSignalHandler(int signal)
{
    if (signal != SIGINT && signal != SIGTERM)
        return;
    const Application* app = s_instance.load(std::memory_order_acquire);
    if (app && (app->m_closeUnderWay.load(std::memory_order_acquire) || app->isStopping() || app->isTerminated())) {
        // Asked again while closing (a close that hangs, or one that takes too long for the
        // user): end now, as the signal's default action does. Both calls are safe in a
        // signal handler; the signal, blocked while its handler runs, arrives on return.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    s_signalReceived.store(true, std::memory_order_release);
    g_dispatcher.wake(); // the logic thread may be asleep with nothing else to do
}

bool Application::isCloseRequestPending()
{
    return s_signalReceived.load(std::memory_order_acquire) && !s_signalConsumed.load(std::memory_order_acquire);
}

void installApplicationServiceHooks()
{
    // The lower services cannot see the application object; they ask through these.
    Application* app = s_instance.load(std::memory_order_acquire);
    if (!app)
        return;
    ResourceManager::Hooks& hooks = g_resources.hooks();
    hooks.organizationName = [app] { return app->getOrganizationName(); };
    hooks.compactName = [app] { return app->getCompactName(); };

    g_crypt.setKeyNameSource([app] {
        return app->getCompactName() + g_platform.getCPUName() + g_platform.getOSName() + g_resources.getUserDir();
    });
    g_platform.setCrashReportInfo(
        {app->getName(), Application::getVersion(), Application::getBuildRevision(), Application::getBuildCommit()});
}

// ---- the command line of main ----

const std::string_view kUsageOptionsText =
    " [options]\n\nGeneral options:\n"
    "  --help, -h, /?              Show this help message and exit\n"
    "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
    "  --encrypt <password>        Encrypt assets (requires ENABLE_ENCRYPTION == 1 && ENABLE_ENCRYPTION_BUILDER == 1 build)\n"
    "\nDAT debugging:\n"
    "  --dump-dat-to-json=<path|ver> Dump the specified Velmora DAT file or version as JSON (requires FRAMEWORK_EDITOR build)\n"
    "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
    "    --dump-dat-compact          Emit compact (single-line) JSON\n";

std::string stdext::startup_time_string()
{
    char buffer[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return "unknown";
    const size_t length = std::strftime(buffer, sizeof(buffer), "%b %d %Y %H:%M:%S", &local);
    if (length == 0)
        return "unknown";
    return std::string(buffer, length);
}

std::string parseUserDir(const std::vector<std::string>& args)
{
    constexpr std::string_view prefix = "--user-dir=";
    for (const std::string& arg : args)
        if (arg.starts_with(prefix))
            return arg.substr(prefix.size());
    return {};
}

bool hasHelpOption(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h" || arg == "/?")
            return true;
    return false;
}

void printUsage(std::string_view programPath)
{
    std::fputs("Usage: ", stdout);
    std::fwrite(programPath.data(), 1, programPath.size(), stdout);
    std::fwrite(kUsageOptionsText.data(), 1, kUsageOptionsText.size(), stdout);
}
