#pragma once

// Carries work from any thread to one owning thread. Any thread posts; the owner polls and
// runs the work, with no dispatcher lock held, so callbacks may post to any dispatcher.
//   g_dispatcher      - owner: the logic-and-draw thread (Lua, game model, network results)
//   g_textDispatcher  - owner: the thread filling the foreground-map draw pool (on-map texts)
//   g_mainDispatcher  - owner: the main thread (window operations, OpenGL object releases)
//
// Each dispatcher has one queue set ("thread context") per worker-pool thread, picked by
// getThreadId() and guarded by a one-byte spin lock; a poll gathers them and runs, in order:
// immediate events, due scheduled events, then deferred events.

#include "app/runtime/event.h"
#include "app/runtime/scheduledevent.h"
#include "app/runtime/wakesignal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

class EventDispatcher
{
public:
    // statsType: the statistics table its poll is timed into. runsOnMainThread: addEvent from
    // the main thread runs the callback at once instead of queueing it.
    explicit EventDispatcher(int statsType = 2, bool runsOnMainThread = false);
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Owner side. init makes one thread context per worker-pool thread (or `contexts`); poll
    // runs one pass; shutdown runs the remaining immediate work (within the bounds below),
    // drops scheduled and deferred work and refuses every later post.
    void init();
    void init(size_t contexts);
    void poll();
    void shutdown();

    // Posting, from any thread. Before init and after shutdown these return events that are
    // queued nowhere (scheduled ones without a callback) and deferEvent does nothing.
    EventPtr addEvent(Event::Callback callback) { return addEventEx(kEventName, std::move(callback)); }
    EventPtr addEventEx(const std::string& name, Event::Callback callback);
    ScheduledEventPtr scheduleEvent(Event::Callback callback, int delay)
    {
        return scheduleEventEx(kScheduledEventName, std::move(callback), delay);
    }
    ScheduledEventPtr scheduleEventEx(const std::string& name, Event::Callback callback, int delay);
    ScheduledEventPtr cycleEvent(Event::Callback callback, int delay)
    {
        return cycleEventEx(kCycleEventName, std::move(callback), delay);
    }
    ScheduledEventPtr cycleEventEx(const std::string& name, Event::Callback callback, int delay);
    // Runs at the end of the owner's next poll (or of the current one when posted from inside
    // it); deferred events have no handle.
    void deferEvent(Event::Callback callback) { deferEventEx(kDeferEventName, std::move(callback)); }
    void deferEventEx(const std::string& name, Event::Callback callback);
    // How many deferred events the calling thread has queued, on any dispatcher: a caller that
    // remembers it after queuing one of its own knows, while it is unchanged, that nothing was
    // queued after that event.
    static uint64_t deferredSequence();
    // The same with a script's function held as it is (what g_dispatcher's Lua entries post).
    // An immediate event gives the light handle the script gets back (LuaEventHandles), on the
    // Lua thread, and the queue keeps the only reference to the event. Without a handle
    // (handles ran out, or the dispatcher is stopped and queues nothing) the handle is 0 and
    // `unhandled` holds the event instead.
    uint64_t postLuaEvent(const std::string& name, LuaFunctionRef&& callback, EventPtr& unhandled);
    // The same for the function at stack index `index` of L, kept in the slot of the handle it
    // gets (LuaEventHandles): 0, and nothing posted, where postLuaEvent would give no handle.
    uint64_t postLuaFunction(lua_State* L, int index, const std::string& name);
    ScheduledEventPtr scheduleLuaEvent(const std::string& name, LuaFunctionRef&& callback, int delay);
    ScheduledEventPtr cycleLuaEvent(const std::string& name, LuaFunctionRef&& callback, int delay);
    void deferLuaEvent(const std::string& name, LuaFunctionRef&& callback);

    bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }
    // From the start of shutdown until the next init: work that only matters to a program
    // that goes on (texts waiting to be drawn) tells the exit's run of the queue by it and
    // drops itself.
    bool isShuttingDown() const { return m_shuttingDown.load(std::memory_order_acquire); }
    // The polls run so far (any thread): a thread that polls only when the owner did not since
    // it last looked tells by it.
    uint64_t getPollCount() const { return m_pollCount.load(std::memory_order_acquire); }
    size_t getThreadContextCount() const { return m_contextCount.load(std::memory_order_acquire); }
    // Scheduled events gathered into the poll's own set and not yet run (owner thread only).
    // A cancelled one that nobody but the set holds any more can neither run nor be looked at:
    // whenever the set has doubled since it was last looked over (and holds at least
    // kScheduledSweepMin), such events leave it before they are due. Work that schedules
    // and cancels long delays by the million (far missile flights pushed off a full map) held
    // every one of them until its time came.
    size_t scheduledEventCount() const { return m_scheduled.size(); }
    static constexpr size_t kScheduledSweepMin = 4096;

    // Every post notifies this signal, so an owner with nothing to do can sleep on it until
    // work arrives (or its next scheduled event is due) instead of polling. wake() notifies it
    // for work that does not come as an event; it is safe in a signal handler.
    WakeSignal& wakeSignal() { return m_wake; }
    void wake() { m_wake.notify(); }
    // Clock milliseconds at which the next poll has work: 0 when work from the last poll is
    // left over, the due time of the earliest gathered scheduled event, else INT64_MAX. Owner
    // thread, after a poll; work posted since then is announced through the wake signal.
    int64_t nextDueMillis() const;

    // Deferred passes allowed in one poll; what a callback keeps deferring beyond that runs
    // at the next poll, so a poll always ends.
    static constexpr int kMaxDeferPasses = 64;
    // What shutdown runs of the immediate work posted while it runs: the work queued before it
    // runs whole, then at most this many further passes and events; the rest is dropped, as
    // the scheduled and deferred work is, so a shutdown always ends.
    static constexpr int kMaxShutdownPasses = 64;
    static constexpr size_t kMaxShutdownEvents = 10000;

    // Default event names (also the profiling section names).
    static const std::string kEventName, kScheduledEventName, kCycleEventName, kDeferEventName;

private:
    struct ThreadContext;
    struct ScheduledEntry
    {
        int64_t ticks;
        uint64_t order; // entry order among equal ticks
        ScheduledEventPtr event;
    };

    ThreadContext* getThreadContext() const;
    template<typename Cb>
    EventPtr queueImmediate(const std::string& name, Cb&& callback);
    template<typename Cb>
    ScheduledEventPtr queueScheduled(const std::string& name, Cb&& callback, int delay, int maxCycles);
    template<typename Cb>
    void queueDeferred(const std::string& name, Cb&& callback);
    void mergeEvents();
    void executeEvents();
    void executeScheduledEvents();
    void executeDeferEvents();
    void pushScheduled(ScheduledEventPtr&& event);
    // Drops the cancelled events only the set holds, when it is time to (see scheduledEventCount).
    void sweepScheduled();
    template<typename F>
    void runGuarded(Event& event, F&& run);

    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_shuttingDown{false};
    std::atomic<uint64_t> m_pollCount{0};
    std::atomic<size_t> m_contextCount{0};
    std::unique_ptr<ThreadContext[]> m_contexts;
    std::vector<EventPtr> m_immediate;
    std::vector<Event> m_deferred;
    std::vector<ScheduledEntry> m_scheduled; // binary min-heap on (ticks, order)
    uint64_t m_scheduledOrder = 0;
    size_t m_scheduledSweepAt = kScheduledSweepMin;
    int m_statsType;
    bool m_runsOnMainThread;
    WakeSignal m_wake;
};

// The 16-bit id of the thread that ran the static initialisation: the main thread.
extern const uint16_t g_mainThreadId;

extern EventDispatcher g_dispatcher;
extern EventDispatcher g_textDispatcher;
extern EventDispatcher g_mainDispatcher;
