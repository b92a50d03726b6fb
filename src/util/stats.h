#pragma once

// The built-in profiler and object census, one global instance `g_stats`.
//
// Timed sections (StatsTimer) may end on any thread; Stats::add and the reports serialise on
// one mutex. The paused flag is atomic and read without the lock, so a section timed while
// profiling is paused costs one atomic load. Profiling starts paused until a script resumes it.
// The census counters are atomic too: textures, things and creatures are created and released
// on worker and main threads as well as on the logic thread. The widget registry and
// getWidgetsInfo belong to the thread that owns the UI.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class UIWidget;

// One measured section, handed to Stats::add which owns it from then on.
struct StatsRecord
{
    StatsRecord() = default;
    StatsRecord(uint64_t duration, std::string name, std::string description)
        : duration(duration), name(std::move(name)), description(std::move(description))
    {}

    uint64_t duration = 0; // microseconds
    std::string name;      // the key the section is counted under
    std::string description;
};

// What the widget report needs to know of the widget tree. The UI layer installs one with
// Stats::setWidgetInspector; without it the report has no tree and every widget is unused.
class StatsWidgetInspector
{
public:
    virtual ~StatsWidgetInspector() = default;
    virtual UIWidget* rootWidget() = 0; // may be null
    virtual void children(UIWidget* widget, std::vector<UIWidget*>& out) = 0;
    virtual std::string id(UIWidget* widget) = 0;
    virtual std::string source(UIWidget* widget) = 0;
    virtual int useCount(UIWidget* widget) = 0; // shared owners, 0 when none
};

class Stats
{
public:
    static constexpr int kTypes = 7;
    // A section longer than this (microseconds) also enters its type's slow list.
    static constexpr uint64_t kSlowThreshold = 1000;
    // The oldest slow record is dropped once the list holds more than this many.
    static constexpr size_t kMaxSlowRecords = 10000;

    Stats();
    ~Stats();
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;

    // Counts the record under its name in table `type` (0..6) and keeps it in the slow list
    // when it took over 1000 us. Ignored while paused or for another type.
    void add(int type, std::unique_ptr<StatsRecord> record);

    // Reports; an empty text for a type outside 0..6.
    std::string get(int type, int limit, bool pretty);
    std::string getSlow(int type, int limit, unsigned minimumMs, bool pretty);
    std::string getWidgetsInfo(int limit, bool pretty);

    void clear(int type);
    void clearAll();
    void clearSlow(int type);

    void pause() { m_paused.store(true); }
    void resume() { m_paused.store(false); }
    bool isPaused() const { return m_paused.load(); }

    int64_t getSleepTime() const { return sleepTime.load(std::memory_order_relaxed); }
    void resetSleepTime() { sleepTime.store(0, std::memory_order_relaxed); }
    void addSleepTime(int64_t us) { sleepTime.fetch_add(us, std::memory_order_relaxed); }
    int types() const { return kTypes; }

    // Widget registry; called by the widget constructor and destructor (UI thread).
    void addWidget(UIWidget* widget);
    void removeWidget(UIWidget* widget);
    void setWidgetInspector(StatsWidgetInspector* inspector) { m_inspector = inspector; }

    // Test hook: the number of slow records of a type.
    size_t slowCount(int type);

    // Object census: plain increments by the constructors and destructors of these classes.
    std::atomic<int32_t> widgetsCreated{0}, widgetsDestroyed{0};
    std::atomic<int32_t> texturesCreated{0}, texturesDestroyed{0};
    std::atomic<int32_t> thingsCreated{0}, thingsDestroyed{0};
    std::atomic<int32_t> creaturesCreated{0}, creaturesDestroyed{0};

    // Sleep-time counter (microseconds); whoever sleeps may add to it.
    std::atomic<int64_t> sleepTime{0};

private:
    struct Tables; // the seven type slots and the widget registry, kept out of this header

    std::mutex m_mutex;
    std::unique_ptr<Tables> m_tables;
    StatsWidgetInspector* m_inspector = nullptr;
    std::atomic<bool> m_paused{true};
};

extern Stats g_stats;

// Times the scope it lives in into g_stats. Nothing is allocated and the clock is not read
// when profiling is paused at the start; the record is handed over at scope exit (also when
// an exception leaves the scope).
class StatsTimer
{
public:
    StatsTimer() = default;
    StatsTimer(int type, std::string_view name, std::string_view description = {})
    {
        if (!g_stats.isPaused())
            begin(type, name, description);
    }
    ~StatsTimer()
    {
        if (m_record)
            finish();
    }
    StatsTimer(const StatsTimer&) = delete;
    StatsTimer& operator=(const StatsTimer&) = delete;

    // Starts timing now unless profiling is paused (for names that are costly to build:
    // check g_stats.isPaused() first, then call start).
    void start(int type, std::string name, std::string description = {})
    {
        if (g_stats.isPaused())
            return;
        m_type = type;
        m_record = std::make_unique<StatsRecord>(0, std::move(name), std::move(description));
        m_start = std::chrono::steady_clock::now();
    }

    // Ends the section early; the destructor then does nothing.
    void stop()
    {
        if (m_record)
            finish();
    }

    bool active() const { return m_record != nullptr; }

private:
    void begin(int type, std::string_view name, std::string_view description);
    void finish() noexcept;

    int m_type = 0;
    std::unique_ptr<StatsRecord> m_record;
    std::chrono::steady_clock::time_point m_start;
};
