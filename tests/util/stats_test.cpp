#include "util/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::unique_ptr<StatsRecord> record(uint64_t us, std::string name, std::string description = {})
{
    return std::make_unique<StatsRecord>(us, std::move(name), std::move(description));
}

// Each test gets a fresh, running collector.
class StatsTest : public testing::Test
{
protected:
    void SetUp() override { stats.resume(); }
    Stats stats;
};

} // namespace

TEST(StatsGlobal, StartsPausedAndTimersRecordNothingThen)
{
    EXPECT_TRUE(g_stats.isPaused());
    EXPECT_EQ(g_stats.types(), 7);
    {
        StatsTimer timer(1, "paused");
        EXPECT_FALSE(timer.active());
    }
    g_stats.resume();
    {
        StatsTimer timer(1, "running", "d");
        EXPECT_TRUE(timer.active());
        std::this_thread::sleep_for(std::chrono::microseconds(50)); // a report needs time to show
    }
    {
        // Started while running, ended while paused: dropped by add.
        StatsTimer timer(1, "dropped");
        g_stats.pause();
    }
    g_stats.resume();
    {
        // Started while paused: not recorded even though profiling resumed meanwhile.
        g_stats.pause();
        StatsTimer timer(1, "late");
        g_stats.resume();
    }
    const std::string report = g_stats.get(1, 10, false);
    g_stats.pause();
    g_stats.clearAll();
    EXPECT_NE(report.find("running|1|"), std::string::npos) << report;
    EXPECT_EQ(report.find("paused"), std::string::npos);
    EXPECT_EQ(report.find("dropped"), std::string::npos);
    EXPECT_EQ(report.find("late"), std::string::npos);
}

TEST_F(StatsTest, TimerMeasuresItsScopeAlsoWhenAnExceptionLeavesIt)
{
    try {
        StatsTimer timer(2, "throws");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        throw 1;
    } catch (int) {
    }
    // The global collector is the one timers use.
    EXPECT_EQ(stats.get(2, 10, false), "");
    g_stats.resume();
    try {
        StatsTimer timer(2, "throws");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        throw 1;
    } catch (int) {
    }
    const auto slow = lines(g_stats.getSlow(2, 10, 0, false));
    g_stats.pause();
    g_stats.clearAll();
    ASSERT_EQ(slow.size(), 2u);
    const auto fields = slow[1].substr(0, slow[1].find('|', 7));
    EXPECT_EQ(fields.substr(0, 7), "throws|");
    EXPECT_GE(std::stoll(fields.substr(7)), 2000);
}

TEST_F(StatsTest, AddCountsAndKeepsOnlySlowRecords)
{
    stats.add(3, record(1000, "edge"));
    stats.add(3, record(1001, "slow", "first"));
    stats.add(3, record(5, "slow", "second"));
    stats.add(7, record(5000, "ignored"));
    stats.add(-1, record(5000, "ignored"));
    stats.pause();
    stats.add(3, record(5000, "whilePaused"));
    stats.resume();

    EXPECT_EQ(stats.slowCount(3), 1u);
    const auto rows = lines(stats.get(3, 10, false));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 11), "Stats|3|10|");
    EXPECT_EQ(rows[1], "slow|2|1006");
    EXPECT_EQ(rows[2], "edge|1|1000");
    // The entry keeps the first description; each slow record keeps its own.
    const auto slow = lines(stats.getSlow(3, 10, 0, false));
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_EQ(slow[1], "slow|1001|first");
    EXPECT_EQ(stats.get(7, 10, false), "");
    EXPECT_EQ(stats.get(-1, 10, false), "");
    EXPECT_EQ(stats.getSlow(7, 10, 0, false), "");
}

TEST_F(StatsTest, SlowListHoldsAtMostTenThousandAndOne)
{
    for (uint64_t i = 0; i < 10001; ++i)
        stats.add(0, record(2000 + i, "s"));
    EXPECT_EQ(stats.slowCount(0), 10001u);
    stats.add(0, record(99999, "s"));
    EXPECT_EQ(stats.slowCount(0), 10001u);
    // The oldest (2000 us) went; newest first in the report.
    const auto slow = lines(stats.getSlow(0, 100000, 0, false));
    ASSERT_EQ(slow.size(), 10002u);
    EXPECT_EQ(slow[1], "s|99999|");
    EXPECT_EQ(slow.back(), "s|2001|");
}

TEST_F(StatsTest, GetLimitsRowsAndSortsByTotalTime)
{
    stats.add(1, record(10, "small"));
    stats.add(1, record(300, "large"));
    stats.add(1, record(200, "middle"));
    stats.add(1, record(50, "minor"));
    struct Case
    {
        int limit;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {-1, {}},
        {0, {"large"}},
        {2, {"large", "middle", "minor"}},
        {100, {"large", "middle", "minor", "small"}},
    };
    for (const auto& c : cases) {
        auto rows = lines(stats.get(1, c.limit, false));
        ASSERT_FALSE(rows.empty());
        rows.erase(rows.begin());
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row.substr(0, row.find('|')));
        EXPECT_EQ(names, c.names) << "limit " << c.limit;
    }
}

TEST_F(StatsTest, PrettyLayoutColumns)
{
    const std::string longName(60, 'n');
    stats.add(4, record(2500, longName));
    stats.add(4, record(7500, "Game:onTalk"));
    const auto rows = lines(stats.get(4, 10, true));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Function                                     Calls Time (ms)  Time (%)   Cpu (%)");
    EXPECT_EQ(rows[0].size(), 80u);
    // 7500 us of 10000: 7 ms, 75 %.
    EXPECT_EQ(rows[1].substr(0, 70),
              "Game:onTalk" + std::string(38, ' ') + "1" + std::string(9, ' ') + "7" + std::string(8, ' ') + "75");
    // A 60-byte name is cut to 45, calls right-aligned in 5.
    EXPECT_EQ(rows[2].substr(0, 50), std::string(45, 'n') + "    1");
    EXPECT_EQ(rows[2].substr(50, 20), std::string(9, ' ') + "2" + std::string(8, ' ') + "25");

    const auto slow = lines(stats.getSlow(4, 10, 0, true));
    ASSERT_EQ(slow.size(), 3u);
    EXPECT_EQ(slow[0], "Function                                 Time (ms)   Extra description");
    EXPECT_EQ(slow[1], "Game:onTalk" + std::string(38, ' ') + "7" + std::string(20, ' '));
    EXPECT_EQ(slow[2], std::string(45, 'n') + "    2" + std::string(20, ' '));
    // Plain layout writes the whole name.
    EXPECT_NE(stats.get(4, 10, false).find(longName + "|1|2500"), std::string::npos);
}

TEST_F(StatsTest, GetSlowFiltersByMinimumAndLimit)
{
    stats.add(5, record(1500, "a"));
    stats.add(5, record(2500, "b"));
    stats.add(5, record(3500, "c"));
    struct Case
    {
        int limit;
        unsigned minimumMs;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {10, 0, {"c|3500|", "b|2500|", "a|1500|"}},
        {10, 2, {"c|3500|", "b|2500|"}},
        {0, 0, {"c|3500|"}},
        {-1, 0, {}},
        {10, 4, {}},
        // 4,294,968 ms * 1000 wraps to 704 in 32 bits: everything passes.
        {10, 4294968u, {"c|3500|", "b|2500|", "a|1500|"}},
    };
    for (const auto& c : cases) {
        auto rows = lines(stats.getSlow(5, c.limit, c.minimumMs, false));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].substr(0, 5), "Slow|");
        rows.erase(rows.begin());
        EXPECT_EQ(rows, c.rows) << "limit " << c.limit << " minimum " << c.minimumMs;
    }
}

TEST_F(StatsTest, ClearingKeepsWhatEachOperationDoesNotOwn)
{
    stats.add(6, record(5000, "x"));
    stats.add(2, record(5000, "y"));
    stats.addSleepTime(42);

    stats.clear(6);
    EXPECT_EQ(stats.get(6, 10, false), "");
    EXPECT_EQ(stats.slowCount(6), 1u); // clear leaves the slow list
    stats.clearSlow(6);
    EXPECT_EQ(stats.slowCount(6), 0u);
    EXPECT_NE(stats.get(2, 10, false), "");
    stats.clear(9);
    stats.clearSlow(-3);

    stats.clearAll();
    EXPECT_EQ(stats.get(2, 10, false), "");
    EXPECT_EQ(stats.slowCount(2), 0u);
    EXPECT_EQ(stats.getSleepTime(), 0);
}

TEST_F(StatsTest, ConcurrentAddsAreAllCounted)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                stats.add(t % 2, record(i % 3 == 0 ? 1500 : 10, "shared"));
                stats.texturesCreated++;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(lines(stats.get(0, 10, false))[1].substr(0, 12), "shared|4000|");
    EXPECT_EQ(stats.texturesCreated.load(), 8000);
}

// A stand-in widget tree for the widget report.
class FakeTree : public StatsWidgetInspector
{
public:
    struct Node
    {
        std::string id, source;
        int uses = 1;
        std::vector<UIWidget*> children;
    };

    UIWidget* make(Stats& stats, const std::string& id, const std::string& source, UIWidget* parent = nullptr)
    {
        auto* widget = reinterpret_cast<UIWidget*>(++m_next);
        m_nodes[widget] = {id, source, 1, {}};
        if (parent)
            m_nodes[parent].children.push_back(widget);
        stats.addWidget(widget);
        return widget;
    }

    UIWidget* root = nullptr;
    UIWidget* rootWidget() override { return root; }
    void children(UIWidget* w, std::vector<UIWidget*>& out) override { out = m_nodes[w].children; }
    std::string id(UIWidget* w) override { return m_nodes[w].id; }
    std::string source(UIWidget* w) override { return m_nodes[w].source; }
    int useCount(UIWidget* w) override { return m_nodes[w].uses; }

private:
    std::map<UIWidget*, Node> m_nodes;
    uintptr_t m_next = 0x1000;
};

TEST_F(StatsTest, WidgetReportCensusTreeAndTables)
{
    FakeTree tree;
    stats.setWidgetInspector(&tree);
    tree.root = tree.make(stats, "root", "/ui/root");
    UIWidget* big = tree.make(stats, "big", "/ui/big", tree.root);
    for (int i = 0; i < 50; ++i)
        tree.make(stats, "item", "/ui/item", big); // 50 descendants: written
    UIWidget* small = tree.make(stats, "small", "/ui/small", tree.root);
    for (int i = 0; i < 49; ++i)
        tree.make(stats, "leaf", "/ui/leaf", small); // 49: hidden
    UIWidget* orphan = tree.make(stats, "orphan", "/ui/orphan");
    (void)orphan;
    UIWidget* gone = tree.make(stats, "gone", "/ui/gone");
    stats.removeWidget(gone);
    stats.texturesCreated = 100;
    stats.texturesDestroyed = 10;

    const auto pretty = lines(stats.getWidgetsInfo(10, true));
    // 104 made, 1 destroyed, 103 alive, of which the orphan is unreachable.
    ASSERT_GE(pretty.size(), 8u);
    EXPECT_EQ(pretty[0], "Widgets: 103 (1/104/1)");
    EXPECT_EQ(pretty[1], "Textures: 90 (10/100)");
    EXPECT_EQ(pretty[2], "Creatures: 0 (0/0)");
    EXPECT_EQ(pretty[3], "Things: 0 (0/0)");
    EXPECT_EQ(pretty[4], "Active widgets (Widget|Childerns)");
    EXPECT_EQ(pretty[5], "root|101");
    EXPECT_EQ(pretty[6], "-big|50");
    const std::string text = stats.getWidgetsInfo(10, true);
    EXPECT_NE(text.find("\n\nAll Widgets (Source|Widgets|UseCount)\n\n/ui/item|50|50\n/ui/leaf|49|49\n\n\n"
                        "Unused Widgets (Source|Widgets|UseCount)\n\n/ui/orphan|1|1\n"),
              std::string::npos)
        << text;

    const auto plain = lines(stats.getWidgetsInfo(0, false));
    const std::vector<std::string> expected = {
        "103|1|104|1",
        "90|10|100",
        "0|0|0",
        "0|0|0",
        "Active widgets (Widget|Childerns)",
        // limit 0: no tree rows, still one row per non-empty table
        "AllWidgets|Source|Widgets|UseCount",
        "/ui/item|50|50",
        "UnusedWidgets|Source|Widgets|UseCount",
        "/ui/orphan|1|1",
    };
    EXPECT_EQ(plain, expected);
    stats.setWidgetInspector(nullptr);
}

TEST_F(StatsTest, WidgetReportWithoutUiCountsEveryWidgetUnused)
{
    auto* w = reinterpret_cast<UIWidget*>(uintptr_t(0x10));
    stats.addWidget(w);
    const auto plain = lines(stats.getWidgetsInfo(5, false));
    ASSERT_GE(plain.size(), 1u);
    EXPECT_EQ(plain[0], "1|0|1|1");
    EXPECT_EQ(plain.back(), "|1|0");
}
