#include "app/runtime/eventdispatcher.h"

#include "app/runtime/clock.h"
#include "app/runtime/luaeventhandles.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "platform/os/platform.h"
#include "util/stats.h"
#include "util/thread.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_CPU_RELAX() _mm_pause()
#else
#define VELMORA_CPU_RELAX() ((void)0)
#endif

const uint16_t g_mainThreadId = getThreadId();

const std::string EventDispatcher::kEventName = "Event";
const std::string EventDispatcher::kScheduledEventName = "ScheduledEvent";
const std::string EventDispatcher::kCycleEventName = "CycleEvent";
const std::string EventDispatcher::kDeferEventName = "DeferEvent";

namespace {
thread_local uint64_t t_deferredSequence = 0;
}

EventDispatcher g_dispatcher(1);
EventDispatcher g_textDispatcher(2);
EventDispatcher g_mainDispatcher(2, true);

namespace {

// The floors below the runtime cannot see the dispatchers: the logger hands lines to the logic
// thread and the platform layer defers its launches through these hooks. Every program that has
// g_dispatcher links this file, so installing them during its static initialisation reaches
// every one of them before main.
class LogicDispatcherQueue final : public Logger::LogicQueue
{
public:
    bool accepting() const override { return !g_dispatcher.isStopped() && g_dispatcher.getThreadContextCount() > 0; }
    void post(std::function<void()> work) override { g_dispatcher.addEvent(std::move(work)); }
};

LogicDispatcherQueue s_logicQueue;

void deferOnLogicThread(std::function<void()> work, int delayMs)
{
    g_dispatcher.scheduleEvent(std::move(work), delayMs);
}

[[maybe_unused]] const bool s_lowerFloorHooks = [] {
    Logger::setLogicQueue(&s_logicQueue);
    Platform::setDeferrer(&deferOnLogicThread);
    return true;
}();

} // namespace

namespace {
constexpr size_t kReservedEvents = 2000;

// Scripts post events by the hundred thousand: the blocks of their events (the event and its
// control block in one) go back to a free list of the thread that lets them go, not to malloc.
// A list keeps at most kPooledBlocks; it is freed when its thread ends (a block let go after
// that goes to the heap). Under AddressSanitizer the heap is used, so a use after free is seen.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_POOLED_EVENTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_POOLED_EVENTS 0
#endif
#endif
#ifndef VELMORA_POOLED_EVENTS
#define VELMORA_POOLED_EVENTS 1
#endif

constexpr size_t kPooledBlocks = size_t(1) << 18;

template<size_t Size>
class BlockPool
{
public:
    static void* take()
    {
        List& list = t_list;
        if (Node* node = list.head) {
            list.head = node->next;
            --list.count;
            return node;
        }
        return ::operator new(Size);
    }
    static void give(void* block)
    {
        List& list = t_list;
        if (t_gone || list.count >= kPooledBlocks) {
            ::operator delete(block);
            return;
        }
        list.head = new (block) Node{list.head};
        ++list.count;
    }

private:
    struct Node
    {
        Node* next;
    };
    struct List
    {
        Node* head = nullptr;
        size_t count = 0;
        ~List()
        {
            t_gone = true;
            while (head) {
                Node* node = head;
                head = node->next;
                ::operator delete(node);
            }
        }
    };
    static_assert(Size >= sizeof(Node));
    static thread_local List t_list;
    static thread_local bool t_gone; // trivially destructible: still readable after t_list went
};
template<size_t Size>
thread_local typename BlockPool<Size>::List BlockPool<Size>::t_list;
template<size_t Size>
thread_local bool BlockPool<Size>::t_gone = false;

template<typename T>
struct PooledAllocator
{
    using value_type = T;
    PooledAllocator() = default;
    template<typename U>
    PooledAllocator(const PooledAllocator<U>&) noexcept
    {}
    T* allocate(size_t n)
    {
        if (!VELMORA_POOLED_EVENTS || n != 1 || alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(BlockPool<sizeof(T)>::take());
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (!VELMORA_POOLED_EVENTS || n != 1 || alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        BlockPool<sizeof(T)>::give(p);
    }
    template<typename U>
    bool operator==(const PooledAllocator<U>&) const noexcept
    {
        return true;
    }
};
} // namespace

// One queue set per worker-pool thread. Threads whose ids map to the same context share its
// lock. Critical sections are a handful of pointer moves, hence a one-byte spin lock kept on
// its own cache line (the third) so spinning does not bounce the lines holding the lists. It is
// taken only through a lock guard: a list whose growth fails must not leave it taken, or every
// later post and poll would spin for ever.
struct alignas(64) EventDispatcher::ThreadContext
{
    std::vector<EventPtr> immediate;
    std::vector<Event> deferred;
    std::vector<ScheduledEventPtr> scheduled;
    alignas(64) std::atomic<uint8_t> lockByte{0};

    void lock()
    {
        while (lockByte.exchange(1, std::memory_order_acquire) != 0) {
            while (lockByte.load(std::memory_order_relaxed) != 0)
                VELMORA_CPU_RELAX();
        }
    }
    void unlock() { lockByte.store(0, std::memory_order_release); }
};

namespace {

// Appends `from` to `to` and empties `from`. When `from` is the longer one their storage is
// exchanged first, so the bulk of the entries is never copied (the entries already in `to`
// then follow those of `from`; events of different threads have no promised order).
template<typename T>
void gather(std::vector<T>& to, std::vector<T>& from)
{
    if (from.empty())
        return;
    if (from.size() > to.size())
        to.swap(from);
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

bool heapAfter(const auto& a, const auto& b)
{
    // std::push_heap builds a max-heap; "after" makes the earliest (ticks, order) the top.
    return a.ticks != b.ticks ? a.ticks > b.ticks : a.order > b.order;
}

} // namespace

EventDispatcher::EventDispatcher(int statsType, bool runsOnMainThread)
    : m_statsType(statsType), m_runsOnMainThread(runsOnMainThread)
{}

EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::init() { init(g_workerPool ? g_workerPool->getThreadCount() : WorkerPool::defaultThreadCount()); }

void EventDispatcher::init(size_t contexts)
{
    const size_t existing = m_contextCount.load(std::memory_order_acquire);
    if (existing == 0) {
        m_contexts = std::make_unique<ThreadContext[]>(std::max<size_t>(contexts, 1));
        for (size_t i = 0; i < std::max<size_t>(contexts, 1); ++i) {
            m_contexts[i].immediate.reserve(kReservedEvents);
            m_contexts[i].scheduled.reserve(kReservedEvents);
        }
        // Published only once every context is built: posters read the count first.
        m_contextCount.store(std::max<size_t>(contexts, 1), std::memory_order_release);
    }
    // A re-init after shutdown keeps the existing contexts: a late poster may still hold one.
    m_shuttingDown.store(false, std::memory_order_release);
    m_stopped.store(false, std::memory_order_release);
}

EventDispatcher::ThreadContext* EventDispatcher::getThreadContext() const
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    if (count == 0) [[unlikely]]
        return nullptr;
    return &m_contexts[getThreadId() % count];
}

template<typename Cb>
EventPtr EventDispatcher::queueImmediate(const std::string& name, Cb&& callback)
{
    if (isStopped()) [[unlikely]]
        return std::make_shared<Event>();

    if (m_runsOnMainThread && getThreadId() == g_mainThreadId) {
        // Already on the owning thread: run now. An empty native callback throws
        // bad_function_call.
        if constexpr (std::is_same_v<std::remove_cvref_t<Cb>, Event::Callback>)
            callback();
        else
            Event(std::move(callback), name).execute();
        return std::make_shared<Event>();
    }

    ThreadContext* context = getThreadContext();
    if (!context) [[unlikely]] // before init: refused like a post to a stopped dispatcher
        return std::make_shared<Event>();

    auto event = std::make_shared<Event>(std::move(callback), name);
    {
        const std::lock_guard hold(*context);
        context->immediate.push_back(event);
    }
    m_wake.notify();
    return event;
}

template<typename Cb>
ScheduledEventPtr EventDispatcher::queueScheduled(const std::string& name, Cb&& callback, int delay, int maxCycles)
{
    ThreadContext* context = isStopped() ? nullptr : getThreadContext();
    if (!context) [[unlikely]]
        return std::make_shared<ScheduledEvent>(name, Event::Callback{}, delay, maxCycles);

    auto event = std::make_shared<ScheduledEvent>(name, std::move(callback), delay, maxCycles);
    {
        const std::lock_guard hold(*context);
        context->scheduled.push_back(event);
    }
    m_wake.notify();
    return event;
}

template<typename Cb>
void EventDispatcher::queueDeferred(const std::string& name, Cb&& callback)
{
    ThreadContext* context = isStopped() ? nullptr : getThreadContext();
    if (!context) [[unlikely]]
        return;
    {
        const std::lock_guard hold(*context);
        context->deferred.emplace_back(std::move(callback), name);
    }
    ++t_deferredSequence;
    m_wake.notify();
}

uint64_t EventDispatcher::deferredSequence() { return t_deferredSequence; }

EventPtr EventDispatcher::addEventEx(const std::string& name, Event::Callback callback)
{
    return queueImmediate(name, std::move(callback));
}

uint64_t EventDispatcher::postLuaEvent(const std::string& name, LuaFunctionRef&& callback, EventPtr& unhandled)
{
    ThreadContext* context = isStopped() || m_runsOnMainThread ? nullptr : getThreadContext();
    if (!context) [[unlikely]] {
        unhandled = queueImmediate(name, std::move(callback));
        return 0;
    }
    auto event = std::allocate_shared<Event>(PooledAllocator<Event>(), std::move(callback), name);
    const uint64_t handle = LuaEventHandles::attach(*event, nullptr);
    if (!handle) [[unlikely]]
        unhandled = event;
    {
        const std::lock_guard hold(*context);
        context->immediate.push_back(std::move(event));
    }
    m_wake.notify();
    return handle;
}

uint64_t EventDispatcher::postLuaFunction(lua_State* L, int index, const std::string& name)
{
    ThreadContext* context = isStopped() || m_runsOnMainThread ? nullptr : getThreadContext();
    if (!context || !LuaEventHandles::canAttach()) [[unlikely]]
        return 0;
    auto event = &name == &kEventName
                     ? std::allocate_shared<Event>(PooledAllocator<Event>(), Event::Callback{}, Event::SharedName{name})
                     : std::allocate_shared<Event>(PooledAllocator<Event>(), Event::Callback{}, name);
    const uint64_t handle = LuaEventHandles::attach(*event, L);
    LuaEventHandles::holdFunction(L, index, *event);
    {
        const std::lock_guard hold(*context);
        context->immediate.push_back(std::move(event));
    }
    m_wake.notify();
    return handle;
}

ScheduledEventPtr EventDispatcher::scheduleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return queueScheduled(name, std::move(callback), delay, 1);
}

ScheduledEventPtr EventDispatcher::scheduleLuaEvent(const std::string& name, LuaFunctionRef&& callback, int delay)
{
    return queueScheduled(name, std::move(callback), delay, 1);
}

ScheduledEventPtr EventDispatcher::cycleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return queueScheduled(name, std::move(callback), delay, 0);
}

ScheduledEventPtr EventDispatcher::cycleLuaEvent(const std::string& name, LuaFunctionRef&& callback, int delay)
{
    return queueScheduled(name, std::move(callback), delay, 0);
}

void EventDispatcher::deferEventEx(const std::string& name, Event::Callback callback)
{
    queueDeferred(name, std::move(callback));
}

void EventDispatcher::deferLuaEvent(const std::string& name, LuaFunctionRef&& callback)
{
    queueDeferred(name, std::move(callback));
}

template<typename F>
void EventDispatcher::runGuarded(Event& event, F&& run)
{
    // One failing callback must not unwind out of the poll and take the rest of the queue
    // with it: log it under the event's name and go on with the next event.
    StatsTimer timer(3, event.getName());
    try {
        run();
    } catch (const std::exception& e) {
        g_logger.error("Dispatcher event '{}' failed: {}", event.getName(), e.what());
    } catch (...) {
        g_logger.error("Dispatcher event '{}' failed: unknown exception", event.getName());
    }
}

void EventDispatcher::poll()
{
    // Valid only between init and shutdown; a late post that slipped past the stopped test
    // while shutdown ran stays queued and never runs.
    if (getThreadContextCount() == 0 || isStopped()) [[unlikely]]
        return;
    StatsTimer timer(m_statsType, "PollDispatcher");
    m_pollCount.fetch_add(1, std::memory_order_acq_rel);
    mergeEvents();
    executeEvents();
    executeScheduledEvents();
    executeDeferEvents();
}

void EventDispatcher::pushScheduled(ScheduledEventPtr&& event)
{
    const int64_t ticks = event->fullTicks();
    m_scheduled.push_back({ticks, m_scheduledOrder++, std::move(event)});
    std::push_heap(m_scheduled.begin(), m_scheduled.end(),
                   [](const auto& a, const auto& b) { return heapAfter(a, b); });
}

void EventDispatcher::mergeEvents()
{
    const size_t count = getThreadContextCount();
    for (size_t i = 0; i < count; ++i) {
        ThreadContext& context = m_contexts[i];
        const std::lock_guard hold(context);
        gather(m_immediate, context.immediate);
        for (ScheduledEventPtr& event : context.scheduled)
            pushScheduled(std::move(event));
        context.scheduled.clear();
    }
    sweepScheduled();
}

void EventDispatcher::sweepScheduled()
{
    if (m_scheduled.size() < m_scheduledSweepAt)
        return;
    // Only this set holds such an event: it would run nothing when due, and nobody could read
    // its count of runs then. The owner thread's own weak holds (a creature's pending step)
    // find nothing instead of an event whose cancel and run do nothing.
    const size_t before = m_scheduled.size();
    std::erase_if(m_scheduled, [](const ScheduledEntry& entry) {
        return entry.event->isCanceled() && entry.event.use_count() == 1;
    });
    if (m_scheduled.size() != before)
        std::make_heap(m_scheduled.begin(), m_scheduled.end(),
                       [](const auto& a, const auto& b) { return heapAfter(a, b); });
    // Looked over again once it has doubled: each entry costs a constant share of the sweeps.
    m_scheduledSweepAt = std::max(kScheduledSweepMin, 2 * m_scheduled.size());
}

void EventDispatcher::executeEvents()
{
    if (m_immediate.empty())
        return;
    // Events posted while these run land in the thread contexts and wait for the next poll.
    for (const EventPtr& event : m_immediate)
        runGuarded(*event, [&] { event->execute(); });
    m_immediate.clear();
}

void EventDispatcher::executeScheduledEvents()
{
    if (m_scheduled.empty())
        return;
    // The cached clock does not move during the walk, however long the callbacks take.
    const int64_t now = g_clock.millis();
    ThreadContext* own = getThreadContext();
    const auto after = [](const auto& a, const auto& b) { return heapAfter(a, b); };
    while (!m_scheduled.empty() && m_scheduled.front().ticks <= now) {
        std::pop_heap(m_scheduled.begin(), m_scheduled.end(), after);
        ScheduledEventPtr event = std::move(m_scheduled.back().event);
        m_scheduled.pop_back();

        bool threw = true;
        runGuarded(*event, [&] {
            event->execute();
            threw = false;
        });
        // A cycle event whose callback threw keeps cycling; a one-shot one is dropped, since
        // its uncounted cycle would otherwise re-arm it for ever.
        const bool again = (!threw || event->maxCycles() == 0) && event->nextCycle();
        if (again) {
            // Re-enters the set at the next merge, so it runs at most once per poll.
            {
                const std::lock_guard hold(*own);
                own->scheduled.push_back(std::move(event));
            }
            // Not in the gathered set until the next merge: the owner must not sleep past it.
            m_wake.notify();
        }
    }
    // A set that ran down is looked over again once it has doubled from what is left.
    if (m_scheduled.size() * 4 < m_scheduledSweepAt)
        m_scheduledSweepAt = std::max(kScheduledSweepMin, 2 * m_scheduled.size());
}

int64_t EventDispatcher::nextDueMillis() const
{
    if (!m_immediate.empty() || !m_deferred.empty())
        return 0;
    return m_scheduled.empty() ? INT64_MAX : m_scheduled.front().ticks;
}

void EventDispatcher::executeDeferEvents()
{
    const size_t count = getThreadContextCount();
    for (int pass = 0;; ++pass) {
        // Deferred events posted by these callbacks go to the thread contexts, never into
        // m_deferred, so the list is stable while it runs.
        for (Event& event : m_deferred)
            runGuarded(event, [&] { event.execute(); });
        m_deferred.clear();

        for (size_t i = 0; i < count; ++i) {
            ThreadContext& context = m_contexts[i];
            const std::lock_guard hold(context);
            gather(m_deferred, context.deferred);
        }
        // Callbacks that keep deferring new work: stop after a bounded number of passes and
        // run the rest, already gathered, at the start of the next poll's deferred phase.
        if (m_deferred.empty() || pass + 1 >= kMaxDeferPasses)
            break;
    }
}

void EventDispatcher::shutdown()
{
    m_shuttingDown.store(true, std::memory_order_release);
    const size_t count = getThreadContextCount();
    if (count > 0) {
        // Immediate events, also those posted by immediate events meanwhile, still run; but
        // work that always posts more (the followed creature's step updates, a script's
        // callback that posts itself again) kept this loop, and the program's exit, going for
        // ever. What is queued now runs whole; what it posts, for a bounded number of passes
        // and events.
        mergeEvents();
        executeEvents();
        size_t budget = kMaxShutdownEvents;
        for (int pass = 0; pass < kMaxShutdownPasses && budget > 0; ++pass) {
            mergeEvents();
            if (m_immediate.empty())
                break;
            if (m_immediate.size() > budget)
                m_immediate.resize(budget);
            budget -= m_immediate.size();
            executeEvents();
        }
        m_immediate.clear();
    }

    // Stop before anything is freed, so a post arriving from now on is refused.
    m_stopped.store(true, std::memory_order_release);

    m_scheduled.clear(); // released: neither run nor canceled
    m_scheduledSweepAt = kScheduledSweepMin;
    m_deferred.clear();
    // The contexts themselves stay allocated until the dispatcher is destroyed: a thread that
    // passed the stopped test just before may still be appending to one.
    for (size_t i = 0; i < count; ++i) {
        ThreadContext& context = m_contexts[i];
        std::vector<EventPtr> immediate;
        std::vector<Event> deferred;
        std::vector<ScheduledEventPtr> scheduled;
        {
            const std::lock_guard hold(context);
            immediate.swap(context.immediate);
            deferred.swap(context.deferred);
            scheduled.swap(context.scheduled);
        }
        // Destroyed here, outside the lock: a callback's captures may run arbitrary code.
    }
}
