// The sprite file: the run decoder, the catalogue form, loading, unloading and busy slots.

#include <atomic>
#include <thread>

#include "game/things/assetloading.h"
#include "game/assettestenv.h"
#include "game/things/spritemanager.h"
#include "graphics/image.h"
#include "support/sprite_writer.h"

using spritefile::Bytes;
using spritefile::Pixels;
using spritefile::Sprite;
using spritefile::SprSpec;

namespace {

// Fixture for tests that write a sprite file into the test's assets and load it through the global
// g_sprites. Both g_sprites and the async query outlive a test, so TearDown resets them.
class SpriteFileTest : public AssetTest
{
protected:
    void TearDown() override
    {
        g_sprites.unload();
        // A test may have installed its own query, which would otherwise still decide the loading
        // mode in the next test.
        assetloading::setAsyncTextureQuery(nullptr);
        AssetTest::TearDown();
    }

    // The features must match the way the spec is written: the tests add 56 when the pixels carry
    // alpha, and leave 18 out when u32Count is false. They are set before loadSpr because the
    // header is read according to them.
    bool loadSpr(const SprSpec& spec, std::initializer_list<int> features = {18})
    {
        version(1098, features);
        put("sprites/test.spr", spritefile::writeSpr(spec));
        return g_sprites.loadSpr("/sprites/test");
    }

    // Pixels are numbered row by row, so in a 32 x 32 image pixel 33 is (1, 1) and its alpha is
    // byte 33 * 4 + 3 = 135.
    static int alphaAt(const Image& image, int pixel) { return image.getPixels()[size_t(pixel) * 4 + 3]; }
};

// Raw run data: (transparent, coloured) headers, each followed by its colour bytes.
struct Run
{
    // The counts come first in a braced list: {0, 1, 1, 2, 3, 128} is no transparent pixel, then
    // one of colour (1, 2, 3) with alpha 128. The alpha is written only when runs() is asked for
    // it.
    uint16_t transparent, coloured;
    uint8_t r = 10, g = 20, b = 30, a = 255;
};

// Builds the data of one sprite, repeating a run's colour for each of its coloured pixels.
// truncateBy drops bytes from the end while the headers keep their counts, which yields a run that
// promises more than follows.
std::string runs(std::initializer_list<Run> list, bool alpha, size_t truncateBy = 0)
{
    Bytes out;
    for (const Run& run : list) {
        out.u16(run.transparent).u16(run.coloured);
        for (int i = 0; i < run.coloured; ++i) {
            out.u8(run.r).u8(run.g).u8(run.b);
            if (alpha)
                out.u8(run.a);
        }
    }
    std::string data = out.data();
    // truncateBy must not exceed the data's size, or the unsigned subtraction wraps round.
    data.resize(data.size() - truncateBy);
    return data;
}

} // namespace

TEST_F(SpriteFileTest, RunDecoderFillsTheSquare)
{
    struct Case
    {
        const char* what;
        bool alpha;
        std::string raw;
        int opaquePixels; // pixels 0..n-1 after the leading transparent ones are coloured
        int firstColoured;
        bool transparentFlag;
    };
    // Most runs add up to 32 * 32 = 1024 pixels. In {0, 10}, {2000, 5} the second skip would reach
    // 2010, so ten coloured pixels remain. {3, 100} takes 4 + 300 bytes and loses two; the 99
    // pixels still complete are dropped as well, hence no opaque pixel.
    const std::vector<Case> cases = {
        {"whole square coloured, no alpha byte", false, runs({{0, 1024}}, false), 1024, 0, false},
        {"four transparent pixels are not marked", false, runs({{4, 1020}}, false), 1020, 4, false},
        {"five transparent pixels are marked", false, runs({{5, 1019}}, false), 1019, 5, true},
        {"one translucent pixel marks the image", true, runs({{0, 1, 1, 2, 3, 128}, {0, 1023}}, true), 1024, 0, true},
        {"transparent count past the square zero-fills and ends", false, runs({{0, 10}, {2000, 5}}, false), 10, 0,
         true},
        {"data ending inside a coloured run leaves the rest transparent", false, runs({{3, 100}}, false, 2), 0, 3,
         true},
    };
    for (const Case& c : cases) {
        SprSpec spec;
        spec.alpha = c.alpha;
        // The second member supplies the run data as it stands, so broken runs reach the decoder
        // unchanged.
        spec.sprites.push_back(Sprite{std::nullopt, c.raw});
        ASSERT_TRUE(c.alpha ? loadSpr(spec, {18, 56}) : loadSpr(spec, {18})) << c.what;
        const ImagePtr image = g_sprites.getSpriteImage(1);
        ASSERT_TRUE(image) << c.what;
        ASSERT_EQ(image->getSize(), Size(32, 32));
        for (int p = 0; p < 1024; ++p) {
            // The coloured pixels form one block from firstColoured on. Comparing alpha with zero
            // also counts the translucent pixel of alpha 128 as coloured.
            const bool coloured = p >= c.firstColoured && p < c.firstColoured + c.opaquePixels;
            ASSERT_EQ(alphaAt(*image, p) != 0, coloured) << c.what << " pixel " << p;
        }
        EXPECT_EQ(image->hasTransparentPixel(), c.transparentFlag) << c.what;
    }

    // The translucent pixel keeps its alpha and its colour.
    SprSpec spec;
    spec.alpha = true;
    spec.sprites.push_back(Sprite{std::nullopt, runs({{0, 1, 7, 8, 9, 128}}, true)});
    ASSERT_TRUE(loadSpr(spec, {18, 56}));
    const ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_TRUE(image);
    // The colour is not multiplied by the alpha: red stays 7, where 7 * 128 / 255 would give 3.
    EXPECT_EQ(std::vector<uint8_t>(image->getPixels().begin(), image->getPixels().begin() + 4),
              (std::vector<uint8_t>{7, 8, 9, 128}));
}

TEST_F(SpriteFileTest, IdsWithoutSpriteGiveNullWithoutMessage)
{
    SprSpec spec;
    spec.sprites.push_back(Sprite{spritefile::solid(32, 1, 2, 3), std::nullopt});
    spec.sprites.push_back(Sprite{});                                             // table entry 0
    spec.sprites.push_back(Sprite{spritefile::solid(32, 1, 2, 3), std::nullopt}); // past the declared count
    // Three sprites are written but two declared, so id 3 has to be refused by the count even
    // though its data exists.
    spec.count = 2;
    ASSERT_TRUE(loadSpr(spec));
    EXPECT_EQ(g_sprites.getSpritesCount(), 2);
    // The list covers both sides of the range 1 to 2, the empty entry 2, and the largest int.
    for (const int id : {0, 2, 3, -1, 0x7fffffff})
        EXPECT_EQ(g_sprites.getSpriteImage(id), nullptr) << id;
    EXPECT_TRUE(g_sprites.getSpriteImage(1));
    // A missing sprite is an ordinary answer and stays silent, unlike the damaged record in the
    // next test.
    EXPECT_TRUE(g_logger.getHistory().empty());
}

TEST_F(SpriteFileTest, RecordPastTheEndIsLoggedAndNull)
{
    SprSpec spec;
    spec.sprites.push_back(Sprite{spritefile::solid(32, 1, 2, 3), std::nullopt});
    std::string bytes = spritefile::writeSpr(spec);
    // The cut falls inside the only sprite's colour data; header and table stay whole. Loading
    // therefore succeeds and the damage shows when the sprite is requested.
    bytes.resize(bytes.size() - 100);
    version(1098, {18});
    put("sprites/cut.spr", bytes);
    ASSERT_TRUE(g_sprites.loadSpr("/sprites/cut"));
    EXPECT_EQ(g_sprites.getSpriteImage(1), nullptr);
    EXPECT_TRUE(logged("Failed to get sprite id 1: "));
}

TEST_F(SpriteFileTest, LoadReadsHeaderByFeatureAndRaisesItsEvent)
{
    // The callbacks store their argument in the Lua globals spr and cwm, which the test reads back
    // after each load.
    g_lua.loadChunk("g_sprites = {} function g_sprites.onLoadSpr(p) spr = p end "
                    "function g_sprites.onLoadCWMSpr(p) cwm = p end",
                    "=test");
    // Runs the loaded chunk. Until then the callbacks are not defined, so this has to come before
    // the first load.
    g_lua.safeCall(0, 0);

    SprSpec spec;
    spec.u32Count = false;
    spec.sprites.push_back(Sprite{spritefile::solid(32, 9, 9, 9), std::nullopt});
    ASSERT_TRUE(loadSpr(spec, {}));
    EXPECT_TRUE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSignature(), 0x5a5a1234u);
    EXPECT_EQ(g_sprites.getSpritesCount(), 1);
    EXPECT_TRUE(g_sprites.getSpriteImage(1));
    g_lua.evaluateExpression("spr");
    EXPECT_EQ(g_lua.popValue<std::string>(), "/sprites/test.spr");

    // A failed load does not keep the file that was open before: the loaded flag and the count are
    // both reset.
    EXPECT_FALSE(g_sprites.loadSpr("/sprites/none"));
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);

    // A catalogue beside the file wins.
    g_gameConfig.setSpriteSize(64);
    // test.spr is still in place from the first load, so both forms exist under the same name when
    // it is loaded again.
    put("sprites/test.cwm",
        spritefile::writeCwm({{"1.png", spritefile::png(64, 64, spritefile::solid(64, 5, 6, 7))}}, 1));
    ASSERT_TRUE(g_sprites.loadSpr("/sprites/test"));
    EXPECT_TRUE(g_sprites.isCwm());
    // The signature of the earlier .spr file must not linger after a catalogue is loaded.
    EXPECT_EQ(g_sprites.getSignature(), 0u);
    g_lua.evaluateExpression("cwm");
    EXPECT_EQ(g_lua.popValue<std::string>(), "/sprites/test.cwm");
    EXPECT_TRUE(g_logger.getHistory().empty());
}

TEST_F(SpriteFileTest, CatalogueEntriesDecodeAsPng)
{
    g_gameConfig.setSpriteSize(64);
    Pixels pixels = spritefile::solid(64, 200, 100, 50);
    // Clears the alpha of the first pixel, which makes this picture differ from the other entry
    // for id 7 and shows that PNG transparency is kept.
    pixels[3] = 0;
    // The id is the number at the start of the name: leading blanks and a plus sign are skipped
    // and the text after the digits is ignored, so "  +7_grass.png" and "7" both mean 7.
    put("cat.cwm", spritefile::writeCwm({{"  +7_grass.png", spritefile::png(64, 64, spritefile::solid(64, 1, 1, 1))},
                                         {"8", spritefile::png(64, 64, spritefile::solid(64, 2, 2, 2))},
                                         {"7", spritefile::png(64, 64, pixels)}},
                                        9));
    ASSERT_TRUE(g_sprites.loadSpr("/cat"));
    EXPECT_EQ(g_sprites.getSpritesCount(), 9);
    const ImagePtr seven = g_sprites.getSpriteImage(7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->getPixels(), pixels) << "the later entry of an id replaces the earlier";
    ASSERT_TRUE(g_sprites.getSpriteImage(8));
    EXPECT_EQ(g_sprites.getSpriteImage(8)->getPixels()[0], 2);
    // Id 9 is within the declared count but has no entry, so the count alone does not promise a
    // sprite.
    EXPECT_EQ(g_sprites.getSpriteImage(9), nullptr);
}

TEST_F(SpriteFileTest, RefusedCataloguesSayWhy)
{
    const std::string png = spritefile::png(64, 64, spritefile::solid(64, 1, 1, 1));
    struct Case
    {
        const char* what;
        int spriteSize;
        std::string bytes;
        const char* message;
    };
    // All cases but the first use size 64, so that the size check does not hide the fault under
    // test. The last name, 99999999999, is above the 32-bit limit of 2147483647.
    const std::vector<Case> cases = {
        {"sprite size 32", 32, spritefile::writeCwm({{"1", png}}, 1),
         "Change your sprite size to 64x64 or larger for CWM support '/c.cwm'"},
        {"version 2", 64, spritefile::writeCwm({{"1", png}}, 1, 2), "Invalid CWM file version - /c.cwm"},
        {"no sprites", 64, spritefile::writeCwm({{"1", png}}, 0), "Failed to load sprites from '/c.cwm' - no sprites"},
        {"entry count beyond the file", 64, spritefile::writeCwm({{"1", png}}, 1, 1, 0x40000000),
         "Failed to load sprites from '/c.cwm': "},
        {"entry size beyond the file", 64, spritefile::writeCwm({{"1", png, 0xfffffff0u}}, 1),
         "Failed to load sprites from '/c.cwm': "},
        {"name without a number", 64, spritefile::writeCwm({{"grass.png", png}}, 1),
         "Failed to load sprites from '/c.cwm': "},
        {"number out of range", 64, spritefile::writeCwm({{"99999999999", png}}, 1),
         "Failed to load sprites from '/c.cwm': "},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        g_gameConfig.setSpriteSize(uint8_t(c.spriteSize));
        put("c.cwm", c.bytes);
        EXPECT_FALSE(g_sprites.loadSpr("/c")) << c.what;
        EXPECT_FALSE(g_sprites.isLoaded()) << c.what;
        // A refused catalogue leaves nothing behind, not even entries that were valid.
        EXPECT_EQ(g_sprites.getSpriteImage(1), nullptr) << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what;
    }
}

TEST_F(SpriteFileTest, UnloadForgetsTheFileAndReloadKeepsServing)
{
    SprSpec spec;
    spec.sprites.push_back(Sprite{spritefile::solid(32, 1, 2, 3), std::nullopt});
    ASSERT_TRUE(loadSpr(spec));

    // Static, because the query lambda below captures nothing and so could not reach a local
    // variable.
    static std::atomic<bool> async{false};
    assetloading::setAsyncTextureQuery([] { return async.load(); });
    // The mode is changed before reload, which reopens the file under the new answer. The sprite
    // must be served after a switch in either direction.
    async = true;
    g_sprites.reload();
    EXPECT_TRUE(g_sprites.getSpriteImage(1)) << "served from this thread's own stream";
    async = false;
    g_sprites.reload();
    EXPECT_TRUE(g_sprites.getSpriteImage(1));

    g_sprites.unload();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);
    EXPECT_EQ(g_sprites.getSpriteImage(1), nullptr);
    g_sprites.reload();
    EXPECT_FALSE(g_sprites.isLoaded()) << "nothing to reopen";
}

TEST_F(SpriteFileTest, BusySlotAnswersLoadingAndServesLater)
{
    SprSpec spec;
    spec.sprites.push_back(Sprite{spritefile::solid(32, 1, 2, 3), std::nullopt});
    ASSERT_TRUE(loadSpr(spec));
    {
        // Holds the slot until the end of the block, so a request from another thread finds it
        // taken and returns at once instead of waiting.
        const SpriteManager::SlotLease held = g_sprites.leaseSlot();
        ASSERT_TRUE(held);
        std::atomic<bool> loading{false};
        ImagePtr image;
        std::thread other([&] {
            bool isLoading = false;
            image = g_sprites.getSpriteImage(1, isLoading);
            loading = isLoading;
        });
        // The join also makes the plain pointer image safe to read here, since the other thread
        // wrote it without a lock.
        other.join();
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(loading);
        // A held slot survives an unload: the decode keeps its snapshot.
        g_sprites.unload();
        EXPECT_FALSE(g_sprites.isLoaded());
    }
    // The lease ended with the block, so after a new load the slot must be free again.
    ASSERT_TRUE(loadSpr(spec));
    bool isLoading = false;
    EXPECT_TRUE(g_sprites.getSpriteImage(1, isLoading));
    EXPECT_FALSE(isLoading);
}

TEST_F(SpriteFileTest, LoadsAndUnloadsWhileWorkersDecode)
{
    SprSpec spec;
    for (int i = 0; i < 8; ++i)
        spec.sprites.push_back(Sprite{spritefile::solid(32, uint8_t(i), 2, 3), std::nullopt});
    version(1098, {18});
    put("sprites/a.spr", spritefile::writeSpr(spec));
    static std::atomic<bool> async{true};
    // The query is installed before the readers start, as it is then called while they run.
    assetloading::setAsyncTextureQuery([] { return async.load(); });

    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        readers.emplace_back([&, t] {
            while (!stop) {
                bool isLoading = false;
                if (const ImagePtr image = g_sprites.getSpriteImage(1 + (t % 8), isLoading)) {
                    // Sprite id n was made with red n - 1, so reader t, asking for id t + 1, must
                    // see red t. Null is accepted, as the file may be unloaded or busy at that
                    // moment.
                    EXPECT_EQ(image->getPixels()[0], uint8_t(t % 8));
                    ++served;
                }
            }
        });
    }
    // Each round loads, switches the mode for the reload and unloads, so the readers meet every
    // one of these transitions in both modes.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(g_sprites.loadSpr("/sprites/a"));
        async = i % 2 == 0;
        g_sprites.reload();
        g_sprites.unload();
    }
    // The last round ended with an unload. Without this load the readers might never be served,
    // and the wait below would not end.
    ASSERT_TRUE(g_sprites.loadSpr("/sprites/a"));
    while (served.load() == 0)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : readers)
        t.join();
}
