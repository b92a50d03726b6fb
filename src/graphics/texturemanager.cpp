/*
 * Turns a resource path into a shared texture: the resolved path is looked up under the shared
 * lock, and on a miss the file is read and decoded with no lock held, then inserted under the
 * exclusive one. Decoding tries PNG, then JPEG, then GIF, and a picture with several frames also
 * joins the animated list that the poll walks. Live reload uploads new pixels into the same
 * texture objects, so holders need not fetch them again.
 */
#include "graphics/texturemanager.h"

#include <mutex>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/scheduledevent.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/animatedtexture.h"
#include "graphics/image.h"
#include "graphics/pngcodec.h"
#include "graphics/texture.h"
#include "graphics/texturematrices.h"
#include "platform/window/platformwindow.h"
#include "util/time.h"

#include <sstream>

TextureManager g_textures;

namespace {

constexpr std::string_view kDownloadsPrefix = "/downloads/";

} // namespace

PixelImagePtr loadWindowImage(const std::string& file)
{
    ImagePtr image;
    try {
        image = Image::load(file);
    } catch (const std::exception&) {
        return nullptr;
    }
    // Only four-channel pictures pass, since the result is declared with 4 channels below.
    if (!image || image->getBpp() != 4)
        return nullptr;
    auto out = std::make_shared<PixelImage>();
    out->size = image->getSize();
    out->channels = 4;
    out->pixels = image->getPixels();
    for (const Image::Frame& frame : image->getFrames())
        out->frames.push_back({frame.image->getSize(), frame.image->getPixels(), frame.delay});
    return out;
}

void TextureManager::init()
{
    m_emptyTexture = std::make_shared<Texture>();
    g_window->setImageLoader(loadWindowImage);
}

void TextureManager::terminate()
{
    // The cycle event captures this, so it is cancelled before the cache it walks is emptied.
    if (m_liveReloadEvent) {
        m_liveReloadEvent->cancel();
        m_liveReloadEvent.reset();
    }
    {
        std::unique_lock lock(m_mutex);
        m_cache.clear();
        m_animatedTextures.clear();
    }
    // The matrix table stays: textures that outlive graphics keep valid indexes.
    m_emptyTexture.reset();
}

TexturePtr TextureManager::getTexture(const std::string& fileName, bool smooth)
{
    // The key holds the path but not the filter, so both smooth values share one entry.
    const std::string key = g_resources.resolvePath(fileName);
    TexturePtr texture;
    {
        std::shared_lock lock(m_mutex);
        if (auto it = m_cache.find(key); it != m_cache.end())
            texture = it->second;
    }

    if (key.starts_with(kDownloadsPrefix)) {
        // Downloaded files are decoded on every request and never cached.
        if (DownloadedFilePtr file = g_resources.getDownloadedFile(key.substr(kDownloadsPrefix.size())))
            texture = loadTexture(*file);
    }

    // Two threads that miss the same key may both decode it; the later insert replaces the entry,
    // and the earlier caller's texture lives on through its own pointer. A failed load stores
    // nothing, so the next request tries the file again.
    if (!texture) {
        try {
            const std::string bytes = g_resources.readFileContents(g_resources.guessFilePath(key, "png"));
            texture = loadTexture(bytes);
        } catch (const std::exception& e) {
            g_logger.error("Unable to load texture '{}': {}", fileName, e.what());
        }
        if (texture) {
            texture->setLoadTime(stdext::time());
            texture->enableAtlasCache();
            std::unique_lock lock(m_mutex);
            m_cache[key] = texture;
        }
    }

    if (texture) {
        texture->touch();
        // This changes the shared object: the last requested filter applies to every holder of the
        // texture.
        if (texture->isSmooth() != smooth)
            texture->setSmooth(smooth);
    }
    return texture;
}

void TextureManager::registerAnimated(const std::shared_ptr<AnimatedTexture>& texture)
{
    // Takes the lock exclusively, and the mutex is not recursive, so loadTexture must be called
    // without holding it.
    std::unique_lock lock(m_mutex);
    m_animatedTextures.push_back(texture);
}

TexturePtr TextureManager::loadTexture(std::string_view bytes)
{
    {
        std::istringstream stream{std::string(bytes)};
        DecodedPng png;
        if (decodePng(stream, png) == 0) {
            const Size size(int(png.width), int(png.height));
            const size_t canvas = size_t(png.width) * png.height * 4;
            const uint32_t first = png.firstFrameHidden;
            // Counts the frames to show, leaving out a hidden first one: with frameCount 5,
            // firstFrameHidden 1 and numFrames 4, n is 4 and canvases 1 to 4 are used.
            const uint32_t n = first >= png.frameCount ? 0 : std::min(png.frameCount - first, png.numFrames);
            TexturePtr result;
            if (n > 1 && png.delays) {
                std::vector<ImagePtr> frames;
                frames.reserve(n);
                for (uint32_t i = 0; i < n; ++i)
                    frames.push_back(std::make_shared<Image>(size, 4, png.pixels + size_t(first + i) * canvas));
                // The play count is clamped before narrowing: 70000 becomes 65535, where a bare
                // cast would wrap it to 4464.
                auto animated = std::make_shared<AnimatedTexture>(size, frames,
                                                                  std::vector<uint16_t>(png.delays, png.delays + n),
                                                                  uint16_t(std::min<uint32_t>(png.numPlays, 65535)));
                registerAnimated(animated);
                result = animated;
            } else {
                // A still picture skips the hidden canvas if another follows: with
                // firstFrameHidden 1, two canvases give index 1, a single one gives 0.
                const uint32_t own = first >= png.frameCount ? 0 : first;
                result = std::make_shared<Texture>(std::make_shared<Image>(size, 4, png.pixels + size_t(own) * canvas));
            }
            // Released only after the images have been built from its pixel buffer.
            releaseDecodedPng(png);
            return result;
        }
    }

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ImagePtr image = Image::loadJpeg(data, bytes.size());
    if (!image)
        image = Image::loadGif(data, bytes.size());
    if (!image)
        return nullptr;
    if (image->isAnimated()) {
        std::vector<ImagePtr> frames;
        std::vector<uint16_t> delays;
        for (const Image::Frame& frame : image->getFrames()) {
            frames.push_back(frame.image);
            delays.push_back(frame.delay);
        }
        auto animated = std::make_shared<AnimatedTexture>(image->getSize(), frames, std::move(delays),
                                                          image->getLoopCount());
        registerAnimated(animated);
        return animated;
    }
    return std::make_shared<Texture>(image);
}

void TextureManager::clearCache()
{
    // Textures held elsewhere survive, but animated ones dropped from the list are no longer
    // advanced by poll.
    std::unique_lock lock(m_mutex);
    m_animatedTextures.clear();
    m_cache.clear();
}

void TextureManager::liveReload()
{
    // A second call keeps the running event, so there is one pass per second however often this is
    // called.
    if (m_liveReloadEvent)
        return;
    m_liveReloadEvent = g_mainDispatcher.cycleEvent([this] { reloadChangedFiles(); }, 1000);
}

void TextureManager::reloadChangedFiles()
{
    // The shared lock is enough because the pass alters textures, not the map.
    std::shared_lock lock(m_mutex);
    for (const auto& [key, texture] : m_cache) {
        // Not drawn yet: the first upload will read the file's current pixels anyway.
        // Animated textures are left alone: their id is borrowed from the current frame.
        if (texture->getId() == 0 || texture->isAnimatedTexture())
            continue;
        const std::string path = g_resources.guessFilePath(key, "png");
        // Equal times count as unchanged. The load time moves only after an upload, so a file that
        // failed to decode still looks newer at the next pass.
        if (texture->getLoadTime() >= g_resources.getFileTime(path))
            continue;
        ImagePtr image;
        try {
            image = Image::load(path);
        } catch (const std::exception&) {
            continue; // retried at the next pass
        }
        if (!image)
            continue;
        texture->uploadImage(image, texture->hasMipmaps(), false);
        texture->setLoadTime(stdext::time());
    }
}

void TextureManager::poll()
{
    const int64_t now = g_clock.millis();
    // With the last poll at 1000, calls up to 1015 return here and 1016 advances the animations.
    if (now - m_lastPoll < kPollIntervalMs)
        return;
    m_lastPoll = now;
    std::shared_lock lock(m_mutex);
    for (const auto& animated : m_animatedTextures)
        animated->updateAnimation();
}

int64_t TextureManager::nextPollMillis() const
{
    std::shared_lock lock(m_mutex);
    // One unfinished animation is enough, as all of them advance in the same poll.
    for (const auto& animated : m_animatedTextures)
        if (!animated->isFinished())
            return m_lastPoll + kPollIntervalMs;
    return INT64_MAX;
}

size_t TextureManager::sweepCache()
{
    // The exclusive lock keeps getTexture from copying a pointer between the count check and the
    // erase. A cached animated texture is also held by the animated list, so its count is at least
    // 2 and it stays until the cache is cleared.
    std::unique_lock lock(m_mutex);
    return absl::erase_if(m_cache, [](const auto& entry) {
        return entry.second.use_count() == 1 && entry.second->getIdleTime() > kUnusedTimeoutMs;
    });
}

uint16_t TextureManager::getMatrixId(const Size& size, bool upsideDown)
{
    return g_textureMatrices.getMatrixId(size, upsideDown);
}

const Matrix3* TextureManager::getMatrix(uint16_t index) { return g_textureMatrices.getMatrix(index); }

size_t TextureManager::getCacheSize() const
{
    std::shared_lock lock(m_mutex);
    return m_cache.size();
}

size_t TextureManager::getAnimatedCount() const
{
    std::shared_lock lock(m_mutex);
    return m_animatedTextures.size();
}
