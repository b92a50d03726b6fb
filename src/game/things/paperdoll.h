#pragma once

// Paperdoll: an outfit-like overlay drawn with a creature, in the creature's direction, with
// optional addons and colour masks, per-direction offsets and an "on top" choice, separately
// for the mounted and the unmounted creature. g_paperdolls: the registry of definitions by id.
//
// Threads: created, configured and attached on the logic-and-draw thread. Drawing runs there
// (the map pass) and in the draw tasks it waits for (light and UI passes); only the map pass
// moves the paperdoll's own animation on, the others compute their phase without writing.
// Settings change only while no draw task runs.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/values/position.h"
#include "lua/luaobject.h"
#include "util/color.h"
#include "util/geometry.h"

#include <absl/container/flat_hash_map.h>

class LightSink;
class Outfit;
class PainterShaderProgram;
class Paperdoll;
using PaperdollPtr = std::shared_ptr<Paperdoll>;

class Paperdoll : public LuaObject
{
public:
    // Drawn in the creature's pass above (onTop) or below it, moved up-left by the offset.
    // The setters take 16-bit offsets at most: 16-bit fields keep the eight entries in one
    // cache line with the other values a draw reads.
    struct DirEntry
    {
        bool onTop = true;
        int16_t x = 0;
        int16_t y = 0;
    };

    Paperdoll();
    ~Paperdoll() override;
    Paperdoll& operator=(const Paperdoll&) = delete;

    // A new paperdoll with this one's values and a fields table of its own holding copies of
    // this one's Lua fields; its animation starts anew.
    PaperdollPtr clone() const;

    uint16_t getId() const { return m_id; }
    void setId(uint16_t id) { m_id = id; }
    uint16_t getThingId() const { return m_thingId; }
    void setThingId(uint16_t thingId);

    // Factor x stored as trunc(x * 100) within 0..255 (NaN and negatives 0).
    void setSpeed(float speed);
    float getSpeed() const { return m_speed / 100.0f; }
    // Factor x stored as percent within 0..100 (NaN and negatives 0).
    void setOpacity(float opacity);
    uint8_t getOpacity() const { return m_opacity; }
    // Multiplies the drawing scale while the paperdoll draws.
    void setSizeFactor(float factor) { m_sizeFactor = factor; }
    float getSizeFactor() const { return m_sizeFactor; }
    // Lower draws first; takes effect for later attachments.
    void setPriority(uint8_t priority) { m_priority = priority; }
    uint8_t getPriority() const { return m_priority; }

    void setOnTop(bool onTop);
    void setOffset(int16_t x, int16_t y);
    void setMountOffset(int16_t x, int16_t y);
    // Directions: the four main ones; diagonals count as the main direction a creature shows
    // for them; 8 and above are refused with a warning.
    void setDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop);
    void setMountDirOffset(Lmr::Direction direction, int8_t x, int8_t y, bool onTop);
    void setOnTopByDir(Lmr::Direction direction, bool onTop);
    void setMountOnTopByDir(Lmr::Direction direction, bool onTop);
    const DirEntry& getDirEntry(bool mounted, Lmr::Direction direction) const;

    // The named program of the shader manager; an unknown name leaves none.
    void setShader(std::string_view name);
    const std::shared_ptr<PainterShaderProgram>& getShader() const { return m_shader; }
    void setCanDrawOnUI(bool can) { m_canDrawOnUI = can; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setOnlyAddon(bool only) { m_onlyAddon = only; }
    bool isOnlyAddon() const { return m_onlyAddon; }
    void setAddons(uint32_t addons) { m_addons = addons; }
    void setAddon(uint32_t mask) { m_addons |= mask; }
    void removeAddon(uint32_t mask) { m_addons &= ~mask; }
    bool hasAddon(uint32_t mask) const { return (m_addons & mask) == mask; }
    uint32_t getAddons() const { return m_addons; }
    void setUseMountPattern(bool use) { m_useMountPattern = use; }
    bool isUsingMountPattern() const { return m_useMountPattern; }
    void setShowOnMount(bool show) { m_showOnMount = show; }
    bool isShowingOnMount() const { return m_showOnMount; }

    void setColor(uint8_t color);
    void setHeadColor(uint8_t color) { m_headColor = color; }
    void setBodyColor(uint8_t color) { m_bodyColor = color; }
    void setLegsColor(uint8_t color) { m_legsColor = color; }
    void setFeetColor(uint8_t color) { m_feetColor = color; }
    uint8_t getHeadColor() const { return m_headColor; }
    uint8_t getBodyColor() const { return m_bodyColor; }
    uint8_t getLegsColor() const { return m_legsColor; }
    uint8_t getFeetColor() const { return m_feetColor; }
    void setColorByOutfit(const Outfit& outfit);
    // Back to no addons, drawn on UI, size 1 and every offset entry on top at (0, 0).
    void reset();

    // Set by the creature; diagonals collapse to a main direction, 8 and above are ignored.
    void setDirection(Lmr::Direction direction);
    Lmr::Direction getDirection() const { return m_direction; }

    // The creature thing type drawn; null without one (thing id 0, or not resolved yet).
    ThingType* getThingType() const { return m_thingType.get(); }
    // Looks the thing type up again by id (the registry does it; a reload of the thing types
    // leaves the old type alive until then).
    void setThingType(const ThingTypePtr& type) { m_thingType = type; }

    // ---- drawing ----
    // Asks the processor for the values a draw reads. The creature asks for all of its
    // paperdolls before its passes: their first reads then wait on memory together, not one
    // after the other.
    void prefetchForDraw() const
    {
        __builtin_prefetch(&m_showOnMount);
        __builtin_prefetch(&m_thingType);
        __builtin_prefetch(&m_animationStart);
    }
    // The own animation phase now; only the map pass moves the animation on.
    int getCurrentAnimationPhase();
    // Draws in the creature's pass `onTop`; with drawThings false only the light.
    void draw(const Point& dest, uint16_t animationPhase, bool mounted, bool onTop, bool drawThings, const Color& color,
              LightSink* lightView = nullptr);
    void drawLight(const Point& dest, bool mounted, LightSink* lightView);

private:
    // What a draw reads first, together: the creature offers each paperdoll to both of its
    // passes, and the pass that does not take it looks no further.
    bool m_showOnMount = true;
    bool m_canDrawOnUI = true;
    bool m_onlyAddon = false;
    bool m_useMountPattern = false;
    Lmr::Direction m_direction = Lmr::North;
    uint8_t m_opacity = 100;
    uint8_t m_speed = 100;
    uint8_t m_headColor = 0, m_bodyColor = 0, m_legsColor = 0, m_feetColor = 0;
    std::array<std::array<DirEntry, 4>, 2> m_offsets{};
    float m_sizeFactor = 1.0f;
    uint32_t m_addons = 0;
    ThingTypePtr m_thingType;
    std::shared_ptr<PainterShaderProgram> m_shader;
    // Animation start for the animator (milliseconds of g_clock); the map pass moves it.
    std::atomic<int64_t> m_animationStart{0};

    uint8_t m_priority = 1;
    uint16_t m_id = 0;
    uint16_t m_thingId = 0;
};

class PaperdollManager
{
public:
    // The new paperdoll, or null (error line) when the id is taken.
    PaperdollPtr registerPaperdoll(uint16_t id, uint16_t thingId);
    // The registered paperdoll itself with its thing type resolved, or null (error line) when
    // the id is unknown or the thing id is not a creature type.
    PaperdollPtr getById(uint16_t id);
    void remove(uint16_t id) { m_paperdolls.erase(id); }
    void clear() { m_paperdolls.clear(); }
    size_t size() const { return m_paperdolls.size(); }

private:
    absl::flat_hash_map<uint16_t, PaperdollPtr> m_paperdolls;
};

extern PaperdollManager g_paperdolls;
