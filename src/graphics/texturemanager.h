#pragma once

// TextureManager (g_textures): the one loader and cache of textures by resource path, the
// owner of every animated texture it made (advanced from the main loop's "TexturePoll"), the
// live reload of changed files, and the table of texture-coordinate matrices.
//
// Threads: getTexture, loadTexture, preload, clearCache and sweepCache run on the logic
// thread (or loaders on the pool); poll and the live-reload pass on the main thread. One
// reader/writer lock orders them: lookups, the poll and the reload pass share it, inserts,
// registrations, clearing and the sweep hold it alone. Decoding happens outside the lock.

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/declarations.h"
#include "util/geometry.h"

class AnimatedTexture;
class Matrix3;
class ScheduledEvent;
struct PixelImage;

// The window's decoder of cursor and icon files (the first picture and, for an animation, its
// frames); null when the file cannot be read or decoded. `TextureManager::init` installs it
// with g_window.setImageLoader.
std::shared_ptr<PixelImage> loadWindowImage(const std::string& file);

class TextureManager
{
public:
    // Graphics start-up: makes the empty texture and installs the window's image decoder
    // (cursor and icon files).
    void init();
    // Graphics shut-down: stops live reload, drops the cache, the animated list and the
    // matrices.
    void terminate();

    // The texture of a file, from the cache or decoded and cached ("Unable to load texture"
    // logged for a file that cannot be read); null when it is no image.
    TexturePtr getTexture(const std::string& fileName, bool smooth = false);
    void preload(const std::string& fileName, bool smooth = false) { (void)getTexture(fileName, smooth); }
    // Decodes an image file held in memory (PNG/APNG, JPEG, GIF); not cached.
    TexturePtr loadTexture(std::string_view bytes);
    void clearCache();
    // Reloads changed cached files every second on the main thread, from now until terminate.
    void liveReload();
    // One live-reload pass (what the cycle event runs).
    void reloadChangedFiles();
    // Advances the animated textures, at most once every 16 ms of clock time (main thread).
    void poll();
    // Clock milliseconds of the next poll that has an animation to advance; INT64_MAX when no
    // animated texture is running (main thread).
    int64_t nextPollMillis() const;
    // Drops cached textures that only the cache holds and nobody fetched for 25 minutes;
    // returns how many.
    size_t sweepCache();

    uint16_t getMatrixId(const Size& size, bool upsideDown);
    const Matrix3* getMatrix(uint16_t index);

    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }
    size_t getCacheSize() const;
    size_t getAnimatedCount() const;
    bool isLiveReloading() const { return m_liveReloadEvent != nullptr; }

    static constexpr int64_t kPollIntervalMs = 16;
    static constexpr int64_t kUnusedTimeoutMs = 1500000;

private:
    void registerAnimated(const std::shared_ptr<AnimatedTexture>& texture);

    absl::flat_hash_map<std::string, TexturePtr> m_cache;
    std::vector<std::shared_ptr<AnimatedTexture>> m_animatedTextures;
    TexturePtr m_emptyTexture;
    std::shared_ptr<ScheduledEvent> m_liveReloadEvent;
    mutable std::shared_mutex m_mutex;
    int64_t m_lastPoll = 0;
};

extern TextureManager g_textures;
