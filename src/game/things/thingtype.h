#pragma once

// The appearance and static properties of one id of one category (item, creature outfit,
// effect, missile). Created and filled once by a loader on the logic thread; afterwards only
// the pathable bit, the texture state, the opaque mark and the last-use timer change. The
// texture state is also written by worker threads while a texture is built.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/things/phasetimeline.h"
#include "lua/luaobject.h"
#include "util/color.h"
#include "util/geometry.h"
#include "util/sharedsnapshot.h"

class FileStream;
class LUMLNode;
class Texture;

namespace lumaris::protobuf::appearances {
class Appearance;
class AppearanceFlags;
} // namespace lumaris::protobuf::appearances

enum ThingCategory : uint8_t
{
    ThingCategoryItem = 0,
    ThingCategoryCreature = 1,
    ThingCategoryEffect = 2,
    ThingCategoryMissile = 3,
    ThingInvalidCategory = 4,
};

// "item", "creature", "effect", "missile"; "unknown" for anything else.
const char* categoryName(uint8_t category);

// Attribute codes of the thing-type file after translation by client version.
enum ThingAttr : uint8_t
{
    ThingAttrGround = 0,
    ThingAttrWritable = 8,
    ThingAttrWritableOnce = 9,
    ThingAttrLight = 21,
    ThingAttrDisplacement = 24,
    ThingAttrElevation = 25,
    ThingAttrMinimapColor = 28,
    ThingAttrLensHelp = 29,
    ThingAttrCloth = 32,
    ThingAttrMarket = 33,
    ThingAttrDefaultAction = 251,
    ThingAttrFloorChange = 252,
    ThingAttrNoMoveAnimation = 253,
    ThingAttrChargeable = 254,
    ThingLastAttr = 255,
};

// Bits of the flag set; each attribute code maps to at most one of them.
enum ThingFlag : uint8_t
{
    FlagGround = 0,
    FlagGroundBorder,
    FlagOnBottom,
    FlagOnTop,
    FlagContainer,
    FlagStackable,
    FlagForceUse,
    FlagMultiUse,
    FlagWritable,
    FlagChargeable,
    FlagWritableOnce,
    FlagFluidContainer,
    FlagSplash,
    FlagNotWalkable,
    FlagNotMoveable,
    FlagBlockProjectile,
    FlagNotPathable,
    FlagPickupable,
    FlagHangable,
    FlagHookSouth,
    FlagHookEast,
    FlagRotateable,
    FlagLight,
    FlagDontHide,
    FlagTranslucent,
    FlagDisplacement,
    FlagElevation,
    FlagLyingCorpse,
    FlagAnimateAlways,
    FlagMinimapColor,
    FlagLensHelp,
    FlagFullGround,
    FlagIgnoreLook,
    FlagCloth,
    FlagMarket,
    FlagUsable,
    FlagWrapable,
    FlagUnwrapable,
    FlagWearOut,
    FlagClockExpire,
    FlagExpire,
    FlagExpireStop,
    FlagPodium,
    FlagTopEffect,
    FlagDefaultAction,
    FlagDecoKit,
    FlagNpcSaleData,
    FlagAmmo,
    FlagFloorChange,
    FlagDualWield,
    FlagSkillWheelGem,
    FlagProficiency,
    FlagImbuable,
};

// Default action of an item.
enum PLAYER_ACTION : uint8_t
{
    PLAYER_ACTION_NONE = 0,
    PLAYER_ACTION_LOOK = 1,
    PLAYER_ACTION_USE = 2,
    PLAYER_ACTION_OPEN = 3,
    PLAYER_ACTION_AUTOWALK_HIGHLIGHT = 4,
};

struct MarketData
{
    std::string name;
    uint8_t category = 0;
    uint16_t requiredLevel = 0;
    uint16_t restrictVocation = 0; // bit v - 1 for vocation v
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;
};

struct NPCData
{
    std::string name;
    std::string location;
    uint32_t salePrice = 0;
    uint32_t buyPrice = 0;
    uint32_t currencyObjectTypeId = 0;
    std::string currencyQuestFlagDisplayName;
};

struct Light
{
    uint8_t intensity = 0;
    uint8_t color = 215;
};

// Pixel bounds of one frame of a phase's atlas.
struct FrameBounds
{
    Rect drawnRect;    // smallest rectangle of the frame's visible pixels
    Rect frameRect;    // the frame's whole cell area
    Point drawnOffset; // drawnRect top-left minus frameRect top-left
};

// One phase's atlas texture with the bounds of its frames. Built whole and then published in
// one step, so a drawing thread sees either nothing or the finished pair; never changed after.
struct PhaseTexture
{
    std::shared_ptr<Texture> texture;
    std::vector<FrameBounds> frames;
};
using PhaseTexturePtr = std::shared_ptr<const PhaseTexture>;

// The published textures of all phases, one slot per animation phase. A builder (drawing
// thread or worker) publishes a phase once; the collector drops it. Drawing threads read a
// phase through `peek`, without touching reference counts: what they get stays valid until the
// collector runs, and the collector runs on the logic thread between frames, never while the
// pools are being filled, and skips a type whose build is under way.
class PhaseTextures
{
public:
    void resize(size_t count)
    {
        m_slots = count ? std::make_unique<Slot[]>(count) : nullptr;
        m_count = count;
    }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    PhaseTexturePtr load(size_t phase) const { return m_slots[phase].owner.load(); }
    const PhaseTexture* peek(size_t phase) const { return m_slots[phase].fast.load(std::memory_order_acquire); }
    void store(size_t phase, PhaseTexturePtr texture)
    {
        const PhaseTexture* raw = texture.get();
        m_slots[phase].owner.store(std::move(texture));
        m_slots[phase].fast.store(raw, std::memory_order_release);
    }
    void clear(size_t phase)
    {
        m_slots[phase].fast.store(nullptr, std::memory_order_release);
        m_slots[phase].owner.store(nullptr);
    }

private:
    struct Slot
    {
        std::atomic<const PhaseTexture*> fast{nullptr};
        SharedSnapshot<const PhaseTexture> owner;
    };
    std::unique_ptr<Slot[]> m_slots;
    size_t m_count = 0;
};

// What a thing type's drawing reports its light to; the map's light view (LightView)
// implements it, test doubles record with it.
class LightSink
{
public:
    virtual ~LightSink() = default;
    virtual void addLightSource(const Point& position, const Light& light, float brightness) = 0;
};

// The flag-set bit of an attribute code; -1 for codes without one.
constexpr int thingFlagOfAttr(uint8_t attr)
{
    if (attr <= 8)
        return attr;
    if (attr <= 36)
        return attr + 1;
    if (attr == 37)
        return FlagTopEffect;
    if (attr >= 39 && attr <= 43)
        return attr - 1;
    switch (attr) {
        case 44: return FlagDecoKit;
        case 251: return FlagDefaultAction;
        case 252: return FlagFloorChange;
        case 254: return FlagChargeable;
        default: return -1;
    }
}

class ThingType : public LuaObject
{
public:
    ThingType();
    ~ThingType() override;

    // Mask of the attribute's flag bit (0 for codes without one).
    static uint64_t flagOfAttr(uint8_t attr)
    {
        const int bit = thingFlagOfAttr(attr);
        return bit < 0 ? 0 : uint64_t(1) << bit;
    }

    // ---- readers ----
    // One record of the thing-type file; throws stdext::exception on corrupt or short data.
    void unserialize(uint16_t id, ThingCategory category, FileStream& in);
    void unserializeAppearance(uint16_t id, ThingCategory category,
                               const lumaris::protobuf::appearances::Appearance& appearance);
    // Only sets bits and values, never clears: it may work on top of the thing-type file.
    void applyAppearanceFlags(const lumaris::protobuf::appearances::AppearanceFlags& flags);
    // The settings of one thing of the LUML override file.
    void unserializeLuml(const LUMLNode& node);

    // ---- accessors ----
    uint16_t getId() const { return m_id; }
    ThingCategory getCategory() const { return m_category; }
    bool isNull() const { return m_null; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint8_t getRealSize() const { return m_realSize; }
    uint8_t getLayers() const { return m_layers; }
    uint8_t getNumPatternX() const { return m_numPatternX; }
    uint8_t getNumPatternY() const { return m_numPatternY; }
    uint8_t getNumPatternZ() const { return m_numPatternZ; }
    int getAnimationPhases() const { return m_animator ? m_animator->getPhaseCount() : m_animationPhases; }
    int getIdleAnimationPhases() const;
    const Point& getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    uint8_t getElevation() const { return m_elevation; }
    uint16_t getGroundSpeed() const { return m_groundSpeed; }
    uint16_t getMaxTextLength() const { return m_maxTextLength; }
    uint8_t getMinimapColor() const { return m_minimapColor; }
    uint8_t getLensHelp() const { return m_lensHelp; }
    uint8_t getClothSlot() const { return m_clothSlot; }
    const Light& getLight() const { return m_light; }
    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    PLAYER_ACTION getDefaultAction() const { return m_defaultAction; }
    uint16_t getClassification() const { return m_classification; }
    uint32_t getCyclopediaType() const { return m_cyclopediaType; }
    uint32_t getProficiencyId() const { return m_proficiencyId; }
    uint32_t getWeaponType() const { return m_weaponType; }
    uint32_t getMinimumLevel() const { return m_minimumLevel; }
    uint32_t getImbueSlots() const { return m_imbueSlots; }
    uint32_t getSkillWheelGemQualityId() const { return m_skillWheelGemQualityId; }
    uint32_t getSkillWheelGemVocationId() const { return m_skillWheelGemVocationId; }
    const MarketData& getMarketData() const { return m_marketData; }
    const std::vector<NPCData>& getNpcSaleData() const { return m_npcSaleData; }
    // Three coins have fixed prices; otherwise the truncated mean of the NPC buy prices.
    int getMeanPrice() const;
    const std::vector<uint32_t>& getRestrictVocation() const { return m_restrictVocation; }
    const std::vector<uint32_t>& getSprites() const { return m_sprites; }
    float getOpacity() const { return m_opacity; }
    const std::string& getCustomImage() const { return m_customImage; }
    uint64_t getFlags() const { return m_flags; }
    PhaseTimeline* getAnimator() const { return m_animator.get(); }
    PhaseTimeline* getIdleAnimator() const { return m_idleAnimator.get(); }
    // The published texture and frame bounds of a phase; null while none is built.
    PhaseTexturePtr getPhaseTexture(int phase) const
    {
        return phase >= 0 && size_t(phase) < m_textureData.size() ? m_textureData.load(phase) : nullptr;
    }
    const PhaseTextures& getTextureData() const { return m_textureData; }
    bool hasTexture() const { return !m_textureData.empty() && m_textureData.peek(0) != nullptr; }
    // Milliseconds since a texture of this type was last asked for.
    int64_t getLastUseTicks() const;
    bool isLoading() const { return m_loading.load(std::memory_order_acquire) != 0; }
    bool isOpaque() const { return m_opaque.load(std::memory_order_relaxed) == 1; }

    // ---- textures and drawing (any pool-filling thread; builds also on workers) ----
    // Index into the sprite ids; w = h = -1 gives the frame's own index (one image per frame).
    int getSpriteIndex(int w, int h, int l, int x, int y, int z, int a) const;
    // The frame within one phase's atlas.
    int getTextureIndex(int l, int x, int y, int z) const
    {
        return x + m_numPatternX * (y + m_numPatternY * (z + m_numPatternZ * l));
    }
    // Atlas size in cells for count frames of width x height cells.
    static Size getBestTextureDimension(int width, int height, int count);
    // The phase's texture, or the shared empty texture while none is ready (a build may start).
    // The reference holds until the collector's next run.
    const std::shared_ptr<Texture>& getTexture(int phase);
    // Composes and publishes the phase's texture unless it exists; a build that cannot finish
    // now (busy sprite source, missing sprite, unreadable image) leaves none.
    void loadTexture(int phase);
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int animationPhase = 0);
    uint8_t getExactFrameHeight();
    void draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
              const Color& color, bool drawThings = true, LightSink* lightView = nullptr);
    // Drops the textures (not the types) when unused for a minute; collector only.
    void unloadTextures();

    bool hasAttribute(uint8_t attr) const { return (m_flags & flagOfAttr(attr)) != 0; }
    bool hasFlag(ThingFlag flag) const { return (m_flags >> flag) & 1; }
    // true clears the not-pathable bit, false sets it.
    void setPathable(bool pathable);

    bool isSingleDimension() const { return m_size.width() * m_size.height() == 1; }
    bool isSingleGround() const { return isGround() && isSingleDimension(); }
    bool isSingleGroundBorder() const { return isGroundBorder() && isSingleDimension(); }
    bool isTallGround() const { return isGround() && m_size.width() + m_size.height() == 4; }
    bool isTallGroundBorder() const { return isGroundBorder() && m_size.width() + m_size.height() == 4; }
    // With real size: larger than the configured sprite size; without: taller than one cell.
    bool isOversized(bool useRealSize) const;

    bool isGround() const { return hasFlag(FlagGround); }
    bool isGroundBorder() const { return hasFlag(FlagGroundBorder); }
    bool isOnBottom() const { return hasFlag(FlagOnBottom); }
    bool isOnTop() const { return hasFlag(FlagOnTop); }
    bool isContainer() const { return hasFlag(FlagContainer); }
    bool isStackable() const { return hasFlag(FlagStackable); }
    bool isForceUse() const { return hasFlag(FlagForceUse); }
    bool isMultiUse() const { return hasFlag(FlagMultiUse); }
    bool isWritable() const { return hasFlag(FlagWritable); }
    bool isChargeable() const { return hasFlag(FlagChargeable); }
    bool isWritableOnce() const { return hasFlag(FlagWritableOnce); }
    bool isFluidContainer() const { return hasFlag(FlagFluidContainer); }
    bool isSplash() const { return hasFlag(FlagSplash); }
    bool isNotWalkable() const { return hasFlag(FlagNotWalkable); }
    bool isNotMoveable() const { return hasFlag(FlagNotMoveable); }
    bool blockProjectile() const { return hasFlag(FlagBlockProjectile); }
    bool isNotPathable() const { return hasFlag(FlagNotPathable); }
    bool isPickupable() const { return hasFlag(FlagPickupable); }
    bool isHangable() const { return hasFlag(FlagHangable); }
    bool isHookSouth() const { return hasFlag(FlagHookSouth); }
    bool isHookEast() const { return hasFlag(FlagHookEast); }
    bool isRotateable() const { return hasFlag(FlagRotateable); }
    bool hasLight() const { return hasFlag(FlagLight); }
    bool isDontHide() const { return hasFlag(FlagDontHide); }
    bool isTranslucent() const { return hasFlag(FlagTranslucent); }
    bool hasDisplacement() const { return hasFlag(FlagDisplacement); }
    bool hasElevation() const { return hasFlag(FlagElevation); }
    bool isLyingCorpse() const { return hasFlag(FlagLyingCorpse); }
    bool isAnimateAlways() const { return hasFlag(FlagAnimateAlways); }
    bool hasMiniMapColor() const { return hasFlag(FlagMinimapColor); }
    bool hasLensHelp() const { return hasFlag(FlagLensHelp); }
    bool isFullGround() const { return hasFlag(FlagFullGround); }
    bool isIgnoreLook() const { return hasFlag(FlagIgnoreLook); }
    bool isCloth() const { return hasFlag(FlagCloth); }
    bool isMarketable() const { return hasFlag(FlagMarket); }
    bool isUsable() const { return hasFlag(FlagUsable); }
    bool isWrapable() const { return hasFlag(FlagWrapable); }
    bool isUnwrapable() const { return hasFlag(FlagUnwrapable); }
    bool hasWearOut() const { return hasFlag(FlagWearOut); }
    bool hasClockExpire() const { return hasFlag(FlagClockExpire); }
    bool hasExpire() const { return hasFlag(FlagExpire); }
    bool hasExpireStop() const { return hasFlag(FlagExpireStop); }
    bool isPodium() const { return hasFlag(FlagPodium); }
    bool isTopEffect() const { return hasFlag(FlagTopEffect); }
    bool hasAction() const { return hasFlag(FlagDefaultAction); }
    bool isDecoKit() const { return hasFlag(FlagDecoKit); }
    bool isAmmo() const { return hasFlag(FlagAmmo); }
    bool hasFloorChange() const { return hasFlag(FlagFloorChange); }
    bool isDualWield() const { return hasFlag(FlagDualWield); }
    bool hasSkillWheelGem() const { return hasFlag(FlagSkillWheelGem); }

private:
    // Sprite ids of all frame groups of one type together.
    static constexpr size_t MaxSprites = 4096;
    [[noreturn]] static void throwTooManySprites();

    // What the reader is at, for the error of a record that does not read (thingtype.cpp).
    struct ReadStep;
    void readAttributes(FileStream& in, ReadStep& step);
    void readFrameGroups(FileStream& in, ReadStep& step);
    void drawWithFrameBuffer(const std::shared_ptr<Texture>& texture, const Rect& dest, const Rect& src,
                             const Color& color);
    // The build of one phase; false when it stopped early.
    bool buildTexture(int phase);
    void addAnimationPhases(unsigned phases);

    ThingCategory m_category = ThingInvalidCategory;
    bool m_null = true;
    std::atomic<int8_t> m_opaque{-1};
    Size m_size{-1, -1};
    Point m_displacement;
    std::unique_ptr<PhaseTimeline> m_animator;
    std::unique_ptr<PhaseTimeline> m_idleAnimator;
    uint8_t m_animationPhases = 0;
    uint8_t m_realSize = 0;
    uint8_t m_numPatternX = 0, m_numPatternY = 0, m_numPatternZ = 0;
    uint8_t m_layers = 0;
    std::atomic<uint8_t> m_exactFrameHeight{0};
    uint8_t m_minimapColor = 0;
    uint8_t m_clothSlot = 0;
    uint8_t m_lensHelp = 0;
    uint8_t m_elevation = 0;
    PLAYER_ACTION m_defaultAction = PLAYER_ACTION_NONE;
    uint16_t m_id = 0;
    uint16_t m_groundSpeed = 0;
    uint16_t m_maxTextLength = 0;
    uint16_t m_classification = 0;
    uint32_t m_cyclopediaType = 0;
    uint32_t m_proficiencyId = 0;
    uint32_t m_weaponType = 0;
    uint32_t m_minimumLevel = 0;
    uint32_t m_imbueSlots = 0;
    std::vector<uint32_t> m_restrictVocation;
    uint64_t m_flags = 0;
    MarketData m_marketData;
    std::vector<NPCData> m_npcSaleData;
    Light m_light;
    float m_opacity = 1.0f;
    std::string m_customImage;
    std::vector<uint32_t> m_sprites;
    PhaseTextures m_textureData;
    std::atomic<uint8_t> m_loading{0};
    std::atomic<int64_t> m_lastUsed{0}; // clock milliseconds
    std::string m_name;
    std::string m_description;
    uint32_t m_skillWheelGemQualityId = 0;
    uint32_t m_skillWheelGemVocationId = 0;
};
