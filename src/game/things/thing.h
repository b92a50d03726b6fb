#pragma once

// The base of everything that stands on a tile or in a container slot (items, creatures,
// effects, missiles): position and stack index, client id, drawing patterns, the marked and
// highlighted colours, the scale animation, the shader and the drawing switches. Appearance
// questions are forwarded to the thing type the subclass supplies (none: false, 0 or empty).
// Logic-and-draw thread only; nothing is locked.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/effects/attachableobject.h"
#include "game/values/position.h"
#include "game/things/thingtype.h"
#include "util/color.h"
#include "util/geometry.h"

class LightSink;
class PainterShaderProgram;

class Thing : public AttachableObject
{
public:
    Thing();
    Thing(const Thing& other);
    ~Thing() override;

    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    bool isTile() override { return false; }
    bool isThing() override { return true; }

    virtual void draw(const Point& /*dest*/, bool /*drawThings*/ = true, LightSink* /*lightView*/ = nullptr) {}
    virtual void drawLight(const Point& /*dest*/, LightSink* /*lightView*/) {}
    virtual void setId(uint32_t /*id*/) {}
    // Stores a changed position and calls onPositionChange(new, old); the stack position is
    // the tile's business.
    virtual void setPosition(const Position& position, uint8_t stackPos = 0);
    virtual uint32_t getId() { return m_clientId; }
    virtual Position getPosition() { return m_position; }

    virtual bool isItem() { return false; }
    virtual bool isEffect() { return false; }
    virtual bool isMissile() { return false; }
    virtual bool isCreature() { return false; }
    virtual bool isNpc() { return false; }
    virtual bool isMonster() { return false; }
    virtual bool isPlayer() { return false; }
    virtual bool isLocalPlayer() { return false; }

    virtual Point getDisplacement();
    virtual int getDisplacementX();
    virtual int getDisplacementY();
    // The thing type's exact drawn size for that frame (0 without thing type).
    virtual int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                             int animationPhase = 0);
    virtual const Light& getLight();
    virtual bool hasLight();
    virtual bool isContainer();

    virtual void onPositionChange(const Position& /*newPos*/, const Position& /*oldPos*/) {}
    virtual void onAppear() {}
    virtual void onDisappear() {}
    // May be null.
    virtual ThingType* getThingType() const = 0;

    // ---- position, stack and ownership ----
    // In a container or inventory slot (x 65535) the slot; otherwise the tile index. A thing on
    // no tile logs "got a thing with invalid stackpos" and answers -1.
    int getStackPos();
    void setStackPos(int8_t stackPos) { m_stackPos = stackPos; }
    // 0 ground (and splashes up to client version 800), 1 ground border, 2 on bottom, 3 on top,
    // 4 creature, 5 an ordinary item: the order of a tile's stack.
    int getStackPriority();
    const TilePtr& getTile();
    ContainerPtr getParentContainer();

    // ---- appearance state ----
    // "white" (or text that is no colour) clears the mark.
    void setMarked(std::string_view color);
    bool isMarked() const { return m_markedColor.rgba() != Color::white.rgba(); }
    // Written only when its packed value differs.
    void setMarkedColor(const Color& color)
    {
        if (color.rgba() != m_markedColor.rgba())
            m_markedColor = color;
    }
    // The mark colour with an alpha pulsing between 0.1 and 0.6 once a second; white unmarked.
    const Color& getMarkedColor();
    void setHighlight(std::string_view color);
    bool isHighlighted() const { return m_highlightColor.rgba() != Color::white.rgba(); }
    const Color& getHighlightColor();

    // Grows the drawing from nothing to `scale` over the duration (at once for 0).
    void setScaleFactor(float scale, uint16_t durationMs = 0);
    float getScaleFactor() const;

    void setShader(std::string_view name);
    std::shared_ptr<PainterShaderProgram> getShader() const;
    uint8_t getShaderId() const { return m_shaderId; }

    bool canAnimate() const { return m_animate; }
    void setAnimate(bool animate) { m_animate = animate; }
    bool isDrawable() const { return m_drawable; }
    void setDrawable(bool drawable) { m_drawable = drawable; }
    // A thing type, drawable, a client id, and visible colour and type opacity.
    bool canDraw(const Color& color = Color::white) const { return canDrawAs(getThingType(), color); }

    uint8_t getPatternX() const { return m_numPatternX; }
    uint8_t getPatternY() const { return m_numPatternY; }
    uint8_t getPatternZ() const { return m_numPatternZ; }

    // ---- queries forwarded to the thing type ----
    bool isGround() { return !isCreature() && typeFlag(FlagGround); }
    bool isGroundBorder() { return !isCreature() && typeFlag(FlagGroundBorder); }
    bool isOnBottom() { return !isCreature() && typeFlag(FlagOnBottom); }
    bool isOnTop() { return !isCreature() && typeFlag(FlagOnTop); }
    bool isStackable() const { return typeFlag(FlagStackable); }
    bool isForceUse() const { return typeFlag(FlagForceUse); }
    bool isMultiUse() const { return typeFlag(FlagMultiUse); }
    bool isWritable() const { return typeFlag(FlagWritable); }
    bool isChargeable() const { return typeFlag(FlagChargeable); }
    bool isWritableOnce() const { return typeFlag(FlagWritableOnce); }
    bool isFluidContainer() const { return typeFlag(FlagFluidContainer); }
    bool isSplash() const { return typeFlag(FlagSplash); }
    bool isNotWalkable() const { return typeFlag(FlagNotWalkable); }
    bool isNotMoveable() const { return typeFlag(FlagNotMoveable); }
    bool isMoveable() const { return !isNotMoveable(); }
    bool blockProjectile() const { return typeFlag(FlagBlockProjectile); }
    bool isNotPathable() const { return typeFlag(FlagNotPathable); }
    bool isPickupable() const { return typeFlag(FlagPickupable); }
    bool isHangable() const { return typeFlag(FlagHangable); }
    bool isHookSouth() const { return typeFlag(FlagHookSouth); }
    bool isHookEast() const { return typeFlag(FlagHookEast); }
    bool isRotateable() const { return typeFlag(FlagRotateable); }
    bool isDontHide() const { return typeFlag(FlagDontHide); }
    bool isTranslucent() const { return typeFlag(FlagTranslucent); }
    bool hasDisplacement() const { return typeFlag(FlagDisplacement); }
    bool hasElevation() const { return typeFlag(FlagElevation); }
    bool isLyingCorpse() const { return typeFlag(FlagLyingCorpse); }
    bool isAnimateAlways() const { return typeFlag(FlagAnimateAlways); }
    bool hasMiniMapColor() const { return typeFlag(FlagMinimapColor); }
    bool hasLensHelp() const { return typeFlag(FlagLensHelp); }
    bool isFullGround() const { return typeFlag(FlagFullGround); }
    bool isIgnoreLook() const { return typeFlag(FlagIgnoreLook); }
    bool isCloth() const { return typeFlag(FlagCloth); }
    bool isMarketable() const { return typeFlag(FlagMarket); }
    bool isUsable() const { return typeFlag(FlagUsable); }
    bool isWrapable() const { return typeFlag(FlagWrapable); }
    bool isUnwrapable() const { return typeFlag(FlagUnwrapable); }
    bool hasWearout() const { return typeFlag(FlagWearOut); }
    bool hasClockExpire() const { return typeFlag(FlagClockExpire); }
    bool hasExpire() const { return typeFlag(FlagExpire); }
    bool hasExpireStop() const { return typeFlag(FlagExpireStop); }
    bool isPodium() const { return typeFlag(FlagPodium); }
    bool isTopEffect() const { return typeFlag(FlagTopEffect); }
    bool hasAction() const { return typeFlag(FlagDefaultAction); }
    bool isDecoKit() const { return typeFlag(FlagDecoKit); }
    bool isAmmo() const { return typeFlag(FlagAmmo); }
    bool hasFloorChange() const { return typeFlag(FlagFloorChange); }
    bool isDualWield() const { return typeFlag(FlagDualWield); }
    bool hasSkillWheelGem() const { return typeFlag(FlagSkillWheelGem); }

    int getWidth() const { return typeValue(&ThingType::getWidth); }
    int getHeight() const { return typeValue(&ThingType::getHeight); }
    const Size& getSize() const;
    int getRealSize() const { return typeValue(&ThingType::getRealSize); }
    int getLayers() const { return typeValue(&ThingType::getLayers); }
    int getNumPatternX() const { return typeValue(&ThingType::getNumPatternX); }
    int getNumPatternY() const { return typeValue(&ThingType::getNumPatternY); }
    int getNumPatternZ() const { return typeValue(&ThingType::getNumPatternZ); }
    int getAnimationPhases() const { return typeValue(&ThingType::getAnimationPhases); }
    int getElevation() const { return typeValue(&ThingType::getElevation); }
    uint16_t getGroundSpeed() const { return typeValue(&ThingType::getGroundSpeed); }
    uint16_t getMaxTextLength() const { return typeValue(&ThingType::getMaxTextLength); }
    uint8_t getMinimapColor() const { return typeValue(&ThingType::getMinimapColor); }
    uint8_t getLensHelp() const { return typeValue(&ThingType::getLensHelp); }
    uint8_t getClothSlot() const { return typeValue(&ThingType::getClothSlot); }
    uint16_t getClassification() const { return typeValue(&ThingType::getClassification); }
    uint32_t getCyclopediaType() const { return typeValue(&ThingType::getCyclopediaType); }
    PLAYER_ACTION getDefaultAction() const { return typeValue(&ThingType::getDefaultAction); }
    uint32_t getProficiencyId() const { return typeValue(&ThingType::getProficiencyId); }
    uint32_t getWeaponType() const { return typeValue(&ThingType::getWeaponType); }
    uint32_t getMinimumLevel() const { return typeValue(&ThingType::getMinimumLevel); }
    uint32_t getImbueSlots() const { return typeValue(&ThingType::getImbueSlots); }
    int getMeanPrice() const { return typeValue(&ThingType::getMeanPrice); }
    const MarketData& getMarketData() const;
    const std::vector<NPCData>& getNpcSaleData() const;

    // Tests of the tile's layering.
    bool isOpaque() const;
    bool isLoading() const;
    bool isSingleDimension() const;
    bool isSingleGround() { return !isCreature() && typeTest(&ThingType::isSingleGround); }
    bool isSingleGroundBorder() { return !isCreature() && typeTest(&ThingType::isSingleGroundBorder); }
    bool isTallGround() { return !isCreature() && typeTest(&ThingType::isTallGround); }
    bool isTallGroundBorder() { return !isCreature() && typeTest(&ThingType::isTallGroundBorder); }
    // None of ground, border, on top, creature or on bottom.
    bool isOrdinary() { return getStackPriority() == 5; }

protected:
    // canDraw for the thing's own type, looked up by the caller.
    bool canDrawAs(const ThingType* type, const Color& color) const
    {
        return type && m_drawable && m_clientId != 0 && color.aF() > 0.003f && type->getOpacity() > 0.003f;
    }
    bool typeFlag(ThingFlag flag) const
    {
        const ThingType* type = getThingType();
        return type && type->hasFlag(flag);
    }
    bool typeTest(bool (ThingType::*test)() const) const
    {
        const ThingType* type = getThingType();
        return type && (type->*test)();
    }
    template<typename R>
    R typeValue(R (ThingType::*getter)() const) const
    {
        const ThingType* type = getThingType();
        return type ? (type->*getter)() : R{};
    }
    template<typename R>
    R typeValue(const R& (ThingType::*getter)() const) const
    {
        const ThingType* type = getThingType();
        return type ? (type->*getter)() : R{};
    }

    Color m_markedColor = Color::white;
    Color m_highlightColor = Color::white;
    Timer m_scaleTimer;
    uint16_t m_scaleDuration = 0;
    uint16_t m_scaleFactor = 100;
    Position m_position;
    uint16_t m_clientId = 0;
    int8_t m_stackPos = -1;
    uint8_t m_numPatternX = 0;
    uint8_t m_numPatternY = 0;
    uint8_t m_numPatternZ = 0;
    uint8_t m_shaderId = 0;
    bool m_drawable = true;
    bool m_animate = true;

private:
    // The pulsing copies handed out by the colour getters.
    Color m_pulsedMarkedColor;
    Color m_pulsedHighlightColor;
};
