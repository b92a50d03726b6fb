// The phase timeline: clock-driven phases (endless, counted, back and forth, re-synchronised),
// phases of a per-object timer, run length, and the readers' rules.

#include <gtest/gtest.h>

#include "app/runtime/clock.h"
#include "support/testclock.h"
#include "app/runtime/timer.h"
#include "appearances.pb.h"
#include "core/resources/filestream.h"
#include "game/things/phasetimeline.h"
#include "support/thingtype_writer.h"

namespace pb = lumaris::protobuf::appearances;

namespace {

// A timeline from the thing-type file layout.
std::unique_ptr<PhaseTimeline> fromFile(uint8_t synchronized, int32_t loop, int8_t start,
                                        std::vector<std::pair<uint32_t, uint32_t>> durations)
{
    // The fields must be written in the order they are read: the synchronized flag, the loop
    // count, the start phase, then a shortest and a longest duration for each phase. Negative
    // values go in as their unsigned bits, so a start of -1 becomes 255.
    thingfile::Bytes b;
    b.u8(synchronized).u32(static_cast<uint32_t>(loop)).u8(static_cast<uint8_t>(start));
    for (const auto& [lo, hi] : durations)
        b.u32(lo).u32(hi);
    FileStream in("timeline", b.data());
    auto t = std::make_unique<PhaseTimeline>();
    // The number of phases is not in the bytes and has to be passed in; it must match the pairs
    // written.
    t->readFromThingFile(static_cast<uint16_t>(durations.size()), in);
    return t;
}

std::vector<int> run(PhaseTimeline& t, int64_t from, int64_t step, int count)
{
    std::vector<int> phases;
    // The clock is set before each call, since the timeline moves on only when it is asked for its
    // phase.
    for (int i = 0; i < count; ++i) {
        setMillis(from + i * step);
        phases.push_back(t.currentPhase());
    }
    return phases;
}

} // namespace

TEST(PhaseTimeline, SynchronizedTimelineCatchesUpWithTheClock)
{
    // Set before the timeline is made, because it measures from the clock at its creation.
    setMillis(0);
    auto t = fromFile(1, 0, 0, {{100, 100}, {100, 100}, {100, 100}});
    // One call covers four full rounds of 300 ms at once, without a call in between.
    setMillis(1250);
    EXPECT_EQ(t->currentPhase(), 0); // 1250 mod 300 = 50: phase 0 with 50 ms left
    setMillis(1299);
    EXPECT_EQ(t->currentPhase(), 0);
    setMillis(1300);
    EXPECT_EQ(t->currentPhase(), 1);
}

TEST(PhaseTimeline, RepeatModes)
{
    struct Case
    {
        int32_t loop;
        std::vector<int> expected;
    };
    // A count of 2 plays two rounds and then stays on the last phase; 0 starts over without end;
    // -1 runs back and forth, showing the end phases once at each turn.
    const Case cases[] = {
        {2, {0, 1, 2, 0, 1, 2, 2, 2}},
        {0, {0, 1, 2, 0, 1, 2, 0, 1}},
        {-1, {0, 1, 2, 1, 0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        setMillis(0);
        auto t = fromFile(0, c.loop, 0, {{100, 100}, {100, 100}, {100, 100}});
        // At the creation time nothing moves; each later call is one phase further.
        std::vector<int> got{t->currentPhase()};
        // Seven calls, at 1, 101 and so on up to 601 ms, make eight values with the first one.
        const auto more = run(*t, 1, 100, 7);
        got.insert(got.end(), more.begin(), more.end());
        EXPECT_EQ(got, c.expected) << c.loop;
        // Only a counted timeline can finish; the endless and the back and forth ones never report
        // it here.
        EXPECT_EQ(t->isFinished(), c.loop == 2);
    }
}

TEST(PhaseTimeline, StartPhase)
{
    // 255 on file is a random start; a start beyond the phases wraps round.
    auto random = fromFile(1, 0, -1, {{10, 10}, {10, 10}});
    EXPECT_EQ(random->getStartPhase(), -1);
    // 5 mod 3 gives phase 2.
    auto wrapped = fromFile(0, 0, 5, {{10, 10}, {10, 10}, {10, 10}});
    setMillis(0);
    EXPECT_EQ(wrapped->currentPhase(), 2);
}

TEST(PhaseTimeline, ZeroLengthSynchronizedPhasesStepOncePerCall)
{
    setMillis(0);
    // A round lasts 0 ms in all, so catching up by the remainder would divide by zero. Each call
    // takes a single step instead, which also keeps it from looping for ever.
    auto t = fromFile(1, 0, 0, {{0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(run(*t, 10, 10, 4), (std::vector<int>{1, 2, 0, 1}));
}

TEST(PhaseTimeline, CatalogueAnimation)
{
    pb::SpriteAnimation a;
    // The first and last phases have no duration and take that of the middle one, so gaps are
    // filled from either side.
    for (const auto& [lo, hi] : {std::pair{0, 0}, std::pair{100, 150}, std::pair{0, 0}}) {
        auto* p = a.add_sprite_phase();
        p->set_duration_min(lo);
        p->set_duration_max(hi);
    }
    PhaseTimeline t;
    t.readFromCatalogue(a);
    // No loop type: endless (the getter alone would say back and forth); no loop count: 0.
    EXPECT_EQ(t.getLoopMode(), 0);
    EXPECT_EQ(t.getRepeatCount(), 0);
    ASSERT_EQ(t.getPhases().size(), 3u);
    for (const auto& r : t.getPhases())
        EXPECT_TRUE(r.min == 100 && r.max == 150);
    EXPECT_EQ(t.getMinDuration(), 100);

    a.set_loop_type(pb::ANIMATION_LOOP_TYPE_PINGPONG);
    a.set_loop_count(3);
    PhaseTimeline u;
    u.readFromCatalogue(a);
    EXPECT_EQ(u.getLoopMode(), -1);
    EXPECT_EQ(u.getRepeatCount(), 3);
}

TEST(PhaseTimeline, PhaseForElapsedTimeUsesTheMaximaScaledBySpeed)
{
    // At speed 2 the longest durations of 100 and 200 become 50 and 100 ms, so phase 1 starts at
    // 50 and the round ends at 150. The shortest durations of 10 play no part.
    auto t = fromFile(1, 0, 0, {{10, 100}, {10, 200}});
    setMillis(1000);
    // The timer starts at the clock's present value, so the clock must already stand at 1000.
    Timer timer;
    for (const auto& [elapsed, phase] : {std::pair{0, 0}, std::pair{49, 0}, std::pair{50, 1}, std::pair{149, 1}}) {
        setMillis(1000 + elapsed);
        EXPECT_EQ(t->phaseForElapsed(timer, 2.0f), phase) << elapsed;
    }
    setMillis(1150);
    // 150 ms is exactly the end of the round: the call still answers the last phase and restarts
    // the timer, so the next round begins from zero.
    EXPECT_EQ(t->phaseForElapsed(timer, 2.0f), 1);
    EXPECT_EQ(timer.ticksElapsed(), 0); // restarted
}

TEST(PhaseTimeline, FullDuration)
{
    // A counted timeline lasts all its rounds, 3 x (100 + 200) = 900. The endless and the back and
    // forth ones have no end, so a single pass of 300 is given.
    EXPECT_EQ(fromFile(1, 3, 0, {{1, 100}, {1, 200}})->fullDuration(), 900u);
    EXPECT_EQ(fromFile(1, 0, 0, {{1, 100}, {1, 200}})->fullDuration(), 300u);
    EXPECT_EQ(fromFile(1, -1, 0, {{1, 100}, {1, 200}})->fullDuration(), 300u);
    // Past 65 seconds the total does not wrap.
    EXPECT_EQ(fromFile(1, 0, 0, {{1, 40000}, {1, 40000}})->fullDuration(), 80000u);
}
