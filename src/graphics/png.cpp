#include "graphics/png.h"

#include <png.h>

#include <csetjmp>
#include <sstream>

#include "core/resourcemanager.h"
#include "util/exception.h"

namespace {

struct WriteContext
{
    std::ostream* out;
    char error[256];
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    ctx->out->write(reinterpret_cast<const char*>(data), std::streamsize(length));
}

void pngFlush(png_structp png)
{
    static_cast<WriteContext*>(png_get_io_ptr(png))->out->flush();
}

// libpng is C: an error leaves through longjmp back into writeRows, never by unwinding C++
// frames through the library.
void pngError(png_structp png, png_const_charp message)
{
    auto* ctx = static_cast<WriteContext*>(png_get_error_ptr(png));
    snprintf(ctx->error, sizeof(ctx->error), "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Plain C-style body: nothing with a destructor lives across the setjmp.
bool writeRows(png_structp png, png_infop info, WriteContext* ctx, int width, int height, int colorType, int channels,
               const uint8_t* pixels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, ctx, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * stride));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

void writePNG(std::ostream& out, int width, int height, int channels, const uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || !pixels)
        throw stdext::exception("failed to save PNG: {}", "invalid image");
    int colorType;
    switch (channels) {
    case 1: colorType = PNG_COLOR_TYPE_GRAY; break;
    case 2: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case 3: colorType = PNG_COLOR_TYPE_RGB; break;
    case 4: colorType = PNG_COLOR_TYPE_RGBA; break;
    default: throw stdext::exception("failed to save PNG: {}", "unsupported channel count");
    }

    WriteContext ctx{ &out, {} };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    if (!png)
        throw stdext::exception("failed to save PNG: {}", "failed to create png writer");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw stdext::exception("failed to save PNG: {}", "failed to create png info");
    }
    const bool ok = writeRows(png, info, &ctx, width, height, colorType, channels, pixels);
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw stdext::exception("failed to save PNG: {}", ctx.error);
    if (!out)
        throw stdext::exception("failed to save PNG: {}", "write error");
}

void savePNG(const std::string& path, int width, int height, const uint8_t* rgba)
{
    std::ostringstream out;
    writePNG(out, width, height, 4, rgba);
    const std::string bytes = out.str();
    if (!g_resources.writeFileBuffer(path, bytes.data(), uint32_t(bytes.size()), false))
        throw stdext::exception("failed to save PNG: unable to write file '{}'", path);
}
