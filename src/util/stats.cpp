/*
 * Accumulates timed sections by type and name and turns them, together with the widget census,
 * into text reports in a padded or a "|"-separated layout. A StatsTimer creates a record in begin,
 * sets its duration in finish and passes it to Stats::add, which folds it into the entry of its
 * name and keeps the record itself only when it was slow. get reads the folded entries and getSlow
 * the kept records, both under m_mutex. getWidgetsInfo takes no lock: it walks the widget tree
 * through the inspector and compares what it reached with the registry that addWidget and
 * removeWidget maintain.
 */
#include "util/stats.h"

#include "util/time.h"

#include <algorithm>
#include <deque>
#include <map>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace {

struct StatsEntry
{
    uint32_t calls = 0;
    // Microseconds, summed from StatsRecord::duration.
    uint64_t totalTime = 0;
    std::string description; // of the first record under the name
};

// The two containers are emptied separately: clear drops the entries, clearSlow the slow list. A
// slow section is present in both.
struct StatsSlot
{
    absl::flat_hash_map<std::string, StatsEntry> entries;
    std::deque<std::unique_ptr<StatsRecord>> slowList; // arrival order, oldest first
    int64_t startTime = 0;                             // micros() of the last clear
};

} // namespace

struct Stats::Tables
{
    StatsSlot slots[Stats::kTypes];
    // Looked up by address only (the report groups by source): a hash set, since a node-based
    // set allocated for every widget built.
    absl::flat_hash_set<UIWidget*> widgets;
};

Stats g_stats;

namespace {

// The cast folds both bounds into one comparison: -1 becomes a huge unsigned value, which is not
// below 7.
bool validType(int type) { return unsigned(type) < unsigned(Stats::kTypes); }

// The first 45 bytes of a name, for the pretty layouts.
std::string_view shortName(const std::string& name) { return std::string_view(name).substr(0, 45); }

} // namespace

Stats::Stats() : m_tables(std::make_unique<Tables>()) {}
// Defined here because unique_ptr needs the complete Tables type to delete it.
Stats::~Stats() = default;

// Takes ownership even of a record it ignores. The paused flag is tested again here, so a section
// that began before a pause and ends during it is dropped.
void Stats::add(int type, std::unique_ptr<StatsRecord> record)
{
    if (!record || !validType(type) || m_paused.load())
        return;
    std::lock_guard lock(m_mutex);
    StatsSlot& slot = m_tables->slots[type];
    auto [it, inserted] = slot.entries.try_emplace(record->name);
    // The reference holds to the end of the function because nothing more is inserted; a
    // flat_hash_map may move its elements when it grows.
    StatsEntry& entry = it->second;
    if (inserted)
        entry.description = record->description;
    entry.calls += 1;
    entry.totalTime += record->duration;
    // Strictly greater: 1000 us is not slow, 1001 us is. The record is moved away below, so
    // everything read from it must be read before that.
    if (record->duration > kSlowThreshold) {
        // The size is tested before the push, so a full list levels off at 10001 records: from
        // then on one leaves for each that enters.
        if (slot.slowList.size() > kMaxSlowRecords)
            slot.slowList.pop_front();
        slot.slowList.push_back(std::move(record));
    }
}

std::string Stats::get(int type, int limit, bool pretty)
{
    if (!validType(type))
        return {};
    std::lock_guard lock(m_mutex);
    const int64_t now = stdext::micros();
    const StatsSlot& slot = m_tables->slots[type];

    // Pointers into the hash table avoid copying names for the sort. They are valid only while the
    // lock is held, since an insertion could move the entries.
    std::vector<std::pair<const std::string*, const StatsEntry*>> sorted;
    sorted.reserve(slot.entries.size());
    // Covers every name, also those past the limit, so the printed shares may add up to less than
    // 100.
    uint64_t sum = 0;
    for (const auto& [name, entry] : slot.entries) {
        sorted.emplace_back(&name, &entry);
        sum += entry.totalTime;
    }
    const uint64_t elapsed = uint64_t(now - slot.startTime);
    // The sum and the elapsed time are divisors below. The sum is zero when every section took
    // less than a microsecond.
    if (sorted.empty() || sum == 0 || elapsed == 0)
        return {};
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second->totalTime > b.second->totalTime; });

    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    if (pretty)
        fmt::format_to(it, "Function{:>42}{:>10}{:>10}{:>10}\n", "Calls", "Time (ms)", "Time (%)", "Cpu (%)");
    else
        fmt::format_to(it, "Stats|{}|{}|{}|{}|{}\n", type, limit, stdext::micros(), sum, elapsed);

    // The bound is inclusive: limit 10 gives up to 11 rows, limit 0 gives one, a negative limit
    // none.
    for (int row = 0; row <= limit && size_t(row) < sorted.size(); ++row) {
        const std::string& name = *sorted[size_t(row)].first;
        const StatsEntry& entry = *sorted[size_t(row)].second;
        if (pretty) {
            const std::string_view part = shortName(name);
            // Name and call count together fill 50 columns, like the 8 + 42 of the heading; a
            // 45-byte name leaves 5 for the count. Divisions truncate: 2500 us out of a sum of
            // 10000 print as 2 ms and 25 %.
            fmt::format_to(it, "{}{:>{}}{:>10}{:>10}{:>10}\n", part, entry.calls, 50 - part.size(),
                           entry.totalTime / 1000, entry.totalTime * 100 / sum, entry.totalTime * 100 / elapsed);
        } else {
            fmt::format_to(it, "{}|{}|{}\n", name, entry.calls, entry.totalTime);
        }
    }
    return fmt::to_string(out);
}

std::string Stats::getSlow(int type, int limit, unsigned minimumMs, bool pretty)
{
    if (!validType(type))
        return {};
    std::lock_guard lock(m_mutex);
    const StatsSlot& slot = m_tables->slots[type];

    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    if (pretty)
        fmt::format_to(it, "Function{:>42}{:>20}\n", "Time (ms)", "Extra description");
    else
        fmt::format_to(it, "Slow|{}|{}|{}|{}\n", type, limit, minimumMs, stdext::micros());

    // Scripts give the minimum in milliseconds; the product wraps in 32 bits like the
    // script-side arithmetic it mirrors.
    const uint64_t threshold = uint32_t(minimumMs * 1000u);
    int rows = 0;
    // Walks from the back, so the newest records come first and the limit cuts off the oldest.
    for (auto record = slot.slowList.rbegin(); record != slot.slowList.rend(); ++record) {
        const StatsRecord& r = **record;
        if (r.duration < threshold)
            continue;
        // Tested after the threshold, so records that are too fast use up no rows. As in get,
        // limit + 1 rows can appear.
        if (rows > limit)
            break;
        if (pretty) {
            const std::string_view part = shortName(r.name);
            fmt::format_to(it, "{}{:>{}}{:>20}\n", part, r.duration / 1000, 50 - part.size(), r.description);
        } else {
            fmt::format_to(it, "{}|{}|{}\n", r.name, r.duration, r.description);
        }
        ++rows;
    }
    return fmt::to_string(out);
}

// Begins a new measuring period for get, whose Cpu column divides by the time since startTime. The
// slow list is left alone.
void Stats::clear(int type)
{
    if (!validType(type))
        return;
    std::lock_guard lock(m_mutex);
    m_tables->slots[type].startTime = stdext::micros();
    m_tables->slots[type].entries.clear();
}

void Stats::clearAll()
{
    std::lock_guard lock(m_mutex);
    for (StatsSlot& slot : m_tables->slots) {
        slot.entries.clear();
        slot.slowList.clear();
    }
    // Atomic and not guarded by m_mutex, so a concurrent addSleepTime may land on either side of
    // this reset.
    sleepTime.store(0, std::memory_order_relaxed);
}

void Stats::clearSlow(int type)
{
    if (!validType(type))
        return;
    std::lock_guard lock(m_mutex);
    m_tables->slots[type].slowList.clear();
}

size_t Stats::slowCount(int type)
{
    if (!validType(type))
        return 0;
    std::lock_guard lock(m_mutex);
    return m_tables->slots[type].slowList.size();
}

void Stats::addWidget(UIWidget* widget)
{
    widgetsCreated.fetch_add(1, std::memory_order_relaxed);
    m_tables->widgets.insert(widget);
}

// Must run before the widget is gone: getWidgetsInfo hands every registered pointer to the
// inspector.
void Stats::removeWidget(UIWidget* widget)
{
    widgetsDestroyed.fetch_add(1, std::memory_order_relaxed);
    m_tables->widgets.erase(widget);
}

namespace {

// Snapshot of the widget tree for one report. A count is known only once the whole subtree has
// been visited, so the tree is built completely before it is printed.
struct WidgetTreeNode
{
    UIWidget* widget = nullptr;
    int count = 0; // all descendants
    std::vector<WidgetTreeNode> children;
};

// Fills the node depth first and marks every widget it meets. The count is the direct children
// plus their own counts: two children, one of which has three leaves, give 2 + 3 + 0 = 5. The
// recursion goes as deep as the widget tree.
void collect(WidgetTreeNode& node, StatsWidgetInspector& inspector, absl::flat_hash_map<UIWidget*, bool>& reached)
{
    reached[node.widget] = true;
    std::vector<UIWidget*> kids;
    inspector.children(node.widget, kids);
    node.count = int(kids.size());
    node.children.reserve(kids.size());
    for (UIWidget* kid : kids) {
        node.children.push_back({kid, 0, {}});
        collect(node.children.back(), inspector, reached);
        node.count += node.children.back().count;
    }
}

// A node always counts more descendants than any of its children, so stopping at a small node
// cannot hide a larger one below it. The root is at depth 0, so limit 3 shows depths 0 to 2.
void printTree(fmt::memory_buffer& out, const WidgetTreeNode& node, StatsWidgetInspector& inspector, int depth,
               int limit)
{
    // A node too deep or too small hides its whole subtree.
    if (depth >= limit || node.count < 50)
        return;
    // An empty text padded with "-" to the width of the depth: depth 2 gives "--".
    fmt::format_to(std::back_inserter(out), "{:->{}}{}|{}\n", "", depth, inspector.id(node.widget), node.count);
    for (const auto& child : node.children)
        printTree(out, child, inspector, depth + 1, limit);
}

struct SourceCount
{
    int widgets = 0;
    int useCount = 0;
};

// The minimum is exclusive: 20 lists sources with 21 widgets or more, 0 lists every source
// present. The rows point at the keys of the map, which must stay unchanged meanwhile.
void printSourceTable(fmt::memory_buffer& out, const std::map<std::string, SourceCount>& bySource, int minimum,
                      int limit)
{
    std::vector<std::pair<const std::string*, SourceCount>> rows;
    for (const auto& [source, count] : bySource)
        if (count.widgets > minimum)
            rows.emplace_back(&source, count);
    // Largest count first; among equal counts the source that sorts last comes first.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.second.widgets != b.second.widgets)
            return a.second.widgets > b.second.widgets;
        return *a.first > *b.first;
    });
    int written = 0;
    for (const auto& [source, count] : rows) {
        fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", *source, count.widgets, count.useCount);
        // Tested after the write, so a limit of 0 still gives one row if there is any.
        if (++written >= limit)
            break;
    }
}

} // namespace

std::string Stats::getWidgetsInfo(int limit, bool pretty)
{
    // Widgets found from the root. A registered widget missing here counts as unused; without a
    // root this stays empty.
    absl::flat_hash_map<UIWidget*, bool> reached;
    WidgetTreeNode root;
    UIWidget* rootWidget = m_inspector ? m_inspector->rootWidget() : nullptr;
    if (rootWidget) {
        root.widget = rootWidget;
        collect(root, *m_inspector, reached);
    }

    int unused = 0;
    std::map<std::string, SourceCount> unusedBySource;
    std::map<std::string, SourceCount> allBySource;
    for (UIWidget* widget : m_tables->widgets) {
        std::string source = m_inspector ? m_inspector->source(widget) : std::string();
        const int uses = m_inspector ? m_inspector->useCount(widget) : 0;
        if (!reached.contains(widget)) {
            ++unused;
            auto& entry = unusedBySource[source];
            entry.widgets += 1;
            entry.useCount += uses;
        }
        // The source text may be moved from only now, after the unused table has used it.
        auto& entry = allBySource[std::move(source)];
        entry.widgets += 1;
        entry.useCount += uses;
    }

    fmt::memory_buffer out;
    auto it = std::back_inserter(out);
    // With 10 created and 4 destroyed the pretty line ends in "6 (4/10)". The two counters are
    // loaded one after the other, so objects made or released meanwhile can skew the difference
    // slightly.
    const auto census = [&](const char* label, int32_t created, int32_t destroyed) {
        if (pretty)
            fmt::format_to(it, "{}: {} ({}/{})\n", label, created - destroyed, destroyed, created);
        else
            fmt::format_to(it, "{}|{}|{}\n", created - destroyed, destroyed, created);
    };
    const int32_t wCreated = widgetsCreated.load(std::memory_order_relaxed);
    const int32_t wDestroyed = widgetsDestroyed.load(std::memory_order_relaxed);
    if (pretty)
        fmt::format_to(it, "Widgets: {} ({}/{}/{})\n", wCreated - wDestroyed, wDestroyed, wCreated, unused);
    else
        fmt::format_to(it, "{}|{}|{}|{}\n", wCreated - wDestroyed, wDestroyed, wCreated, unused);
    census("Textures", texturesCreated.load(std::memory_order_relaxed),
           texturesDestroyed.load(std::memory_order_relaxed));
    census("Creatures", creaturesCreated.load(std::memory_order_relaxed),
           creaturesDestroyed.load(std::memory_order_relaxed));
    census("Things", thingsCreated.load(std::memory_order_relaxed), thingsDestroyed.load(std::memory_order_relaxed));

    fmt::format_to(it, "Active widgets (Widget|Childerns)\n");
    if (rootWidget)
        printTree(out, root, *m_inspector, 0, limit);

    // Adds at the end of the same buffer that the iterator writes to, so both can be mixed and the
    // order is kept.
    const auto append = [&](std::string_view text) { out.append(text.data(), text.data() + text.size()); };
    append(pretty ? "\n\nAll Widgets (Source|Widgets|UseCount)\n\n" : "AllWidgets|Source|Widgets|UseCount\n");
    printSourceTable(out, allBySource, 20, limit);
    append(pretty ? "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n" : "UnusedWidgets|Source|Widgets|UseCount\n");
    printSourceTable(out, unusedBySource, 0, limit);
    return fmt::to_string(out);
}

void StatsTimer::begin(int type, std::string_view name, std::string_view description)
{
    m_type = type;
    m_record = std::make_unique<StatsRecord>(0, std::string(name), std::string(description));
    // Read last, so that copying the texts and allocating the record are not measured.
    m_start = std::chrono::steady_clock::now();
}

// Reads the clock first, which keeps the wait for the lock and the counting out of the measured
// time. The destructor calls this, so an exception from add must be caught here.
void StatsTimer::finish() noexcept
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    // Truncates to whole microseconds: 1999 ns count as 1.
    const int64_t us = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
    m_record->duration = uint64_t(us);
    try {
        g_stats.add(m_type, std::move(m_record));
    } catch (...) {
        // Out of memory while counting: the section is lost, the timed work is not.
    }
    // With no record left, active() is false and the destructor does not count the section again
    // after stop.
    m_record.reset();
}
