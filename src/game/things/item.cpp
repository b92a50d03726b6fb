/*
 * Turns an item's id, count and place into sprite patterns, draws it with them and counts down its
 * duration. setCount and onPositionChange refresh the stored patterns through updatePatterns,
 * which draw, drawLight and getExactSize then read; setId does not refresh them, so the id comes
 * first. The countdown is kept as seconds while stopped and as an end time on the clock while
 * running.
 */
#include "game/things/item.h"

#include <algorithm>
#include <cmath>

#include "app/runtime/clock.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/map/map.h"
#include "game/things/phasetimeline.h"
#include "game/things/thingtypemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"

namespace {

// The sprite row of a fluid number under the newer fluid numbering.
int translateFluid(int v)
{
    // The result is a sprite number that updatePatterns splits into column and row: fluid 10 gives
    // 7, which is column 3, row 1 on a 4 x 2 sheet. Unlisted numbers fall back to 0.
    switch (v) {
        case 0: return 0;
        case 1: return 1;
        case 2:
        case 10: return 7;
        case 5:
        case 11: return 2;
        case 6: return 4;
        case 8:
        case 12:
        case 14: return 5;
        case 9:
        case 15: return 6;
        case 18: return 8;
        case 19: return 10;
        case 20: return 9;
        case 3:
        case 4:
        case 7:
        case 13:
        case 16:
        case 17: return 3;
        default: return 0;
    }
}

} // namespace

ItemPtr Item::create(int id)
{
    auto item = std::make_shared<Item>();
    item->setId(uint32_t(std::max(id, 0)));
    return item;
}

ItemPtr Item::clone() const
{
    // The copy takes every field; its attachment lists are its own (see AttachableObject).
    return std::make_shared<Item>(*this);
}

void Item::setId(uint32_t id)
{
    // The range is tested before narrowing, otherwise 65537 would be cut to 1 and pass as another
    // item.
    m_clientId = id <= 0xffff && g_things.isValidDatId(uint16_t(id), ThingCategoryItem) ? uint16_t(id) : 0;
}

ThingType* Item::getThingType() const
{
    if (m_clientId == 0)
        return nullptr;
    return g_things.getRawThingType(m_clientId, ThingCategoryItem);
}

void Item::setCount(int count)
{
    m_countOrSubType = uint16_t(std::clamp(count, 0, 0xffff));
    updatePatterns();
}

// The stored number counts as a subtype only for splashes and fluid containers; for other items,
// stacks included, the answer depends on the client version alone.
uint16_t Item::getSubType() const
{
    if (isSplash() || isFluidContainer())
        return m_countOrSubType;
    return g_gameFeatures.getClientVersion() < 863 ? 1 : 0;
}

void Item::onPositionChange(const Position& /*newPos*/, const Position& /*oldPos*/) { updatePatterns(); }

void Item::updatePatterns()
{
    // Cleared first, so the early returns below leave pattern 0 and not a stale one.
    m_numPatternX = m_numPatternY = m_numPatternZ = 0;
    const ThingType* type = getThingType();
    if (!type)
        return;
    // Every rule divides by at least 1: a type may declare no patterns at all.
    const int numX = std::max<int>(type->getNumPatternX(), 1);
    const int numY = std::max<int>(type->getNumPatternY(), 1);
    const int numZ = std::max<int>(type->getNumPatternZ(), 1);

    // Larger stacks share a sprite: 3 gives (2, 0), 7 gives (0, 1), 30 gives (2, 1), and 50 or
    // more (3, 1). Stackable types with another sheet layout fall through to the rules below.
    if (type->isStackable() && numX == 4 && numY == 2) {
        const int count = m_countOrSubType;
        if (count == 0) {
            m_numPatternX = 0, m_numPatternY = 0;
        } else if (count < 5) {
            m_numPatternX = uint8_t(count - 1), m_numPatternY = 0;
        } else if (count < 10) {
            m_numPatternX = 0, m_numPatternY = 1;
        } else if (count < 25) {
            m_numPatternX = 1, m_numPatternY = 1;
        } else if (count < 50) {
            m_numPatternX = 2, m_numPatternY = 1;
        } else {
            m_numPatternX = 3, m_numPatternY = 1;
        }
    } else if (type->isHangable()) {
        const TilePtr& tile = getTile();
        if (!tile)
            return;
        // South is tested first and wins on a tile with both hooks. A sheet with too few columns
        // for the hook stays at column 0.
        if (tile->getFlags() & TileHookSouth)
            m_numPatternX = numX >= 2 ? 1 : 0;
        else if (tile->getFlags() & TileHookEast)
            m_numPatternX = numX >= 3 ? 2 : 0;
    } else if (type->isSplash() || type->isFluidContainer()) {
        int v = m_countOrSubType;
        if (g_gameFeatures.getFeature(Lmr::FeatureFluidPatterns))
            v = translateFluid(v);
        // The number is always split by four, then fitted to the sheet: an untranslated 13 on a 4
        // x 2 sheet gives column 1 and row 3 % 2 = 1.
        m_numPatternX = uint8_t((v % 4) % numX);
        m_numPatternY = uint8_t((v / 4) % numY);
    } else {
        // The C++ remainder keeps the sign, so n is added before the second one: -1 with 4 columns
        // gives 3.
        const auto wrap = [](int64_t value, int n) { return uint8_t(((value % n) + n) % n); };
        m_numPatternX = wrap(m_position.x, numX);
        m_numPatternY = wrap(m_position.y, numY);
        m_numPatternZ = wrap(m_position.z, numZ);
    }
}

int Item::animationPhaseOf(const ThingType* type) const
{
    if (!type || type->getAnimationPhases() == 0 || !m_animate)
        return 0;
    if (PhaseTimeline* animator = type->getAnimator())
        return animator->currentPhase();
    // One phase is phase 0 at any time: no clock and no division for most items.
    if (type->getAnimationPhases() == 1)
        return 0;
    const int64_t frameTime = g_gameConfig.getItemTicksPerFrame();
    if (frameTime == 0)
        return 0;
    // Taken from the shared clock, so items of one type animate in step. With 3 phases of 500 ms,
    // a clock of 2600 leaves 1100, which is phase 2.
    return int((g_clock.millis() % (type->getAnimationPhases() * frameTime)) / frameTime);
}

void Item::draw(const Point& dest, bool drawThings, LightSink* lightView)
{
    // An attached effect hiding its owner hides the item with everything attached to it.
    ThingType* type = getThingType();
    if (!canDrawAs(type, m_color) || isOwnerHidden())
        return;
    const int phase = animationPhaseOf(type);

    drawAttachedEffect(dest, dest, lightView, false);

    // An index past the shader list finds no program: the item is drawn without one.
    const auto shader = getShaderId() != 0 ? getShader() : nullptr;
    if (shader)
        g_drawPool.getCurrentPool()->setShaderProgram(shader, true);
    type->draw(dest, 0, m_numPatternX, m_numPatternY, m_numPatternZ, phase, m_color, drawThings, lightView);
    // Reset before the remaining attachments are drawn, so the item's shader does not carry over
    // to them.
    if (shader)
        g_drawPool.getCurrentPool()->resetOnlyOnceParameters();
    drawAttachedEffect(dest, dest, lightView, true);
    drawAttachedParticlesEffect(dest);

    // The mark (else the highlight) blinks over the item: a second pass without light, its
    // pixels replaced by the colour.
    if (!isMarked() && !isHighlighted())
        return;
    if (g_painter)
        g_drawPool.getCurrentPool()->setShaderProgram(g_painter->getReplaceColorShader(), true);
    if (isMarked())
        type->draw(dest, 0, m_numPatternX, m_numPatternY, m_numPatternZ, phase, getMarkedColor(), drawThings, nullptr);
    else
        type->draw(dest, 0, m_numPatternX, m_numPatternY, m_numPatternZ, phase, getHighlightColor(), drawThings,
                   nullptr);
}

void Item::drawLight(const Point& dest, LightSink* lightView)
{
    ThingType* type = getThingType();
    if (!lightView || !type)
        return;
    // Most things give no light: the light pass asks every item of every floor.
    if (type->hasLight())
        type->draw(dest, 0, m_numPatternX, m_numPatternY, m_numPatternZ, 0, Color::white, false, lightView);
    // Asked even when the type has no light, as an attached effect may bring its own.
    drawAttachedLightEffect(dest, lightView);
}

// Only the layer argument counts; the patterns and phase are the item's current ones.
int Item::getExactSize(int layer, int /*xPattern*/, int /*yPattern*/, int /*zPattern*/, int /*animationPhase*/)
{
    ThingType* type = getThingType();
    return type ? type->getExactSize(layer, m_numPatternX, m_numPatternY, m_numPatternZ, calculateAnimationPhase()) : 0;
}

const std::vector<uint32_t>& Item::getRestrictVocation() const
{
    // Static, because a reference to it is returned.
    static const std::vector<uint32_t> none;
    const ThingType* type = getThingType();
    return type ? type->getRestrictVocation() : none;
}

uint32_t Item::getDurationTime() const
{
    if (!m_durationRunning)
        return m_durationSeconds;
    const int64_t left = m_durationEnd - g_clock.millis();
    // Rounds down while running: 1999 ms left reads as 1 second.
    return left > 0 ? uint32_t(left / 1000) : 0;
}

void Item::setDurationTime(uint32_t seconds)
{
    m_durationSeconds = seconds;
    // A running countdown starts over from now with the new length; the product is 64-bit because
    // large second counts overflow 32 bits in milliseconds.
    if (m_durationRunning)
        m_durationEnd = g_clock.millis() + int64_t(seconds) * 1000;
}

void Item::setDurationRunning(bool running)
{
    // m_durationSeconds is not updated during the run, so starting twice would give back the time
    // already spent.
    if (running == m_durationRunning)
        return;
    m_durationRunning = running;
    if (running) {
        m_durationEnd = g_clock.millis() + int64_t(m_durationSeconds) * 1000;
    } else {
        const int64_t left = m_durationEnd - g_clock.millis();
        // Rounds up, so a pause never loses a started second: 1200 ms left is stored as 2.
        m_durationSeconds = left > 0 ? uint32_t((left + 999) / 1000) : 0;
        m_durationEnd = 0;
    }
}
