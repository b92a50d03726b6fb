// Sprite sheets: decoding the LZMA bitmap, cutting sprites, failures that retry, busy sheets
// and the save functions.

#include "game/assettestenv.h"
#include "game/things/spritemanager.h"
#include "graphics/image.h"
#include "support/sprite_writer.h"

using spritefile::Pixels;

namespace {

// A side of 384 gives 384 / 32 = 12 small sprites a row and 12 * 12 = 144 a sheet. The id ranges 1
// to 144 and the sprite positions expected below follow from that.
constexpr int Side = 384;

// A sheet whose pixel (x, y) encodes its position: red = x / 2, green = y / 2, blue 7.
Pixels positionSheet()
{
    // Four bytes a pixel make 384 * 384 * 4 = 589824 bytes. The cast puts the whole product in
    // size_t.
    Pixels p(size_t(Side) * Side * 4);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            uint8_t* px = p.data() + (size_t(y) * Side + x) * 4;
            // Halving keeps the largest coordinate, 383, within a byte as 191, but neighbours such
            // as 0 and 1 then share a value.
            px[0] = uint8_t(x / 2);
            px[1] = uint8_t(y / 2);
            // Blue is constant while red and green vary, so a decoder that left red and blue
            // swapped would show up in the compared pixels.
            px[2] = 7;
            px[3] = 255;
        }
    return p;
}

std::vector<uint8_t> pixelOf(const Image& image, int x, int y)
{
    // Rows are packed without padding, so the offset is (y * width + x) * 4. There is no range
    // check here: x and y must lie inside the image.
    const uint8_t* p = image.getPixels().data() + (size_t(y) * image.getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class SpriteSheetTest : public AssetTest
{
protected:
    void TearDown() override
    {
        // g_sprites is a global that outlives the test, so it is emptied before the base fixture
        // takes its environment down.
        g_sprites.unload();
        AssetTest::TearDown();
    }

    // One sheet at /assets/<file>; the list is replaced.
    SpriteSheetPtr useSheet(const std::string& file, int firstId, int lastId, int type)
    {
        // Both ids belong to the sheet: 10 to 20 holds eleven ids. The returned pointer is the
        // object the manager was given, which lets a test read or set its state.
        auto sheet = std::make_shared<SpriteSheet>(firstId, lastId, type, file);
        g_spriteAppearances.setSheets({sheet}, lastId + 1, "/assets/");
        return sheet;
    }
    void putSheet(const std::string& file, const std::string& decoded)
    {
        // This writes the file and leaves the sheet list alone. A sprite request needs useSheet as
        // well, and the two may come in either order as long as both precede it.
        put("assets/" + file, spritefile::writeSheet(decoded));
    }
};

} // namespace

TEST_F(SpriteSheetTest, SpritesAreCutFromTheFlippedSwappedBitmap)
{
    Pixels pixels = positionSheet();
    // A magenta pixel of full alpha becomes transparent.
    uint8_t* magenta = pixels.data() + (size_t(1) * Side + 1) * 4;
    // No other pixel can be magenta, since blue is 7 everywhere else. The points compared in the
    // loop avoid (1, 1), so it is checked by itself at the end.
    magenta[0] = 255, magenta[1] = 0, magenta[2] = 255, magenta[3] = 255;
    putSheet("s.bin", spritefile::sheetBitmap(pixels));

    struct Case
    {
        int type;
        int id;
        Size size;
        int sheetX, sheetY; // the sprite's top-left in the sheet
    };
    // The position follows from id minus first id. Type 0, id 113: offset 13, 13 / 12 = row 1, 13
    // % 12 = column 1, so (32, 32). Type 2 is 64 wide, six a row, so offset 3 starts at x = 192.
    // Id 243 is offset 143, the last cell, at (352, 352).
    const std::vector<Case> cases = {
        {0, 100, {32, 32}, 0, 0},                                   // first sprite: the last rows of the stored bitmap
        {0, 113, {32, 32}, 32, 32},                                 // 12 a row: the second row, second column
        {2, 103, {64, 32}, 192, 0},    {36, 113, {32, 32}, 32, 32}, // an unknown type counts as 32 x 32
        {-1, 243, {32, 32}, 352, 352}, {35, 100, {384, 384}, 0, 0},
    };
    for (const Case& c : cases) {
        useSheet("s.bin", 100, 500, c.type);
        const ImagePtr image = g_spriteAppearances.getSpriteImage(c.id);
        ASSERT_TRUE(image) << c.type << "/" << c.id;
        ASSERT_EQ(image->getSize(), c.size);
        // The first and last columns differ in parity, so a cut shifted by one pixel changes a
        // halved value at one of them: one to the right turns 31 / 2 = 15 into 32 / 2 = 16.
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{c.size.width() - 1, c.size.height() - 1}, std::pair{5, 9}}) {
            const int sx = c.sheetX + x, sy = c.sheetY + y;
            // For id 113 at (5, 9) the sheet pixel is (37, 41), which gives red 18 and green 20.
            EXPECT_EQ(pixelOf(*image, x, y), (std::vector<uint8_t>{uint8_t(sx / 2), uint8_t(sy / 2), 7, 255}))
                << c.type << "/" << c.id << " at " << x << "," << y;
        }
    }
    useSheet("s.bin", 100, 500, 0);
    const ImagePtr first = g_spriteAppearances.getSpriteImage(100);
    // The colour bytes are cleared along with the alpha, so the result is four zeros and not a
    // magenta with alpha 0.
    EXPECT_EQ(pixelOf(*first, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The unknown types -1 and 36 fell back to 32 x 32 without logging anything.
    EXPECT_TRUE(g_logger.getHistory().empty());
}

TEST_F(SpriteSheetTest, TransparentMarkNeedsFivePixels)
{
    Pixels pixels = positionSheet();
    // Indexes 0 to 3 clear x = 0 to 3 in sprite 1; indexes 4 to 8 clear x = 36 to 40, which are
    // columns 4 to 8 of sprite 2.
    for (int i = 0; i < 9; ++i) // four in sprite 1 (row 0), five in sprite 2
        pixels[(size_t(0) * Side + (i < 4 ? i : 32 + i)) * 4 + 3] = 0;
    putSheet("t.bin", spritefile::sheetBitmap(pixels));
    useSheet("t.bin", 1, 144, 0);
    EXPECT_FALSE(g_spriteAppearances.getSpriteImage(1)->hasTransparentPixel());
    EXPECT_TRUE(g_spriteAppearances.getSpriteImage(2)->hasTransparentPixel());
}

TEST_F(SpriteSheetTest, IdsOutsideTheSheetsGiveNull)
{
    useSheet("missing.bin", 10, 20, 0);
    bool isLoading = false;
    for (const int id : {0, 9, 21})
        EXPECT_EQ(g_spriteAppearances.getSpriteImage(id, isLoading), nullptr) << id;
    // The flag tells the two kinds of null apart: false means there is nothing to wait for, true
    // that the sheet is busy.
    EXPECT_FALSE(isLoading);

    // A missing file: null, no message, and the next request looks again.
    EXPECT_EQ(g_spriteAppearances.getSpriteImage(10), nullptr);
    EXPECT_TRUE(g_logger.getHistory().empty());
    putSheet("missing.bin", spritefile::sheetBitmap(positionSheet()));
    EXPECT_TRUE(g_spriteAppearances.getSpriteImage(10));

    // An id beyond the sheet's capacity.
    useSheet("missing.bin", 1, 200, 0);
    // Id 150 is inside the declared range 1 to 200, so the sheet is found and loaded. The cut then
    // fails because 150 - 1 = 149 is not below 144.
    EXPECT_EQ(g_spriteAppearances.getSpriteImage(150), nullptr);
    EXPECT_TRUE(logged("Sprite id 150 is out of bounds for sheet missing.bin (offset 149, max 144)"));
}

TEST_F(SpriteSheetTest, BrokenSheetsFailAndRetry)
{
    const std::string good = spritefile::sheetBitmap(positionSheet());
    struct Case
    {
        const char* what;
        std::string file;
        const char* message;
    };
    // With pixel offset 123 the pixels would end at 123 + 589824 = 589947, one byte past 589946.
    // The cut varint is built with an explicit length of 7 because its zero bytes would otherwise
    // end the string early.
    const std::vector<Case> cases = {
        {"pixel offset 123", spritefile::writeSheet(spritefile::sheetBitmap(positionSheet(), 123, 589946)),
         "sprite sheet image offset out of bounds"},
        {"decoded bitmap too short", spritefile::writeSheet(good.substr(0, good.size() - 4)),
         "sprite sheet image offset out of bounds"},
        {"decoded bitmap too long", spritefile::writeSheet(good + std::string(200, 'x')), "LZMA decompression failed"},
        {"header only zeros", std::string(40, '\0'), "sprite sheet header ends early"},
        {"header cut in the varint", std::string("\x01\x00\x00\x00\x00\x80\x80", 7), "sprite sheet header ends early"},
        {"position bits 5",
         [&] {
             std::string f = spritefile::writeSheet(good);
             // The LZMA properties byte is (pb * 5 + lp) * 9 + lc, so 5 * 45 = 225 asks for pb = 5
             // where the format allows at most 4. The decoder is refused before it reads any data.
             f[10] = char(5 * 45);
             return f;
         }(),
         "failed to initialize lzma raw decoder result: "},
        {"corrupt data",
         [&] {
             std::string f = spritefile::writeSheet(good);
             f.resize(f.size() / 2);
             return f;
         }(),
         "LZMA decompression failed"},
    };
    for (const Case& c : cases) {
        // A good sheet first leaves its pixels in this thread's decode buffer.
        putSheet("good.bin", good);
        useSheet("good.bin", 1, 144, 0);
        ASSERT_TRUE(g_spriteAppearances.getSpriteImage(1)) << c.what;

        g_logger.clearHistory();
        put("assets/bad.bin", c.file);
        const SpriteSheetPtr sheet = useSheet("bad.bin", 1, 144, 0);
        // If a failed decode still handed out the buffer, the good sheet's pixels would come back
        // here as an image.
        EXPECT_EQ(g_spriteAppearances.getSpriteImage(1), nullptr) << c.what;
        EXPECT_TRUE(logged(std::string("Failed to load single sprite sheet 'bad.bin': ") + c.message)) << c.what;
        // State 0 is what lets a later request start over; a sheet left at 1 would answer busy
        // from then on.
        EXPECT_EQ(sheet->state.load(), 0) << c.what;
        EXPECT_EQ(g_spriteAppearances.getSpriteImage(1), nullptr) << c.what;
        // The history was cleared for this case, so two messages mean that both requests really
        // tried to decode.
        EXPECT_EQ(loggedCount("Failed to load single sprite sheet"), 2) << c.what << ": retried";

        // The file is replaced but useSheet is not called again, so the same sheet object has to
        // recover from its failures.
        putSheet("bad.bin", good);
        EXPECT_TRUE(g_spriteAppearances.getSpriteImage(1)) << c.what;
    }
}

TEST_F(SpriteSheetTest, SheetBeingLoadedAnswersBusy)
{
    putSheet("b.bin", spritefile::sheetBitmap(positionSheet()));
    const SpriteSheetPtr sheet = useSheet("b.bin", 1, 144, 0);
    sheet->state = 1; // another thread is decoding it
    bool isLoading = false;
    EXPECT_EQ(g_spriteAppearances.getSpriteImage(3, isLoading), nullptr);
    EXPECT_TRUE(isLoading);
    // No thread is really decoding, so nothing but the test can put the state back.
    sheet->state = 0;
    isLoading = false;
    EXPECT_TRUE(g_spriteAppearances.getSpriteImage(3, isLoading));
    EXPECT_FALSE(isLoading);
}

TEST_F(SpriteSheetTest, SpriteRequestsGoToTheSheetsForNewProtocols)
{
    putSheet("p.bin", spritefile::sheetBitmap(positionSheet()));
    useSheet("p.bin", 1, 144, 0);
    version(1098);
    // The sheet holding id 2 is already registered, so null shows that version 1098 does not
    // consult the sheets.
    EXPECT_EQ(g_sprites.getSpriteImage(2), nullptr) << "no sprite file";
    g_game.setProtocolVersion(1281);
    const ImagePtr image = g_sprites.getSpriteImage(2);
    ASSERT_TRUE(image);
    // Sprite 2 starts at x = 32 in the sheet, hence red 32 / 2 = 16.
    EXPECT_EQ(pixelOf(*image, 0, 0), (std::vector<uint8_t>{16, 0, 7, 255}));
    // The feature outranks the protocol version: requests go back to the sprite file, and none is
    // loaded.
    g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
    EXPECT_EQ(g_sprites.getSpriteImage(2), nullptr);
}

TEST_F(SpriteSheetTest, SavesSpriteAndSheetAsPng)
{
    // The save functions and Image::load below share this directory, so it has to be set before
    // the first save.
    ASSERT_TRUE(g_resources.setWriteDir((tmp.path() / "work").generic_string() + "/"));
    putSheet("w.bin", spritefile::sheetBitmap(positionSheet()));
    useSheet("w.bin", 1, 144, 0);
    g_spriteAppearances.saveSpriteToFile(14, "/sprite.png");
    g_spriteAppearances.saveSheetToFileBySprite(14, "/sheet.png");
    g_spriteAppearances.saveSpriteToFile(999, "/none.png");

    const ImagePtr sprite = Image::load("/sprite.png");
    ASSERT_TRUE(sprite);
    // PNG is lossless, so the pixels can be compared byte for byte.
    EXPECT_EQ(sprite->getPixels(), g_spriteAppearances.getSpriteImage(14)->getPixels());
    const ImagePtr sheet = Image::load("/sheet.png");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->getSize(), Size(Side, Side));
    // Saving by sprite 14 writes the whole sheet that holds it, so a pixel far from that sprite
    // can be checked: (100, 300) gives 50 and 150.
    EXPECT_EQ(pixelOf(*sheet, 100, 300), (std::vector<uint8_t>{50, 150, 7, 255}));
    EXPECT_FALSE(g_resources.fileExists("/none.png"));
}
