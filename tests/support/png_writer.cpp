/*
 * Builds small image files in memory: PNG and animated PNG from chunks, GIF by hand, JPEG through
 * stb_image_write. For PNG, samples are packed into filtered rows, compressed with zlib and
 * wrapped in chunks with a length and a CRC; the animated writer sends each frame through the same
 * row packing. The specs are mostly written as given, without checks, so a test can also describe
 * files that break the format's rules.
 */
#include "support/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fixtures {

namespace {

void putBe32(std::string& out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void putBe16(std::string& out, uint16_t v)
{
    out += char(v >> 8);
    out += char(v);
}

// Gives a stream with the zlib header and checksum, as PNG image data needs, not raw deflate. size
// goes in as the buffer's capacity and comes back as the bytes written, hence the resize.
std::string deflate(std::string_view raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// The array also holds a terminating zero, so users pass the length 8 explicitly.
const char kSignature[] = "\x89PNG\r\n\x1a\n";

std::string ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, bool interlace)
{
    std::string d;
    putBe32(d, w);
    putBe32(d, h);
    d += char(depth);
    d += char(type);
    // These two zeros are the compression and filter methods, the values PNG defines for them; the
    // next byte selects Adam7 interlacing.
    d += '\0';
    d += '\0';
    d += char(interlace ? 1 : 0);
    return pngChunk("IHDR", d);
}

// Packs one row of samples (MSB first below 8 bits, big-endian at 16 bits) after filter 0.
void packRow(std::string& out, const std::vector<uint16_t>& samples, size_t first, size_t count, uint8_t depth)
{
    out += '\0';
    if (depth == 8) {
        for (size_t i = 0; i < count; ++i)
            out += char(samples[first + i]);
    } else if (depth == 16) {
        for (size_t i = 0; i < count; ++i)
            putBe16(out, samples[first + i]);
    } else {
        // Two-bit samples 1, 2, 3 gather as 011011 and are shifted left by 2 at the end of the
        // row, giving 0x6C. Rows start on a byte border, so acc does not carry over.
        unsigned acc = 0, bits = 0;
        for (size_t i = 0; i < count; ++i) {
            // The mask keeps a sample too large for the depth from spilling into its neighbours.
            acc = (acc << depth) | (samples[first + i] & ((1u << depth) - 1));
            bits += depth;
            // Depths 1, 2 and 4 divide 8, so bits reaches exactly 8 and no sample straddles two
            // bytes.
            if (bits == 8) {
                out += char(acc);
                acc = bits = 0;
            }
        }
        if (bits)
            out += char(acc << (8 - bits));
    }
}

} // namespace

// The length counts the data alone, while the CRC covers type and data. type must be four
// characters, or the reader loses its place in the file.
std::string pngChunk(std::string_view type, std::string_view data)
{
    std::string out;
    putBe32(out, uint32_t(data.size()));
    out.append(type);
    out.append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), uInt(type.size()));
    if (!data.empty()) // zlib answers a null buffer with the initial value
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    putBe32(out, uint32_t(crc));
    return out;
}

// Samples per pixel. A palette image (3) stores one index per pixel; an unknown type gives 0,
// which leaves non-interlaced rows with nothing but their filter byte.
int pngChannels(uint8_t colourType)
{
    switch (colourType) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

// Expects width * height * channels entries in samples, row by row; the indexing does not check
// this.
std::string pngRawData(const PngSpec& spec)
{
    const size_t channels = size_t(pngChannels(spec.colourType));
    std::string raw;
    if (!spec.interlace) {
        for (uint32_t y = 0; y < spec.height; ++y)
            packRow(raw, spec.samples, size_t(y) * spec.width * channels, spec.width * channels, spec.bitDepth);
        return raw;
    }
    // Each pass is x start, y start, x step, y step. A 2x2 image gets pixel (0,0) from the first
    // pass, (1,0) from the sixth and the whole second row from the last; the other passes are
    // empty.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
        std::vector<uint16_t> row;
        for (uint32_t y = uint32_t(p[1]); y < spec.height; y += uint32_t(p[3])) {
            row.clear();
            for (uint32_t x = uint32_t(p[0]); x < spec.width; x += uint32_t(p[2]))
                for (size_t c = 0; c < channels; ++c)
                    row.push_back(spec.samples[(size_t(y) * spec.width + x) * channels + c]);
            // A pass without columns must not leave a filter byte. At width 4 the second pass,
            // which starts at x = 4, writes nothing.
            if (!row.empty())
                packRow(raw, row, 0, row.size(), spec.bitDepth);
        }
    }
    return raw;
}

std::string writePng(const PngSpec& spec)
{
    std::string out(kSignature, 8);
    out += ihdr(spec.width, spec.height, spec.bitDepth, spec.colourType, spec.interlace);
    // PNG wants the palette before tRNS, and both before the image data.
    if (!spec.palette.empty())
        out += pngChunk("PLTE",
                        std::string_view(reinterpret_cast<const char*>(spec.palette.data()), spec.palette.size()));
    if (spec.trns)
        out += pngChunk("tRNS", *spec.trns);
    out += pngChunk("IDAT", deflate(pngRawData(spec)));
    out += pngChunk("IEND", {});
    return out;
}

std::string writeApng(const ApngSpec& spec)
{
    // Depth and colour type stay at PngSpec's defaults, which have to agree with the 8 and 6 given
    // to ihdr below.
    auto rgbaData = [](uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.samples.assign(rgba.begin(), rgba.end());
        return deflate(pngRawData(s));
    };
    auto fctl = [](uint32_t seq, const ApngFrame& f) {
        std::string d;
        putBe32(d, seq);
        putBe32(d, f.width);
        putBe32(d, f.height);
        putBe32(d, f.x);
        putBe32(d, f.y);
        putBe16(d, f.delayNum);
        putBe16(d, f.delayDen);
        d += char(f.dispose);
        d += char(f.blend);
        return pngChunk("fcTL", d);
    };
    std::string out(kSignature, 8);
    out += ihdr(spec.width, spec.height, 8, 6, false);
    std::string actl;
    // announcedFrames replaces the real count when set, so the header can disagree with the frames
    // that follow.
    putBe32(actl, spec.announcedFrames.value_or(uint32_t(spec.frames.size())));
    putBe32(actl, spec.numPlays);
    out += pngChunk("acTL", actl);
    // One counter numbers fcTL and fdAT chunks together. Two frames without a hidden default give
    // fcTL 0, IDAT, fcTL 1, fdAT 2.
    uint32_t seq = 0;
    size_t next = 0;
    if (spec.hiddenDefault) {
        // With no fcTL ahead of it, this image is not part of the animation; viewers without APNG
        // support show it.
        out += pngChunk("IDAT", rgbaData(spec.width, spec.height, *spec.hiddenDefault));
    } else {
        // at() throws std::out_of_range when there are no frames. This frame's data is the IDAT,
        // which decoders read with the header's size, so its size should equal the canvas.
        out += fctl(seq++, spec.frames.at(0));
        out += pngChunk("IDAT", rgbaData(spec.frames[0].width, spec.frames[0].height, spec.frames[0].rgba));
        next = 1;
    }
    for (; next < spec.frames.size(); ++next) {
        const ApngFrame& f = spec.frames[next];
        out += fctl(seq++, f);
        std::string d;
        putBe32(d, seq++);
        d += rgbaData(f.width, f.height, f.rgba);
        out += pngChunk("fdAT", d);
    }
    out += pngChunk("IEND", {});
    return out;
}

std::string writeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality)
{
    std::string out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
        },
        &out, width, height, 3, rgb.data(), quality);
    return out;
}

std::string writeGif(const GifSpec& spec)
{
    std::string out = "GIF89a";
    auto le16 = [&out](uint16_t v) {
        out += char(v & 0xff);
        out += char(v >> 8);
    };
    le16(spec.width);
    le16(spec.height);
    out += char(0x81); // global colour table of 2^(1+1) entries
    out += '\0';
    out += '\0';
    const uint8_t palette[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(palette), 12);
    if (spec.netscapeLoops) {
        // Appending a literal stops at its first zero byte, so the zero bytes of these blocks are
        // added separately.
        out += "\x21\xff\x0bNETSCAPE2.0\x03\x01";
        le16(*spec.netscapeLoops);
        out += '\0';
    }
    for (const auto& frame : spec.frames) {
        out += "\x21\xf9\x04";
        out += '\0';
        le16(frame.delayCs);
        out += '\0';
        out += '\0';
        out += char(0x2c);
        // The frame sits at 0,0 and covers the canvas, so indices needs width * height entries.
        le16(0);
        le16(0);
        le16(spec.width);
        le16(spec.height);
        out += '\0';
        out += char(2); // LZW minimum code size: 3-bit codes, clear 4, end 5
        // A clear code before every two literals keeps the code width at 3 bits.
        std::vector<unsigned> codes;
        for (size_t i = 0; i < frame.indices.size(); ++i) {
            if (i % 2 == 0)
                codes.push_back(4);
            codes.push_back(frame.indices[i] & 3u);
        }
        codes.push_back(5);
        std::string bytes;
        unsigned acc = 0, bits = 0;
        for (unsigned code : codes) {
            // GIF packs codes from the low bit up. Indices 1, 2, 3 become codes 4, 1, 2, 4, 3, 5
            // and the bytes 8C B8 02.
            acc |= code << bits;
            bits += 3;
            while (bits >= 8) {
                bytes += char(acc & 0xff);
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits)
            bytes += char(acc & 0xff);
        // Data goes in sub-blocks of at most 255 bytes, each after its length: 600 bytes split
        // into 255, 255 and 90. The zero length after the loop ends the image.
        for (size_t pos = 0; pos < bytes.size(); pos += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - pos);
            out += char(n);
            out.append(bytes, pos, n);
        }
        out += '\0';
    }
    out += char(0x3b);
    return out;
}

} // namespace fixtures
