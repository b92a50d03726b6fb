/*
 * Decodes still and animated PNGs into full RGBA canvases and encodes 8-bit images, with libpng
 * doing the pixel work. Decoding runs in stages: parsePng splits the file into frames that point
 * into the input bytes, decodeFrame wraps each frame as a small PNG of its own for libpng, and
 * decodeInto composes the results into one canvas per frame. libpng reports errors by longjmp, so
 * the functions it jumps back to hold plain data, while their callers own the vectors and turn a
 * false result into PngError. decodePng reduces every exception to -1, while the encoding side
 * throws.
 */
#include "graphics/pngcodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "util/exception.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

// Packs the letters in the byte order be32 reads, so a chunk type can be compared as one number:
// "IEND" gives 0x49454E44.
constexpr uint32_t chunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = chunkType("IHDR"), kPLTE = chunkType("PLTE"), kTRNS = chunkType("tRNS"),
                   kIDAT = chunkType("IDAT"), kIEND = chunkType("IEND"), kACTL = chunkType("acTL"),
                   kFCTL = chunkType("fcTL"), kFDAT = chunkType("fdAT");

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct FrameControl
{
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delayNum = 0, delayDen = 100;
    uint8_t dispose = 0, blend = 0;
};

// One picture of the file: its frame control (none for a hidden default image) and the
// pieces of its zlib stream (IDAT contents, or fdAT contents after the sequence number).
struct FrameSource
{
    bool hasControl = false;
    FrameControl control;
    // The pointers borrow from the buffer given to parsePng, which has to outlive the frames.
    std::vector<std::pair<const uint8_t*, uint32_t>> data;
};

struct ParsedPng
{
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> headerChunks; // PLTE and tRNS, whole chunks
    bool animated = false;
    uint32_t numFrames = 1, numPlays = 0;
    bool defaultHidden = false;
    std::vector<FrameSource> frames; // in file order, default image first
};

// Walks the chunk stream, checking lengths, CRCs, chunk order and APNG sequence numbers.
ParsedPng parsePng(const uint8_t* data, size_t size)
{
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        throw PngError("Not a PNG file");
    ParsedPng png;
    size_t pos = 8;
    bool haveHeader = false, seenIdat = false, seenIend = false, idatClosed = false, lastWasIdat = false;
    bool controlBeforeIdat = false;
    uint32_t nextSequence = 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> idat;
    while (pos < size && !seenIend) {
        // Twelve bytes are the length, type and CRC fields of an empty chunk. Checking for them
        // first keeps the subtraction in the next length test from wrapping below zero.
        if (size - pos < 12)
            throw PngError("truncated chunk");
        const uint32_t length = be32(data + pos);
        if (length > 0x7fffffffu || size - pos - 12 < length)
            throw PngError("truncated chunk");
        const uint8_t* typeBytes = data + pos + 4;
        const uint8_t* body = data + pos + 8;
        const uint32_t type = be32(typeBytes);
        const uint32_t storedCrc = be32(body + length);
        if (uint32_t(crc32(crc32(0, typeBytes, 4), body, length)) != storedCrc)
            throw PngError("CRC error");
        const uint8_t* chunkStart = data + pos;
        pos += size_t(length) + 12;

        // Runs for the first chunk alone; a second IHDR ends in the unknown critical chunk error.
        if (!haveHeader) {
            if (type != kIHDR || length != 13)
                throw PngError("IHDR must be the first chunk");
            haveHeader = true;
            png.width = be32(body);
            png.height = be32(body + 4);
            png.bitDepth = body[8];
            png.colourType = body[9];
            png.interlace = body[12];
            continue;
        }
        // The first other chunk after an IDAT closes the run, so a later IDAT is refused.
        if (type != kIDAT && lastWasIdat)
            idatClosed = true;
        lastWasIdat = type == kIDAT;
        if (type == kIEND) {
            seenIend = true;
        } else if (type == kPLTE || type == kTRNS) {
            if (seenIdat)
                throw PngError("chunk after image data");
            // Kept with length, type and CRC, because decodeFrame puts these chunks unchanged into
            // each frame's stream.
            png.headerChunks.emplace_back(chunkStart, length + 12);
        } else if (type == kACTL) {
            if (seenIdat || png.animated || length != 8)
                throw PngError("invalid acTL");
            png.animated = true;
            png.numFrames = be32(body);
            png.numPlays = be32(body + 4);
            if (png.numFrames == 0 || png.numFrames > 0x7fffffffu)
                throw PngError("invalid acTL");
        } else if (type == kFCTL) {
            // fcTL and fdAT share one counter: fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3. A gap, a
            // repeat or a swap throws.
            if (length != 26 || be32(body) != nextSequence++)
                throw PngError("invalid fcTL");
            // The frame before must have had its data (IDAT for a frame announced before it).
            if (!png.frames.empty() && png.frames.back().data.empty() &&
                !(png.frames.size() == 1 && controlBeforeIdat && seenIdat))
                throw PngError("fcTL without frame data");
            FrameSource frame;
            frame.hasControl = true;
            frame.control.width = be32(body + 4);
            frame.control.height = be32(body + 8);
            frame.control.x = be32(body + 12);
            frame.control.y = be32(body + 16);
            frame.control.delayNum = be16(body + 20);
            frame.control.delayDen = be16(body + 22);
            frame.control.dispose = body[24];
            frame.control.blend = body[25];
            // An fcTL ahead of the image data makes the default image the first frame of the
            // animation; without one it is a hidden extra.
            if (!seenIdat)
                controlBeforeIdat = true;
            png.frames.push_back(std::move(frame));
        } else if (type == kIDAT) {
            if (idatClosed)
                throw PngError("IDAT chunks not consecutive");
            seenIdat = true;
            // Collected apart from the frames, as only the end of the walk settles whose picture
            // this is.
            idat.emplace_back(body, length);
        } else if (type == kFDAT) {
            // fdAT belongs to the last fcTL read after the image data.
            const bool ownsIdat = controlBeforeIdat && png.frames.size() == 1;
            // While the only frame is the one that owns the IDAT data, no fdAT may follow; a new
            // fcTL has to come first. The length test precedes reading the sequence number, which
            // needs four bytes.
            if (!seenIdat || png.frames.empty() || ownsIdat || length < 4 || be32(body) != nextSequence++)
                throw PngError("invalid fdAT");
            // The four bytes of sequence number are skipped, leaving plain zlib data like that of
            // an IDAT.
            png.frames.back().data.emplace_back(body + 4, length - 4);
        } else if (typeBytes[0] & 0x20) {
            // Other ancillary chunks carry nothing the RGBA output needs.
        } else {
            throw PngError("unknown critical chunk");
        }
    }
    if (!seenIdat)
        throw PngError("no image data");
    FrameSource defaultImage;
    defaultImage.data = std::move(idat);
    if (!png.animated) {
        // fcTL without acTL is no animation: the image data is the picture.
        png.frames.clear();
        png.frames.push_back(std::move(defaultImage));
        return png;
    }
    png.defaultHidden = !controlBeforeIdat;
    if (png.defaultHidden)
        png.frames.insert(png.frames.begin(), std::move(defaultImage));
    else
        png.frames.front().data = std::move(defaultImage.data);
    return png;
}

// The bytes libpng reads for one frame: a PNG of the frame's size assembled from pieces of
// the file without copying the image data.
struct FrameStream
{
    // Borrowed ranges that are read back to back; add does not copy, so each range must stay alive
    // until decoding ends.
    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    size_t piece = 0, offset = 0;
    // Separate heap blocks, so pointers already handed to add stay valid when this vector grows.
    std::vector<std::unique_ptr<uint8_t[]>> owned;

    void add(const uint8_t* p, size_t n) { pieces.emplace_back(p, n); }
    uint8_t* own(size_t n)
    {
        owned.push_back(std::make_unique<uint8_t[]>(n));
        return owned.back().get();
    }
    // Fills n bytes across piece borders and returns less only when the pieces run out. Reading 10
    // bytes from pieces of 8 and 25 takes 8, then 2, and stops at offset 2 of the second.
    size_t read(uint8_t* out, size_t n)
    {
        size_t done = 0;
        while (done < n && piece < pieces.size()) {
            const size_t take = std::min(n - done, pieces[piece].second - offset);
            std::memcpy(out + done, pieces[piece].first + offset, take);
            done += take;
            offset += take;
            // Also steps over an empty piece, such as the body of a zero-length IDAT, which would
            // otherwise hold the loop forever.
            if (offset == pieces[piece].second) {
                ++piece;
                offset = 0;
            }
        }
        return done;
    }
};

struct ErrorContext
{
    char message[256];
};

void onPngError(png_structp png, png_const_charp message)
{
    // The message is copied before the jump, cut to 255 characters, and read by the caller after
    // the libpng structures are gone. libpng does not allow an error handler to return.
    auto* ctx = static_cast<ErrorContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof(ctx->message), "%s", message && *message ? message : "libpng error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readFrameBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* stream = static_cast<FrameStream*>(png_get_io_ptr(png));
    if (!stream || stream->read(out, count) != count)
        png_error(png, "png reader failure");
}

// libpng leaves by longjmp: nothing with a destructor may live in this frame.
bool decodeRows(png_structp png, png_infop info, FrameStream* stream, png_bytep* rows, uint32_t width,
                ErrorContext* ctx)
{
    // setjmp returns 0 when first called; a libpng error after this line comes back here with a
    // non-zero value, its text already in the context.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, stream, readFrameBytes);
    // The chunk walk has checked every CRC of the file; the assembled chunks carry none.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    else if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Alpha has one source: tRNS if present, otherwise the image's own channel, otherwise a
    // constant 255 filler.
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasTrns)
        png_set_tRNS_to_alpha(png);
    else if (!(colourType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Transformations have to be requested before png_read_update_info, which recomputes the
    // channel count and row size checked next.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers were laid out for four bytes per pixel, so a longer row would be written
    // past its place.
    if (png_get_channels(png, info) != 4 || png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        std::snprintf(ctx->message, sizeof(ctx->message), "%s", "unexpected channel count");
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Decodes one picture of width x height into dest (rows of width * 4 bytes).
void decodeFrame(const ParsedPng& file, const FrameSource& frame, uint32_t width, uint32_t height, uint8_t* dest)
{
    FrameStream stream;
    stream.add(kSignature, 8);
    // 25 bytes: length 4, type 4, body 13, CRC 4. Width and height are the frame's own; depth,
    // colour type and interlace are the file's.
    uint8_t* ihdr = stream.own(25);
    putBe32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    putBe32(ihdr + 8, width);
    putBe32(ihdr + 12, height);
    ihdr[16] = file.bitDepth;
    ihdr[17] = file.colourType;
    ihdr[18] = 0;
    ihdr[19] = 0;
    ihdr[20] = file.interlace;
    putBe32(ihdr + 21, 0);
    stream.add(ihdr, 25);
    for (const auto& [chunk, length] : file.headerChunks)
        stream.add(chunk, length);
    for (const auto& [bytes, length] : frame.data) {
        // Each piece gets a fresh IDAT header, so fdAT data reaches libpng as ordinary image data.
        // The zero CRC passes because of the CRC action set in decodeRows.
        uint8_t* head = stream.own(8);
        putBe32(head, length);
        std::memcpy(head + 4, "IDAT", 4);
        stream.add(head, 8);
        stream.add(bytes, length);
        static const uint8_t noCrc[4] = {};
        stream.add(noCrc, 4);
    }
    static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    stream.add(iend, 12);

    // Held here and not in decodeRows, since a longjmp there would skip the vector's destructor.
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = dest + size_t(y) * width * 4;

    ErrorContext ctx{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onPngError, onPngWarning);
    if (!png)
        throw PngError("failed to create png reader");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw PngError("failed to create png info");
    }
    const bool ok = decodeRows(png, info, &stream, rows.data(), width, &ctx);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        throw PngError(ctx.message);
}

// Draws the frame's tightly packed pixels into its rectangle of the canvas. The rectangle must lie
// inside the canvas; decodeInto checks that before the call.
void composeApngFrame(uint8_t* canvas, uint32_t canvasWidth, const uint8_t* frame, const FrameControl& fc)
{
    const size_t rowBytes = size_t(fc.width) * 4;
    for (uint32_t row = 0; row < fc.height; ++row) {
        uint8_t* dst = canvas + (size_t(fc.y + row) * canvasWidth + fc.x) * 4;
        const uint8_t* src = frame + row * rowBytes;
        // Blend 0 replaces the pixels, alpha included; any other value draws the frame over the
        // canvas.
        if (fc.blend == 0) {
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        for (uint32_t i = 0; i < fc.width; ++i, src += 4, dst += 4) {
            const unsigned a = src[3];
            if (a == 0)
                continue;
            if (a == 255) {
                std::memcpy(dst, src, 4);
                continue;
            }
            // An integer mix, rounded down: source 200 with alpha 128 over 100 gives (25600 +
            // 12700) / 255 = 150.
            for (int c = 0; c < 3; ++c)
                dst[c] = uint8_t((src[c] * a + dst[c] * (255 - a)) / 255);
            dst[3] = uint8_t(std::min(255u, dst[3] * (255 - a) / 255 + a));
        }
    }
}

void clearApngFrameRegion(uint8_t* canvas, uint32_t canvasWidth, const FrameControl& fc)
{
    for (uint32_t row = 0; row < fc.height; ++row)
        std::memset(canvas + (size_t(fc.y + row) * canvasWidth + fc.x) * 4, 0, size_t(fc.width) * 4);
}

// Matches the calloc buffers below, which pass to DecodedPng in the end and are freed with
// std::free there too.
struct CFree
{
    void operator()(void* p) const { std::free(p); }
};

void decodeInto(const uint8_t* bytes, size_t size, DecodedPng& out)
{
    const ParsedPng file = parsePng(bytes, size);
    if (file.width == 0 || file.height == 0)
        throw PngError("invalid image dimensions");
    if (file.width > kMaxPngSide || file.height > kMaxPngSide)
        throw PngError("image too large");
    const uint64_t canvasBytes = uint64_t(file.width) * file.height * 4;
    // A hidden default image takes a canvas of its own in front: three announced frames then make
    // a frameCount of 4 and, with the working canvas, 5 canvases.
    const uint32_t hidden = file.animated && file.defaultHidden ? 1 : 0;
    const uint64_t frameCount = file.animated ? uint64_t(file.numFrames) + hidden : 1;
    // Every canvas is kept, plus the working canvas of an animation: refuse before
    // allocating anything when that would pass the cap (a tiny file can announce 2^31 frames).
    const uint64_t canvases = frameCount + (file.animated ? 1 : 0);
    if (canvases > kMaxPngCanvasBytes / canvasBytes)
        throw PngError("image too large");
    // Frames beyond the announced count are ignored; fewer are an error, so file.frames[k] below
    // stays in range.
    if (file.frames.size() < frameCount)
        throw PngError("not enough frames");

    std::unique_ptr<uint8_t, CFree> frames(static_cast<uint8_t*>(std::calloc(size_t(frameCount), size_t(canvasBytes))));
    if (!frames)
        throw std::bad_alloc();
    std::unique_ptr<uint16_t, CFree> delays;
    if (file.animated) {
        delays.reset(static_cast<uint16_t*>(std::calloc(file.numFrames, sizeof(uint16_t))));
        if (!delays)
            throw std::bad_alloc();
    }

    if (!file.animated) {
        decodeFrame(file, file.frames[0], file.width, file.height, frames.get());
    } else {
        std::vector<uint8_t> canvas(size_t(canvasBytes), 0); // working canvas, transparent black
        uint32_t delayCount = 0;
        bool firstRecorded = false;
        for (uint32_t k = 0; k < frameCount; ++k) {
            const FrameSource& source = file.frames[k];
            FrameControl fc;
            fc.width = file.width;
            fc.height = file.height;
            if (source.hasControl)
                fc = source.control;
            // Unsigned subtraction wraps when the frame is larger than the image, and the last two
            // comparisons catch that case: width 120 in an image of 100 passes the wrapped test
            // but not 120 > 100.
            if (fc.width == 0 || fc.height == 0 || fc.x > file.width - fc.width || fc.y > file.height - fc.height ||
                fc.width > file.width || fc.height > file.height)
                throw PngError("invalid frame dimensions");
            const bool recordsDelay = !(hidden && k == 0);
            // The first frame of the animation has no earlier frame to blend with or return to, so
            // it replaces, and "restore previous" (2) turns into "clear" (1).
            if (recordsDelay && !firstRecorded) {
                firstRecorded = true;
                fc.blend = 0;
                if (fc.dispose == 2)
                    fc.dispose = 1;
            }
            // Memory stays at the canvases plus the working one: a frame is decoded into the
            // next output canvas (not written yet), the last one into the working canvas,
            // which nothing reads after it.
            uint8_t* next = frames.get() + size_t(k) * canvasBytes;
            // Starts from the working canvas, which also overwrites the pixels the previous round
            // decoded into this slot as scratch.
            std::memcpy(next, canvas.data(), size_t(canvasBytes));
            const bool last = k + 1 == frameCount;
            uint8_t* scratch = last ? canvas.data() : next + canvasBytes;
            decodeFrame(file, source, fc.width, fc.height, scratch);
            composeApngFrame(next, file.width, scratch, fc);
            if (recordsDelay && delayCount < file.numFrames)
                delays.get()[delayCount++] = apngDelayToMilliseconds(fc.delayNum, fc.delayDen);
            // The working canvas now holds raw frame pixels, so the disposal below must not use
            // it.
            if (last)
                break;
            // Disposal prepares the canvas for the next frame: 1 keeps the picture but clears this
            // frame's rectangle, 2 leaves the canvas as it was before this frame, and anything
            // else carries the picture over.
            if (fc.dispose == 1) {
                std::memcpy(canvas.data(), next, size_t(canvasBytes));
                clearApngFrameRegion(canvas.data(), file.width, fc);
            } else if (fc.dispose != 2) {
                std::memcpy(canvas.data(), next, size_t(canvasBytes));
            }
        }
    }

    // Nothing from here on throws, so ownership moves to out only for a complete result, and an
    // earlier failure leaves out untouched.
    out.pixels = frames.release();
    out.delays = delays.release();
    out.width = file.width;
    out.height = file.height;
    out.firstFrameHidden = hidden;
    out.frameCount = uint32_t(frameCount);
    out.channels = 4;
    out.colourType = 6;
    out.numFrames = file.animated ? file.numFrames : 1;
    out.numPlays = file.animated ? file.numPlays : 0;
}

} // namespace

uint16_t apngDelayToMilliseconds(uint16_t numerator, uint16_t denominator)
{
    if (numerator == 0)
        return 0;
    // A denominator of 0 counts as 100. 1/30 gives 33 ms, 5/0 gives 50 ms, and 65535/1 gives
    // 65,535,000, cut to 65535 by the next line; the product still fits 32 bits.
    const uint32_t ms = uint32_t(numerator) * 1000u / (denominator == 0 ? 100u : denominator);
    return uint16_t(std::min<uint32_t>(ms, 65535u));
}

int decodePng(std::istream& in, DecodedPng& out)
{
    // A plain overwrite: buffers still held from an earlier decode have to be released by the
    // caller beforehand.
    out = DecodedPng{};
    try {
        in.clear();
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        // tellg gives -1 on a stream that cannot seek, so this covers failure as well as empty
        // input.
        if (size <= 0)
            return -1;
        in.seekg(0, std::ios::beg);
        if (in.fail() || in.bad())
            return -1;
        std::string bytes(size_t(size), '\0');
        in.read(bytes.data(), size);
        if (in.gcount() != size)
            return -1;
        // bytes must live through this call, as the parsed frames point into it.
        decodeInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
        return 0;
    } catch (...) {
        releaseDecodedPng(out);
        return -1;
    }
}

void releaseDecodedPng(DecodedPng& png)
{
    std::free(png.pixels);
    std::free(png.delays);
    png = DecodedPng{};
}

namespace {

struct WriteContext
{
    std::ostream* out;
    ErrorContext error;
    bool streamFailed;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    if (ctx && ctx->out)
        ctx->out->write(reinterpret_cast<const char*>(data), std::streamsize(length));
    // A failed stream is turned into a libpng error, which jumps back to encodeRows and stops the
    // writing.
    if (!ctx || !ctx->out || ctx->out->fail() || ctx->out->bad())
        png_error(png, "png writer failure");
}

void flushBytes(png_structp png)
{
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    if (ctx && ctx->out)
        ctx->out->flush();
}

// libpng leaves by longjmp: nothing with a destructor may live in this frame.
bool encodeRows(png_structp png, png_infop info, WriteContext* ctx, uint32_t width, uint32_t height, int colourType,
                png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, ctx, writeBytes, flushBytes);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

void encodePng(std::ostream& out, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    if (width == 0 || height == 0 || !pixels)
        throw PngError("invalid image");
    WriteContext ctx{&out, {}, false};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx.error, onPngError, onPngWarning);
    if (!png)
        throw PngError("failed to create png writer");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw PngError("failed to create png info");
    }
    int colourType = -1;
    switch (channels) {
        case 1: colourType = PNG_COLOR_TYPE_GRAY; break;
        case 2: colourType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
        case 3: colourType = PNG_COLOR_TYPE_RGB; break;
        case 4: colourType = PNG_COLOR_TYPE_RGBA; break;
        default: break;
    }
    if (colourType < 0) {
        png_destroy_write_struct(&png, &info);
        throw PngError("unsupported channel count");
    }
    std::vector<png_bytep> rows;
    // The libpng structures have no owning object, so a failed allocation must destroy them before
    // the exception passes on.
    try {
        rows.resize(height);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    // Rows are taken as packed without padding: 10 pixels of 3 channels make a stride of 30, so
    // row 2 starts at byte 60.
    const size_t stride = size_t(width) * size_t(channels);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + size_t(y) * stride);
    const bool ok = encodeRows(png, info, &ctx, width, height, colourType, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw PngError(ctx.error.message);
}

void savePng(std::ostream& out, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    try {
        encodePng(out, width, height, channels, pixels);
    } catch (const std::exception& e) {
        throw stdext::exception("failed to save PNG: {}", e.what());
    }
}
