// Animated textures: stepping by delay, play counts, the state before the frames reach the
// GPU, per-user stepping, refused sizes and two threads stepping one texture.

#include <gtest/gtest.h>

#include <thread>

#include "app/runtime/clock.h"
#include "graphics/animatedtexture.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "gltestenv.h"

namespace {

// Steps animated textures by a clock that moves only when a test says so. A test builds a texture
// with one small image per delay, advances the time, then calls updateAnimation, which steps the
// texture's own frame, or get, which steps an index and timer owned by the caller. Stepping by
// updateAnimation needs create first, while get works without it. The clock is global, so SetUp
// puts it at the same start for each test.
class AnimatedTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        g_clock.setMicros(7'000'000'000);
    }
    static void advanceMs(int64_t ms) { g_clock.setMicros(g_clock.micros() + ms * 1000); }

    // The size goes to the texture alone and the images stay 2 x 2, so a test can ask for a
    // refused size without allocating an image that large.
    static std::shared_ptr<AnimatedTexture> make(std::vector<uint16_t> delays, uint16_t plays, Size size = Size(2, 2))
    {
        std::vector<ImagePtr> images;
        for (size_t i = 0; i < delays.size(); ++i)
            images.push_back(std::make_shared<Image>(Size(2, 2)));
        return std::make_shared<AnimatedTexture>(size, images, delays, plays);
    }
};

TEST_F(AnimatedTextureTest, StepsWhenTheCurrentDelayHasPassed)
{
    auto texture = make({100, 50}, 0);
    texture->updateAnimation(); // frames not on the GPU: only the (zero) id is copied
    EXPECT_EQ(texture->getId(), 0u);
    advanceMs(500);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u); // no stepping before creation

    texture->create();
    texture->updateAnimation(); // picks up frame 0's name
    EXPECT_EQ(texture->getId(), texture->getFrames()[0]->getId());
    // Starts the delay of frame 0 at this moment, so the times in the table count from here.
    texture->restart();
    // Updates every 16 ms: frame 0 for 100 ms, frame 1 for 50 ms, then frame 0 again.
    const struct
    {
        int64_t at;
        uint32_t frame;
    } timeline[] = {
        {16, 0}, {96, 0}, {112, 1}, {160, 1}, {176, 0}, {272, 0}, {288, 1},
    };
    // A delay runs from the update that made the last step, not from the ideal time. Frame 0 is
    // over at 100 but leaves at 112; frame 1 is then due at 162 and leaves at 176; frame 0 is due
    // at 276 and leaves at 288.
    int64_t now = 0;
    for (const auto& step : timeline) {
        while (now < step.at) {
            advanceMs(16);
            now += 16;
            texture->updateAnimation();
        }
        EXPECT_EQ(texture->getCurrentFrameIndex(), step.frame) << "at " << step.at;
        EXPECT_EQ(texture->getId(), texture->getFrames()[step.frame]->getId());
    }
}

TEST_F(AnimatedTextureTest, StopsOnFrameZeroAfterThePlayCount)
{
    auto texture = make({10, 10, 10}, 2);
    texture->create();
    texture->updateAnimation();
    // The six steps go through frames 1, 2, 0, 1, 2, 0. Each return to frame 0 completes one play,
    // so the second play ends on the last step.
    for (int i = 0; i < 6; ++i) {
        advanceMs(10);
        texture->updateAnimation();
    }
    EXPECT_EQ(texture->getCurrentPlay(), 2u);
    EXPECT_TRUE(texture->isFinished());
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    // Ten times the delay of a frame, so only the finished state can keep the index at 0.
    advanceMs(100);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    texture->restart();
    EXPECT_FALSE(texture->isFinished());
}

TEST_F(AnimatedTextureTest, UsersStepWithTheirOwnIndexAndTimer)
{
    auto texture = make({30, 30}, 0);
    uint32_t frame = 0;
    Timer timer;
    // No time has passed on the new timer, so the first call returns the frame of the index as
    // given.
    EXPECT_EQ(texture->get(frame, timer), texture->getFrames()[0]);
    advanceMs(30);
    EXPECT_EQ(texture->get(frame, timer), texture->getFrames()[1]);
    advanceMs(30);
    EXPECT_EQ(texture->get(frame, timer), texture->getFrames()[0]);
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u); // the texture's own state is untouched
}

TEST_F(AnimatedTextureTest, RefusedSizeHasNoFramesAndIsNeverIndexed)
{
    const int tooLarge = g_graphics.getMaxTextureSize() + 1;
    auto texture = make({10, 10}, 0, Size(tooLarge, 1));
    EXPECT_EQ(texture->getFrameCount(), 0u);
    EXPECT_FALSE(texture->getCurrentFrame());
    uint32_t frame = 0;
    Timer timer;
    // Index 0 is already out of range in an empty frame list, so the result has to be null.
    EXPECT_FALSE(texture->get(frame, timer));
    texture->create();
    advanceMs(100);
    texture->updateAnimation();
    EXPECT_EQ(texture->getId(), 0u);
}

TEST_F(AnimatedTextureTest, PollAndAnotherThreadStepWithoutRacing)
{
    // With zero delays no update has to wait for time to pass, so both threads keep changing the
    // same frame index.
    auto texture = make({0, 0, 0}, 0);
    texture->create();
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i)
            texture->updateAnimation(); // a particle stepping its texture
    });
    for (int i = 0; i < 20000; ++i) {
        texture->updateAnimation();
        ASSERT_LT(texture->getCurrentFrameIndex(), 3u);
    }
    other.join();
    // Nothing else steps the texture after the join, so the id left by this update must belong to
    // the current frame.
    texture->updateAnimation();
    EXPECT_EQ(texture->getId(), texture->getCurrentFrame()->getId());
}

} // namespace
