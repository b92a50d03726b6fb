/*
 * Keeps the ordered stack of things on one map square, with its walking creatures, effects, texts
 * and timer, and draws them layer by layer. Changes go through addThing and removeThing, which
 * bring the flags, stack positions, elevation and marked element back in line with the stack
 * before scripts hear of them. Queries and drawing then use the flags and a few cached words to
 * skip searches of the stack. Within a frame, prepareForView has to run before draw, because it
 * decides which tile draws the creatures and top things lying under a large corpse.
 */
#include "game/things/tile.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/values/appview.h"
#include "game/things/creature.h"
#include "game/things/effect.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/things/opacityepoch.h"
#include "game/map/map.h"
#include "game/things/worldsession.h"
#include "game/effects/statictext.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

const Color selectionColor(255, 255, 0, 255);

// In milliseconds, as it is added to g_clock.millis(). setTimer rejects only larger values, so
// exactly 300000 is accepted. The warning there spells the number out and has to change with it.
constexpr int maxTileTimer = 300000;

int priorityOf(const ThingPtr& thing) { return thing->getStackPriority(); }

// The four kinds that the getTop searches pass over in favour of looser things, falling back on
// them when nothing better stands on the tile.
bool isGroundLike(const ThingPtr& thing)
{
    return thing->isGround() || thing->isGroundBorder() || thing->isOnBottom() || thing->isOnTop();
}

float poolScale()
{
    // With no current pool the scale is 1, so offsets come out in plain sprite pixels.
    const DrawPool* pool = g_drawPool.getCurrentPool();
    return pool ? pool->getScale() : 1.0f;
}

void setDrawOrder(DrawOrder order)
{
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->setDrawOrder(order);
}

// dest moved up and left by the elevation at the pool's scale.
Point lifted(const Point& dest, uint8_t elevation)
{
    // The product is cut to whole pixels: an elevation of 8 at scale 1.5 gives a shift of 12, and
    // 5 at 1.5 gives 7.
    const int shift = int(float(elevation) * poolScale());
    return Point(dest.x - shift, dest.y - shift);
}

} // namespace

Tile::Tile(const Position& position) : m_position(position) {}

Tile::~Tile()
{
    m_text.reset();
    m_timerText.reset();
    m_redrawTiles.reset();
    m_effects.reset();
    m_things.clear();
    m_walkingCreatures.clear();
}

// ---------------------------------------------------------------------------------------------
// the stack

void Tile::addThing(const ThingPtr& thing, int stackPos)
{
    if (!thing)
        return;

    // Effects live in their own list and take no stack position, so stackPos is ignored for them.
    if (thing->isEffect()) {
        addEffect(std::static_pointer_cast<Effect>(thing));
        return;
    }

    const int n = int(m_things.size());
    int index;
    // Any negative position, or 255, means the place is worked out from the priority. -2
    // additionally forces the thing behind its equals.
    if (stackPos < 0 || stackPos == 255) {
        const int p = priorityOf(thing);
        const bool append = stackPos == -2 || p <= 3 || (p == 4 && g_gameFeatures.getClientVersion() >= 854);
        index = n;
        for (int i = 0; i < n; ++i) {
            const int other = priorityOf(m_things[i]);
            // Appending goes behind things of equal priority, otherwise in front of them. In a
            // stack of priorities 0, 1, 4, 5, 5 a new 5 lands at index 3, ahead of the other
            // fives, while a new 1 lands at index 2. With -2 the new 5 would go to the end.
            if (append ? other > p : other >= p) {
                index = i;
                break;
            }
        }
    } else {
        // A position past the end is clamped to the end, so the insertion below stays within the
        // vector.
        index = std::min(stackPos, n);
    }

    // The mark has to come off before the insertion: m_selectedElement is an index, and afterwards
    // it may point at a different thing.
    colourSelectElement(Color::white);

    m_things.insert(m_things.begin() + index, thing);
    // Creature indexes at or behind the insertion point move up by one, and -1 stands for no
    // creature. With creatures at 2 to 3, an item inserted at 2 makes the range 3 to 4; a creature
    // inserted there then widens it to 2 to 4.
    if (m_firstCreature != -1 && m_firstCreature >= index)
        ++m_firstCreature;
    if (m_lastCreature != -1 && m_lastCreature >= index)
        ++m_lastCreature;
    if (thing->isCreature()) {
        if (m_firstCreature == -1 || m_firstCreature > index)
            m_firstCreature = int16_t(index);
        if (m_lastCreature < index)
            m_lastCreature = int16_t(index);
    }

    addThingFlags(thing);

    const int maxThings = g_gameConfig.getTileMaxThings();
    bool droppedItself = false, elevationRecounted = false;
    // n was counted before the insertion. With a limit of 10 the eleventh thing still stays, and
    // the twelfth pushes out whatever is then at index 10, which may be the new thing itself.
    if (n > maxThings) {
        const ThingPtr dropped = m_things[size_t(maxThings)];
        droppedItself = dropped == thing;
        // Dropping an elevated thing recounts the elevation, the new thing's included.
        elevationRecounted = dropped->hasElevation();
        removeThing(dropped);
    }

    // Positions are renumbered before the new thing is told its place and before the element to
    // mark is chosen, since both read getStackPos.
    setStackPositions();
    // The new thing itself fell off the full stack: it never stood here.
    if (droppedItself)
        return;

    thing->setPosition(m_position, uint8_t(thing->getStackPos()));
    thing->onAppear();

    // Adding to the capped value is enough here, because a new thing can only push the sum further
    // towards the limit. Taking a thing away needs the full recount in recomputeDrawElevation.
    if (thing->hasElevation() && !elevationRecounted)
        m_drawElevation =
            uint8_t(std::min<int>(g_gameConfig.getTileMaxElevation(), m_drawElevation + thing->getElevation()));

    chooseSelectElement(TileSelectType::Normal);
    raiseTileEvent("onAddThing", thing);
}

// Returns false when an effect already here makes the new one give way. In that case the new
// effect is not stored and gets neither a position nor onAppear.
bool Tile::addEffect(const EffectPtr& effect)
{
    if (!m_effects)
        m_effects = std::make_unique<std::vector<EffectPtr>>();

    const bool optimize = g_appView.shouldOptimize() || g_appView.isForcedEffectOptimization();
    const ThingType* newType = effect->getThingType();
    for (const EffectPtr& older : *m_effects) {
        if (!older->canDraw(Color::white))
            continue;
        if (optimize) {
            const ThingType* oldType = older->getThingType();
            // Being larger in one dimension is enough: while optimizing, a new effect of 2 by 1
            // hides an older one of 1 by 2. The hidden one is passed over and the new effect does
            // not queue behind it.
            if (newType && oldType &&
                (newType->getWidth() > oldType->getWidth() || newType->getHeight() > oldType->getHeight())) {
                older->setDrawable(false);
                continue;
            }
        }
        // While optimizing, any drawable older effect that was not hidden above is a candidate to
        // queue behind. Otherwise only one with the same id is.
        if (optimize || older->getId() == effect->getId()) {
            if (!effect->queueBehind(older))
                return false;
        }
    }

    // drawTop goes through the list from front to back, so top effects at the end are painted over
    // the others put in front.
    if (effect->isTopEffect())
        m_effects->push_back(effect);
    else
        m_effects->insert(m_effects->begin(), effect);

    addThingFlags(effect);
    effect->setPosition(m_position, 0);
    effect->onAppear();
    return true;
}

// Takes the pointer by value on purpose: a caller may pass an element of m_things itself, and a
// reference to it would no longer name this thing after the erase.
bool Tile::removeThing(ThingPtr thing)
{
    if (!thing)
        return false;

    if (thing->isEffect()) {
        if (!m_effects)
            return false;
        const auto it = std::find(m_effects->begin(), m_effects->end(), thing);
        if (it == m_effects->end())
            return false;
        m_effects->erase(it);
        return true;
    }

    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    if (it == m_things.end())
        return false;

    // Uncolours by the old index, so it has to happen before the erase. The index is then dropped
    // and chosen afresh once the positions are renumbered.
    colourSelectElement(Color::white);
    m_things.erase(it);
    m_selectedElement = -1;
    thing->setStackPos(-1);
    // The removed thing may carry a mark that did not come from the selected element. It is
    // cleared so the thing does not take the colour along to another place.
    if (thing->isMarked())
        thing->setMarkedColor(Color::white);

    rebuildFlags();
    setStackPositions();
    chooseSelectElement(TileSelectType::Normal);

    // The stored elevation is capped, so it cannot be lowered by subtraction. With a limit of 24,
    // elevations 20 and 8 are stored as 24; taking 8 off would give 16 instead of 20.
    if (thing->hasElevation())
        recomputeDrawElevation();

    thing->onDisappear();
    raiseTileEvent("onRemoveThing", thing);
    return true;
}

void Tile::clean()
{
    if (m_text || m_timerText)
        announceToMapView(false);

    clearAttachedWidgets(true);

    m_selectedElement = -1;

    // Only what stood here when the cleaning began: handlers may add things meanwhile. A stack
    // within the usual limit is copied without touching the heap.
    const size_t count = m_things.size();
    std::array<ThingPtr, 16> few;
    std::vector<ThingPtr> many;
    ThingPtr* standing = few.data();
    if (count <= few.size()) {
        std::copy(m_things.begin(), m_things.end(), few.begin());
    } else {
        many = m_things;
        standing = many.data();
    }
    // A thing that a handler has already taken off is not found by removeThing and is passed over.
    // The local copies keep the remaining ones alive until their turn.
    for (size_t i = 0; i < count; ++i)
        removeThing(std::move(standing[i]));

    m_redrawTiles.reset();
    m_flags = 0;
    m_firstCreature = m_lastCreature = -1;
}

// Walkers are listed apart from the stack and get no index in it. The order of arrival matters,
// because getTopCreature takes the last one.
void Tile::addWalkingCreature(const CreaturePtr& creature)
{
    m_walkingCreatures.push_back(creature);
    addThingFlags(creature);
}

void Tile::removeWalkingCreature(const CreaturePtr& creature)
{
    const auto it = std::find(m_walkingCreatures.begin(), m_walkingCreatures.end(), creature);
    if (it == m_walkingCreatures.end())
        return;
    m_walkingCreatures.erase(it);
    rebuildFlags();
}

// Only raises flags and never lowers one, so it suits a thing being added. After a removal the
// flags have to be built again by rebuildFlags.
void Tile::addThingFlags(const ThingPtr& thing)
{
    // The thing type is looked up once: every change of the stack comes through here.
    m_viewFacts.store(0, std::memory_order_relaxed);
    const ThingType* type = thing->getThingType();
    const auto flag = [type](ThingFlag f) { return type && type->hasFlag(f); };
    const bool displacement = flag(FlagDisplacement);
    // Effects contribute displacement and light only. The size, creature and item flags below
    // describe the stack and the walkers.
    if (thing->isEffect()) {
        if (displacement)
            m_flags |= TileHasDisplacement;
        if (thing->hasLight())
            m_flags |= TileHasLight;
        return;
    }

    const bool item = thing->isItem();
    const bool creature = thing->isCreature();
    const int width = type ? type->getWidth() : 0, height = type ? type->getHeight() : 0;
    const bool elevation = flag(FlagElevation);
    if (item) {
        if (flag(FlagFullGround))
            m_flags |= TileFullGround;
        if (flag(FlagNotWalkable))
            m_flags |= TileNotWalkable;
        if (flag(FlagNotPathable))
            m_flags |= TileNotPathable;
        if (flag(FlagBlockProjectile))
            m_flags |= TileBlockProjectile;
        // Both dimensions have to exceed one, so an item of 2 by 1 does not count here, though it
        // raises TileWiderThanOne below.
        if (width > 1 && height > 1)
            m_flags |= TileWideAndTallItem;
    }
    // A thing without a type has size 0 by 0 here, so its product is not 1 and it raises this flag
    // as well.
    if (width * height != 1 || elevation || displacement)
        m_flags |= TileNotSingleDimension;
    if (displacement)
        m_flags |= TileHasDisplacement;
    if (thing->hasLight())
        m_flags |= TileHasLight;
    if (height > 1)
        m_flags |= TileTallerThanOne;
    if (width > 1)
        m_flags |= TileWiderThanOne;
    if (height > 2)
        m_flags |= TileTallerThanTwo;
    if (width > 2)
        m_flags |= TileWiderThanTwo;
    const bool onBottom = !creature && flag(FlagOnBottom);
    if (onBottom && flag(FlagHookEast))
        m_flags |= TileHookEast;
    if (onBottom && flag(FlagHookSouth))
        m_flags |= TileHookSouth;
    if (creature)
        m_flags |= TileHasCreature;
    // draw and chooseSelectElement skip their searches for ordinary things when this bit is
    // missing, so the priority tested here has to agree with isOrdinary.
    if (thing->getStackPriority() == 5)
        m_flags |= TileHasCommonItem;
    if (!creature && flag(FlagOnTop))
        m_flags |= TileHasTopItem;
    if (onBottom)
        m_flags |= TileHasBottomItem;
    if (!creature && type && type->isSingleGroundBorder())
        m_flags |= TileSingleGroundBorder;
    if (!creature && type && type->isTallGroundBorder())
        m_flags |= TileTallGroundBorder;
    // The count does not yet include this thing. A single elevated item therefore leaves the flag
    // unset, and the next thing flagged after it raises it, which is why the increment comes last.
    if (m_elevationCount >= 1)
        m_flags |= TileElevatedItems;
    if (flag(FlagIgnoreLook))
        m_flags |= TileIgnoreLook;
    if (flag(FlagLyingCorpse) && !g_gameFeatures.getFeature(Lmr::FeatureCorpsesWithoutTileFlag))
        m_flags |= TileLyingCorpse;

    // The count stops at 255 instead of growing further; its readers only ask whether it is at
    // least 1.
    if (item && elevation && m_elevationCount < 255)
        ++m_elevationCount;
}

// Several things may have raised the same bit, so a removal cannot simply clear the bits of the
// removed thing. Everything is reset and gathered again in stack order, along with the elevated
// item count and the range of creature indexes.
void Tile::rebuildFlags()
{
    m_viewFacts.store(0, std::memory_order_relaxed);
    m_flags = 0;
    m_elevationCount = 0;
    m_firstCreature = m_lastCreature = -1;
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (m_things[i]->isCreature()) {
            if (m_firstCreature == -1)
                m_firstCreature = int16_t(i);
            m_lastCreature = int16_t(i);
        }
        addThingFlags(m_things[i]);
    }
}

// Has to follow each insertion or erasure in the stack: chooseSelectElement stores the position a
// thing reports, and colourSelectElement uses it as an index into m_things.
void Tile::setStackPositions()
{
    for (size_t i = 0; i < m_things.size(); ++i)
        m_things[i]->setStackPos(int8_t(i));
}

void Tile::recomputeDrawElevation()
{
    const int maxElevation = g_gameConfig.getTileMaxElevation();
    int elevation = 0;
    for (const ThingPtr& thing : m_things) {
        if (thing->hasElevation())
            elevation = std::min(maxElevation, elevation + thing->getElevation());
    }
    m_drawElevation = uint8_t(elevation);
}

// Called as the last step of addThing and removeThing, so a script that inspects the tile sees the
// finished stack, flags and elevation.
void Tile::raiseTileEvent(const char* name, const ThingPtr& thing)
{
    if (WorldSession::current().isTileThingLuaCallbackEnabled())
        callLuaField(name, thing);
}

// ---------------------------------------------------------------------------------------------
// stack access

ThingPtr Tile::getThing(int stackPos) const
{
    if (stackPos < 0 || stackPos >= int(m_things.size()))
        return nullptr;
    return m_things[size_t(stackPos)];
}

int Tile::getThingStackPos(const ThingPtr& thing) const
{
    for (size_t i = 0; i < m_things.size(); ++i) {
        if (m_things[i] == thing)
            return int(i);
    }
    return -1;
}

// An effect list that exists but is empty counts as nothing, because the list outlives its last
// effect. A text or timer counts as soon as its object exists, even with an empty string or an
// expired time.
bool Tile::holdsNothing() const
{
    return m_things.empty() && m_walkingCreatures.empty() && (!m_effects || m_effects->empty()) && !m_text &&
           !m_timerText && m_fill.aF() == 0.0f && !m_data;
}

std::vector<ItemPtr> Tile::getItems() const
{
    std::vector<ItemPtr> items;
    for (const ThingPtr& thing : m_things) {
        if (thing->isItem())
            items.push_back(std::static_pointer_cast<Item>(thing));
    }
    return items;
}

std::vector<CreaturePtr> Tile::getCreatures() const
{
    std::vector<CreaturePtr> creatures;
    // addWalkingCreature raises the creature flag without giving m_firstCreature an index, so -1
    // has to be tested separately.
    if (!hasCreature() || m_firstCreature < 0)
        return creatures;
    // The range runs from the first to the last creature and may have other things in between,
    // hence the test of each entry.
    for (int i = m_firstCreature; i <= m_lastCreature && i < int(m_things.size()); ++i) {
        if (m_things[size_t(i)]->isCreature())
            creatures.push_back(std::static_pointer_cast<Creature>(m_things[size_t(i)]));
    }
    return creatures;
}

// Adds to out without clearing it, and in the reverse order of getCreatures: the creature with the
// highest index comes first.
void Tile::appendCreatures(std::vector<CreaturePtr>& out) const
{
    if (!hasCreature() || m_firstCreature < 0)
        return;
    for (int i = std::min<int>(m_lastCreature, int(m_things.size()) - 1); i >= m_firstCreature; --i) {
        if (m_things[size_t(i)]->isCreature())
            out.push_back(std::static_pointer_cast<Creature>(m_things[size_t(i)]));
    }
}

ItemPtr Tile::getGround() const
{
    if (m_things.empty() || !m_things.front()->isGround() || !m_things.front()->isItem())
        return nullptr;
    return std::static_pointer_cast<Item>(m_things.front());
}

// Answers 100 when the stack is empty or does not start with a ground item.
uint16_t Tile::getGroundSpeed() const
{
    // No shared pointer copied and one type lookup: every step duration asks this.
    Thing* first = m_things.empty() ? nullptr : m_things.front().get();
    const ThingType* type = first && first->isItem() ? first->getThingType() : nullptr;
    return type && type->isGround() ? type->getGroundSpeed() : 100;
}

EffectPtr Tile::getEffectById(uint16_t id) const
{
    if (!m_effects)
        return nullptr;
    for (const EffectPtr& effect : *m_effects) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// top things

ThingPtr Tile::getTopThing() const
{
    if (m_things.empty())
        return nullptr;
    // Newer ordinary things are normally inserted in front of their equals, so the first match is
    // the uppermost. In ground, border, creature, B, A the answer is B.
    for (const ThingPtr& thing : m_things) {
        if (!isGroundLike(thing) && !thing->isCreature())
            return thing;
    }
    return m_things.back();
}

ThingPtr Tile::getTopLookThing() const
{
    if (m_things.empty())
        return nullptr;
    // Unlike getTopThing this accepts creatures, so a creature standing ahead of the items is the
    // answer. When nothing qualifies, the bottom of the stack is returned.
    for (const ThingPtr& thing : m_things) {
        if (!thing->isIgnoreLook() && !isGroundLike(thing))
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopUseThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things) {
        // A force-use thing qualifies even if it is ground-like, yet it has no precedence over a
        // loose item that comes earlier in the stack.
        if (thing->isForceUse() || (!isGroundLike(thing) && !thing->isCreature() && !thing->isSplash()))
            return thing;
    }
    // The fallback searches from the back. With ground, border, splash, creature it passes over
    // the last two and returns the border. Index 0 is left to the final return, which also keeps
    // the unsigned counter from going below zero.
    for (size_t i = m_things.size() - 1; i > 0; --i) {
        if (!m_things[i]->isSplash() && !m_things[i]->isCreature())
            return m_things[i];
    }
    return m_things.front();
}

ThingPtr Tile::getTopMoveThing() const
{
    if (m_things.empty())
        return nullptr;
    for (size_t i = 0; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        if (!isGroundLike(thing) && !thing->isCreature()) {
            // When the first loose thing cannot be moved, the thing just before it is offered
            // instead. In ground, creature, fixed item the answer is the creature.
            if (i > 0 && thing->isNotMoveable())
                return m_things[i - 1];
            return thing;
        }
    }
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if (m_things.empty())
        return nullptr;
    if (CreaturePtr creature = getTopCreature(false))
        return creature;
    // Here force use does take precedence: the whole stack is searched for it before any loose
    // thing is considered.
    for (const ThingPtr& thing : m_things) {
        if (thing->isForceUse())
            return thing;
    }
    for (size_t i = 0; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        if (!isGroundLike(thing)) {
            // A splash gives way to what lies directly under it: for ground, border, splash the
            // answer is the border.
            if (i > 0 && thing->isSplash())
                return m_things[i - 1];
            return thing;
        }
    }
    // Reached when the stack is entirely ground-like. A border or bottom thing is preferred to the
    // ground and to things on top.
    for (const ThingPtr& thing : m_things) {
        if (!thing->isGround() && !thing->isOnTop())
            return thing;
    }
    return m_things.front();
}

CreaturePtr Tile::getTopCreature(bool checkAround) const
{
    if (!hasCreature())
        return nullptr;

    {
        // The local player is remembered but returned only if no other creature stands in the
        // stack, so that others sharing the tile can be picked.
        CreaturePtr localPlayer;
        for (const ThingPtr& thing : m_things) {
            if (!thing->isCreature())
                continue;
            if (thing->isLocalPlayer())
                localPlayer = std::static_pointer_cast<Creature>(thing);
            else
                return std::static_pointer_cast<Creature>(thing);
        }
        if (localPlayer)
            return localPlayer;
    }

    if (!m_walkingCreatures.empty())
        return m_walkingCreatures.back();

    if (checkAround) {
        for (const Position& pos : m_position.getNeighbours()) {
            const TilePtr& tile = g_map.getTile(pos);
            if (!tile)
                continue;
            for (const CreaturePtr& creature : tile->getCreatures()) {
                // Looks for creatures that already belong to a neighbouring tile but whose latest
                // step began on this one.
                if (!creature->isWalking() || creature->getLastStepFromPosition() != m_position)
                    continue;
                // A step of 0 ms is already over.
                const uint16_t duration = creature->getStepDuration();
                if (duration == 0)
                    continue;
                // A creature still counts as being here for the first three quarters of its step.
                // With a step of 400 ms it is found up to, but not including, 300 ms.
                if (float(creature->getWalkTicksElapsed()) / float(duration) < 0.75f)
                    return creature;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// flags and state

bool Tile::isWalkable(bool ignoreCreatures) const
{
    // The ground test copies no shared pointer: path searches ask this of every known tile.
    if ((m_flags & TileNotWalkable) || m_things.empty() || !m_things.front()->isGround() || !m_things.front()->isItem())
        return false;
    if (ignoreCreatures || !(m_flags & TileHasCreature))
        return true;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        const auto creature = std::static_pointer_cast<Creature>(thing);
        // A creature that cannot be seen does not block, even if it is not passable.
        if (!creature->isPassable() && creature->canBeSeen())
            return false;
    }
    return true;
}

// A distance of 0 or less sets no limit. Otherwise the larger of the two axis distances counts, so
// a target 3 across and 5 down needs a distance of 5. Without a local player the answer is false.
bool Tile::canShoot(int distance) const
{
    const CreaturePtr player = WorldSession::current().getLocalPlayer();
    if (!player)
        return false;
    const Position p = player->getPosition();
    if (distance > 0) {
        // Coordinates are widened to 64 bits before subtracting, so a negative difference does not
        // wrap.
        const int64_t dx = std::llabs(int64_t(m_position.x) - p.x), dy = std::llabs(int64_t(m_position.y) - p.y);
        if (distance < std::max(dx, dy))
            return false;
    }
    return g_map.isSightClear(p, m_position);
}

// The answer depends on the order of the stack. A plain ground at the front makes the tile
// clickable whatever lies above it, while an ignore-look thing met before that rules it out for
// good.
bool Tile::isClickable() const
{
    bool hasGround = false, hasOnBottom = false, hasIgnoreLook = false;
    for (const ThingPtr& thing : m_things) {
        if (thing->isGround())
            hasGround = true;
        else if (thing->isOnBottom())
            hasOnBottom = true;
        if (thing->isIgnoreLook())
            hasIgnoreLook = true;
        if ((hasGround || hasOnBottom) && !hasIgnoreLook)
            return true;
    }
    return false;
}

namespace {

constexpr uint64_t kViewFactsKnown = 1u << 0;
constexpr uint64_t kViewFactsOpaqueItem = 1u << 1;
constexpr uint64_t kViewFactsTallGround = 1u << 2;
// The low eight bits are for the facts and the epoch sits above them. Epoch 3 with the known and
// opaque bits gives 768 + 3 = 771.
constexpr int kViewFactsEpochShift = 8;

} // namespace

// Whether an item of the stack is opaque and whether the ground is tall, kept between changes
// of the stack: the map view asks them of every visible tile and of the tiles above it, and
// each answer would look up thing types. An opacity learned later (a texture built on the main
// thread) moves the epoch the answer is stamped with. Creatures are left out: their outfit
// changes without the tile knowing. The word is atomic because the visible-tile tasks ask
// neighbouring tiles at the same time; they compute the same answer and store it alike.
uint64_t Tile::viewFacts() const
{
    // Read before the stack is examined. If the epoch moves meanwhile, the result carries the old
    // stamp and the next call computes it again.
    const uint64_t epoch = g_thingOpacityEpoch.load(std::memory_order_relaxed);
    const uint64_t cached = m_viewFacts.load(std::memory_order_relaxed);
    // The known bit is needed besides the epoch: a word cleared to 0 by a stack change would
    // otherwise pass as an answer for epoch 0.
    if ((cached & kViewFactsKnown) && (cached >> kViewFactsEpochShift) == epoch)
        return cached;

    uint64_t facts = kViewFactsKnown;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature() && thing->isOpaque()) {
            facts |= kViewFactsOpaqueItem;
            break;
        }
    }
    Thing* first = m_things.empty() ? nullptr : m_things.front().get();
    if (first && first->isItem() && first->isGround() && first->isTallGround())
        facts |= kViewFactsTallGround;
    facts |= epoch << kViewFactsEpochShift;
    // Answer and stamp share one word, so a reader cannot see one without the other and relaxed
    // order is enough.
    m_viewFacts.store(facts, std::memory_order_relaxed);
    return facts;
}

// Tests go from cheap to costly: a flag, then the cached word, then a search for opaque creatures,
// whose answer is not cached.
bool Tile::isFullyOpaque() const
{
    if (m_flags & TileFullGround)
        return true;
    if (viewFacts() & kViewFactsOpaqueItem)
        return true;
    if (!(m_flags & TileHasCreature))
        return false;
    return std::any_of(m_things.begin(), m_things.end(),
                       [](const ThingPtr& t) { return t->isCreature() && t->isOpaque(); });
}

bool Tile::hasFloorChange() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& t) { return t->hasFloorChange(); });
}

bool Tile::isLoading() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& t) { return t->isLoading(); });
}

bool Tile::hasBlockingCreature() const
{
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature() && !thing->isLocalPlayer() && !std::static_pointer_cast<Creature>(thing)->isPassable())
            return true;
    }
    return false;
}

uint8_t Tile::getMinimapColor() const
{
    // Searched from the back, so a border or bottom thing with a colour overrides the ground. A
    // colour of 0 means none, and 255 is the answer when nothing supplies one.
    for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
        const ThingPtr& thing = *it;
        if (thing->isCreature() || thing->isOrdinary())
            continue;
        if (const uint8_t color = thing->getMinimapColor())
            return color;
    }
    return 255;
}

bool Tile::hidesFloorsAbove(bool anyBottomThing) const
{
    for (const ThingPtr& thing : m_things) {
        // The first loose thing ends the search, while creatures are stepped over. Neither kind
        // hides a floor by itself.
        if (!thing->isCreature() && !isGroundLike(thing))
            break;
        if (thing->isDontHide())
            continue;
        if (thing->isGround())
            return true;
        // A bottom thing hides the floors above if it blocks projectiles, or in any case when the
        // caller sets anyBottomThing.
        if (thing->isOnBottom() && (anyBottomThing || thing->blockProjectile()))
            return true;
    }
    return false;
}

bool Tile::hasSingleGround() const
{
    const ItemPtr ground = getGround();
    return (ground && ground->isSingleGround()) || (m_flags & TileSingleGroundBorder);
}

bool Tile::hasTallGround(bool ignoreBorder) const
{
    return (viewFacts() & kViewFactsTallGround) || (!ignoreBorder && (m_flags & TileTallGroundBorder));
}

namespace {

// The cache keeps a "computed" bit at f and a "covered" bit at f + max-z + 1 (one past the
// computed bits, so that the two sets never share a bit). A floor that has no such pair in
// the word is not cached.
bool cacheBits(int firstFloor, uint32_t& computed, uint32_t& covered)
{
    // With a highest floor of 15, floor 7 uses bits 7 and 23, and floor 15 uses bits 15 and 31,
    // the last pair that fits in the word.
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (firstFloor < 0 || firstFloor > maxZ || firstFloor + maxZ + 1 >= 32)
        return false;
    computed = 1u << firstFloor;
    covered = 1u << (firstFloor + maxZ + 1);
    return true;
}

} // namespace

bool Tile::isCovered(int8_t firstFloor)
{
    if (m_position.z == 0 || m_position.z == firstFloor)
        return false;

    uint32_t computed = 0, covered = 0;
    if (!cacheBits(firstFloor, computed, covered)) {
        bool loading = false;
        return g_map.isCovered(m_position, loading, firstFloor) && !loading;
    }

    if (!(m_coveredCache & computed)) {
        m_coveredCache |= computed;
        bool loading = false;
        if (g_map.isCovered(m_position, loading, firstFloor))
            m_coveredCache |= covered;
        // An answer given while something is still loading may change, so both bits are cleared
        // and the next call asks the map again.
        if (loading) {
            m_coveredCache &= ~(computed | covered);
            return false;
        }
    }
    return m_coveredCache & covered;
}

bool Tile::isCompletelyCovered(uint8_t firstFloor, bool resetCache)
{
    if (m_position.z == 0 || m_position.z == firstFloor)
        return false;
    // Both caches go together, because this method also writes into m_coveredCache.
    if (resetCache) {
        m_completelyCoveredCache = 0;
        m_coveredCache = 0;
    }
    // Placed after the reset, so that a tile with a creature or light still drops its old answers
    // even though it is not reported as completely covered.
    if (hasCreature() || hasWalkingCreatures() || hasLight())
        return false;

    uint32_t computed = 0, covered = 0;
    if (!cacheBits(firstFloor, computed, covered)) {
        bool loading = false;
        return g_map.isCompletelyCovered(m_position, loading, firstFloor) && !loading;
    }

    if (!(m_completelyCoveredCache & computed)) {
        m_completelyCoveredCache |= computed;
        bool loading = false;
        if (g_map.isCompletelyCovered(m_position, loading, firstFloor)) {
            m_completelyCoveredCache |= covered;
            // A completely covered tile is also covered, so the answer for isCovered is stored as
            // well and saves it a search of the map.
            m_coveredCache |= computed | covered;
        }
        if (loading) {
            m_completelyCoveredCache &= ~covered;
            m_coveredCache &= ~(computed | covered);
            return false;
        }
    }
    return m_completelyCoveredCache & covered;
}

// ---------------------------------------------------------------------------------------------
// selection

void Tile::select(TileSelectType type)
{
    // Stored before choosing, because chooseSelectElement colours its pick only while a selection
    // is on.
    m_selectType = type;
    if (type == TileSelectType::WholeStack && !m_things.empty())
        chooseSelectElement(TileSelectType::WholeStack);
    // For a normal selection this colours the element that the last change of the stack chose.
    // With none chosen the index is -1 and nothing happens.
    colourSelectElement(selectionColor);
}

// The chosen index is kept, so a later select can colour it without a new search.
void Tile::unselect()
{
    m_selectType = TileSelectType::None;
    colourSelectElement(Color::white);
}

// Tries creatures, then ordinary things, then bottom things, then top things, and returns false if
// none fits. Whole-stack mode drops the look restrictions and falls back on the last thing, so it
// finds something in any stack that is not empty.
bool Tile::chooseSelectElement(TileSelectType mode)
{
    m_selectedElement = -1;
    const bool whole = mode == TileSelectType::WholeStack;
    const auto choose = [this](const ThingPtr& thing) {
        m_selectedElement = int8_t(thing->getStackPos());
        if (m_selectType != TileSelectType::None)
            colourSelectElement(selectionColor);
        return true;
    };

    if (const CreaturePtr creature = getTopCreature(false))
        return choose(creature);

    if (m_flags & TileHasCommonItem) {
        for (const ThingPtr& thing : m_things) {
            // Outside whole-stack mode an ignore-look thing can still be chosen if it is usable or
            // gives light.
            if (thing->isOrdinary() && thing->canDraw(Color::white) &&
                (whole || !thing->isIgnoreLook() || thing->isUsable() || thing->hasLight()))
                return choose(thing);
        }
    }
    if (m_flags & TileHasBottomItem) {
        for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
            const ThingPtr& thing = *it;
            if (thing->isOnBottom() && thing->canDraw(Color::white) &&
                (whole || (!thing->isIgnoreLook() && !thing->isFluidContainer())))
                return choose(thing);
        }
    }
    if (m_flags & TileHasTopItem) {
        for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
            const ThingPtr& thing = *it;
            // Considers just the run of on-top things at the very end of the stack; anything else
            // standing behind them ends the search.
            if (!thing->isOnTop())
                break;
            if (thing->canDraw(Color::white) && (whole || (!thing->isIgnoreLook() && thing->hasLensHelp())))
                return choose(thing);
        }
    }
    if (whole && !m_things.empty())
        return choose(m_things.back());
    return false;
}

void Tile::colourSelectElement(const Color& color)
{
    if (m_selectedElement < 0 || m_selectedElement >= int(m_things.size()))
        return;
    m_things[size_t(m_selectedElement)]->setMarkedColor(color);
}

// ---------------------------------------------------------------------------------------------
// text, timer and fill

void Tile::announceToMapView(bool add)
{
    // There is no owner to share while the tile is being destroyed, or if no shared pointer holds
    // it; then nothing is announced. Otherwise the event holds the tile alive until it has run.
    const auto self = std::static_pointer_cast<Tile>(weak_from_this().lock());
    if (!self)
        return;
    g_dispatcher.scheduleEvent([self, add] { g_map.notifyTileTextChange(self, add); },
                               WorldSession::current().getServerBeat());
}

void Tile::setText(const std::string& text, const Color& color)
{
    // The map view is told once, when the text object is created. Later calls just replace its
    // content, and an empty string keeps the object but draws nothing.
    if (!m_text) {
        m_text = std::make_unique<StaticText>();
        announceToMapView(true);
    }
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Tile::getText() const { return m_text ? m_text->getText() : std::string(); }

void Tile::setTimer(int time, const Color& color)
{
    // A refused time leaves a timer that is already running as it was.
    if (time > maxTileTimer) {
        g_logger.warning("Max tile timer value is 300000 (300s)!");
        return;
    }
    m_timerEnd = g_clock.millis() + time;
    if (!m_timerText) {
        m_timerText = std::make_unique<StaticText>();
        announceToMapView(true);
    }
    m_timerText->setColor(color);
}

int Tile::getTimer() const
{
    if (!m_timerText)
        return 0;
    // An expired timer gives 0 instead of a negative number. The text object stays, so its
    // existence does not mean that the timer is running.
    return int(std::max<int64_t>(m_timerEnd - g_clock.millis(), 0));
}

Tile::TextPlacement Tile::placeTexts(Point dest) const
{
    TextPlacement placement;
    placement.hasText = m_text && !m_text->getText().empty();
    const int64_t now = g_clock.millis();
    if (m_timerText && now < m_timerEnd) {
        placement.hasTimer = true;
        // With both present, the timer goes 8 above the point and the text 8 below it: for y = 100
        // they land at 92 and 108. A timer or text alone stays at 100.
        if (placement.hasText)
            dest.y -= 8;
        placement.timer = dest;
        // Shown in seconds with one decimal, so 2340 ms left reads 2.3.
        placement.timerText = fmt::format("{:.1f}", double(m_timerEnd - now) / 1000.0);
        dest.y += 16;
    }
    placement.text = dest;
    return placement;
}

void Tile::drawTexts(Point dest)
{
    const TextPlacement placement = placeTexts(dest);
    // A square of 128 pixels centred on the text's point.
    const auto around = [](const Point& p) { return Rect(p.x - 64, p.y - 64, 128, 128); };
    if (placement.hasTimer) {
        m_timerText->setText(placement.timerText);
        m_timerText->drawText(placement.timer, around(placement.timer));
    }
    if (placement.hasText)
        m_text->drawText(placement.text, around(placement.text));
}

// ---------------------------------------------------------------------------------------------
// drawing

void Tile::drawThing(const ThingPtr& thing, const Point& dest, uint32_t mask, uint8_t& elevation, LightSink* lightView)
{
    // Uses the elevation of what was drawn before. The thing's own share is added further down, so
    // it lifts what comes after it and not the thing itself.
    const Point point = lifted(dest, elevation);
    // A mask of exactly 2 asks for light alone. It returns before the elevation is touched, so
    // light passes do not build up elevation here.
    if (mask == 2) {
        thing->drawLight(point, lightView);
        return;
    }

    // The thing type is looked up once for the layering tests and the elevation: every thing of
    // every tile passes here each frame.
    const ThingType* type = thing->getThingType();
    const bool stacked = type && !thing->isCreature();
    DrawOrder order = DrawOrder::Third;
    if (stacked && type->isSingleGround())
        order = DrawOrder::First;
    else if (stacked && type->isSingleGroundBorder())
        order = DrawOrder::Second;
    else if (thing->isEffect() && (g_appView.isDrawingEffectsOnTop() || g_appView.shouldOptimize()))
        order = DrawOrder::Fourth;
    setDrawOrder(order);

    thing->draw(point, mask & 1, lightView);

    // elevation is the caller's running sum. At scale 1, two items of elevation 8 put the third
    // thing 16 pixels up and left, as far as the limit allows.
    if (type && type->hasElevation())
        elevation = uint8_t(std::min<int>(g_gameConfig.getTileMaxElevation(), elevation + type->getElevation()));
    // Put back so that what is drawn next without choosing an order does not inherit this one.
    setDrawOrder(DrawOrder::First);
}

// Splits the walkers of a tile in two: draw paints those for which this is true before the bottom
// things, and drawCreature paints the rest. A creature going north-east from (100, 100) to (101,
// 99) is early on the first tile and late on the second.
bool Tile::walkDrawnEarly(const CreaturePtr& creature, const Position& tilePos)
{
    const Lmr::Direction dir = creature->getDirection();
    return (dir == Lmr::NorthEast || dir == Lmr::SouthWest) && creature->getLastStepToPosition() != tilePos;
}

void Tile::drawWalkingCreature(const MapPosInfo& info, const CreaturePtr& creature, const Point& dest, uint32_t mask,
                               LightSink* lightView)
{
    const int size = g_gameConfig.getSpriteSize();
    const float scale = poolScale();
    const Position pos = creature->getPosition();
    const int elevation = creature->getDrawElevation();
    // A walker may be listed on a tile other than its position, so the distance between the two is
    // added. With sprites of 32, scale 1 and elevation 8, a creature one square east lands at
    // dest.x + 24 and dest.y - 8.
    const Point point(int(float((pos.x - m_position.x) * size - elevation) * scale) + dest.x,
                      int(float((pos.y - m_position.y) * size - elevation) * scale) + dest.y);
    if (mask == 2) {
        creature->drawLight(point, lightView);
        return;
    }
    creature->draw(point, mask & 1, nullptr);
    // Undoes the elevation shift, so the information is placed relative to the unlifted square.
    const int back = int(float(elevation) * scale);
    creature->drawInformation(info, Point(point.x + back, point.y + back), mask);
}

void Tile::draw(const MapPosInfo& info, const Point& dest, uint32_t mask, LightSink* lightView)
{
    // Remembered because a tile with a large corpse may draw this tile's creatures and top things
    // again later, at this tile's own place.
    m_lastDrawDest = dest;

    // A fill colour replaces the whole tile; neither things nor creatures are drawn under it.
    if (m_fill.rgba() != 0) {
        const int size = g_gameConfig.getSpriteSize();
        g_drawPool.addFilledRect(Rect(dest, Size(size, size)), m_fill);
        return;
    }

    // A creature is neither ground, border nor on bottom; otherwise its thing type tells.
    const auto stackedType = [](Thing& thing) -> const ThingType* {
        return thing.isCreature() ? nullptr : thing.getThingType();
    };
    uint8_t elevation = 0;
    // Shared by the ground loop and the bottom loop below, so the second continues where the first
    // stopped. Walkers drawn in between end up beneath the bottom things.
    size_t i = 0;
    for (; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        const ThingType* type = stackedType(*thing);
        if (!type || (!type->isGround() && !type->isGroundBorder()))
            break;
        drawThing(thing, dest, mask, elevation, nullptr);
    }

    if (!m_walkingCreatures.empty()) {
        setDrawOrder(DrawOrder::Third);
        for (const CreaturePtr& creature : m_walkingCreatures) {
            if (walkDrawnEarly(creature, m_position))
                drawWalkingCreature(info, creature, dest, mask, lightView);
        }
        setDrawOrder(DrawOrder::First);
    }

    for (; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        const ThingType* type = stackedType(*thing);
        if (!type || !type->isOnBottom())
            break;
        drawThing(thing, dest, mask, elevation, lightView);
    }

    drawAttachedEffect(dest, dest, lightView, false);

    if (m_flags & TileHasCommonItem) {
        // Ordinary things are drawn from the back, so the one nearest the front of the stack,
        // which the getTop searches find first, is painted last.
        for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
            if ((*it)->isOrdinary())
                drawThing(*it, dest, mask, elevation, lightView);
        }
    }

    if (m_redrawTiles) {
        // These tiles gave up their creatures and top things in prepareForView, so they are drawn
        // here, over the corpse, with force set. They need to have been drawn earlier in the
        // frame, or m_lastDrawDest is out of date.
        for (const TilePtr& tile : *m_redrawTiles) {
            tile->drawCreature(info, tile->m_lastDrawDest, mask, true, elevation, nullptr);
            tile->drawTop(tile->m_lastDrawDest, mask, true);
        }
    }

    drawCreature(info, dest, mask, false, elevation, nullptr);
    drawTop(dest, mask, false);

    drawAttachedEffect(dest, dest, lightView, true);
    drawAttachedParticlesEffect(dest);
}

void Tile::drawCreature(const MapPosInfo& info, const Point& dest, uint32_t mask, bool force, uint8_t elevation,
                        LightSink* lightView)
{
    if (!force && !m_drawTopAndCreature)
        return;

    bool localPlayerDrawn = false;
    if (m_flags & TileHasCreature) {
        for (const ThingPtr& thing : m_things) {
            if (!thing->isCreature())
                continue;
            const auto creature = std::static_pointer_cast<Creature>(thing);
            // Walking creatures are drawn from m_walkingCreatures below; drawing them here too
            // would show them twice.
            if (creature->isWalking())
                continue;
            if (creature->isLocalPlayer()) {
                if (creature->getPosition() != m_position)
                    continue;
                localPlayerDrawn = true;
            }
            drawThing(creature, dest, mask, elevation, lightView);
            creature->drawInformation(info, dest, mask);
        }
    }

    if (!m_walkingCreatures.empty()) {
        setDrawOrder(DrawOrder::Third);
        for (const CreaturePtr& creature : m_walkingCreatures) {
            if (!walkDrawnEarly(creature, m_position))
                drawWalkingCreature(info, creature, dest, mask, lightView);
        }
        setDrawOrder(DrawOrder::First);
    }

    // Covers a local player whose position is this tile although the stack does not hold it. A
    // walking player is left to the list of walkers.
    if (!localPlayerDrawn) {
        const CreaturePtr player = WorldSession::current().getLocalPlayer();
        if (player && !player->isWalking() && player->getPosition() == m_position)
            drawThing(player, dest, mask, elevation, lightView);
    }
}

void Tile::drawTop(const Point& dest, uint32_t mask, bool force)
{
    if (!force && !m_drawTopAndCreature)
        return;

    // Starts again from 0, so effects and on-top things are not lifted by the items lying beneath
    // them.
    uint8_t elevation = 0;
    if (m_effects) {
        // Keeping just the lowest bit means effects do not take the light-only branch of
        // drawThing; drawLight handles their light itself.
        for (const EffectPtr& effect : *m_effects)
            drawThing(effect, dest, mask & 1, elevation, nullptr);
    }
    if (m_flags & TileHasTopItem) {
        for (const ThingPtr& thing : m_things) {
            if (thing->isOnTop())
                drawThing(thing, dest, mask, elevation, nullptr);
        }
    }
}

void Tile::drawLight(const MapPosInfo& info, const Point& dest, LightSink* lightView)
{
    uint8_t elevation = 0;
    const int maxElevation = g_gameConfig.getTileMaxElevation();
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            continue;
        // What is not a creature here is an item: only its type's light or what it carries can
        // shine, and most things of every floor have neither.
        const ThingType* type = thing->getThingType();
        if (!type)
            continue;
        if (type->hasLight() || thing->hasAttachments())
            thing->drawLight(lifted(dest, elevation), lightView);
        if (type->hasElevation())
            elevation = uint8_t(std::min<int>(maxElevation, elevation + type->getElevation()));
    }

    // Forced, because a tile that left its creatures to a corpse's tile still has to supply their
    // light: the redraw there passes no light sink.
    drawCreature(info, dest, 2, true, elevation, lightView);

    if (m_effects) {
        for (const EffectPtr& effect : *m_effects)
            effect->draw(lifted(dest, elevation), false, lightView);
    }

    drawAttachedLightEffect(dest, lightView);
}

bool Tile::trimDrawFlags(uint32_t& mask, const Position& camera, uint32_t range) const
{
    // One byte per side, from the lowest up: 0x07090608 means 8 left, 6 up, 9 right and 7 down.
    const int left = range & 0xff, top = (range >> 8) & 0xff, right = (range >> 16) & 0xff,
              bottom = (range >> 24) & 0xff;
    // Narrowing to 8 bits and back gives a signed floor difference: floor 6 seen from floor 7 is
    // -1.
    const int dz = int8_t(uint8_t(m_position.z - camera.z));
    // Floors are drawn shifted by one square per level, so the tile directly above the camera has
    // dx and dy of -1.
    const int64_t dx = int64_t(m_position.x) + dz - camera.x;
    const int64_t dy = int64_t(m_position.y) + dz - camera.y;
    const bool elevated = m_elevationCount >= 1 && (m_flags & TileElevatedItems);
    const bool displaced = m_flags & TileHasDisplacement;
    const bool walking = !m_walkingCreatures.empty();

    bool culled;
    // Sprites reach up and left of their tile, so the sides differ. With left at 8, dx = -8 is
    // dropped outright, while a tile on the right or bottom edge is kept if something on it is
    // large, displaced, raised or walking and so may reach into view.
    if (-dx >= left)
        culled = true;
    else if (dx == right && !(displaced || (m_flags & TileWiderThanOne) || elevated || walking))
        culled = true;
    else if (-dy >= top)
        culled = true;
    else if (dy == bottom &&
             !(displaced || (m_flags & TileTallerThanOne) || (m_flags & TileWiderThanTwo) || elevated || walking))
        culled = true;
    else if (dy <= bottom && (dx <= right || (displaced && (m_flags & TileWiderThanOne) && elevated)))
        culled = false;
    else
        culled = !(m_flags & TileTallerThanTwo);

    // Out of view, light and creature bits survive if the tile has such things. A mask of 31 on a
    // lit tile without creatures becomes 2, and the tile still counts as having something to draw.
    if (culled) {
        mask &= ~1u;
        if (!(m_flags & TileHasLight))
            mask &= ~2u;
        if (!(m_flags & TileHasCreature))
            mask &= ~(4u | 8u | 16u);
    }
    return mask != 0;
}

void Tile::prepareForView()
{
    // Turns the tile's own drawing back on, so the tiles up and left of a corpse have to be
    // prepared before the corpse's tile. Prepared later, they would undo the false set below and
    // be drawn twice.
    m_drawTopAndCreature = true;
    if (m_redrawTiles)
        m_redrawTiles->clear();

    if (!(m_flags & TileLyingCorpse))
        return;
    if (!m_redrawTiles)
        m_redrawTiles = std::make_unique<std::vector<TilePtr>>();

    int w = 0, h = 0;
    for (const ThingPtr& thing : m_things) {
        if (thing->isLyingCorpse()) {
            // Counts the squares a corpse covers beyond its own, taking the largest in each
            // direction. A corpse of 2 by 2 gives w = h = 1 and takes over the three tiles at (-1,
            // -1), (-1, 0) and (0, -1), in that order.
            w = std::max(w, thing->getWidth() - 1);
            h = std::max(h, thing->getHeight() - 1);
        }
    }
    for (int dx = -w; dx <= 0; ++dx) {
        for (int dy = -h; dy <= 0; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            if (const TilePtr& tile = g_map.getTile(m_position.translated(dx, dy))) {
                tile->m_drawTopAndCreature = false;
                m_redrawTiles->push_back(tile);
            }
        }
    }
}
