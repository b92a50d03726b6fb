/*
 * Turns compressed sheet files into pixels on first use and cuts single sprites out of them. A
 * request goes from getSpriteImage through getSheetBySpriteId and loadSpriteSheet to decodeSheet,
 * and then copies one rectangle of the sheet into a new image. The sheet list is replaced whole
 * and not edited in place, so a request works from the list it took at its start. Threads meet at
 * a sheet's state: the one that moves it to 1 decodes, and the pixels may be read once it is 2.
 */
#include "game/things/spriteappearances.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/image.h"
#include "util/exception.h"

SpriteAppearances g_spriteAppearances;

namespace {

// Width and height in pixels by sprite type.
constexpr uint16_t SpriteSizes[36][2] = {
    {32, 32},   {32, 64},   {64, 32},   {64, 64},   {32, 96},   {32, 128},  {32, 192},  {32, 384},  {64, 96},
    {64, 128},  {64, 192},  {64, 384},  {96, 32},   {96, 64},   {96, 96},   {96, 128},  {96, 192},  {96, 384},
    {128, 32},  {128, 64},  {128, 96},  {128, 128}, {128, 192}, {128, 384}, {192, 32},  {192, 64},  {192, 96},
    {192, 128}, {192, 192}, {192, 384}, {384, 32},  {384, 64},  {384, 96},  {384, 128}, {384, 192}, {384, 384},
};

// The decoded bitmap: its header, then the pixels at an offset of at most 122.
constexpr size_t DecodeBufferSize = 589946;
// 384 * 384 * 4 is 589824 bytes of pixels, so this comes to 589946 - 589824 = 122.
constexpr uint32_t MaxPixelOffset = DecodeBufferSize - SpriteSheet::SheetBytes;
// A sheet decodes to under 600 kB: a larger dictionary buys nothing but memory.
constexpr uint32_t MaxDictionarySize = 1u << 20;

uint32_t readU32(const uint8_t* p)
{
    // Lowest byte first, built by shifts so that neither alignment nor the host's byte order
    // matters: 7A 00 00 00 gives 122.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// The caller provides SheetBytes of room in out. It is written only after the last check, so a
// throw leaves it untouched.
void SpriteAppearances::decodeSheet(std::string_view bytes, uint8_t* out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 0;
    // Each step forward is checked first, so pos never passes size and the unsigned subtraction
    // cannot wrap.
    const auto need = [&](size_t n) {
        if (size - pos < n)
            throw stdext::exception("sprite sheet header ends early");
    };
    while (pos < size && p[pos] == 0)
        ++pos;
    need(1);
    ++pos; // the first non-zero byte
    need(4);
    pos += 4;
    // The integer's value is not used, only its length: a set high bit means another byte follows,
    // so 80 01 takes two bytes.
    for (;;) { // variable-length integer
        need(1);
        if ((p[pos++] & 0x80) == 0)
            break;
    }
    // One properties byte, a four-byte dictionary size and eight bytes that are stepped over
    // unread. With no length taken from the header, the end of the data has to come from the
    // stream itself.
    need(1 + 4 + 8);
    const uint8_t props = p[pos++];
    const uint32_t dictionary = readU32(p + pos);
    pos += 4 + 8;

    lzma_options_lzma options{};
    // Output is limited to 589946 bytes, so no back-reference can reach further than the
    // 1048576-byte cap.
    options.dict_size = std::min(dictionary, MaxDictionarySize);
    // The byte packs three settings as (pb * 5 + lp) * 9 + lc. For example 93 gives lc 3, lp 0 and
    // pb 2.
    options.lc = props % 9;
    options.lp = (props / 9) % 5;
    options.pb = props / 45;
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (const lzma_ret ret = lzma_raw_decoder(&stream, filters); ret != LZMA_OK)
        throw stdext::exception("failed to initialize lzma raw decoder result: {}", int(ret));

    // One buffer per thread, so sheets can be decoded in parallel without a lock or a fresh
    // allocation each time.
    thread_local std::unique_ptr<uint8_t[]> decoded(new uint8_t[DecodeBufferSize]);
    stream.next_in = p + pos;
    stream.avail_in = size - pos;
    stream.next_out = decoded.get();
    stream.avail_out = DecodeBufferSize;
    // The whole input and the full output room are given at once, so one call must reach the end
    // of the stream. Truncated data or output too large for the buffer gives another result and is
    // refused below.
    const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
    const uint64_t length = stream.total_out;
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END)
        throw stdext::exception("LZMA decompression failed");

    // Only bytes this decode wrote count: the buffer may hold another sheet's pixels.
    if (length < 14)
        throw stdext::exception("sprite sheet image offset out of bounds");
    // Bytes 10 to 13 of a bitmap file hold the offset of its pixels, hence the minimum length of
    // 14.
    const uint32_t offset = readU32(decoded.get() + 10);
    if (offset > MaxPixelOffset || length < uint64_t(offset) + SpriteSheet::SheetBytes)
        throw stdext::exception("sprite sheet image offset out of bounds");

    // Bottom row first, blue-green-red-alpha in the file.
    constexpr int rowBytes = SpriteSheet::SheetSize * 4;
    for (int r = 0; r < SpriteSheet::SheetSize; ++r) {
        // Output row 0 comes from source row 383, which starts 383 * 1536 = 588288 bytes into the
        // pixels.
        const uint8_t* src = decoded.get() + offset + size_t(SpriteSheet::SheetSize - 1 - r) * rowBytes;
        uint8_t* dst = out + size_t(r) * rowBytes;
        for (int x = 0; x < rowBytes; x += 4) {
            const uint8_t b = src[x], g = src[x + 1], red = src[x + 2], a = src[x + 3];
            // The alpha byte plays no part in the test. Colour is cleared along with alpha, so no
            // magenta is left behind in the transparent pixels.
            if (red == 255 && g == 0 && b == 255) {
                std::memset(dst + x, 0, 4);
            } else {
                dst[x] = red;
                dst[x + 1] = g;
                dst[x + 2] = b;
                dst[x + 3] = a;
            }
        }
    }
}

Size SpriteSheet::getSpriteSize() const
{
    if (spriteType < 0 || spriteType >= 36)
        return {32, 32};
    // Type 8 is 64 x 96, for example, which makes 6 * 4 = 24 sprites per sheet.
    return {SpriteSizes[spriteType][0], SpriteSizes[spriteType][1]};
}

// Starting with an empty list keeps the snapshot non-null, which the getters rely on when they
// dereference it.
SpriteAppearances::SpriteAppearances() : m_list(std::make_shared<const SheetList>()) {}

void SpriteAppearances::init() { unload(); }

// Requests still running keep the old list, and the sheets in it, until they let go of it.
void SpriteAppearances::unload() { m_list.store(std::make_shared<const SheetList>()); }

void SpriteAppearances::setSheets(std::vector<SpriteSheetPtr> sheets, int spritesCount, std::string path)
{
    // The list is filled completely before the store makes it visible to other threads; after that
    // it is const.
    auto list = std::make_shared<SheetList>();
    list->sheets = std::move(sheets);
    list->spritesCount = spritesCount;
    list->path = std::move(path);
    m_list.store(std::move(list));
}

int SpriteAppearances::getSpritesCount() const { return snapshot()->spritesCount; }
std::string SpriteAppearances::getPath() const { return snapshot()->path; }
std::vector<SpriteSheetPtr> SpriteAppearances::getSheets() const { return snapshot()->sheets; }

// Both ends of a range are inclusive, and where ranges overlap the earlier sheet wins.
SpriteSheetPtr SpriteAppearances::findSheet(const SheetList& list, int id)
{
    if (id == 0)
        return nullptr;
    for (const SpriteSheetPtr& sheet : list.sheets)
        if (sheet->firstId <= id && id <= sheet->lastId)
            return sheet;
    return nullptr;
}

// isLoading is written only after a load that did not succeed, so the caller must initialise it.
// Without load the sheet may come back with no pixels yet.
SpriteSheetPtr SpriteAppearances::getSheetBySpriteId(int id, bool& isLoading, bool load) const
{
    const ListPtr list = snapshot();
    SpriteSheetPtr sheet = findSheet(*list, id);
    if (sheet && load && !loadSpriteSheet(*list, *sheet)) {
        isLoading = sheet->state.load(std::memory_order_acquire) == 1;
        return nullptr;
    }
    return sheet;
}

bool SpriteAppearances::loadSpriteSheet(const SpriteSheetPtr& sheet) const
{
    return sheet && loadSpriteSheet(*snapshot(), *sheet);
}

bool SpriteAppearances::loadSpriteSheet(const SheetList& list, SpriteSheet& sheet)
{
    int expected = sheet.state.load(std::memory_order_acquire);
    // The acquire load pairs with the release store of 2, so the pixels are visible to a thread
    // that sees it.
    if (expected == 2)
        return true;
    // The exchange decides between threads that both saw 0: one gets the old value and goes on,
    // the others get 1 and leave. Each path below must store 0 or 2, or the sheet would stay in
    // loading for good.
    if (expected == 1 || sheet.state.exchange(1, std::memory_order_acq_rel) == 1)
        return false;
    // A loader that lost the race to one that already finished finds the pixels there.
    if (sheet.data) {
        sheet.state.store(2, std::memory_order_release);
        return true;
    }

    const std::string path = list.path + sheet.file;
    if (!g_resources.fileExists(path)) {
        // Back to 0, so a later request tries again; a missing file is not logged here.
        sheet.state.store(0, std::memory_order_release);
        return false;
    }
    try {
        const std::string bytes = g_resources.readFileContents(path);
        // Decoding goes into a local buffer, so a failure leaves data null. A non-null data
        // therefore means a complete sheet.
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[SpriteSheet::SheetBytes]);
        decodeSheet(bytes, pixels.get());
        sheet.data = std::move(pixels);
        sheet.state.store(2, std::memory_order_release);
        return true;
    } catch (const std::exception& e) {
        sheet.state.store(0, std::memory_order_release);
        g_logger.error("Failed to load single sprite sheet '{}': {}", sheet.file, e.what());
        return false;
    }
}

ImagePtr SpriteAppearances::getSpriteImage(int id, bool& isLoading) const
{
    try {
        const SpriteSheetPtr sheet = getSheetBySpriteId(id, isLoading, true);
        if (!sheet)
            return nullptr;
        const Size size = sheet->getSpriteSize();
        // Sprites are numbered along the rows. With 64 x 64 sprites, k = 20 gives column 2, row 3,
        // and the source starts at (3 * 64 * 384 + 2 * 64) * 4 = 295424.
        const int k = id - sheet->firstId;
        const int perSheet = sheet->getSpritesPerSheet();
        // A declared id range can be longer than the sheet has cells; without this check the copy
        // would run past the pixels.
        if (k < 0 || k >= perSheet) {
            g_logger.error("Sprite id {} is out of bounds for sheet {} (offset {}, max {})", id, sheet->file, k,
                           perSheet);
            return nullptr;
        }
        auto image = std::make_shared<Image>(size);
        const int perRow = SpriteSheet::SheetSize / size.width();
        const int column = k % perRow, row = k / perRow;
        const size_t rowBytes = size_t(size.width()) * 4;
        uint8_t* dst = image->getPixelData();
        const uint8_t* src = sheet->data.get() +
                             (size_t(row) * size.height() * SpriteSheet::SheetSize + size_t(column) * size.width()) * 4;
        int transparent = 0;
        for (int y = 0; y < size.height(); ++y) {
            std::memcpy(dst, src, rowBytes);
            // Starts at 3 to look at the alpha bytes alone.
            for (size_t x = 3; x < rowBytes; x += 4)
                transparent += dst[x] == 0;
            dst += rowBytes;
            // The source moves by a full sheet row of 1536 bytes, the destination by one sprite
            // row.
            src += SpriteSheet::SheetSize * 4;
        }
        // Up to four fully transparent pixels do not count as transparency.
        if (!image->hasTransparentPixel())
            image->setTransparentPixel(transparent > 4);
        return image;
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

void SpriteAppearances::saveSpriteToFile(int id, const std::string& file) const
{
    if (const ImagePtr image = getSpriteImage(id))
        image->savePNG(file);
}

void SpriteAppearances::saveSheetToFileBySprite(int id, const std::string& file) const
{
    bool isLoading = false;
    const SpriteSheetPtr sheet = getSheetBySpriteId(id, isLoading, true);
    if (!sheet)
        return;
    // The local sheet pointer keeps the pixels alive while the image is built from them.
    Image image(Size(SpriteSheet::SheetSize, SpriteSheet::SheetSize), 4, sheet->data.get());
    image.savePNG(file);
}
