#pragma once

// A decoration that an owner (a thing or a tile) draws under or over itself: a thing type or an
// image, with per-direction offsets, speed, opacity, a loop count, a lifetime, a light, a
// shader, three oscillations (bounce, pulse, fade), a glide and child effects.
//
// Threads: created, configured and attached on the logic-and-draw thread. Drawing runs there
// (the map pass) and in the parallel draw tasks it waits for (light, foreground and UI passes),
// all at once. The animation state (phase start, last phase, loop count, texture frame) is
// atomic: only the pass that owns the animation advances it (the map pass, or the UI pass for
// an effect the map has not drawn lately); the others compute their phase from it without
// writing. Everything else changes only while no draw task runs.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/values/position.h"
#include "game/things/outfit.h"
#include "game/things/thingtype.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "util/geometry.h"

class LightSink;
class PainterShaderProgram;
class Texture;

class AttachedEffect : public LuaObject
{
public:
    // Drawn under (onTop false) or over the owner, moved up-left by the offset.
    struct DirEntry
    {
        bool onTop = false;
        int32_t x = 0;
        int32_t y = 0;
    };
    // A triangle wave between minimum and minimum + height; speed in hundredths (larger is slower).
    struct Oscillation
    {
        uint8_t minimum = 0;
        uint8_t height = 0;
        uint16_t speed = 0;
        Timer timer;
        bool active() const { return height > 0 && speed > 0; }
    };

    AttachedEffect();
    ~AttachedEffect() override;
    AttachedEffect& operator=(const AttachedEffect&) = delete;

    // An effect showing that thing type; empty (with an error line) for category 4 or more,
    // id 0 or an id past the category's types.
    static AttachedEffectPtr create(uint16_t thingId, ThingCategory category);
    // A new instance with this one's settings, the same children, shader and Lua fields table,
    // its animation restarted and its image loaded again.
    AttachedEffectPtr clone() const;

    // ---- registry set-up (templates) ----
    void setId(uint16_t id) { m_cfg.id = id; }
    void setName(const std::string& name) { m_cfg.name = name; }
    const std::string& getName() const { return m_cfg.name; }
    void setThing(uint16_t thingId, ThingCategory category);
    // Loads the image through the texture cache; an image that does not load leaves no texture.
    void setTexture(const std::string& path, bool smooth);
    const std::string& getTexturePath() const { return m_cfg.texturePath; }
    const TexturePtr& getTexture() const { return m_cfg.texture; }

    // ---- settings (Lua) ----
    uint16_t getId() const { return m_cfg.id; }
    uint16_t getThingId() const { return m_cfg.thingId; }
    ThingCategory getCategory() const { return m_cfg.category; }
    // Factor x stored as trunc(x * 100) within 0..255 (NaN and negatives 0).
    void setSpeed(float speed);
    float getSpeed() const { return m_cfg.speed / 100.0f; }
    // Factor x stored as percent within 0..100 (NaN and negatives 0).
    void setOpacity(float opacity);
    uint8_t getOpacity() const { return m_cfg.opacity; }
    void setLoop(int8_t loop) { m_loop.store(loop, std::memory_order_relaxed); }
    int8_t getLoop() const { return m_loop.load(std::memory_order_relaxed); }
    // Orders past the last one are taken as the last one.
    void setDrawOrder(uint8_t order);
    DrawOrder getDrawOrder() const { return m_cfg.drawOrder; }
    void setDuration(uint16_t duration) { m_cfg.duration = duration; }
    uint16_t getDuration() const { return m_cfg.duration; }
    void setHideOwner(bool hide) { m_cfg.hideOwner = hide; }
    bool isHidingOwner() const { return m_cfg.hideOwner; }
    void setTransform(bool transform) { m_cfg.transform = transform; }
    bool isTransform() const { return m_cfg.transform; }
    void setCanDrawOnUI(bool can) { m_cfg.canDrawOnUI = can; }
    bool canDrawOnUI() const { return m_cfg.canDrawOnUI; }
    void setDisableWalkAnimation(bool disable) { m_cfg.disableWalkAnimation = disable; }
    bool isDisableWalkAnimation() const { return m_cfg.disableWalkAnimation; }
    void setPermanent(bool permanent) { m_cfg.permanent = permanent; }
    bool isPermanent() const { return m_cfg.permanent; }
    void setFollowOwner(bool follow) { m_cfg.followOwner = follow; }
    bool isFollowingOwner() const { return m_cfg.followOwner; }
    void setOwnerOutfit(const Outfit& outfit) { m_cfg.ownerOutfit = outfit; }
    const Outfit& getOwnerOutfit() const { return m_cfg.ownerOutfit; }
    void setLight(const Light& light) { m_cfg.light = light; }
    const Light& getLight() const { return m_cfg.light; }
    void setSize(const Size& size) { m_cfg.size = size; }
    const Size& getSize() const { return m_cfg.size; }
    // Directions past north-west are taken as north-west.
    void setDirection(Lmr::Direction direction);
    Lmr::Direction getDirection() const { return m_cfg.direction; }
    void setOnTop(bool onTop);
    void setOffset(int16_t x, int16_t y);
    void setOnTopByDir(Lmr::Direction direction, bool onTop);
    void setDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop);
    const DirEntry& getDirEntry(Lmr::Direction direction) const { return m_cfg.dirs[direction > 7 ? 7 : direction]; }
    void setBounce(uint8_t minimum, uint8_t height, uint16_t speed);
    void setPulse(uint8_t minimum, uint8_t height, uint16_t speed);
    void setFade(uint8_t minimum, uint8_t height, uint16_t speed);
    // The named program of the shader manager; an unknown name leaves none.
    void setShader(std::string_view name);
    const std::shared_ptr<PainterShaderProgram>& getShader() const { return m_cfg.shader; }
    // Glides by the distance between the positions (in sprites) over the duration.
    void move(const Position& from, const Position& to);
    const Point& getMoveOffset() const { return m_cfg.moveOffset; }
    // Appends a child drawn with this effect; a child whose subtree holds this effect is
    // refused with an error line (it would draw and copy itself for ever).
    void attachEffect(const AttachedEffectPtr& child);
    const std::vector<AttachedEffectPtr>& getChildren() const { return m_cfg.children; }

    // ---- drawing ----
    // The thing type shown; null without one. An id that is not a thing type logs once.
    ThingType* getThingType() const;
    // The phase (or image frame) now, advancing the animation when the calling pass owns it.
    int getCurrentAnimationPhase();
    // Draws the effect and its children; with drawThing false only their lights.
    void draw(const Point& dest, bool onTop, LightSink* lightView, bool drawThing = true);
    void drawLight(const Point& dest, LightSink* lightView);
    // The oscillation's value now at drawing scale `scale`.
    static int oscillationValue(const Oscillation& o, float scale);
    uint8_t getLastPhase() const { return m_lastPhase.load(std::memory_order_relaxed); }
    int64_t getAnimationStart() const { return m_animationStart.load(std::memory_order_relaxed); }

private:
    struct AnimationView
    {
        int64_t start;
        uint32_t frame;
    };
    bool ownsAnimation(DrawPoolType pass) const;
    int computePhase(ThingType* type, AnimationView& view) const;
    void restartAnimation();
    bool holdsInSubtree(const AttachedEffect* effect) const;

    // Settings: copied as a whole by clone, changed only while no draw task runs.
    struct Settings
    {
        uint8_t speed = 100;
        uint8_t opacity = 100;
        DrawOrder drawOrder = DrawOrder::Third;
        uint16_t id = 0;
        uint16_t duration = 0;
        bool hideOwner = false;
        bool transform = false;
        bool canDrawOnUI = true;
        bool disableWalkAnimation = false;
        bool permanent = false;
        bool smooth = true;
        bool followOwner = false;
        Outfit ownerOutfit;
        Light light;
        uint16_t thingId = 0;
        ThingCategory category = ThingInvalidCategory;
        Size size{-1, -1};
        Lmr::Direction direction = Lmr::North;
        std::array<DirEntry, 8> dirs{};
        std::string texturePath;
        Oscillation bounce, pulse, fade;
        std::shared_ptr<PainterShaderProgram> shader;
        TexturePtr texture;
        std::string name;
        std::vector<AttachedEffectPtr> children;
        Point moveOffset;
    };
    Settings m_cfg;

    // Animation state, shared by the draw passes (see the top of this file).
    std::atomic<int8_t> m_loop{-1};
    std::atomic<uint8_t> m_lastPhase{0};
    std::atomic<uint32_t> m_frame{0};
    std::atomic<int64_t> m_animationStart{0};
    std::atomic<int64_t> m_lastMapDraw{-1'000'000'000};
    mutable std::atomic<bool> m_invalidThingLogged{false};
};
