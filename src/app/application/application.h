#pragma once

// The program's life cycle and identity: names and build texts, start-up options, the
// running / stopping / terminated flags, and the ordered start-up, logic poll, exit, restart
// and shut-down of the services that need no window. GraphicalApplication (g_app) derives
// from it and adds the window, graphics, UI and sound.
// Threads: init, deinit and terminate run on the main thread; poll, exit, close and restart
// on the logic-and-draw thread while the main loop runs (on the main thread before and after).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/declarations.h"
#include "util/buildos.h"

// Base of the start-up contexts; g_app owns the one given to init.
class ApplicationContext
{
public:
    virtual ~ApplicationContext() = default;
};

// What the graphical application asks of the client while it draws. The client (g_client)
// implements it; calls come from the logic-and-draw thread and the pool threads it waits for.
class ApplicationDrawEvents
{
public:
    virtual ~ApplicationDrawEvents() = default;
    virtual void preLoad() = 0;
    virtual void draw(DrawPoolType type) = 0;
    virtual bool canDraw(DrawPoolType type) const = 0;
    virtual bool isLoadingAsyncTexture() = 0;
    virtual bool isUsingProtobuf() = 0;
    virtual void onLoadingAsyncTextureChanged(bool loadingAsync) = 0;
    virtual void doMapScreenshot(std::string fileName) = 0;
};
using ApplicationDrawEventsPtr = std::shared_ptr<ApplicationDrawEvents>;

class GraphicalApplicationContext : public ApplicationContext
{
public:
    GraphicalApplicationContext(uint8_t spriteSize, ApplicationDrawEventsPtr drawEvents)
        : m_spriteSize(spriteSize), m_drawEvents(std::move(drawEvents))
    {}
    uint8_t getSpriteSize() const { return m_spriteSize; }
    ApplicationDrawEventsPtr getDrawEvents() const { return m_drawEvents; }

private:
    uint8_t m_spriteSize;
    ApplicationDrawEventsPtr m_drawEvents;
};

class Application
{
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual void init(std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context);
    virtual void deinit();
    virtual void terminate();
    virtual void run() = 0;
    // The logic poll: clock, network, logic dispatcher, network, clock; it also turns a
    // received SIGINT/SIGTERM into a close request.
    virtual void poll();
    // Raises "onExit" and sets the stopping flag; answers the handler's result, which does
    // not prevent the exit.
    virtual bool exit();
    // Raises "onClose"; a handler answering true keeps the program running.
    virtual bool close();
    // Starts a new copy of the program with the same arguments, then exits. When the new
    // process cannot be started the program keeps running and false is answered.
    virtual bool restart();

    void setName(const std::string& name);
    void setCompactName(const std::string& compactName) { m_compactName = compactName; }
    void setOrganizationName(const std::string& organizationName) { m_organizationName = organizationName; }

    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    bool isStopping() const { return m_stopping.load(std::memory_order_acquire); }
    bool isTerminated() const { return m_terminated.load(std::memory_order_acquire); }
    const std::string& getName() const { return m_name; }
    const std::string& getCompactName() const { return m_compactName; }
    const std::string& getOrganizationName() const { return m_organizationName; }
    const std::string& getCharset() const { return m_charset; }
    std::string getStartupOptions() const { return m_startupOptions; }
    const std::vector<std::string>& getStartupArgs() const { return m_startupArgs; }
    ApplicationContext* getContext() const { return m_context.get(); }

    // Build texts. They are the values the scripts have always been given, whatever the
    // platform the program was built on; only the operating-system name is the build's own
    // (the game derives the code it announces at login from it).
    static std::string getVersion() { return "4.x"; }
    static std::string getBuildCommit() { return "desenv"; }
    static std::string getBuildRevision() { return "0.000"; }
    static std::string getOs() { return stdext::build_os_name(); }
    static std::string getBuildArch() { return "x64"; }
    static std::string getBuildCompiler() { return "Visual Studio"; }
    static std::string getBuildType() { return "RelWithDebInfo"; }
    static std::string getBuildDate() { return __DATE__; }

    // Calls the field of the Lua table "g_app" (no-op from a thread other than the recorded
    // Lua thread, which logs a warning). Answers the truth of the last value returned, false
    // when the field is missing or returned nothing; nothing is left on the Lua stack.
    bool callLuaField(std::string_view field, std::optional<int64_t> argument = std::nullopt);

    // The start-up options as logged: the value of a password-like option is masked.
    static std::string maskedStartupOptions(const std::vector<std::string>& args);

    // SIGINT/SIGTERM handler. It only raises an atomic flag: nothing else is safe inside a
    // signal handler (no allocation, no lock). The next logic poll turns it into a close.
    // Once a close is under way (exit was asked for, or the shut-down has begun) a signal
    // ends the process at once, killed by it.
    static void exitSignalHandler(int signal);
    // Whether a signal is waiting to be turned into a close request.
    static bool isCloseRequestPending();

protected:
    // Logic thread: turns a pending signal into one close request.
    void handleSignalRequest();
    // Makes the framework's whole scripting surface visible to Lua, once, from init: the
    // global functions, the singleton tables and the classes, in a fixed order.
    void registerLuaFunctions();

    std::string m_charset = "cp1252";
    std::string m_organizationName = "morv";
    std::string m_name = "Korvath-LU";
    std::string m_compactName = "lumaris";
    std::string m_startupOptions;
    std::vector<std::string> m_startupArgs;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_stopping{false};
    // Set while deinit polls: a signal then arriving no longer reaches Lua (the scripts'
    // shut-down is already under way).
    std::atomic<bool> m_deinitializing{false};
    // Set by exit and at the start of deinit, never cleared: a signal then ends the process.
    std::atomic<bool> m_closeUnderWay{false};
    std::unique_ptr<ApplicationContext> m_context;
};

// Installs the hooks through which the lower services ask the application for its names
// (the resource manager, the module manager, the crash report and the crypt key). main calls
// it before the work directory is searched.
void installApplicationServiceHooks();

// ---- the command line of main ----

namespace stdext {
// The local time as "%b %d %Y %H:%M:%S", or "unknown" when it cannot be formatted.
std::string startup_time_string();
} // namespace stdext

// The value of the first argument beginning "--user-dir=" (case-sensitive), or "".
std::string parseUserDir(const std::vector<std::string>& args);
// Whether any argument is exactly "--help", "-h" or "/?".
bool hasHelpOption(const std::vector<std::string>& args);
// Writes "Usage: ", the program path and the options text to standard output.
void printUsage(std::string_view programPath);
// The options text that follows the program path in the usage text.
extern const std::string_view kUsageOptionsText;
