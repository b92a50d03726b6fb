/*
 * Plays a list of frame textures by elapsed time, keeping in m_id the GL name of the one to bind.
 * updateAnimation moves the shared index, play count and timer under m_animationMutex, and restart
 * puts them back to the start. The frame and delay lists are filled in the constructor and emptied
 * in the destructor, so the methods between can read them without the lock. get works on the
 * caller's own index and timer and leaves the shared ones alone.
 */
#include "graphics/animatedtexture.h"

#include "app/runtime/eventdispatcher.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "util/thread.h"

AnimatedTexture::AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, std::vector<uint16_t> delays,
                                 uint16_t playCount, bool buildMipmaps, bool compress)
{
    m_animTimer.restart();
    if (!setupSize(size))
        return;
    m_frames.reserve(frames.size());
    for (const ImagePtr& image : frames)
        m_frames.push_back(std::make_shared<Texture>(image, buildMipmaps, compress));
    setFlag(HasMipmaps, buildMipmaps);
    m_delays = std::move(delays);
    // Missing delays become 0 and surplus ones go, so each frame index is valid in m_delays: 3
    // frames with one delay of 100 get 100, 0, 0.
    m_delays.resize(m_frames.size(), 0);
    m_playCount = playCount;
    m_animTimer.restart();
}

AnimatedTexture::~AnimatedTexture()
{
    m_delays.clear();
    m_frames.clear();
    m_id = 0; // borrowed from a frame, which releases its own GL texture
}

void AnimatedTexture::create()
{
    if (m_frames.empty())
        return;
    // getCurrentFrame takes the lock itself, so create must not be called with it held.
    if (getCurrentFrame()->getId() != 0)
        return;
    for (const TexturePtr& frame : m_frames)
        frame->create();
}

void AnimatedTexture::buildHardwareMipmaps()
{
    if (hasMipmaps())
        return;
    setFlag(HasMipmaps, true);
    // The event owns the texture through self, so it outlives the queued work. A texture that no
    // shared_ptr owns only gets its flag set.
    if (auto self = weak_from_this().lock()) {
        g_mainDispatcher.addEvent([self] {
            for (const TexturePtr& frame : std::static_pointer_cast<AnimatedTexture>(self)->m_frames)
                frame->buildHardwareMipmaps();
        });
    }
}

void AnimatedTexture::setSmooth(bool smooth)
{
    setFlag(Smooth, smooth);
    if (auto self = weak_from_this().lock()) {
        g_mainDispatcher.addEvent([self, smooth] {
            for (const TexturePtr& frame : std::static_pointer_cast<AnimatedTexture>(self)->m_frames)
                frame->setSmooth(smooth);
        });
    }
}

void AnimatedTexture::setRepeat(bool repeat)
{
    setFlag(Repeat, repeat);
    if (auto self = weak_from_this().lock()) {
        g_mainDispatcher.addEvent([self, repeat] {
            for (const TexturePtr& frame : std::static_pointer_cast<AnimatedTexture>(self)->m_frames)
                frame->setRepeat(repeat);
        });
    }
}

void AnimatedTexture::enableAtlasCache()
{
    for (const TexturePtr& frame : m_frames)
        frame->enableAtlasCache();
}

void AnimatedTexture::updateAnimation()
{
    if (m_frames.empty())
        return; // refused size: never indexed
    const bool mainThread = getThreadId() == g_mainThreadId;
    bool changed = false;
    {
        std::lock_guard lock(m_animationMutex);
        if (m_animTimer.isStopped())
            return;
        // The mirrored id tells whether the frames reached the GPU (only the main thread
        // writes it); other threads look at the frame itself.
        const uint32_t frameId = m_frames[m_currentFrame]->getId();
        if (mainThread ? m_id != 0 : frameId != 0) {
            if (m_animTimer.ticksElapsed() < m_delays[m_currentFrame]) {
                // Not due; the main thread still catches up with a step made on another thread.
                if (!mainThread || m_id == frameId)
                    return;
            } else {
                // The restart drops any excess time: with a delay of 100, both 100 and 350 elapsed
                // ticks move one frame.
                m_animTimer.restart();
                if (++m_currentFrame >= m_frames.size()) {
                    m_currentFrame = 0;
                    // A play count of 0 skips the counting and loops on. With 3 frames and 2
                    // plays, the sixth step wraps to frame 0, makes m_currentPlay 2 and stops the
                    // timer.
                    if (m_playCount != 0 && ++m_currentPlay == m_playCount)
                        m_animTimer.stop();
                }
            }
        }
        changed = true;
        if (mainThread) {
            // Read again, since frameId belongs to the frame before the step.
            m_id = m_frames[m_currentFrame]->getId();
            updateHash();
        }
    }
    // Asked for after the lock is released, so the pool is not called with it held.
    if (changed)
        g_drawPool.repaint(m_onMap ? DrawPoolType::Map : DrawPoolType::Foreground);
}

TexturePtr AnimatedTexture::get(uint32_t& frame, Timer& timer)
{
    if (m_frames.empty())
        return nullptr;
    // An index kept from a longer animation starts over at 0 instead of reading past the end.
    if (frame >= m_frames.size())
        frame = 0;
    if (timer.ticksElapsed() >= m_delays[frame]) {
        timer.restart();
        if (++frame >= m_frames.size())
            frame = 0;
    }
    return m_frames[frame];
}

TexturePtr AnimatedTexture::getCurrentFrame() const
{
    if (m_frames.empty())
        return nullptr;
    std::lock_guard lock(m_animationMutex);
    return m_frames[m_currentFrame];
}

void AnimatedTexture::restart()
{
    std::lock_guard lock(m_animationMutex);
    m_currentFrame = 0;
    m_currentPlay = 0;
    m_animTimer.restart();
}

uint32_t AnimatedTexture::getCurrentFrameIndex() const
{
    std::lock_guard lock(m_animationMutex);
    return m_currentFrame;
}

uint32_t AnimatedTexture::getCurrentPlay() const
{
    std::lock_guard lock(m_animationMutex);
    return m_currentPlay;
}

bool AnimatedTexture::isFinished() const
{
    std::lock_guard lock(m_animationMutex);
    return m_animTimer.isStopped();
}
