#pragma once

// Texture: one OpenGL 2D texture and what the draw pools need to know of it (GL name, size,
// sampling flags, a process-unique id and the hash the pools mix into their state hash).
//
// This is the core of the class: the texture loading work (images, pending uploads, atlas
// region slots, mipmaps, AnimatedTexture) extends it in place. Producers may construct and
// read a texture on any thread; every GL call runs on the main thread. `create` is the
// upload-on-first-use hook: the render thread calls it for every replayed command that holds
// the texture, so a subclass that keeps pixels to upload does it there (it must be cheap once
// the upload is done).
//
// Any direct glBindTexture done here (storage, sampling changes, uploads) tells the painter,
// so its cached bound id never lies about what unit 0 holds.

#include <atomic>
#include <cstdint>

#include "graphics/declarations.h"
#include "util/geometry.h"

class Texture
{
public:
    enum Flag : uint16_t {
        HasMipmaps = 0x01,
        Smooth = 0x02,
        UpsideDown = 0x04,
        Repeat = 0x08,
        Compress = 0x10,
        BuildMipmaps = 0x20,
        AtlasCache = 0x40,
    };

    // No GL object, size (-1, -1). Any thread.
    Texture();
    // Uninitialised RGBA storage of that size, created at once (main thread). A size larger
    // than the card allows is refused with an error and the texture stays without GL object.
    explicit Texture(const Size& size);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Upload-on-first-use hook (main thread); the base texture has nothing pending.
    virtual void create() {}
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimatedTexture() const { return false; }

    // Binds to GL_TEXTURE_2D of the active unit when the texture has a GL name (main thread).
    void bind();
    // Rows stored bottom row first (frame-buffer colour attachments).
    void setUpsideDown(bool upsideDown);
    // Rewrites the whole level-0 storage with tightly packed pixels (main thread).
    void uploadPixels(const void* pixels, int bytesPerPixel = 4);

    uint32_t getId() const { return m_id; }
    uint32_t getUniqueId() const { return m_uniqueId; }
    uint64_t getHash() const { return m_hash; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint16_t getMatrixIndex() const { return m_matrixIndex; }
    bool isSmooth() const { return m_flags & Smooth; }
    bool isRepeat() const { return m_flags & Repeat; }
    bool isUpsideDown() const { return m_flags & UpsideDown; }
    bool hasMipmaps() const { return m_flags & HasMipmaps; }
    bool canCacheInAtlas() const { return m_flags & AtlasCache; }

protected:
    // Accepts the size unless a side exceeds the card's maximum (logged); recomputes the
    // matrix index.
    bool setupSize(const Size& size);
    // (Re)generates the GL name and recomputes the hash (main thread).
    void createTexture();
    void setupPixels(int level, const Size& size, const void* pixels, int bytesPerPixel, bool compress);
    void setupWrap();
    void setupFilters();
    void updateHash();
    void setFlag(uint16_t flag, bool on) { m_flags = on ? uint16_t(m_flags | flag) : uint16_t(m_flags & ~flag); }

    uint32_t m_uniqueId = 0;
    uint32_t m_id = 0;
    uint64_t m_hash = 0;
    Size m_size;
    uint16_t m_matrixIndex = 0;
    uint16_t m_flags = 0;
};
