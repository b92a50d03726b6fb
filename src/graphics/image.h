#pragma once

// Image: a decoded picture in memory (size, bytes per pixel, tightly packed rows top to
// bottom, RGBA order for 4-byte pixels), plus the frames and loop count of an animation.
// No lock: a decoder builds an image on the calling thread (logic, worker or main thread);
// a shared image is only read, except by its owner while composing it.
//
// The decoders (PNG/APNG, JPEG, GIF) report failure by returning null and log nothing but
// the oversized-GIF warning.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/color.h"
#include "util/geometry.h"

class Image;
using ImagePtr = std::shared_ptr<Image>;

class Image
{
public:
    struct Frame
    {
        ImagePtr image;
        uint16_t delay = 0; // ms
    };

    // width * height * bytesPerPixel bytes, zeroed, then copied from pixels when given.
    explicit Image(const Size& size, int bytesPerPixel = 4, const uint8_t* pixels = nullptr);

    // Reads the file (extension "png" guessed) through the resource manager; a missing file
    // throws the resource system's exception, undecodable bytes give null.
    static ImagePtr load(const std::string& fileName);
    // PNG/APNG, then JPEG, then GIF; null when none accepts the bytes.
    static ImagePtr loadFromMemory(const uint8_t* bytes, size_t length);
    static ImagePtr loadFromMemory(std::string_view bytes)
    {
        return loadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // The single decoders (the texture manager tries them itself after the PNG reader).
    static ImagePtr loadJpeg(const uint8_t* bytes, size_t length);
    static ImagePtr loadGif(const uint8_t* bytes, size_t length);
    // A QR code at error-correction level medium, opaque black on white with `border`
    // light modules around (none for a negative border); null (logged) when the text cannot
    // be encoded or the image would exceed the maximum texture size.
    static ImagePtr fromQrCode(const std::string& text, int border);

    // Saves as an RGBA PNG in the write directory; throws stdext::exception.
    void savePNG(const std::string& fileName);

    void addFrame(const ImagePtr& image, uint16_t delay) { m_frames.push_back({image, delay}); }

    // Pixel operations on 4-byte pixels.
    void flipVertically();
    // Copies the pixels of other whose alpha is not 0, other's top-left at dest; what falls
    // outside this image is clipped.
    void blit(const Point& dest, const Image& other);
    // Copies every pixel of other at the same position; clipped to this image.
    void paste(const Image& other);
    void overwriteMask(const Color& maskColor, const Color& insideColor = Color::white,
                       const Color& outsideColor = Color::alpha);
    void fillAlpha(uint8_t alpha);
    // Every pixel that is not transparent black becomes color.
    void overwrite(const Color& color);
    // Replaces the image by its next smaller mipmap level; false at 1x1 or without pixels.
    bool nextMipmap();

    // Any byte count per pixel.
    void swapRedBlue();
    void setPixel(int x, int y, const Color& color);
    void setPixel(int x, int y, uint32_t rgba);
    void setPixel(int x, int y, const uint8_t* pixel);

    std::vector<uint8_t>& getPixels() { return m_pixels; }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    uint8_t* getPixelData() { return m_pixels.data(); }
    const uint8_t* getPixel(int x, int y) const;
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    bool hasTransparentPixel() const { return m_transparentPixel; }
    void setTransparentPixel(bool value) { m_transparentPixel = value; }
    const std::vector<Frame>& getFrames() const { return m_frames; }
    bool isAnimated() const { return !m_frames.empty(); }
    uint16_t getLoopCount() const { return m_loopCount; }
    void setLoopCount(uint16_t count) { m_loopCount = count; }

private:
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp = 4;
    bool m_transparentPixel = false;
    std::vector<Frame> m_frames;
    uint16_t m_loopCount = 0;
};

// Limits of the JPEG and GIF decoders: pixels of one picture, pixels of all frames of a GIF,
// and GIF frames.
inline constexpr uint64_t kMaxDecodedPixels = 16777216;
inline constexpr uint32_t kMaxGifFrames = 1024;
