#pragma once

// A living being on the map: another player, a monster, an NPC or this client's own player.
// It keeps what the server says about it (name, health, speed, outfit, marks), what the client
// adds for display (textures, squares, speech text, widget) and the state of its step from tile
// to tile and of its jump. Every observable change is raised as an "on..." field event on the
// creature itself. Logic-and-draw thread only; every task a creature schedules for itself holds
// a shared pointer to it, except the shield blink, which holds it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/things/outfit.h"
#include "game/things/thing.h"
#include "graphics/cachedtext.h"

struct MapPosInfo;
class Event;
class ScheduledEvent;
class Texture;
class UIWidget;
class LightSink;
class Paperdoll;
using EventPtr = std::shared_ptr<Event>;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using TexturePtr = std::shared_ptr<Texture>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

class Creature : public Thing
{
public:
    // Icon entry as the server sends it: a byte, a byte and a 16-bit value.
    using IconEntry = std::tuple<uint8_t, uint8_t, uint16_t>;

    // Names are held cut to this many bytes (characters: names are 8-bit text). A server may
    // send a 64 KB name, and every known creature holds its name.
    static constexpr size_t MaxNameLength = 100;
    // The name as a creature holds it: the first MaxNameLength bytes.
    static std::string_view cutName(std::string_view name) { return name.substr(0, MaxNameLength); }

    Creature();
    ~Creature() override;

    // ---- thing overrides ----
    void setId(uint32_t id) override { m_id = id; }
    uint32_t getId() override { return m_id; }
    bool isCreature() override { return true; }
    Point getDisplacement() override;
    int getDisplacementX() override;
    int getDisplacementY() override;
    // The largest frame over the outfit's layers (at least the sprite size); cached until the
    // outfit changes.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    const Light& getLight() override;
    bool hasLight() override;
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    void onAppear() override;
    void onDisappear() override;
    ThingType* getThingType() const override;
    // Attached effects: walk-animation switches, direction of creature and missile effects,
    // and the outfit swap of transforming effects.
    void beforeAttachEffect(const AttachedEffectPtr& effect) override;
    void onAttachEffect(const AttachedEffectPtr& effect) override;
    void onDetachEffect(const AttachedEffectPtr& effect) override;

    // ---- walking (the four operations a creature adds) ----
    // Starts a step between two neighbouring positions (equal positions do nothing).
    virtual void walk(const Position& oldPos, const Position& newPos);
    virtual void stopWalk();
    virtual void terminateWalk();
    // Called on every walk update; the local player checks its predicted steps here.
    virtual void onWalking() {}
    // Called by setSpeed before the walk and Lua hear of the new speed; the local player
    // re-arms the correction of its predicted steps here.
    virtual void afterSpeedChange() {}

    // ---- what the server tells ----
    uint32_t getMasterId() const { return m_masterId; }
    void setMasterId(uint32_t id) { m_masterId = id; }
    // Cut to MaxNameLength; "onChangeName" hears the cut name.
    void setName(std::string_view name);
    const std::string& getName() const { return m_nameLabel.getText(); }
    void setHealthPercent(uint8_t percent);
    uint8_t getHealthPercent() const { return m_healthPercent; }
    void setManaPercent(uint8_t percent) { m_manaPercent = percent; }
    uint8_t getManaPercent() const { return m_manaPercent; }
    const Color& getInformationColor() const { return m_informationColor; }
    void setSkull(uint8_t skull);
    void setShield(uint8_t shield);
    void setEmblem(uint8_t emblem);
    void setType(uint8_t type);
    void setIcon(uint8_t icon);
    void setIcons(const std::vector<IconEntry>& icons);
    uint8_t getSkull() const { return m_skull; }
    uint8_t getShield() const { return m_shield; }
    uint8_t getEmblem() const { return m_emblem; }
    uint8_t getType() const { return m_type; }
    uint8_t getIcon() const { return m_icon; }
    std::vector<IconEntry> getIcons() const;
    void setBaseSpeed(uint16_t speed);
    uint16_t getBaseSpeed() const { return m_baseSpeed; }
    void setSpeed(uint16_t speed);
    uint16_t getSpeed() const { return m_speed; }
    uint16_t getCalculatedSpeed() const { return m_calculatedSpeed; }
    void setLight(const Light& light) { m_light = light; }
    void setPassable(bool passable) { m_passable = passable; }
    bool isPassable() const { return m_passable; }
    void setVocation(uint8_t vocation) { m_vocation = vocation; }
    uint8_t getVocation() const { return m_vocation; }

    // raiseEvent false: the creature widget shows an outfit without telling Lua.
    void setOutfit(const Outfit& outfit, bool raiseEvent = true);
    const Outfit& getOutfit() const { return m_outfit; }
    // The invalid direction is ignored; directions above it count as invalid.
    void setDirection(Lmr::Direction direction);
    Lmr::Direction getDirection() const { return m_direction; }

    void onCreate() { callLuaField("onCreate"); }
    void onDeath() { callLuaField("onDeath"); }

    // ---- display state ----
    void setSkullTexture(const std::string& path);
    void setShieldTexture(const std::string& path, bool blink);
    void setEmblemTexture(const std::string& path);
    void setTypeTexture(const std::string& path);
    void setIconTexture(const std::string& path);
    void setIconsTexture(const std::string& path, const Rect& clip, uint16_t value);
    void setTypingIconTexture(const std::string& path);
    bool isShowingShieldTexture() const { return m_showShieldTexture; }

    // Shown for the configured volatile-square duration; 8-bit palette colour.
    void addTimedSquare(uint8_t colorIndex);
    bool isTimedSquareVisible() const { return m_timedSquareVisible; }
    const Color& getTimedSquareColor() const { return m_timedSquareColor; }
    void hideTimedSquare() { m_timedSquareVisible = false; }
    void showStaticSquare(const Color& color)
    {
        m_staticSquareVisible = true;
        m_staticSquareColor = color;
    }
    void hideStaticSquare() { m_staticSquareVisible = false; }
    bool isStaticSquareVisible() const { return m_staticSquareVisible; }
    const Color& getStaticSquareColor() const { return m_staticSquareColor; }

    bool isInvisible() const { return m_outfit.getCategory() == ThingCategoryEffect && m_outfit.getAuxId() == 13; }
    bool canBeSeen() { return !isInvisible() || isPlayer(); }
    bool isDead() const { return m_healthPercent == 0; }
    bool isFullHealth() const { return m_healthPercent == 100; }
    bool isRemoved() const { return m_removed; }
    void setCovered(bool covered);
    bool isCovered() const { return m_covered; }
    void setCameraFollowing(bool following) { m_cameraFollowing = following; }
    bool isCameraFollowing() const { return m_cameraFollowing; }
    void allowAppearWalk() { m_allowAppearWalk = true; }

    void setMountShader(const std::string& name);
    uint8_t getMountShader() const { return m_mountShader; }
    void setNameShader(const std::string& name) { m_nameShader = name; }
    const std::string& getNameShader() const { return m_nameShader; }
    void setDrawOutfitColor(bool draw) { m_drawOutfitColor = draw; }
    bool isDrawingOutfitColor() const { return m_drawOutfitColor; }
    void setBounce(uint8_t minHeight, uint8_t height, uint16_t speed);
    void setTyping(bool typing) { m_typing = typing; }
    bool getTyping() const { return m_typing; }
    void sendTyping();

    UIWidgetPtr getWidgetInformation() const { return m_widgetInformation; }
    void setWidgetInformation(const UIWidgetPtr& widget);

    StaticTextPtr setText(const std::string& text, const Color& color);
    std::string getText() const;
    void clearText() { setText(std::string(), Color::white); }
    bool canShoot(int distance);

    // ---- walking state ----
    bool isWalking() const { return m_walking; }
    // 0 for speed 0; otherwise the cached duration of a straight step (ignoreDiagonal) or of
    // the last step's kind, towards `direction` when given.
    uint16_t getStepDuration(bool ignoreDiagonal = false, Lmr::Direction direction = Lmr::InvalidDirection);
    float getStepProgress();
    float getStepTicksLeft();
    int64_t getWalkTicksElapsed() const { return m_walkTimer.ticksElapsed(); }
    uint16_t getWalkUpdateDelay() const { return m_walkUpdateDelay; }
    const Point& getWalkOffset() const { return m_walkOffset; }
    uint8_t getWalkedPixels() const { return m_walkedPixels; }
    uint8_t getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    const Position& getLastStepToPosition() const { return m_lastStepToPosition; }
    Lmr::Direction getLastStepDirection() const { return m_lastStepDirection; }
    // A walking creature turns when its step ends.
    void setWalkTurnDirection(Lmr::Direction direction) { m_walkTurnDirection = direction; }
    const TilePtr& getWalkingTile() const { return m_walkingTile; }
    void setStaticWalking(uint16_t duration);
    uint8_t setDisableWalkAnimation(bool disable);
    bool isDisabledWalkAnimation() const { return m_disableWalkAnimation > 0; }

    // A parabola of that height in pixels over that many milliseconds; ignored while one runs.
    void jump(int height, int duration);
    float getJumpOffset() const { return m_jumpOffset; }

    // ---- drawing (creaturedraw.cpp); draw steps only read the creature ----
    // The outfit with its squares, lifted and scaled, at the top-left of its tile's sprite area.
    void draw(const Point& dest, bool drawThings = true, LightSink* lightView = nullptr) override;
    void drawLight(const Point& dest, LightSink* lightView) override;
    // White draws the outfit as it is; any other colour tints it with the replace-colour program.
    void drawOutfit(const Point& dest, const Color& color);
    int getCurrentAnimationPhase(bool mount = false);
    // Into a square off-screen picture of twice the sprite size, released into the rectangle (or
    // into a size x size square at its top-left corner when size is not 0).
    void drawInRect(const Rect& rect, uint8_t size, bool center);
    // Pixels the creature's drawing is lifted by: its tile's elevation, along the step while
    // walking with smooth elevation.
    uint8_t getDrawElevation();
    // The creature's name, bars and marks into the creature-information pool.
    virtual void drawInformation(const MapPosInfo& info, const Point& dest, uint32_t drawFlags);
    // What the information bars show of the local player beyond health; the local player fills
    // it in, every other creature answers false.
    struct PlayerBars
    {
        uint8_t vocation = 0;
        uint32_t mana = 0, maxMana = 0, manaShield = 0, maxManaShield = 0;
        uint8_t harmony = 0;
        bool serene = false;
    };
    virtual bool getPlayerBars(PlayerBars& /*bars*/) const { return false; }

    // ---- paperdolls (creaturepaperdolls.cpp) ----
    // Kept in ascending priority; equal priorities keep their attach order.
    const std::vector<std::shared_ptr<Paperdoll>>& getPaperdolls() const { return m_paperdolls; }
    // Takes the creature's direction and raises "onAttach" (creature) at the next dispatcher poll.
    void attachPaperdoll(const std::shared_ptr<Paperdoll>& paperdoll);
    // Raise "onDetach" (creature) on the removed paperdolls; false when none matched.
    bool detachPaperdollById(uint16_t id);
    bool detachPaperdollByPriority(uint8_t priority);
    bool hasPaperdoll(uint16_t id) const;
    std::shared_ptr<Paperdoll> getPaperdollById(uint16_t id) const;
    void clearPaperdolls();
    // Offers every paperdoll to one pass of the creature's drawing (onTop: the pass over the
    // outfit); drawThings false feeds only the light view.
    void drawPaperdolls(const Point& dest, uint16_t animationPhase, bool mounted, bool onTop, bool drawThings,
                        const Color& color, LightSink* lightView = nullptr);
    void drawPaperdollsLight(const Point& dest, bool mounted, LightSink* lightView);

protected:
    void nextWalkUpdate();
    void cancelWalkUpdate();
    void updateWalk();
    void updateWalkAnimation();
    void updateWalkOffset(uint8_t totalPixelsWalked);
    void updateWalkingTile();
    void updateJump();
    void updateShield();
    void scheduleShieldBlink();
    // Effects stand 8 pixels off, items not at all, others by the mount's type when mounted,
    // else the outfit's.
    Point mountedDisplacement();
    // Stores a changed server mark and raises its event with the new value.
    void setMark(uint8_t& field, uint8_t value, std::string_view event);
    void computeStepDurations(uint16_t groundSpeed);
    // The bare outfit and each addon that is on, with the colour masks over each when untinted.
    void drawOutfitLayers(ThingType& type, const Point& dest, int phase, const Color& color,
                          PainterShaderProgram* shader);

    // ---- server state ----
    uint32_t m_id = 0;
    uint32_t m_masterId = 0;
    CachedText m_nameLabel;
    std::string m_nameShader;
    uint8_t m_healthPercent = 101;
    uint8_t m_manaPercent = 101;
    Color m_informationColor = Color::white;
    uint16_t m_speed = 0;
    uint16_t m_baseSpeed = 0;
    uint16_t m_calculatedSpeed = 0;
    Lmr::Direction m_direction = Lmr::South;
    Outfit m_outfit;
    Light m_light;
    uint8_t m_skull = 0, m_shield = 0, m_emblem = 0, m_type = 255, m_icon = 0;
    uint8_t m_vocation = 0;

    struct IconsRecord
    {
        std::vector<IconEntry> entries;
        std::vector<std::tuple<TexturePtr, Rect, uint16_t>> textures;
        CachedText numberText;
    };
    std::unique_ptr<IconsRecord> m_icons;

    // ---- display state ----
    TexturePtr m_skullTexture, m_shieldTexture, m_emblemTexture, m_typeTexture, m_iconTexture, m_typingIconTexture;
    bool m_showShieldTexture = true;
    bool m_shieldBlink = false;
    bool m_timedSquareVisible = false;
    Color m_timedSquareColor = Color::white;
    bool m_staticSquareVisible = false;
    Color m_staticSquareColor = Color::white;
    bool m_drawOutfitColor = true;
    bool m_typing = false;
    bool m_covered = false;
    bool m_passable = false;
    bool m_removed = true;
    bool m_allowAppearWalk = false;
    bool m_cameraFollowing = false;
    uint8_t m_disableWalkAnimation = 0;
    uint8_t m_mountShader = 0;
    uint8_t m_exactSize = 0;
    Position m_oldPosition;
    // Events are held weakly: the dispatcher owns them, and their tasks own the creature.
    std::weak_ptr<Event> m_disappearEvent;
    StaticTextPtr m_text;
    UIWidgetPtr m_widgetInformation;

    uint8_t m_bounceMinHeight = 0, m_bounceHeight = 0;
    uint16_t m_bounceSpeed = 0;
    Timer m_bounceTimer;

    // ---- walking state ----
    bool m_walking = false;
    Point m_walkOffset;
    uint8_t m_walkedPixels = 0;
    Timer m_walkTimer;
    Position m_lastStepFromPosition;
    Position m_lastStepToPosition;
    Lmr::Direction m_lastStepDirection = Lmr::InvalidDirection;
    Lmr::Direction m_walkTurnDirection = Lmr::InvalidDirection;
    uint16_t m_cachedSpeed = 0;
    uint16_t m_cachedGroundSpeed = 0;
    uint16_t m_stepDuration = 0;
    uint16_t m_walkUpdateDelay = 0;
    uint16_t m_diagonalStepDuration = 0;
    uint8_t m_walkAnimationPhase = 0;
    Timer m_walkAnimationTimer;
    uint16_t m_staticWalkDuration = 0;
    std::weak_ptr<Event> m_walkUpdateEvent;
    // The period + 1 of the walk update cycle in m_walkUpdateEvent; 0 for any other event.
    uint32_t m_walkCycleDelay = 0;
    std::weak_ptr<ScheduledEvent> m_walkFinishEvent;
    TilePtr m_walkingTile;

    Timer m_jumpTimer;
    float m_jumpHeight = 0;
    float m_jumpDuration = 0;
    float m_jumpOffset = 0;

    // ---- paperdolls ----
    std::vector<std::shared_ptr<Paperdoll>> m_paperdolls;
    // The four-way direction given to the paperdolls on turning.
    void turnPaperdolls();
};

// The kinds the server tells apart; they differ only in their type tests.
class Player : public Creature
{
public:
    bool isPlayer() override { return true; }
    // The vocation the server reports for a player (the local player's own).
    uint8_t getPlayerVocation() const { return m_playerVocation; }
    void setPlayerVocation(uint8_t vocation) { m_playerVocation = vocation; }

private:
    uint8_t m_playerVocation = 0;
};

class Monster : public Creature
{
public:
    bool isMonster() override { return true; }
};

class Npc : public Creature
{
public:
    bool isNpc() override { return true; }
};

// The creature of a server creature type: 0 a player, 2 an NPC, 1 and 3-5 a monster; any other
// type throws stdext::exception("ProtocolGame::getCreature: creature type is invalid").
CreaturePtr createCreatureOfType(uint8_t type);
