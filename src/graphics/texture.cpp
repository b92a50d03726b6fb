/*
 * Creates a texture's GL object, fills it from an image or raw pixels, and keeps its sampling
 * state, matrix index and hash in step. A texture built from an image waits with GL name 0 until
 * create runs on the main thread; one built from a size gets its storage in the constructor. The
 * setters record their flag at once and touch GL if a name exists, otherwise the later upload
 * reads the flags. Textures that may live in an atlas are withdrawn from it when their smoothing
 * changes, instead of having their own filters set.
 */
#include "graphics/texture.h"

#include <GL/glew.h>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "graphics/hash.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/textureatlas.h"
#include "graphics/texturematrices.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {
// The first texture gets 65535. updateHash feeds either the GL name or this id to the same mix, so
// a GL name below 65535 cannot share its input with a texture that has no name yet.
std::atomic<uint32_t> s_uniqueIdCounter{65535};

// A direct bind changes what unit 0 holds behind the painter's back.
void notifyPainterOfBind()
{
    if (g_painter)
        g_painter->invalidateTexture();
}

bool onMainThread() { return getThreadId() == g_mainThreadId; }
} // namespace

Texture::Texture() : m_uniqueId(s_uniqueIdCounter.fetch_add(1, std::memory_order_relaxed))
{
    ++g_stats.texturesCreated;
    updateHash();
}

Texture::Texture(const Size& size) : Texture()
{
    // On refusal the GL name stays 0, which makes bind and uploadPixels return without doing
    // anything.
    if (!setupSize(size))
        return;
    createTexture();
    bind();
    setupPixels(0, m_size, nullptr, 4, false);
    setupWrap();
    setupFilters();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps, bool compress) : Texture()
{
    setFlag(BuildMipmaps, buildMipmaps);
    setFlag(Compress, compress);
    m_image = image;
    m_pendingImage.store(image != nullptr, std::memory_order_release);
    if (image)
        setupSize(image->getSize());
}

Texture::~Texture()
{
    ++g_stats.texturesDestroyed;
    if (const uint32_t id = getId(); id != 0 && g_graphics.isAlive()) {
        const bool smooth = isSmooth();
        // The atlases drop the texture before its name is deleted: they key regions by GL name,
        // and GL may reuse a deleted name for another texture. The smoothing is captured too,
        // since it tells which filter set takes the region back.
        g_mainDispatcher.addEvent([id, smooth] {
            removeTextureFromAtlases(id, smooth);
            glDeleteTextures(1, &id);
        });
    }
}

void Texture::create()
{
    if (!hasPendingImage())
        return;
    if (!onMainThread()) {
        // Queued behind any GL work this thread asked for before, and ahead of any after.
        if (auto self = weak_from_this().lock())
            g_mainDispatcher.addEvent([self] { self->create(); });
        return;
    }
    // The image is taken and the mark cleared before the upload, so a second call returns at once,
    // even when the upload was refused for its size.
    const ImagePtr image = std::move(m_image);
    m_image.reset();
    m_pendingImage.store(false, std::memory_order_release);
    createTexture();
    uploadImage(image, isBuildMipmaps(), isCompress());
    // Clears the wish and reads its old value in one step. The GL name exists by now, so the call
    // below no longer defers itself.
    if (setFlag(MipmapsWanted, false))
        buildHardwareMipmaps();
}

void Texture::uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    if (!image || !setupSize(image->getSize()))
        return;
    bind();
    setupPixels(0, image->getSize(), image->getPixelData(), image->getBpp(), compress);
    if (buildMipmaps) {
        // nextMipmap changes the image itself, so size and pixels are read anew for each level,
        // and the image is left at the last level reached.
        int level = 0;
        while (image->nextMipmap())
            setupPixels(++level, image->getSize(), image->getPixelData(), image->getBpp(), compress);
    }
    setupWrap();
    setupFilters();
}

void Texture::buildHardwareMipmaps()
{
    if (hasMipmaps())
        return;
    if (!onMainThread()) {
        if (auto self = weak_from_this().lock())
            g_mainDispatcher.addEvent([self] { self->buildHardwareMipmaps(); });
        return;
    }
    if (m_id == 0) {
        // Generated right after the upload; doing it now would leave the later upload with a
        // mipmap filter and no levels (drawn black).
        if (m_image)
            setFlag(MipmapsWanted, true);
        return;
    }
    if (!glGenerateMipmap)
        return;
    // Has to come before setupFilters, which chooses the mipmap filter from this flag.
    setFlag(HasMipmaps, true);
    bind();
    setupFilters();
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::enableAtlasCache()
{
    const bool smooth = isSmooth();
    // On the main thread with a GL object, this first change still reaches the GL filters, because
    // AtlasCache is not set yet, and makes them nearest. Restoring the smoothing below then takes
    // the atlas branch of setSmooth, so the Smooth flag comes back while the texture's own filter
    // stays nearest.
    if (smooth)
        setSmooth(false);
    setFlag(AtlasCache, true);
    setSmooth(smooth);
}

AtlasRegion* Texture::getAtlasRegion(int atlasType) const
{
    AtlasRegion* region = getAtlasSlot(atlasType);
    // The acquire pairs with the release store in TextureAtlas::flush: a thread that sees ready
    // also sees the region's fields as written before it.
    return region && region->ready.load(std::memory_order_acquire) ? region : nullptr;
}

AtlasRegion* Texture::getAtlasRegion() const
{
    if (!g_drawPool.isValid())
        return nullptr;
    const DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || !pool->getAtlas())
        return nullptr;
    return getAtlasRegion(pool->getAtlas()->getType());
}

void Texture::updateHash()
{
    const uint32_t id = getId();
    m_hash.store(stdext::hashMix(id != 0 ? id : m_uniqueId), std::memory_order_release);
}

bool Texture::setupSize(const Size& size)
{
    // An equal size leaves the matrix index alone; setUpsideDown has already updated it if the
    // orientation changed.
    if (size == m_size)
        return true;
    const int maxSize = g_graphics.getMaxTextureSize();
    if (std::max(size.width(), size.height()) > maxSize) {
        g_logger.error(
            "Loading texture with size {}x{} failed, the maximum size allowed by the graphics card is {}x{}, "
            "to prevent crashes the texture will be displayed as a blank texture",
            size.width(), size.height(), maxSize, maxSize);
        return false;
    }
    m_size = size;
    // An own entry is overwritten in place and keeps its index; otherwise the texture moves to the
    // index for the new size.
    if (m_ownMatrix)
        g_textureMatrices.setOwnMatrix(m_matrixIndex, m_size, isUpsideDown());
    else
        m_matrixIndex = g_textureMatrices.getMatrixId(m_size, isUpsideDown());
    return true;
}

void Texture::createTexture()
{
    if (const GLuint old = getId(); old != 0 && g_graphics.isAlive())
        glDeleteTextures(1, &old);
    GLuint id = 0;
    glGenTextures(1, &id);
    // The name is stored first because updateHash reads it back.
    m_id.store(id, std::memory_order_release);
    updateHash();
}

void Texture::bind()
{
    const uint32_t id = getId();
    if (id == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, id);
    notifyPainterOfBind();
}

void Texture::setUpsideDown(bool upsideDown)
{
    if (isUpsideDown() == upsideDown)
        return;
    setFlag(UpsideDown, upsideDown);
    // With no size there is no matrix to choose; setupSize picks one later from the flag just set.
    if (!m_size.isValid())
        return;
    if (m_ownMatrix)
        g_textureMatrices.setOwnMatrix(m_matrixIndex, m_size, upsideDown);
    else
        m_matrixIndex = g_textureMatrices.getMatrixId(m_size, upsideDown);
}

void Texture::useOwnMatrix()
{
    if (m_ownMatrix)
        return;
    m_ownMatrix = true;
    m_matrixIndex = g_textureMatrices.addOwnMatrix(m_size, isUpsideDown());
}

void Texture::enlargeStorage(const Size& size)
{
    if (m_id == 0 || !setupSize(size))
        return;
    bind();
    setupPixels(0, m_size, nullptr, 4, false);
}

void Texture::uploadPixels(const void* pixels, int bytesPerPixel)
{
    if (m_id == 0)
        return;
    bind();
    // The buffer has to hold width * height * bytesPerPixel bytes: 64x32 at 4 bytes needs 8192.
    setupPixels(0, m_size, pixels, bytesPerPixel, false);
}

void Texture::setupPixels(int level, const Size& size, const void* pixels, int bytesPerPixel, bool compress)
{
    GLenum format = 0;
    GLint internalFormat = GL_R8;
    switch (bytesPerPixel) {
        case 1: format = GL_LUMINANCE; break;
        case 2: format = GL_LUMINANCE_ALPHA; break;
        case 3:
            format = GL_RGB;
            internalFormat = GL_RGB;
            break;
        case 4:
            format = GL_RGBA;
            internalFormat = GL_RGBA;
            break;
        default: break;
    }
    if (compress)
        internalFormat = GL_COMPRESSED_RGBA;
    // Rows are tightly packed. With GL's default alignment of 4, a 3 pixel wide RGB row of 9 bytes
    // would be read as 12 and the following rows would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, size.width(), size.height(), 0, format, GL_UNSIGNED_BYTE,
                 pixels);
}

void Texture::setupWrap()
{
    const GLint mode = isRepeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

void Texture::setupFilters()
{
    if (m_id == 0)
        return;
    GLint minFilter;
    if (isSmooth())
        minFilter = hasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    else
        minFilter = hasMipmaps() ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    // Magnification reads level 0, so it has no mipmap variants.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, isSmooth() ? GL_LINEAR : GL_NEAREST);
}

void Texture::setSmooth(bool smooth)
{
    // setFlag returns the old state, so asking for the current smoothing ends here without a
    // rebind or an atlas removal.
    if (setFlag(Smooth, smooth) == smooth)
        return;
    if (m_id == 0)
        return; // a later upload applies the filters
    // The region was placed under the former smoothing, hence !smooth in the removal.
    auto apply = [this, smooth] {
        if (m_id == 0)
            return;
        if (canCacheInAtlas()) {
            // The atlas layers filter by themselves: leave the set that held the texture so
            // the next replay offers it again under the new smoothing.
            removeTextureFromAtlases(getId(), !smooth);
            // The region object lives on in the atlas and may be given to another texture, so this
            // one must not keep pointing at it.
            setAtlasSlot(0, nullptr);
            setAtlasSlot(1, nullptr);
            return;
        }
        bind();
        setupFilters();
    };
    if (onMainThread()) {
        apply();
    } else if (auto self = weak_from_this().lock()) {
        // The lambda holds a bare this; self keeps the texture alive until the task has run.
        g_mainDispatcher.addEvent([self, apply] { apply(); });
    }
}

void Texture::setRepeat(bool repeat)
{
    if (setFlag(Repeat, repeat) == repeat)
        return;
    if (m_id == 0)
        return;
    if (onMainThread()) {
        bind();
        setupWrap();
    } else if (auto self = weak_from_this().lock()) {
        g_mainDispatcher.addEvent([self] {
            self->bind();
            self->setupWrap();
        });
    }
}
