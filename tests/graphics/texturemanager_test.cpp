// The texture manager and textures made from images (GL context needed): caching, upload on
// first use, live reload, decoders, the poll interval, and GL work queued from other threads.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "graphics/animatedtexture.h"
#include "graphics/image.h"
#include "graphics/pngcodec.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "gltestenv.h"
#include "pngfixtures.h"
#include "platform/window/platformwindow.h"
#include "support/png_writer.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Reads level 0 of a texture back as RGBA bytes, in the order they were uploaded. The texture
// needs its GL name first, since name 0 would select GL's default texture, and the call must run
// on the thread that owns the context. It leaves the texture bound to GL_TEXTURE_2D.
Pixels readBack(const Texture& texture)
{
    Pixels px(size_t(texture.getWidth()) * texture.getHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Starts and stops the global texture manager around each test, so the exact cache and animation
// counts checked below don't include textures from an earlier test.
class TextureManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        // The dispatcher is global and TearDown leaves it running, so a later test finds its
        // thread contexts in place and must not initialise it again.
        if (g_mainDispatcher.getThreadContextCount() == 0)
            g_mainDispatcher.init(4);
        g_textures.init();
    }
    void TearDown() override { g_textures.terminate(); }

    // As a fixture member it is destroyed after TearDown, so the files outlive the manager's use
    // of them.
    gltest::ResourceScope m_files;
};

TEST_F(TextureManagerTest, SamePathGivesSameTextureAndUploadsOnFirstUse)
{
    // Partly and fully transparent pixels keep non-zero colours here, so a loader that multiplied
    // colour by alpha would be caught: 4, 5, 6 at alpha 128 would come back as about 2, 3, 3.
    const Pixels px = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 255};
    m_files.write("img/a.png", rgbaPng(2, 2, px));
    TexturePtr first = g_textures.getTexture("/img/a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getSize(), Size(2, 2));
    EXPECT_EQ(first->getId(), 0u); // nothing reaches the GPU before the first use
    EXPECT_TRUE(first->hasPendingImage());
    EXPECT_TRUE(first->canCacheInAtlas());
    EXPECT_FALSE(first->isSmooth());

    EXPECT_EQ(g_textures.getTexture("/img/a", true), first); // the second caller's smoothing wins
    EXPECT_TRUE(first->isSmooth());
    EXPECT_NE(g_textures.getTexture("/img/a.png"), first); // another key: another entry

    first->create();
    const uint32_t id = first->getId();
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(first->hasPendingImage());
    first->create(); // once only
    EXPECT_EQ(first->getId(), id);
    EXPECT_EQ(readBack(*first), px);

    g_textures.clearCache();
    TexturePtr again = g_textures.getTexture("/img/a");
    // The first texture is still held, so its address can't be reused and a different pointer
    // proves a fresh load.
    EXPECT_NE(again, first);
    EXPECT_NE(first->getId(), 0u); // the old holder keeps working
}

TEST_F(TextureManagerTest, LiveReloadUploadsAChangedFileIntoTheSameTexture)
{
    m_files.write("live.png", rgbaPng(1, 1, {10, 20, 30, 255}));
    TexturePtr texture = g_textures.getTexture("/live.png");
    ASSERT_TRUE(texture);
    texture->create();
    const uint32_t id = texture->getId();
    EXPECT_EQ(readBack(*texture), (Pixels{10, 20, 30, 255}));

    g_textures.reloadChangedFiles(); // unchanged file: nothing happens
    EXPECT_EQ(readBack(*texture), (Pixels{10, 20, 30, 255}));

    m_files.write("live.png", rgbaPng(1, 1, {99, 88, 77, 255}));
    // Two writes in quick succession can carry the same file time. Moving it five seconds ahead
    // makes the second write count as a change.
    std::filesystem::last_write_time(m_files.dir() / "live.png",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    g_textures.liveReload();
    EXPECT_TRUE(g_textures.isLiveReloading());
    // The check is called directly, so the result doesn't depend on when a timer would fire.
    g_textures.reloadChangedFiles();
    // The GL name survives the reload, so anyone who stored the texture or its name sees the new
    // pixels without asking again.
    EXPECT_EQ(texture->getId(), id);
    EXPECT_EQ(readBack(*texture), (Pixels{99, 88, 77, 255}));
}

TEST_F(TextureManagerTest, MissingAndUndecodableFiles)
{
    EXPECT_FALSE(g_textures.getTexture("/nope.png"));
    EXPECT_TRUE(gltest::logged("Unable to load texture '/nope.png'", Fw::LogError));
    m_files.write("junk.png", "this is not an image");
    EXPECT_FALSE(g_textures.getTexture("/junk.png"));
    // Neither the missing file nor the undecodable one leaves an entry in the cache.
    EXPECT_EQ(g_textures.getCacheSize(), 0u);
}

TEST_F(TextureManagerTest, AnimatedFilesBecomeAnimatedTextures)
{
    fixtures::ApngSpec apng;
    apng.width = apng.height = 1;
    apng.hiddenDefault = Pixels{1, 1, 1, 255};
    for (uint8_t v : {10, 20}) {
        fixtures::ApngFrame f;
        f.width = f.height = 1;
        f.rgba = {v, v, v, 255};
        apng.frames.push_back(f);
    }
    apng.numPlays = 3;
    // loadTexture takes the file's bytes, not a path. The cast gives null for a plain texture, so
    // the assertion below checks the type as well as the decoding.
    auto animated = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(fixtures::writeApng(apng)));
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->getFrameCount(), 2u);
    EXPECT_EQ(animated->getPlayCount(), 3u);
    animated->create();
    EXPECT_EQ(readBack(*animated->getFrames()[0]), (Pixels{10, 10, 10, 255})); // the file's second image
    EXPECT_EQ(g_textures.getAnimatedCount(), 1u);

    apng.hiddenDefault.reset();
    apng.frames.pop_back(); // an animation of one frame is a plain texture
    TexturePtr plain = g_textures.loadTexture(fixtures::writeApng(apng));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isAnimatedTexture());

    fixtures::GifSpec gif;
    gif.width = gif.height = 1;
    gif.frames = {{{1}, 5}, {{2}, 5}};
    TexturePtr gifTexture = g_textures.loadTexture(fixtures::writeGif(gif));
    ASSERT_TRUE(gifTexture);
    EXPECT_TRUE(gifTexture->isAnimatedTexture());
    // The APNG and the GIF are both still held here; the one-frame APNG between them was not
    // counted.
    EXPECT_EQ(g_textures.getAnimatedCount(), 2u);
    gif.frames.pop_back();
    gifTexture = g_textures.loadTexture(fixtures::writeGif(gif));
    ASSERT_TRUE(gifTexture);
    EXPECT_FALSE(gifTexture->isAnimatedTexture());
    EXPECT_FALSE(g_textures.loadTexture("plain text"));
}

TEST_F(TextureManagerTest, DownloadsAreDecodedOnEveryRequestAndNeverCached)
{
    const std::string bytes = rgbaPng(1, 1, {5, 6, 7, 255});
    auto previous = g_resources.hooks().downloadLookup;
    // The hook receives the name without its "/downloads/" prefix.
    g_resources.hooks().downloadLookup = [&](const std::string& name) -> DownloadedFilePtr {
        return name == "pic.png" ? std::make_shared<const std::string>(bytes) : nullptr;
    };
    TexturePtr a = g_textures.getTexture("/downloads/pic.png");
    TexturePtr b = g_textures.getTexture("/downloads/pic.png");
    // Restored before the assertions because a failing ASSERT leaves the test at once, and the
    // lambda refers to the local bytes, which would then be gone.
    g_resources.hooks().downloadLookup = previous;
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(g_textures.getCacheSize(), 0u);
}

TEST_F(TextureManagerTest, SweepDropsLongUnusedTexturesOnlyTheCacheHolds)
{
    g_clock.setMicros(9'000'000'000);
    m_files.write("kept.png", rgbaPng(1, 1, {1, 1, 1, 255}));
    m_files.write("idle.png", rgbaPng(1, 1, {2, 2, 2, 255}));
    // Both files are requested at the same clock time, but the second result is dropped at once,
    // leaving the cache as its sole owner.
    TexturePtr kept = g_textures.getTexture("/kept.png");
    (void)g_textures.getTexture("/idle.png");
    g_clock.setMicros(g_clock.micros() + 1'400'000'000);
    EXPECT_EQ(g_textures.sweepCache(), 0u); // 23 minutes: too early
    g_clock.setMicros(g_clock.micros() + 200'000'000);
    // Now 1,600 seconds have passed since the requests, up from 1,400 at the first sweep. That
    // sweep did not renew the idle time, or this one would find the texture just 200 seconds old.
    EXPECT_EQ(g_textures.sweepCache(), 1u);
    EXPECT_EQ(g_textures.getCacheSize(), 1u); // the one a holder still uses stays
}

TEST_F(TextureManagerTest, MatrixIds)
{
    const uint16_t a = g_textures.getMatrixId(Size(32, 32), false);
    EXPECT_EQ(g_textures.getMatrixId(Size(32, 32), false), a);
    // The flag is part of the key, so one size has a separate matrix for each value.
    EXPECT_NE(g_textures.getMatrixId(Size(32, 32), true), a);
    EXPECT_TRUE(g_textures.getMatrix(a));
    // An id that was not handed out gives null; 65535 is the largest a uint16_t can hold.
    EXPECT_FALSE(g_textures.getMatrix(65535));
}

TEST_F(TextureManagerTest, PollAdvancesAnimationsAtMostEvery16Ms)
{
    g_clock.setMicros(5'000'000'000);
    fixtures::ApngSpec apng;
    apng.width = apng.height = 1;
    // Three frames let the index reach 2 without wrapping round to the start.
    for (uint8_t v : {10, 20, 30}) {
        fixtures::ApngFrame f;
        f.width = f.height = 1;
        f.rgba = {v, v, v, 255};
        f.delayNum = 0; // 0 ms: a step on every poll that does work
        apng.frames.push_back(f);
    }
    auto animated = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(fixtures::writeApng(apng)));
    ASSERT_TRUE(animated);
    animated->create();
    g_textures.poll(); // picks up frame 0's name
    EXPECT_EQ(animated->getId(), animated->getFrames()[0]->getId());
    g_clock.setMicros(g_clock.micros() + 16'000);
    g_textures.poll();
    EXPECT_EQ(animated->getCurrentFrameIndex(), 1u);
    g_clock.setMicros(g_clock.micros() + 15'000);
    g_textures.poll(); // within 15 ms of the last pass: nothing
    EXPECT_EQ(animated->getCurrentFrameIndex(), 1u);
    g_clock.setMicros(g_clock.micros() + 1'000);
    g_textures.poll();
    // The skipped poll did not restart the interval: this one comes 16 ms after the last working
    // pass, though just 1 ms after the skipped one.
    EXPECT_EQ(animated->getCurrentFrameIndex(), 2u);
    EXPECT_EQ(animated->getId(), animated->getFrames()[2]->getId());
}

TEST_F(TextureManagerTest, GlWorkAskedOnAnotherThreadRunsInOrderOnTheMainThread)
{
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(4, 4)));
    // Joining before the checks means all four requests are already queued and nothing else
    // touches the texture while it is read.
    std::thread([&] {
        texture->create();
        texture->buildHardwareMipmaps();
        texture->setSmooth(true);
        texture->setRepeat(true);
    }).join();
    EXPECT_EQ(texture->getId(), 0u); // no GL call on the worker
    // The flag changes at once on the calling thread; just the GL side waits for the dispatcher.
    EXPECT_TRUE(texture->isSmooth());
    // Runs the queued work on this thread, which owns the GL context.
    g_mainDispatcher.poll();
    ASSERT_NE(texture->getId(), 0u);
    EXPECT_TRUE(texture->hasMipmaps()); // generated after the upload, not before
    GLint minFilter = 0, wrap = 0;
    // glGetTexParameteriv reads whichever texture is bound, so this must come before the queries.
    texture->bind();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // This filter needs both smoothing and mipmaps, so it shows that the two requests were
    // combined.
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
}

TEST_F(TextureManagerTest, WindowImageLoaderDecodesCursorFiles)
{
    m_files.write("cursor.png", rgbaPng(1, 1, {1, 2, 3, 4}));
    PixelImagePtr image = loadWindowImage("/cursor");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size, Size(1, 1));
    // The colours come back unscaled by alpha: multiplied by 4/255, they would all round to 0.
    EXPECT_EQ(image->pixels, (Pixels{1, 2, 3, 4}));
}

} // namespace
