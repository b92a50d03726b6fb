/*
 * Keeps a creature's client-side state: setters store a value, skip one that changes nothing in
 * most cases, and report changes to Lua, while walks, jumps and shield blinking advance through
 * events on g_dispatcher. A step enters at onAppear(), which compares m_position with the
 * m_oldPosition saved by onDisappear() and passes a one-tile move to walk(). From there
 * nextWalkUpdate() and updateWalk() repeat, turning elapsed time into pixels, an offset and a tile
 * to draw on, until terminateWalk() clears them. Step timing comes from getStepDuration(), which
 * recomputes its cached values when the ground or the speed differs. Many callbacks hold a shared
 * pointer, so a pending event can keep the creature alive.
 */
#include "game/things/creature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/scheduledevent.h"
#include "core/logging/logger.h"
#include "game/values/fourway.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/map/map.h"
#include "game/map/soundposition.h"
#include "game/effects/attachedeffect.h"
#include "game/effects/statictext.h"
#include "game/things/thingtypemanager.h"
#include "game/things/thingcasts.h"
#include "game/things/tile.h"
#include "game/things/worldsession.h"
#include "graphics/bitmapfont.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "graphics/texturemanager.h"
#include "sound/soundmanager.h"
#include "ui/uiwidget.h"
#include "util/exception.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {

// The bounds are tested before the cast because converting a double outside the range of uint16_t
// is undefined. The cast drops the fraction, so 416.7 gives 416 and 70000.0 gives 65535.
constexpr uint16_t clamp16(double v)
{
    // NaN and negatives give 0.
    return v >= 65535.0 ? 65535 : v > 0.0 ? uint16_t(v) : 0;
}

// Relies on the diagonal directions being numbered in one unbroken run from NorthEast to
// NorthWest.
bool isDiagonal(Lmr::Direction d) { return d >= Lmr::NorthEast && d <= Lmr::NorthWest; }

Position stepped(const Position& pos, Lmr::Direction d)
{
    // North is negative y and east is positive x. A direction that matches no case leaves both at
    // 0, so the position comes back unmoved.
    int dx = 0, dy = 0;
    switch (d) {
        case Lmr::North: dy = -1; break;
        case Lmr::East: dx = 1; break;
        case Lmr::South: dy = 1; break;
        case Lmr::West: dx = -1; break;
        case Lmr::NorthEast: dx = 1, dy = -1; break;
        case Lmr::SouthEast: dx = 1, dy = 1; break;
        case Lmr::SouthWest: dx = -1, dy = 1; break;
        case Lmr::NorthWest: dx = -1, dy = -1; break;
        default: break;
    }
    return pos.translated(dx, dy);
}

Color informationColor(uint8_t health)
{
    // The limits are tested from high to low, so each one only needs its lower bound: 60 fails the
    // first two tests and gets (161, 161, 0), while 0 falls through to the last colour.
    if (health >= 93)
        return Color(0, 188, 0);
    if (health >= 61)
        return Color(80, 161, 80);
    if (health >= 31)
        return Color(161, 161, 0);
    if (health >= 9)
        return Color(191, 10, 10);
    if (health >= 4)
        return Color(145, 15, 15);
    return Color(133, 12, 12);
}

} // namespace

Creature::Creature()
{
    // Relaxed order is enough for a plain counter, as no other data is published through it.
    g_stats.creaturesCreated.fetch_add(1, std::memory_order_relaxed);
    // Until setOutfit() stores a real look, this category makes getThingType() return null instead
    // of looking up an id.
    m_outfit.setCategory(ThingInvalidCategory);
    m_nameLabel.setFont(g_gameConfig.getCreatureNameFont());
    m_nameLabel.setAlign(Fw::AlignTopCenter);
    // Only a client that draws typing marks needs the icon (and reads it from the files).
    if (g_gameConfig.isDrawingTyping() && !g_gameConfig.getTypingIcon().empty())
        m_typingIconTexture = g_textures.getTexture(g_gameConfig.getTypingIcon());
}

Creature::~Creature()
{
    // The queued call captures the widget pointer and not the creature, which no longer exists
    // when the event runs.
    if (m_widgetInformation && !m_widgetInformation->isDestroyed()) {
        // Widgets and the map belong to the logic thread; a draw task's list may release the
        // creature elsewhere.
        if (isOffLuaThread())
            g_dispatcher.addEvent([widget = m_widgetInformation] { g_map.removeAttachedWidgetFromObject(widget); });
        else
            g_map.removeAttachedWidgetFromObject(m_widgetInformation);
    }
    g_stats.creaturesDestroyed.fetch_add(1, std::memory_order_relaxed);
}

CreaturePtr createCreatureOfType(uint8_t type)
{
    // The type byte only selects the class here and is not stored in the new object. Four values
    // share Monster, and an unknown one throws, so the caller never receives null.
    switch (type) {
        case 0: return std::make_shared<Player>();
        case 2: return std::make_shared<Npc>();
        case 1:
        case 3:
        case 4:
        case 5: return std::make_shared<Monster>();
        default: throw stdext::exception("ProtocolGame::getCreature: creature type is invalid");
    }
}

// ---------------------------------------------------------------------------------------------
// thing overrides

ThingType* Creature::getThingType() const
{
    // Checked before the cast to ThingCategory, so that the lookup below is not made with a
    // category that stands for no look.
    const uint8_t category = m_outfit.getCategory();
    if (category >= ThingInvalidCategory)
        return nullptr;
    // An outfit holds two ids: creature looks use getId(), the other categories use getAuxId().
    const uint16_t id = category == ThingCategoryCreature ? m_outfit.getId() : m_outfit.getAuxId();
    return g_things.getRawThingType(id, ThingCategory(category));
}

Point Creature::getDisplacement()
{
    // Effect and item looks have fixed offsets, whatever their thing type says. Only the remaining
    // looks use the type's own displacement.
    if (m_outfit.getCategory() == ThingCategoryEffect)
        return Point(8, 8);
    if (m_outfit.getCategory() == ThingCategoryItem)
        return Point(0, 0);
    return Thing::getDisplacement();
}

Point Creature::mountedDisplacement()
{
    if (m_outfit.getCategory() == ThingCategoryEffect)
        return Point(8, 8);
    if (m_outfit.getCategory() == ThingCategoryItem)
        return Point(0, 0);
    // A mounted creature is placed by its mount's displacement. If the mount's type cannot be
    // found, the rider's own value is used.
    if (m_outfit.getMount() != 0) {
        if (const ThingType* mount = g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature))
            return mount->getDisplacement();
    }
    return Thing::getDisplacement();
}

int Creature::getDisplacementX() { return mountedDisplacement().x; }

int Creature::getDisplacementY() { return mountedDisplacement().y; }

int Creature::getExactSize(int /*layer*/, int /*xPattern*/, int yPattern, int /*zPattern*/, int /*animationPhase*/)
{
    // Zero means not yet measured. The first result stays until setOutfit() clears it, so yPattern
    // matters only in the call that fills the cache.
    if (m_exactSize != 0)
        return m_exactSize;
    ThingType* type = getThingType();
    int size = 0;
    if (type && m_outfit.getCategory() == ThingCategoryCreature) {
        // Pattern 1 is the mounted pose, so a rider is measured as it sits. The largest of the
        // layers decides the size.
        const int zPattern = m_outfit.getMount() != 0 ? 1 : 0;
        for (int layer = 0; layer < type->getLayers(); ++layer)
            size = std::max(size, Thing::getExactSize(layer, 0, yPattern, zPattern, 0));
    } else if (type) {
        size = type->getExactSize(0, 0, 0, 0, 0);
    }
    size = std::max<int>(size, g_gameConfig.getSpriteSize());
    // The cache is one byte, so the size is capped: 64 is kept as it is, 300 becomes 255.
    m_exactSize = uint8_t(std::min(size, 255));
    return m_exactSize;
}

const Light& Creature::getLight()
{
    const Light& light = Thing::getLight();
    // The creature's own light needs a colour and wins a tie: with both intensities at 5, m_light
    // is returned.
    if (m_light.color != 0 && m_light.intensity >= light.intensity)
        return m_light;
    return light;
}

bool Creature::hasLight() { return Thing::hasLight() || getLight().intensity != 0; }

void Creature::onPositionChange(const Position& newPos, const Position& oldPos)
{
    // The item ambience follows the local player (its predicted steps included).
    if (isLocalPlayer())
        g_sounds.onPlayerPositionChange(toSoundPosition(newPos), toSoundPosition(oldPos));
    callLuaField("onPositionChange", newPos, oldPos);
}

void Creature::onAppear()
{
    // A removal still waiting in the dispatcher is dropped. A creature taken off a tile and put
    // back before that event runs therefore raises no onDisappear, and its move can be shown as a
    // walk.
    if (const EventPtr pending = m_disappearEvent.lock())
        pending->cancel();
    m_disappearEvent.reset();

    // The position the server gave, not the local player's predicted one: a step the server
    // confirms must reach walk() as the step it is.
    const Position pos = m_position;
    if (m_cameraFollowing && pos != m_oldPosition)
        g_map.notifyCameraMove(m_walkOffset);

    // The deferred removal did run, so this is a fresh appearance: no step is drawn, even if the
    // new position is next to the last one.
    if (m_removed) {
        stopWalk();
        m_removed = false;
        callLuaField("onAppear");
    } else if (pos == m_oldPosition) {
        // Put back where it was, so there is nothing to show or report.
        return;
    } else if (pos.z == m_oldPosition.z && std::abs(int64_t(pos.x) - m_oldPosition.x) <= 1 &&
               std::abs(int64_t(pos.y) - m_oldPosition.y) <= 1 && m_allowAppearWalk) {
        // The permission covers one step and must be granted again before the next. With it, (100,
        // 100, 7) to (101, 99, 7) is walked; a move to (102, 100, 7) is two tiles and goes to the
        // branch below.
        m_allowAppearWalk = false;
        walk(m_oldPosition, pos);
        callLuaField("onWalk", m_oldPosition, pos);
    } else {
        // A jump to another place, such as a floor change or a longer distance, is reported to Lua
        // as leaving and then appearing, with any running step ended first.
        stopWalk();
        callLuaField("onDisappear");
        callLuaField("onAppear");
    }
}

void Creature::onDisappear()
{
    // One removal is pending at most: an earlier one is cancelled before its replacement is
    // queued.
    if (const EventPtr pending = m_disappearEvent.lock())
        pending->cancel();
    // onAppear() measures the next move from here, so this must be saved while m_position still
    // holds the place being left.
    m_oldPosition = m_position;

    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    // The removal is put off to the dispatcher so that onAppear() has a chance to cancel it. The
    // captured pointer keeps the creature alive until then, even if the map has let it go.
    m_disappearEvent = g_dispatcher.addEvent([self] {
        self->m_removed = true;
        self->stopWalk();
        self->callLuaField("onDisappear");
        // The local player keeps its last position, while other creatures are given a default one.
        if (!self->isLocalPlayer())
            self->setPosition(Position());
        self->m_oldPosition = Position();
        self->m_disappearEvent.reset();
        WorldSession::current().onCreatureDisappear(self);
    });
}

// ---------------------------------------------------------------------------------------------
// server state

void Creature::setName(std::string_view fullName)
{
    // Cut before the comparison, so two full names that shorten to the same text count as no
    // change.
    const std::string_view name = cutName(fullName);
    if (name == m_nameLabel.getText())
        return;
    // Copied before setText() replaces the label's text, because the Lua event reports both names.
    const std::string old = m_nameLabel.getText();
    m_nameLabel.setText(name);
    callLuaField("onChangeName", m_nameLabel.getText(), old);
}

void Creature::setHealthPercent(uint8_t percent)
{
    if (percent == m_healthPercent)
        return;
    const uint8_t old = m_healthPercent;
    m_healthPercent = percent;
    m_informationColor = informationColor(percent);
    callLuaField("onHealthPercentChange", int(percent), int(old));
    // Runs after the Lua event and only on a change to 0, so a repeated 0 does not raise a second
    // death.
    if (percent == 0)
        onDeath();
}

void Creature::setMark(uint8_t& field, uint8_t value, std::string_view event)
{
    if (value == field)
        return;
    // Stored before the event, so a Lua handler that reads the mark back sees the new value.
    field = value;
    callLuaField(event, int(value));
}

void Creature::setSkull(uint8_t skull) { setMark(m_skull, skull, "onSkullChange"); }
void Creature::setShield(uint8_t shield) { setMark(m_shield, shield, "onShieldChange"); }
void Creature::setEmblem(uint8_t emblem) { setMark(m_emblem, emblem, "onEmblemChange"); }
void Creature::setType(uint8_t type) { setMark(m_type, type, "onTypeChange"); }
void Creature::setIcon(uint8_t icon) { setMark(m_icon, icon, "onIconChange"); }

void Creature::setIcons(const std::vector<IconEntry>& icons)
{
    // The record is created on first use, so a creature that never gets icons does not carry one.
    if (!m_icons) {
        m_icons = std::make_unique<IconsRecord>();
        m_icons->numberText.setFont(g_gameConfig.getStaticTextFont());
        m_icons->numberText.setAlign(Fw::AlignCenter);
    }
    // Cleared before the events below, since a Lua handler may add textures through
    // setIconsTexture() while the loop runs. Clearing afterwards would throw those away.
    m_icons->textures.clear();
    m_icons->entries = icons;
    for (const auto& [a, b, value] : icons)
        callLuaField("onIconsChange", int(a), int(b), int(value));
}

std::vector<Creature::IconEntry> Creature::getIcons() const
{
    return m_icons ? m_icons->entries : std::vector<IconEntry>();
}

void Creature::setBaseSpeed(uint16_t speed)
{
    if (speed == m_baseSpeed)
        return;
    const uint16_t old = m_baseSpeed;
    m_baseSpeed = speed;
    callLuaField("onBaseSpeedChange", int(speed), int(old));
}

void Creature::setSpeed(uint16_t speed)
{
    // An equal speed must stop here: for a walking creature, going on would restart its update
    // delay.
    if (speed == m_speed)
        return;
    const uint16_t old = m_speed;
    m_speed = speed;

    const WorldSession& session = WorldSession::current();
    const double a = session.getSpeedA(), b = session.getSpeedB(), c = session.getSpeedC();
    if (g_gameFeatures.getFeature(Lmr::FeatureSpeedFormula) && a != 0 && b != 0 && c != 0) {
        // The result is kept within 1..65535 (a non-finite one gives 1).
        const double x = double(speed) + b;
        // With a = 100, b = 100, c = -400 and speed 200, this is 100 * ln(300) - 400 + 0.5 =
        // 170.88, floored to 170. The logarithm has no real value for x at or below 0, so those
        // give 1.
        const double v = x > 0 ? std::floor(a * std::log(x) + c + 0.5) : 1.0;
        m_calculatedSpeed = std::isnan(v) || v < 1.0 ? 1 : v > 65535.0 ? 65535 : uint16_t(v);
    }

    // Called once both m_speed and m_calculatedSpeed hold their new values.
    afterSpeedChange();
    if (m_walking) {
        // The new timing applies from now: the pending update goes, so the update below starts
        // a whole delay anew even when the delay is unchanged (the cycle would otherwise be kept).
        if (const EventPtr pending = m_walkUpdateEvent.lock())
            pending->cancel();
        nextWalkUpdate();
    }
    callLuaField("onSpeedChange", int(speed), int(old));
}

void Creature::setOutfit(const Outfit& outfit, bool raiseEvent)
{
    Outfit next = outfit;
    // A look without a category is resolved by its auxiliary id: 0 makes it a creature, anything
    // else an item.
    if (next.getCategory() == ThingInvalidCategory)
        next.setCategory(next.getAuxId() == 0 ? ThingCategoryCreature : ThingCategoryItem);
    // Compared as it would be stored: a "none" outfit sent twice changes nothing the second time.
    if (outfit == m_outfit || next == m_outfit)
        return;

    const Outfit old = m_outfit;
    // Stored before it is checked, because getThingType() reads m_outfit. The copy in old allows
    // the way back.
    m_outfit = next;
    m_numPatternZ = 0;
    // The measured size belongs to the previous look; zero makes getExactSize() measure again.
    m_exactSize = 0;
    if (m_staticWalkDuration == 0)
        m_walkAnimationPhase = 0;

    // An unknown look (anything the wire can carry) keeps the old outfit.
    ThingType* type = next.getCategory() < ThingInvalidCategory ? getThingType() : nullptr;
    if (!type) {
        g_logger.error("Creature::setOutfit - Invalid thing type for creature {}.", m_id);
        m_outfit = old;
        return;
    }

    m_clientId = type->getId();
    // The mounted pattern is used only if the type has at least two z patterns; otherwise the
    // creature stays on pattern 0.
    if (m_outfit.getMount() != 0)
        m_numPatternZ = type->getNumPatternZ() >= 2 ? 1 : 0;

    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitWingsAndAuras)) {
        m_outfit.setWings(0);
        m_outfit.setAura(0);
        m_outfit.setEffect(0);
        m_outfit.setShader("Outfit - Default");
    }

    // The tile's wider, taller and light flags come from its things' types.
    if (const TilePtr& tile = getTile())
        tile->onThingChange();

    if (raiseEvent)
        callLuaField("onOutfitChange", m_outfit, old);
}

void Creature::setDirection(Lmr::Direction direction)
{
    // Anything from 8 on (the wire carries any byte) means no direction.
    if (direction >= Lmr::InvalidDirection)
        return;
    m_direction = direction;
    // The look is turned one of four ways, while m_direction keeps a diagonal as it is, which
    // updateWalkOffset() needs to move on both axes.
    m_numPatternX = fourWay(direction);
    setAttachedEffectDirection(Lmr::Direction(m_numPatternX));
    turnPaperdolls();
}

void Creature::beforeAttachEffect(const AttachedEffectPtr& effect)
{
    // Counted, not switched: onDetachEffect() takes back this one request, and requests of other
    // effects stay in force.
    if (effect->isDisableWalkAnimation())
        setDisableWalkAnimation(true);
    if (const ThingType* type = effect->getThingType())
        if (type->getCategory() == ThingCategoryCreature || type->getCategory() == ThingCategoryMissile)
            effect->setDirection(Lmr::Direction(fourWay(m_direction)));
}

void Creature::onAttachEffect(const AttachedEffectPtr& effect)
{
    // A creature that already wears a temporary outfit is not transformed again, so a temporary
    // look is never saved as the owner's outfit.
    if (!effect->isTransform() || !effect->getThingType() || m_outfit.isTemporary())
        return;
    // The real outfit must be saved before setOutfit() replaces it, as onDetachEffect() restores
    // it from the effect.
    effect->setOwnerOutfit(m_outfit);
    Outfit outfit = m_outfit;
    outfit.setTemporary(true);
    outfit.setCategory(effect->getCategory());
    if (effect->getCategory() == ThingCategoryCreature)
        outfit.setId(effect->getThingId());
    else
        outfit.setAuxId(effect->getThingId());
    setOutfit(outfit, true);
}

void Creature::onDetachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisableWalkAnimation())
        setDisableWalkAnimation(false);
    // An owner outfit without a category restores nothing. Passed on, setOutfit() would resolve it
    // to a creature or item look.
    if (effect->isTransform() && effect->getOwnerOutfit().getCategory() != ThingInvalidCategory)
        setOutfit(effect->getOwnerOutfit(), true);
}

// ---------------------------------------------------------------------------------------------
// display state

void Creature::setSkullTexture(const std::string& path) { m_skullTexture = g_textures.getTexture(path); }
void Creature::setEmblemTexture(const std::string& path) { m_emblemTexture = g_textures.getTexture(path); }
void Creature::setTypeTexture(const std::string& path) { m_typeTexture = g_textures.getTexture(path); }
void Creature::setIconTexture(const std::string& path) { m_iconTexture = g_textures.getTexture(path); }
void Creature::setTypingIconTexture(const std::string& path) { m_typingIconTexture = g_textures.getTexture(path); }

void Creature::setIconsTexture(const std::string& path, const Rect& clip, uint16_t value)
{
    if (!m_icons) {
        m_icons = std::make_unique<IconsRecord>();
        m_icons->numberText.setFont(g_gameConfig.getStaticTextFont());
        m_icons->numberText.setAlign(Fw::AlignCenter);
    }
    // Textures are appended and pile up across calls; setIcons() empties the list.
    m_icons->textures.emplace_back(g_textures.getTexture(path), clip, value);
}

void Creature::setShieldTexture(const std::string& path, bool blink)
{
    m_shieldTexture = g_textures.getTexture(path);
    m_showShieldTexture = true;
    // The old flag is tested before it is overwritten below: a shield that already blinks must not
    // get a second chain of events, which would toggle it twice per period.
    if (blink && !m_shieldBlink)
        scheduleShieldBlink();
    m_shieldBlink = blink;
}

// The next blink of the shield. Held weakly: a creature that vanished must not be kept alive
// by its blinking.
void Creature::scheduleShieldBlink()
{
    const std::weak_ptr<Creature> weak = std::static_pointer_cast<Creature>(shared_from_this());
    g_dispatcher.scheduleEvent(
        [weak] {
            if (const auto self = weak.lock())
                self->updateShield();
        },
        g_gameConfig.getShieldBlinkTicks());
}

void Creature::updateShield()
{
    m_showShieldTexture = !m_showShieldTexture;
    // Each blink schedules the next one, and the chain ends when the shield is 0 or blinking is
    // off. With blinking off the texture is left visible, whichever half of the blink it was in.
    if (m_shield != 0 && m_shieldBlink)
        scheduleShieldBlink();
    else if (!m_shieldBlink)
        m_showShieldTexture = true;
}

void Creature::addTimedSquare(uint8_t colorIndex)
{
    m_timedSquareVisible = true;
    // Colour index 0 is replaced by 1.
    m_timedSquareColor = Color::from8bit(colorIndex == 0 ? 1 : colorIndex);
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    g_dispatcher.scheduleEvent([self] { self->m_timedSquareVisible = false; },
                               g_gameConfig.getVolatileSquareDuration());
}

void Creature::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    const bool old = m_covered;
    m_covered = covered;
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    // The flag changes at once but Lua hears of it later. Both values are captured, so covering
    // and uncovering in quick succession still reports (true, false) and then (false, true).
    g_dispatcher.addEvent([self, covered, old] { self->callLuaField("onCovered", covered, old); });
}

void Creature::setMountShader(const std::string& name)
{
    // Zero means no shader, and it also remains when the name is unknown.
    m_mountShader = 0;
    if (name.empty())
        return;
    if (const auto shader = g_shaders.getShader(name))
        m_mountShader = shader->getShaderId();
}

void Creature::setBounce(uint8_t minHeight, uint8_t height, uint16_t speed)
{
    m_bounceMinHeight = minHeight;
    m_bounceHeight = height;
    m_bounceSpeed = speed;
    m_bounceTimer.restart();
}

void Creature::sendTyping() { WorldSession::current().sendTyping(m_typing); }

void Creature::setWidgetInformation(const UIWidgetPtr& widget)
{
    if (widget == m_widgetInformation)
        return;
    // The previous widget leaves the map before the pointer to it is replaced. Passing null
    // therefore just detaches the current one.
    if (m_widgetInformation && !m_widgetInformation->isDestroyed())
        g_map.removeAttachedWidgetFromObject(m_widgetInformation);
    m_widgetInformation = widget;
    if (widget) {
        widget->setDraggable(false);
        g_map.addAttachedWidgetToObject(widget, std::static_pointer_cast<AttachableObject>(shared_from_this()));
    }
}

StaticTextPtr Creature::setText(const std::string& text, const Color& color)
{
    // Created on the first call and reused, so a pointer returned earlier shows later texts too.
    if (!m_text)
        m_text = std::make_shared<StaticText>();
    m_text->setText(text);
    m_text->setColor(color);
    return m_text;
}

std::string Creature::getText() const { return m_text ? m_text->getText() : std::string(); }

bool Creature::canShoot(int distance)
{
    const TilePtr& tile = getTile();
    return tile && tile->canShoot(distance);
}

// ---------------------------------------------------------------------------------------------
// walking

void Creature::walk(const Position& oldPos, const Position& newPos)
{
    if (oldPos == newPos)
        return;

    // These fields must be set before nextWalkUpdate(): the step's duration depends on the ground
    // at the target and on whether the direction is diagonal.
    m_lastStepDirection = getDirectionFromPos(oldPos, newPos);
    m_lastStepFromPosition = oldPos;
    m_lastStepToPosition = newPos;
    setDirection(m_lastStepDirection);

    m_walking = true;
    m_walkTimer.restart();
    m_walkedPixels = 0;
    m_walkTurnDirection = Lmr::InvalidDirection;

    // The finish event of the previous step would set the animation phase to 0 in the middle of
    // this one. Cancelling it lets the legs keep moving from step to step.
    if (const ScheduledEventPtr finish = m_walkFinishEvent.lock())
        finish->cancel();
    m_walkFinishEvent.reset();
    cancelWalkUpdate();
    nextWalkUpdate();
}

void Creature::cancelWalkUpdate()
{
    if (const EventPtr pending = m_walkUpdateEvent.lock())
        pending->cancel();
    m_walkUpdateEvent.reset();
    // Zero marks that no cycle is running, which is why nextWalkUpdate() stores the delay plus
    // one.
    m_walkCycleDelay = 0;
}

void Creature::nextWalkUpdate()
{
    updateWalk();
    onWalking();
    // updateWalk() may have completed the step, and terminateWalk() has then cancelled the event
    // already.
    if (!m_walking)
        return;

    // The followed creature advances every frame; the others on a cycle of the update delay,
    // kept from update to update (no new event per update) until the delay changes.
    const bool perFrame = m_cameraFollowing;
    // Read after updateWalk(), whose call to getStepDuration() may have recomputed it.
    const uint16_t delay = m_walkUpdateDelay;
    const EventPtr pending = m_walkUpdateEvent.lock();
    // A cycle of 16 is stored as 17 and a cycle of 0 as 1, so a real delay of 0 differs from no
    // cycle.
    if (pending && !pending->isCanceled() && !perFrame && m_walkCycleDelay == uint32_t(delay) + 1)
        return;
    if (pending)
        pending->cancel();

    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    if (perFrame) {
        m_walkCycleDelay = 0;
        m_walkUpdateEvent = g_dispatcher.addEvent([self] {
            // This event is already running, so the reference is dropped before nextWalkUpdate()
            // looks for a pending one to cancel.
            self->m_walkUpdateEvent.reset();
            self->nextWalkUpdate();
        });
    } else {
        m_walkCycleDelay = uint32_t(delay) + 1;
        m_walkUpdateEvent = g_dispatcher.cycleEvent(
            [self] {
                // The step may end inside the update and cancel this very cycle (dropping this
                // callback): the update runs on a reference of its own.
                const CreaturePtr keep = self;
                keep->nextWalkUpdate();
            },
            delay);
    }
}

void Creature::updateWalk()
{
    const int size = std::max<int>(g_gameConfig.getSpriteSize(), 1);
    // Pixels follow the straight duration even on a diagonal step.
    const uint16_t duration = getStepDuration(true);
    int pixels = size;
    // A step of no duration (speed 0) is over at its first update.
    if (duration != 0) {
        // With a size of 32 and a duration of 400 this is 12.5 ms per pixel, so after 100 ms 8
        // pixels are walked.
        const float msPerPixel = float(duration) / float(size);
        pixels = int(std::min<float>(float(size), float(m_walkTimer.ticksElapsed()) / msPerPixel));
    }
    // The count never falls within a step: if the creature is slowed down halfway, it waits for
    // the new timing to catch up instead of sliding back.
    m_walkedPixels = uint8_t(std::max<int>(m_walkedPixels, std::clamp(pixels, 0, size)));

    const Point oldOffset = m_walkOffset;
    // The order matters: the animation and the offset use the new pixel count, and the walking
    // tile is derived from the new offset.
    updateWalkAnimation();
    updateWalkOffset(m_walkedPixels);
    updateWalkingTile();

    if (m_cameraFollowing && oldOffset != m_walkOffset)
        g_map.notifyCameraMove(m_walkOffset);

    // Comes last because terminateWalk() resets the pixels and the offset that the calls above
    // work with.
    if (m_walkedPixels >= size)
        terminateWalk();
}

void Creature::updateWalkAnimation()
{
    if (m_outfit.getCategory() != ThingCategoryCreature)
        return;

    // A mounted creature animates by its mount's number of phases.
    const ThingType* type = m_outfit.getMount() != 0
                                ? g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature)
                                : getThingType();
    // Phase 0 is standing. Without the animation feature, a type with 3 phases gives n = 2, so the
    // walk alternates between phases 1 and 2.
    int n = type ? type->getAnimationPhases() : 0;
    const bool enhanced = g_gameFeatures.getFeature(Lmr::FeatureThingAnimationData);
    if (!enhanced && n > 2)
        --n;
    if (n == 0)
        return;

    const int size = g_gameConfig.getSpriteSize();
    // The pixels are done but the full, possibly diagonal, duration is not: the creature stands
    // for the rest of it.
    if (m_walkTimer.ticksElapsed() < getStepDuration(false) && m_walkedPixels >= size) {
        m_walkAnimationPhase = 0;
        return;
    }

    int minInterval = 20;
    const int maxInterval = n <= 2 ? 205 : 80;
    int divisor = n;
    if (enhanced && n > 2) {
        minInterval = 30;
        divisor = int(n / 1.5);
    }
    // A static walk sets the pace by its own duration; otherwise the last step's duration does.
    const int base = m_staticWalkDuration != 0         ? m_staticWalkDuration
                     : isDiagonal(m_lastStepDirection) ? m_diagonalStepDuration
                                                       : m_stepDuration;
    // With n = 2 and a base of 400 the interval is 200, within 20 to 205. With the feature and n =
    // 8, the divisor is int(5.33) = 5 and the interval 80.
    const int interval = std::clamp(base / std::max(divisor, 1), minInterval, maxInterval);
    if (m_walkAnimationTimer.ticksElapsed() >= interval) {
        m_walkAnimationPhase = m_walkAnimationPhase >= n ? 1 : uint8_t(m_walkAnimationPhase + 1);
        m_walkAnimationTimer.restart();
    }
}

void Creature::updateWalkOffset(uint8_t pixels)
{
    const int size = g_gameConfig.getSpriteSize();
    // The position is already the new tile, so the offset starts one whole tile back and shrinks
    // to zero. Going north with 8 of 32 pixels walked gives y = 24, still south of the target. A
    // diagonal sets one axis in each switch.
    m_walkOffset = Point();
    switch (m_direction) {
        case Lmr::North:
        case Lmr::NorthEast:
        case Lmr::NorthWest: m_walkOffset.y = size - pixels; break;
        case Lmr::South:
        case Lmr::SouthEast:
        case Lmr::SouthWest: m_walkOffset.y = pixels - size; break;
        default: break;
    }
    switch (m_direction) {
        case Lmr::East:
        case Lmr::NorthEast:
        case Lmr::SouthEast: m_walkOffset.x = pixels - size; break;
        case Lmr::West:
        case Lmr::SouthWest:
        case Lmr::NorthWest: m_walkOffset.x = size - pixels; break;
        default: break;
    }
}

void Creature::updateWalkingTile()
{
    const int size = g_gameConfig.getSpriteSize();
    const bool plain = g_gameFeatures.getFeature(Lmr::FeatureSignedDisplacement);
    const int dx = plain ? 0 : getDisplacementX(), dy = plain ? 0 : getDisplacementY();
    // The creature's lower right pixel in a block of 3 by 3 tiles with pos in the middle. With
    // size 32 and no displacement it rests at 63. Going west with 8 pixels walked, the offset is
    // 24 and px is 87, which falls in column 2: the tile being left.
    const int px = 2 * size - 1 + m_walkOffset.x - dx;
    const int py = 2 * size - 1 + m_walkOffset.y - dy;
    const Position pos = getPosition();

    TilePtr tile;
    for (int i = 0; i < 3 && !tile; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i * size <= px && px <= i * size + size - 1 && j * size <= py && py <= j * size + size - 1) {
                // Created if missing, so that a place without a tile can still carry the walking
                // creature.
                tile = g_map.getOrCreateTile(pos.translated(i - 1, j - 1));
                break;
            }
        }
    }

    // During the first half of these two diagonals the computed tile is overridden. A north-west
    // step stays with its current walking tile, or takes the one at pos if there is none; a
    // south-east step takes the tile it comes from.
    if (m_walkedPixels < size / 2) {
        if (m_lastStepDirection == Lmr::NorthWest)
            tile = m_walkingTile ? m_walkingTile : g_map.getTile(pos);
        else if (m_lastStepDirection == Lmr::SouthEast)
            tile = g_map.getTile(pos.translated(-1, -1));
    }

    if (tile == m_walkingTile)
        return;
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    // The creature is registered with one walking tile at a time, so it leaves the old one before
    // joining the next.
    if (m_walkingTile)
        m_walkingTile->removeWalkingCreature(self);
    if (tile) {
        tile->addWalkingCreature(self);
        if (m_cameraFollowing)
            g_map.notifyTileUpdate(tile->getPosition(), self, 2);
    }
    m_walkingTile = tile;
}

void Creature::terminateWalk()
{
    cancelWalkUpdate();
    // A turn asked for during the step is applied here, because changing m_direction earlier would
    // bend the offset of the running step.
    if (m_walkTurnDirection != Lmr::InvalidDirection) {
        setDirection(m_walkTurnDirection);
        m_walkTurnDirection = Lmr::InvalidDirection;
    }
    if (m_walkingTile) {
        m_walkingTile->removeWalkingCreature(std::static_pointer_cast<Creature>(shared_from_this()));
        m_walkingTile = nullptr;
    }
    m_walkedPixels = 0;
    m_walkOffset = Point();
    m_walking = false;

    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    // The standing phase is delayed by one server beat. If the next step begins within it, walk()
    // cancels this event and the animation does not flicker between steps.
    m_walkFinishEvent = g_dispatcher.scheduleEvent(
        [self] {
            self->m_walkAnimationPhase = 0;
            self->m_walkFinishEvent.reset();
        },
        WorldSession::current().getServerBeat());
}

void Creature::stopWalk()
{
    if (m_walking)
        terminateWalk();
}

uint16_t Creature::getStepDuration(bool ignoreDiagonal, Lmr::Direction direction)
{
    // Avoids a step without end: callers take 0 as a step that is over at once.
    if (m_speed == 0)
        return 0;

    // Without a valid direction the ground of the last step's target counts. Before any step that
    // target is undefined, and the creature's own position serves.
    Position target = direction >= Lmr::InvalidDirection ? m_lastStepToPosition : stepped(getPosition(), direction);
    if (!target.isDefined())
        target = getPosition();

    const TilePtr& tile = g_map.getTile(target);
    uint16_t groundSpeed = tile ? tile->getGroundSpeed() : 150;
    if (groundSpeed == 0)
        groundSpeed = 150;

    // The durations are recomputed only when one of their two cached inputs differs.
    if (groundSpeed != m_cachedGroundSpeed || m_speed != m_cachedSpeed)
        computeStepDurations(groundSpeed);

    int duration = ignoreDiagonal || !isDiagonal(m_lastStepDirection) ? m_stepDuration : m_diagonalStepDuration;
    // The followed local player walks slightly slower, by 10 for each step it is ahead and at
    // least 10: a duration of 400 with 3 steps ahead becomes 430.
    if (m_cameraFollowing && isLocalPlayer())
        duration += 10 * std::max(1, WorldSession::current().getLocalPlayerStepsAhead());
    return clamp16(duration);
}

void Creature::computeStepDurations(uint16_t groundSpeed)
{
    m_cachedGroundSpeed = groundSpeed;
    m_cachedSpeed = m_speed;

    const WorldSession& session = WorldSession::current();
    const bool formula = g_gameFeatures.getFeature(Lmr::FeatureSpeedFormula) && session.getSpeedA() != 0 &&
                         session.getSpeedB() != 0 && session.getSpeedC() != 0;
    // Before the first speed under the formula the calculated speed is 0: the plain speed holds.
    const uint32_t speed = formula && m_calculatedSpeed != 0 ? m_calculatedSpeed : m_speed;
    // Ground 150 at speed 220 gives 150000 / 220 = 681; rounded up to a beat of 50 below, that is
    // 700. The 64-bit product cannot overflow.
    uint64_t d = uint64_t(groundSpeed) * 1000 / std::max<uint32_t>(speed, 1);

    const bool newFormula = g_gameConfig.isForcingNewWalkingFormula();
    const uint16_t beat = session.getServerBeat();
    // A beat of 0 would divide by zero: no rounding then.
    if ((newFormula || g_gameFeatures.getClientVersion() >= 860) && beat > 0)
        d = (d + beat - 1) / beat * beat;

    m_stepDuration = clamp16(double(d));
    // About one update per pixel, capped at 16: a step of 400 with 32 pixels gives 12, one of 700
    // would give 21 and gets 16.
    m_walkUpdateDelay = uint16_t(std::min<int>(m_stepDuration / std::max<int>(g_gameConfig.getSpriteSize(), 1), 16));

    double factor = 2.0;
    if (g_gameFeatures.getClientVersion() > 810 || newFormula)
        factor = isPlayer() ? g_gameConfig.getPlayerDiagonalWalkSpeed() : g_gameConfig.getCreatureDiagonalWalkSpeed();
    // Written as a negation so that NaN, which fails every comparison, becomes 0 just like a
    // negative factor.
    if (!(factor >= 0))
        factor = 0;
    m_diagonalStepDuration = clamp16(double(m_stepDuration) * factor);
}

float Creature::getStepProgress()
{
    const uint16_t duration = getStepDuration(true);
    if (duration == 0)
        return 1.0f;
    // Not capped: the value passes 1 once the time has run beyond the duration.
    return float(m_walkTimer.ticksElapsed()) / float(duration);
}

// Turns negative when the step has lasted longer than its duration.
float Creature::getStepTicksLeft() { return float(getStepDuration(false)) - float(m_walkTimer.ticksElapsed()); }

void Creature::setStaticWalking(uint16_t duration)
{
    if (!canDraw(Color::white))
        return;
    // Walking in place uses the same event slot as a real step, so whatever runs there is
    // cancelled first.
    cancelWalkUpdate();
    m_staticWalkDuration = duration;
    if (duration == 0) {
        m_walkAnimationPhase = 0;
        return;
    }

    // Held within 1 to 16, so a duration shorter than the sprite size does not yield a period of
    // 0.
    const int period = std::max(1, std::min(duration / std::max<int>(g_gameConfig.getSpriteSize(), 1), 16));
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    m_walkUpdateEvent = g_dispatcher.cycleEvent(
        [self] {
            // Held by nothing but this cycle: let it go (the cancel runs outside the callback).
            if (self.use_count() == 1) {
                g_dispatcher.addEvent([event = self->m_walkUpdateEvent] {
                    if (const EventPtr cycle = event.lock())
                        cycle->cancel();
                });
                return;
            }
            self->updateWalkAnimation();
        },
        period);
}

uint8_t Creature::setDisableWalkAnimation(bool disable)
{
    // A count of requests that stops at 255 and at 0 instead of wrapping, so a surplus release
    // cannot turn into 255 requests.
    if (disable)
        m_disableWalkAnimation = uint8_t(std::min(255, m_disableWalkAnimation + 1));
    else
        m_disableWalkAnimation = m_disableWalkAnimation > 1 ? uint8_t(m_disableWalkAnimation - 1) : 0;
    return m_disableWalkAnimation;
}

// ---------------------------------------------------------------------------------------------
// jumping

void Creature::jump(int height, int duration)
{
    // No height or no time is no jump.
    if (m_jumpOffset != 0.0f || height == 0 || duration <= 0)
        return;
    // The timer, height and duration must be in place before updateJump(), which works out the
    // whole curve from them.
    m_jumpTimer.restart();
    m_jumpHeight = float(height);
    m_jumpDuration = float(duration);
    updateJump();
}

void Creature::updateJump()
{
    const double t = double(m_jumpTimer.ticksElapsed());
    const double D = m_jumpDuration;
    if (t >= D) {
        // jump() refuses to start while the offset is non-zero, so clearing it both ends this jump
        // and allows the next.
        m_jumpOffset = 0;
        return;
    }

    // The height follows a * t * t + b * t, which is 0 at the start and at the full duration and
    // peaks halfway. For height 20 and duration 500, a is -0.00032 and b is 0.16, giving 20 at t =
    // 250.
    const double a = double(float(-4.0f * m_jumpHeight / (m_jumpDuration * m_jumpDuration)));
    const double b = double(float(4.0f * m_jumpHeight / m_jumpDuration));
    const double h = a * t * t + b * t;
    m_jumpOffset = float(h);
    const double o = std::round(h);
    const double half = std::trunc(D * 0.5);

    if (m_cameraFollowing)
        g_map.notifyCameraMove(m_walkOffset);

    // The direction of the curve: 1 while rising, 0 at the top, -1 while falling.
    int v = t < half ? 1 : t == half ? 0 : -1;
    const auto nextTime = [&](int k) {
        // Solves the curve for the time at which the height is k pixels further on, so updates
        // come per pixel and not at a fixed rate. With height 20 and duration 500, the first pixel
        // from t = 0 is due at 6.33, rounded to 6. A target above the peak would need the root of
        // a negative number; the max() turns that into the time of the peak.
        const double T = std::round((v * std::sqrt(std::max(0.0, b * b + 4 * a * (o + v * k))) - b) / (2 * a));
        v = T < half ? 1 : T > half ? -1 : v;
        return T;
    };
    double T = nextTime(1);
    // Near the ground a fast jump may pass a pixel in less than half a tick, so the rounded time
    // equals the present one. Aiming two pixels ahead then moves it on.
    if (T == t)
        T = nextTime(2);

    // A next time that is not a number (a degenerate parabola) ends the jump.
    if (!std::isfinite(T)) {
        m_jumpOffset = 0;
        return;
    }
    // Measured against the clock as it is now, since the work above took time too. A moment
    // already past gives a delay of 0.
    const double delay = std::clamp(T - double(m_jumpTimer.ticksElapsed()), 0.0, 65535.0);
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    g_dispatcher.scheduleEvent([self] { self->updateJump(); }, int(delay));
}
