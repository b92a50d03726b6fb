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
// The GL name, hash and flags are written on the main thread (and flags by setters on any
// thread) while pool-filling and logic threads read them: all three are atomic, and a flag
// change is one atomic read-modify-write, so two threads setting different flags lose no bit.
// The pending image belongs to the main thread once the texture is shared; other threads
// only look at the atomic mark that one is pending.
//
// Any direct glBindTexture done here (storage, sampling changes, uploads) tells the painter,
// so its cached bound id never lies about what unit 0 holds.

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/runtime/timer.h"
#include "graphics/declarations.h"
#include "util/geometry.h"

class Image;
struct AtlasRegion;
using ImagePtr = std::shared_ptr<Image>;

// Loading (images, pending uploads, atlas slots, mipmaps): a texture made from an image does
// no GL work when constructed; `create` uploads it on the main thread (the render thread
// calls it on first replay). GL work asked for on another thread (create, smoothing, repeat,
// hardware mipmaps) is queued on the main-thread dispatcher in call order, each task holding
// the texture, so textures are meant to be owned by shared pointers.
class Texture : public std::enable_shared_from_this<Texture>
{
public:
    enum Flag : uint16_t
    {
        HasMipmaps = 0x01,
        Smooth = 0x02,
        UpsideDown = 0x04,
        Repeat = 0x08,
        Compress = 0x10,
        BuildMipmaps = 0x20,
        AtlasCache = 0x40,
        MipmapsWanted = 0x80, // hardware mipmaps asked for before the GL object existed
    };

    // No GL object, size (-1, -1). Any thread.
    Texture();
    // Uninitialised RGBA storage of that size, created at once (main thread). A size larger
    // than the card allows is refused with an error and the texture stays without GL object.
    explicit Texture(const Size& size);
    // Keeps the image for `create`; no GL call, any thread. A size above the card's maximum is
    // logged and the texture draws blank.
    explicit Texture(const ImagePtr& image, bool buildMipmaps = false, bool compress = false);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Upload-on-first-use hook: uploads the pending image and drops it; nothing once done.
    // Called on another thread it queues itself on the main thread.
    virtual void create();
    virtual void buildHardwareMipmaps();
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimatedTexture() const { return false; }
    // Lets the atlases take the texture (the smoothing is re-applied around the flag).
    virtual void enableAtlasCache();

    // Uploads the image as this texture's level 0 (and a software mipmap chain when asked;
    // the image is halved in place). Main thread.
    void uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress);

    // The texture's place in the atlas of that type (0 map, 1 foreground) when it is ready to
    // be drawn from, else null. The atlas writes the slot on the main thread; producers read.
    AtlasRegion* getAtlasRegion(int atlasType) const;
    // The same for the atlas of the pool the calling thread is filling; null when the thread
    // fills no pool or that pool has no atlas.
    AtlasRegion* getAtlasRegion() const;
    AtlasRegion* getAtlasSlot(int atlasType) const
    {
        return m_atlasRegions[atlasType & 1].load(std::memory_order_acquire);
    }
    void setAtlasSlot(int atlasType, AtlasRegion* region)
    {
        m_atlasRegions[atlasType & 1].store(region, std::memory_order_release);
    }

    // Seconds since the epoch of the last load from file (texture manager).
    int64_t getLoadTime() const { return m_loadTime; }
    void setLoadTime(int64_t time) { m_loadTime = time; }
    // Restarted whenever the texture manager hands the texture out; the cache sweep reads it.
    void touch() { m_lastUse.restart(); }
    int64_t getIdleTime() const { return m_lastUse.ticksElapsed(); }
    bool hasPendingImage() const { return m_pendingImage.load(std::memory_order_acquire); }

    // Binds to GL_TEXTURE_2D of the active unit when the texture has a GL name (main thread).
    void bind();
    // Rows stored bottom row first (frame-buffer colour attachments).
    void setUpsideDown(bool upsideDown);
    // Keeps the texture's matrix in an entry of the matrix table of its own, so that its matrix
    // index stays the same when `enlargeStorage` grows it (an atlas layer: commands queued with
    // the index before the growth sample the grown texture right). Main thread, before the
    // texture is shared.
    void useOwnMatrix();
    // The same GL name with new storage of a larger size, its texels undefined (main thread).
    void enlargeStorage(const Size& size);
    // Rewrites the whole level-0 storage with tightly packed pixels (main thread).
    void uploadPixels(const void* pixels, int bytesPerPixel = 4);

    uint32_t getId() const { return m_id.load(std::memory_order_acquire); }
    uint32_t getUniqueId() const { return m_uniqueId; }
    uint64_t getHash() const { return m_hash.load(std::memory_order_acquire); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint16_t getMatrixIndex() const { return m_matrixIndex; }
    bool isSmooth() const { return getFlags() & Smooth; }
    bool isRepeat() const { return getFlags() & Repeat; }
    bool isUpsideDown() const { return getFlags() & UpsideDown; }
    bool hasMipmaps() const { return getFlags() & HasMipmaps; }
    bool canCacheInAtlas() const { return getFlags() & AtlasCache; }
    bool isCompress() const { return getFlags() & Compress; }
    bool isBuildMipmaps() const { return getFlags() & BuildMipmaps; }
    uint16_t getFlags() const { return m_flags.load(std::memory_order_acquire); }
    // Whether any flag of the mask is set.
    bool getProp(uint16_t mask) const { return (getFlags() & mask) != 0; }
    // No GL object (yet): nothing to draw from.
    bool isEmpty() const { return getId() == 0; }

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
    // Returns whether the flag was set before.
    bool setFlag(uint16_t flag, bool on)
    {
        const uint16_t before = on ? m_flags.fetch_or(flag, std::memory_order_acq_rel)
                                   : m_flags.fetch_and(uint16_t(~flag), std::memory_order_acq_rel);
        return before & flag;
    }

    uint32_t m_uniqueId = 0;
    std::atomic<uint32_t> m_id{0};
    std::atomic<uint64_t> m_hash{0};
    Size m_size;
    uint16_t m_matrixIndex = 0;
    std::atomic<uint16_t> m_flags{0};
    std::atomic<AtlasRegion*> m_atlasRegions[2] = {nullptr, nullptr};
    int64_t m_loadTime = 0;
    Timer m_lastUse;
    ImagePtr m_image; // pending upload (main thread once shared)
    std::atomic<bool> m_pendingImage{false};
    bool m_ownMatrix = false;
};
