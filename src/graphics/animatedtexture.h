#pragma once

// AnimatedTexture: a texture made of frame textures, each shown for its own delay, looping
// endlessly or a set number of times. Whoever binds it gets the current frame's GL name: its
// own id only mirrors that name (0 until the frames are created and the main-thread poll ran).
//
// Threads: the texture manager's poll steps it on the main thread; a particle may step its
// own texture from the logic thread. One small lock keeps the two steps from overlapping, and
// only the main thread writes the mirrored id (it is what the render thread binds). The
// setters change the flags at once and post the frames' GL work to the main thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "app/runtime/timer.h"
#include "graphics/texture.h"

class AnimatedTexture;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

class AnimatedTexture : public Texture
{
public:
    // A size the card refuses gives no frames: nothing is drawn, stepped or created.
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, std::vector<uint16_t> delays,
                    uint16_t playCount, bool buildMipmaps = false, bool compress = false);
    ~AnimatedTexture() override;

    void create() override;
    void buildHardwareMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimatedTexture() const override { return true; }
    void enableAtlasCache() override;

    // Steps to the next frame once the current one's delay has passed (at most one frame per
    // call) and asks the pool it is shown in to repaint.
    void updateAnimation();
    // The frame for a user that keeps its own index and timer (no play count, never stops).
    TexturePtr get(uint32_t& frame, Timer& timer);
    // Null when there are no frames.
    TexturePtr getCurrentFrame() const;
    // Back to frame 0, play 0, running.
    void restart();

    bool isOnMap() const { return m_onMap; }
    void setOnMap(bool onMap) { m_onMap = onMap; }
    size_t getFrameCount() const { return m_frames.size(); }
    const std::vector<TexturePtr>& getFrames() const { return m_frames; }
    uint32_t getCurrentFrameIndex() const;
    uint32_t getCurrentPlay() const;
    uint32_t getPlayCount() const { return m_playCount; }
    bool isFinished() const;

private:
    std::vector<TexturePtr> m_frames;
    std::vector<uint16_t> m_delays;
    mutable std::mutex m_animationMutex; // current frame, play and timer
    uint32_t m_currentFrame = 0;
    uint32_t m_currentPlay = 0;
    uint32_t m_playCount = 0;
    Timer m_animTimer;
    bool m_onMap = false;
};
