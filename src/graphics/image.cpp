#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

#include "core/resources/filestream.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/graphics.h"
#include "graphics/pngcodec.h"
#include "util/exception.h"

// GIF, which the PNG reader does not cover; private to this file. JPEG goes through
// libjpeg-turbo: Debian's stb_image JPEG decoder let corrupt coded data run its bit buffer below
// empty (undefined shifts, table reads out of bounds), which no walk of the file before decoding
// can refuse.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <csetjmp>
#include <cstdio> // jpeglib.h names FILE
#include <jpeglib.h>

namespace {

// The code counts of each Huffman table in a JPEG table segment (after its length field) add
// up to at most 256, and the tables fill the segment exactly.
bool huffmanSegmentFits(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 17)
            return false;
        size_t codes = 0;
        for (size_t i = 1; i <= 16; ++i)
            codes += data[pos + i];
        if (codes > 256)
            return false;
        pos += 17 + codes;
    }
    return pos == size;
}

// The JPEG file is walked first, segment by segment as a decoder walks it, and refused when a
// Huffman table lists more than 256 codes (one overran the earlier decoder's list of code sizes)
// or the walk meets what a decoder would have to guess about (a byte where a marker belongs, a
// segment running past the end, a restart marker outside the coded data): such files are
// refused whatever the decoder would make of them.
bool jpegTablesFit(const uint8_t* bytes, size_t length)
{
    size_t pos = 2; // after the start-of-image marker
    while (pos < length) {
        if (bytes[pos] != 0xFF)
            return false;
        while (pos < length && bytes[pos] == 0xFF) // fill bytes before a marker
            ++pos;
        if (pos >= length)
            return true;
        const uint8_t marker = bytes[pos++];
        if (marker == 0xD9) // end of image
            return true;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            return false;
        if (length - pos < 2)
            return false;
        const size_t segment = size_t(bytes[pos]) << 8 | bytes[pos + 1];
        if (segment < 2 || segment > length - pos)
            return false;
        if (marker == 0xC4 && !huffmanSegmentFits(bytes + pos + 2, segment - 2))
            return false;
        pos += segment;
        if (marker != 0xDA)
            continue;
        // The coded data of a scan runs to the next marker; inside it 0xFF is followed by a
        // stuffed 0 or a restart marker (after any fill bytes).
        while (pos < length) {
            if (bytes[pos] != 0xFF) {
                ++pos;
                continue;
            }
            size_t next = pos + 1;
            while (next < length && bytes[next] == 0xFF)
                ++next;
            if (next >= length)
                return true;
            if (bytes[next] != 0x00 && (bytes[next] < 0xD0 || bytes[next] > 0xD7))
                break;
            pos = next + 1;
        }
    }
    return true;
}

// ---- JPEG through libjpeg ----
//
// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the setjmp of the step that called the library. The steps hold no C++ object across the jump
// (only the reader below, owned by the caller), so nothing is skipped that needed destroying.

// A progressive file may hold any number of scans, each read over the whole picture: a few
// hundred already take seconds. No encoder writes more than a few dozen.
constexpr int kMaxJpegScans = 100;
// What the decoder may allocate beside the picture (coefficients of a progressive file, row
// buffers): enough for the largest picture the pixel limit lets through.
constexpr long kMaxJpegWorkMemory = 512L << 20;

struct JpegReader
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf fail;
    bool created = false;
    bool rowsRead = false; // every row of the picture is decoded
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(static_cast<JpegReader*>(info->client_data)->fail, 1); }

// Warnings (corrupt data the decoder reads past) are not logged: a refused or repaired file is
// not worth a line, and libjpeg would write them to the standard error.
void jpegSilence(j_common_ptr) {}

void jpegCountScans(j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxJpegScans)
        jpegFail(info);
}

// Reads the header into the reader; false when the file is no JPEG libjpeg can decode into RGBA
// (its error, or a colour space without a conversion).
bool readJpegHeader(JpegReader& reader, const uint8_t* bytes, size_t length)
{
    jpeg_decompress_struct& info = reader.info;
    info.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = jpegFail;
    reader.errors.output_message = jpegSilence;
    info.client_data = &reader;
    if (setjmp(reader.fail))
        return false;
    jpeg_create_decompress(&info);
    reader.created = true;
    info.mem->max_memory_to_use = kMaxJpegWorkMemory;
    reader.progress.progress_monitor = jpegCountScans;
    info.progress = &reader.progress;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB: info.out_color_space = JCS_EXT_RGBA; break;
        case JCS_CMYK:
        case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
        default: return false;
    }
    return true;
}

// Decodes the picture into `out` (width * height * 4 bytes); false on the decoder's error. What
// follows the last row (more scans, the end marker) may be broken: the picture stands.
bool readJpegPixels(JpegReader& reader, uint8_t* out)
{
    jpeg_decompress_struct& info = reader.info;
    if (setjmp(reader.fail))
        return reader.rowsRead;
    if (!jpeg_start_decompress(&info) || info.output_components != 4)
        return false;
    const size_t stride = size_t(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + size_t(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    reader.rowsRead = true;
    jpeg_finish_decompress(&info);
    return true;
}

ImagePtr decodeJpeg(const uint8_t* bytes, size_t length)
{
    JpegReader reader;
    ImagePtr image;
    if (readJpegHeader(reader, bytes, length) && reader.info.image_width > 0 && reader.info.image_height > 0 &&
        uint64_t(reader.info.image_width) * reader.info.image_height <= kMaxDecodedPixels) {
        const Size size(int(reader.info.image_width), int(reader.info.image_height));
        auto decoded = std::make_shared<Image>(size, 4);
        if (readJpegPixels(reader, decoded->getPixelData())) {
            if (reader.info.out_color_space == JCS_CMYK) {
                // Ink amounts as Adobe's programs store them (inverted): the colour is each of
                // C, M and Y scaled by K.
                std::vector<uint8_t>& px = decoded->getPixels();
                for (size_t i = 0; i + 3 < px.size(); i += 4) {
                    const unsigned k = px[i + 3];
                    for (size_t c = 0; c < 3; ++c)
                        px[i + c] = uint8_t((px[i + c] * k + 127) / 255);
                    px[i + 3] = 255;
                }
            }
            image = std::move(decoded);
        }
    }
    if (reader.created)
        jpeg_destroy_decompress(&reader.info);
    return image;
}

uint8_t channelByte(float v) { return uint8_t(int(v * 255.0f)); }

// Pixel bytes of a colour as the pixel operations write them (channel * 255 truncated).
void colourBytes(const Color& c, uint8_t out[4])
{
    out[0] = channelByte(c.rF());
    out[1] = channelByte(c.gF());
    out[2] = channelByte(c.bF());
    out[3] = channelByte(c.aF());
}

constexpr size_t kMaxDecoderInput = 2147483647;

ImagePtr fromPng(const uint8_t* bytes, size_t length)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(bytes), length));
    DecodedPng png;
    if (decodePng(stream, png) != 0)
        return nullptr;
    const Size size(int(png.width), int(png.height));
    const size_t canvas = size_t(png.width) * png.height * 4;
    const uint32_t first = png.firstFrameHidden;
    const uint32_t n = first >= png.frameCount ? 0 : std::min(png.frameCount - first, png.numFrames);
    const uint32_t own = first >= png.frameCount ? 0 : first;
    auto image = std::make_shared<Image>(size, 4, png.pixels + size_t(own) * canvas);
    if (n > 1 && png.delays) {
        for (uint32_t i = 0; i < n; ++i)
            image->addFrame(std::make_shared<Image>(size, 4, png.pixels + size_t(first + i) * canvas), png.delays[i]);
    }
    releaseDecodedPng(png);
    return image;
}

// The GIF walk without decoding: counts the pictures and reads the loop count of an
// application extension. False when the structure is broken.
// Also collects the offsets of the packed byte of each graphic control extension whose frame
// is disposed of by restoring the previous picture (disposal method 3): see loadGif.
bool prescanGif(const uint8_t* data, size_t length, uint32_t& images, uint16_t& loopCount,
                std::vector<size_t>& restorePrevious)
{
    restorePrevious.clear();
    images = 0;
    loopCount = 1;
    if (length <= 12)
        return false;
    size_t pos = 13;
    if (data[10] & 0x80)
        pos += 3u * (2u << (data[10] & 7));
    auto skipSubBlocks = [&](size_t& p) {
        while (true) {
            if (p >= length)
                return false;
            const uint8_t n = data[p++];
            if (n == 0)
                return true;
            if (n > length - p)
                return false;
            p += n;
        }
    };
    while (true) {
        if (pos >= length || data[pos] == 0x3b)
            return true;
        const uint8_t byte = data[pos];
        if (byte == 0x21) {
            if (pos + 1 >= length)
                return false;
            const uint8_t label = data[pos + 1];
            if (label == 0xff && length - pos >= 14 && data[pos + 2] == 11 &&
                (std::memcmp(data + pos + 3, "NETSCAPE2.0", 11) == 0 ||
                 std::memcmp(data + pos + 3, "ANIMEXTS1.0", 11) == 0) &&
                length - pos >= 18 && data[pos + 14] == 3 && data[pos + 15] == 1) {
                const uint32_t v = uint32_t(data[pos + 16]) | uint32_t(data[pos + 17]) << 8;
                loopCount = v == 0 ? 0 : uint16_t(std::min<uint32_t>(v + 1, 65535));
            }
            // The decoder reads the packed byte of a control extension whose block has 4 bytes.
            if (label == 0xf9 && length - pos >= 4 && data[pos + 2] == 4 && ((data[pos + 3] >> 2) & 7) == 3)
                restorePrevious.push_back(pos + 3);
            pos += 2;
            if (!skipSubBlocks(pos))
                return false;
        } else if (byte == 0x2c) {
            if (length - pos - 1 < 9)
                return false;
            const uint8_t flags = data[pos + 9];
            size_t after = pos + 10;
            if (flags & 0x80)
                after += 3u * (2u << (flags & 7));
            if (after >= length) // the LZW minimum code size must follow
                return false;
            ++images;
            pos = after + 1; // LZW minimum code size
            if (!skipSubBlocks(pos))
                return false;
        } else {
            return false;
        }
    }
}

// The picture's size from its header, when the decoder knows the format and the picture is not
// larger than the decoders may make.
bool readDecodableSize(const uint8_t* bytes, size_t length, int& w, int& h)
{
    int comp = 0;
    if (!stbi_info_from_memory(bytes, int(length), &w, &h, &comp))
        return false;
    return w > 0 && h > 0 && uint64_t(w) * uint64_t(h) <= kMaxDecodedPixels;
}

// The first (or only) picture of the file as RGBA; null when the decoder fails.
ImagePtr decodeFirstPicture(const uint8_t* bytes, size_t length)
{
    int w = 0, h = 0, comp = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(length), &w, &h, &comp, 4);
    if (!pixels)
        return nullptr;
    auto image = std::make_shared<Image>(Size(w, h), 4, pixels);
    stbi_image_free(pixels);
    return image;
}

} // namespace

Image::Image(const Size& size, int bytesPerPixel, const uint8_t* pixels) : m_size(size), m_bpp(bytesPerPixel)
{
    const size_t count = size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())) *
                         size_t(std::max(0, bytesPerPixel));
    m_pixels.assign(count, 0);
    if (pixels && count)
        std::memcpy(m_pixels.data(), pixels, count);
}

ImagePtr Image::load(const std::string& fileName)
{
    const std::string path = g_resources.guessFilePath(fileName, "png");
    const std::string bytes = g_resources.readFileContents(path);
    return loadFromMemory(bytes);
}

ImagePtr Image::loadFromMemory(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return nullptr;
    ImagePtr image = fromPng(bytes, length);
    if (!image)
        image = loadJpeg(bytes, length);
    if (!image)
        image = loadGif(bytes, length);
    if (!image)
        return nullptr;
    // Only alpha bytes tell transparency: counting zero bytes of any channel used to mark
    // opaque pictures with a few black pixels as transparent.
    if (image->m_bpp == 4) {
        const auto& px = image->m_pixels;
        for (size_t i = 3; i < px.size(); i += 4) {
            if (px[i] == 0) {
                image->m_transparentPixel = true;
                break;
            }
        }
    }
    return image;
}

ImagePtr Image::loadJpeg(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 3 || length > kMaxDecoderInput || bytes[0] != 0xff || bytes[1] != 0xd8 || bytes[2] != 0xff)
        return nullptr;
    if (!jpegTablesFit(bytes, length))
        return nullptr;
    return decodeJpeg(bytes, length);
}

ImagePtr Image::loadGif(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 6 || length > kMaxDecoderInput ||
        (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0))
        return nullptr;
    int w = 0, h = 0, comp = 0;
    if (!readDecodableSize(bytes, length, w, h))
        return nullptr;
    uint32_t count = 0;
    uint16_t loopCount = 1;
    std::vector<size_t> restorePrevious;
    if (!prescanGif(bytes, length, count, loopCount, restorePrevious) || count == 0)
        return nullptr;

    if (count > kMaxGifFrames || uint64_t(w) * uint64_t(h) * count > kMaxDecodedPixels) {
        g_logger.warning("GIF animation too large ({}x{}, {} frames); only the first frame is shown.", w, h, count);
        return decodeFirstPicture(bytes, length);
    }

    // stb_image restores a frame's previous picture from a pointer two canvases before the start
    // of its frame list, so a frame disposed of that way read outside the list. Such frames are
    // decoded as disposed to the background instead (what the decoder does for the frames that
    // have no picture two back), from a copy of the file.
    std::vector<uint8_t> patched;
    if (!restorePrevious.empty()) {
        patched.assign(bytes, bytes + length);
        for (const size_t at : restorePrevious)
            patched[at] = uint8_t((patched[at] & ~0x1c) | (2 << 2));
        bytes = patched.data();
    }
    int* delays = nullptr;
    int frames = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes, int(length), &delays, &w, &h, &frames, &comp, 4);
    if (!pixels) {
        stbi_image_free(delays);
        return nullptr;
    }
    const Size size(w, h);
    const size_t canvas = size_t(w) * size_t(h) * 4;
    auto image = std::make_shared<Image>(size, 4, pixels);
    if (frames > 1) {
        for (int i = 0; i < frames; ++i) {
            const int d = delays ? delays[i] : 0;
            const uint16_t delay = d <= 10 ? 100 : uint16_t(std::min(d, 65535));
            image->addFrame(std::make_shared<Image>(size, 4, pixels + size_t(i) * canvas), delay);
        }
        image->m_loopCount = loopCount;
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return image;
}

// The largest QR image made before graphics start-up has told the card's limit.
constexpr int64_t kMaxUnknownQrSide = 4096;

ImagePtr Image::fromQrCode(const std::string& text, int border)
{
    try {
        const auto qr = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        // A negative border counts as none (it would shift the code out of its image).
        const int quiet = std::max(0, border);
        const int64_t wanted = qr.getSize() + 2 * int64_t(quiet);
        const int maxTextureSize = g_graphics.getMaxTextureSize();
        const int64_t limit = maxTextureSize > 0 ? maxTextureSize : kMaxUnknownQrSide;
        if (wanted > limit)
            throw stdext::exception("the image of {}x{} pixels exceeds the maximum texture size of {}", wanted, wanted,
                                    limit);
        const int side = int(wanted);
        auto image = std::make_shared<Image>(Size(side, side), 4);
        uint8_t* px = image->m_pixels.data();
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x, px += 4) {
                const bool dark = qr.getModule(x - quiet, y - quiet); // false outside the code
                const uint8_t v = dark ? 0 : 255;
                px[0] = px[1] = px[2] = v;
                px[3] = 255;
            }
        }
        return image;
    } catch (const std::exception& e) {
        g_logger.error("Failed to encode qr-code: '{}': {}", text, e.what());
        return nullptr;
    }
}

void Image::savePNG(const std::string& fileName)
{
    FileStreamPtr file;
    try {
        file = g_resources.createFile(fileName);
    } catch (const std::exception&) {
        file = nullptr;
    }
    if (!file)
        throw stdext::exception("failed to open file '{}' for write", fileName);
    std::ostringstream stream;
    savePng(stream, uint32_t(std::max(0, m_size.width())), uint32_t(std::max(0, m_size.height())), 4,
            m_pixels.empty() ? nullptr : m_pixels.data());
    const std::string bytes = stream.str();
    file->write(bytes.data(), uint32_t(bytes.size()));
    file->flush();
    file->close();
}

void Image::flipVertically()
{
    const size_t stride = size_t(std::max(0, m_size.width())) * 4;
    const int h = m_size.height();
    if (stride == 0 || m_pixels.size() < stride * size_t(std::max(0, h)))
        return;
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(m_pixels.begin() + ptrdiff_t(y * stride), m_pixels.begin() + ptrdiff_t((y + 1) * stride),
                         m_pixels.begin() + ptrdiff_t((h - 1 - y) * stride));
}

void Image::blit(const Point& dest, const Image& other)
{
    const int ow = other.getWidth(), oh = other.getHeight();
    for (int y = std::max(0, -dest.y); y < oh; ++y) {
        const int ty = dest.y + y;
        if (ty >= m_size.height())
            break;
        for (int x = std::max(0, -dest.x); x < ow; ++x) {
            const int tx = dest.x + x;
            if (tx >= m_size.width())
                break;
            const uint8_t* src = other.m_pixels.data() + (size_t(y) * ow + x) * 4;
            if (src[3] != 0)
                std::memcpy(m_pixels.data() + (size_t(ty) * m_size.width() + tx) * 4, src, 4);
        }
    }
}

void Image::paste(const Image& other)
{
    const int w = std::min(other.getWidth(), m_size.width());
    const int h = std::min(other.getHeight(), m_size.height());
    if (w <= 0)
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(m_pixels.data() + size_t(y) * m_size.width() * 4,
                    other.m_pixels.data() + size_t(y) * other.getWidth() * 4, size_t(w) * 4);
}

void Image::overwriteMask(const Color& maskColor, const Color& insideColor, const Color& outsideColor)
{
    uint8_t inside[4], outside[4];
    colourBytes(insideColor, inside);
    colourBytes(outsideColor, outside);
    const uint32_t mask = maskColor.rgba();
    for (size_t i = 0; i + 4 <= m_pixels.size(); i += 4) {
        uint8_t* p = m_pixels.data() + i;
        const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(p, value == mask ? inside : outside, 4);
    }
}

void Image::fillAlpha(uint8_t alpha)
{
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = alpha;
}

void Image::overwrite(const Color& color)
{
    uint8_t bytes[4];
    colourBytes(color, bytes);
    for (size_t i = 0; i + 4 <= m_pixels.size(); i += 4) {
        uint8_t* p = m_pixels.data() + i;
        if (p[0] | p[1] | p[2] | p[3])
            std::memcpy(p, bytes, 4);
    }
}

bool Image::nextMipmap()
{
    const int w = m_size.width(), h = m_size.height();
    if ((w == 1 && h == 1) || m_pixels.empty() || w <= 0 || h <= 0)
        return false;
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> next(size_t(nw) * nh * 4, 255);
    // A source block is 2x2, or 2x1 / 1x2 for an image one pixel high or wide: a line is
    // averaged along its length (it used to come out opaque white).
    const int bw = w > 1 ? 2 : 1, bh = h > 1 ? 2 : 1;
    const int samples = bw * bh;
    for (int j = 0; j < nh; ++j) {
        for (int i = 0; i < nw; ++i) {
            unsigned colour[3] = {}, alphaSum = 0, counted = 0;
            for (int dy = 0; dy < bh; ++dy) {
                for (int dx = 0; dx < bw; ++dx) {
                    const uint8_t* p = m_pixels.data() + (size_t(j * bh + dy) * w + size_t(i * bw + dx)) * 4;
                    if (p[3] < 16)
                        continue;
                    colour[0] += p[0];
                    colour[1] += p[1];
                    colour[2] += p[2];
                    alphaSum += p[3];
                    ++counted;
                }
            }
            uint8_t* out = next.data() + (size_t(j) * nw + i) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = counted ? uint8_t(colour[c] / counted) : 0;
            out[3] = uint8_t(alphaSum / unsigned(samples));
        }
    }
    m_pixels = std::move(next);
    m_size = Size(nw, nh);
    return true;
}

void Image::swapRedBlue()
{
    if (m_bpp < 3)
        return;
    for (size_t i = 0; i + size_t(m_bpp) <= m_pixels.size(); i += size_t(m_bpp))
        std::swap(m_pixels[i], m_pixels[i + 2]);
}

void Image::setPixel(int x, int y, const uint8_t* pixel)
{
    if (x < 0 || y < 0 || x >= m_size.width() || y >= m_size.height())
        return;
    const size_t offset = (size_t(x) + size_t(y) * size_t(m_size.width())) * size_t(m_bpp);
    if (offset + size_t(m_bpp) > m_pixels.size())
        return;
    std::memcpy(m_pixels.data() + offset, pixel, size_t(m_bpp));
}

void Image::setPixel(int x, int y, uint32_t rgba)
{
    uint8_t bytes[8] = {uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)};
    if (m_bpp <= 4)
        setPixel(x, y, bytes);
}

void Image::setPixel(int x, int y, const Color& color)
{
    uint8_t bytes[4];
    colourBytes(color, bytes);
    if (m_bpp <= 4)
        setPixel(x, y, bytes);
}

const uint8_t* Image::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_size.width() || y >= m_size.height())
        return nullptr;
    return m_pixels.data() + (size_t(x) + size_t(y) * size_t(m_size.width())) * size_t(m_bpp);
}
