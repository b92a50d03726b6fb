/*
 * Holds the state of one thing in the game, such as position, stack position, colour marks, scale
 * and shader, and passes questions about its kind on to its ThingType. Where the type is looked up
 * here and is missing, a neutral answer is given, such as zero or an empty object. An x of 65535
 * means the position is not a map place, and y and z then carry other numbers. The colour getters
 * and the scale depend on the clock, so their answers change between calls.
 */
#include "game/things/thing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/values/gamefeatures.h"
#include "game/map/map.h"
#include "game/things/worldsession.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "util/stats.h"

namespace {

// Text that is no colour gives opaque white, which clears the mark.
Color parseColor(std::string_view text)
{
    // The exception ends here, so bad text from a caller cannot interrupt it.
    try {
        return Color(text);
    } catch (const std::exception&) {
        return Color::white;
    }
}

void storeColor(Color& field, std::string_view text)
{
    const Color parsed = parseColor(text);
    if (parsed.rgba() != field.rgba())
        field = parsed;
}

// White for an unset colour; otherwise the colour with its alpha swinging between 0.6 (on the
// second) and 0.1 (half a second on), written to `out`.
const Color& pulsed(const Color& color, Color& out)
{
    // White stands for "no mark", so a thing cannot be marked in plain white.
    if (color.rgba() == Color::white.rgba())
        return Color::white;
    // t runs from 0 to 999. At 250 the alpha is 250 / 1000 + 0.1 = 0.35, at 500 it is 0.1, and at
    // 750 it is 0.35 again. Things share this clock, so their marks pulse together.
    const int64_t t = g_clock.millis() % 1000;
    out = color;
    out.setAlpha(float(std::abs(t - 500)) / 1000.0f + 0.1f);
    return out;
}

} // namespace

// Relaxed order is enough, as the counter guards no other data.
Thing::Thing() { g_stats.thingsCreated.fetch_add(1, std::memory_order_relaxed); }

// Members are copied by hand, so a new one must be added to this list. The two pulsed colours are
// left out because the getters rewrite them before use. A copy counts as created, since its
// destructor will count it as destroyed.
Thing::Thing(const Thing& other)
    : AttachableObject(other), m_markedColor(other.m_markedColor), m_highlightColor(other.m_highlightColor),
      m_scaleTimer(other.m_scaleTimer), m_scaleDuration(other.m_scaleDuration), m_scaleFactor(other.m_scaleFactor),
      m_position(other.m_position), m_clientId(other.m_clientId), m_stackPos(other.m_stackPos),
      m_numPatternX(other.m_numPatternX), m_numPatternY(other.m_numPatternY), m_numPatternZ(other.m_numPatternZ),
      m_shaderId(other.m_shaderId), m_drawable(other.m_drawable), m_animate(other.m_animate)
{
    g_stats.thingsCreated.fetch_add(1, std::memory_order_relaxed);
}

Thing::~Thing() { g_stats.thingsDestroyed.fetch_add(1, std::memory_order_relaxed); }

// The stack position argument is ignored here. Setting the same position again does not trigger
// onPositionChange.
void Thing::setPosition(const Position& position, uint8_t /*stackPos*/)
{
    if (m_position == position)
        return;
    // Copied before the overwrite, because the handler receives both positions and runs when the
    // new one is already in place.
    const Position oldPosition = m_position;
    m_position = position;
    onPositionChange(position, oldPosition);
}

Point Thing::getDisplacement()
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacement() : Point();
}

int Thing::getDisplacementX() { return typeValue(&ThingType::getDisplacementX); }

int Thing::getDisplacementY() { return typeValue(&ThingType::getDisplacementY); }

int Thing::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    ThingType* type = getThingType();
    return type ? type->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase) : 0;
}

const Light& Thing::getLight()
{
    // Returned by reference, so the fallback is static and outlives the call.
    static const Light none;
    const ThingType* type = getThingType();
    return type ? type->getLight() : none;
}

bool Thing::hasLight() { return typeFlag(FlagLight); }

bool Thing::isContainer() { return typeFlag(FlagContainer); }

int Thing::getStackPos()
{
    // For an item with this x, z is the stack position and m_stackPos is not consulted.
    if (m_position.x == 65535 && isItem())
        return m_position.z;
    if (m_stackPos >= 0)
        return m_stackPos;
    g_logger.traceError("got a thing with invalid stackpos");
    return -1;
}

// Gives 0 for ground, 1 for ground borders, 2 for on-bottom, 3 for on-top, 4 for creatures and 5
// for the rest. The first matching flag wins, so a type with both the ground and the on-top flag
// gives 0.
int Thing::getStackPriority()
{
    // One type lookup: the tile asks this for every thing it adds.
    const ThingType* type = getThingType();
    const bool creature = isCreature();
    if (!type)
        return creature ? 4 : 5;
    // Up to and including client version 800, splashes rank with the ground. This comes before the
    // creature check, so it applies whatever the thing is.
    if (type->hasFlag(FlagSplash) && g_gameFeatures.getClientVersion() <= 800)
        return 0;
    if (!creature) {
        if (type->hasFlag(FlagGround))
            return 0;
        if (type->hasFlag(FlagGroundBorder))
            return 1;
        if (type->hasFlag(FlagOnBottom))
            return 2;
        if (type->hasFlag(FlagOnTop))
            return 3;
    }
    return creature ? 4 : 5;
}

const TilePtr& Thing::getTile() { return g_map.getTile(m_position); }

ContainerPtr Thing::getParentContainer()
{
    // Bit 0x40 of y says that the lower bits are a container id: y = 0x43 means container 3.
    // Without the bit the answer is null.
    if (m_position.x == 65535 && (m_position.y & 0x40) != 0)
        return WorldSession::current().getContainer(m_position.y & ~0x40);
    return nullptr;
}

void Thing::setMarked(std::string_view color) { storeColor(m_markedColor, color); }

// Each getter has its own scratch colour, so a marked and a highlight reference can be held
// together. The next call of the same getter changes the colour behind its earlier reference.
const Color& Thing::getMarkedColor() { return pulsed(m_markedColor, m_pulsedMarkedColor); }

void Thing::setHighlight(std::string_view color) { storeColor(m_highlightColor, color); }

const Color& Thing::getHighlightColor() { return pulsed(m_highlightColor, m_pulsedHighlightColor); }

void Thing::setScaleFactor(float scale, uint16_t durationMs)
{
    // The factor is 16-bit percent: out-of-range scales are clamped and NaN counts as 1.0.
    const float percent = std::isnan(scale) ? 100.0f : std::clamp(scale * 100.0f, 0.0f, 65535.0f);
    m_scaleDuration = durationMs;
    m_scaleFactor = static_cast<uint16_t>(percent);
    // Restarting the timer makes the scale grow from 0 again, even if the factor is the same as
    // before.
    m_scaleTimer.restart();
}

float Thing::getScaleFactor() const
{
    // A factor of 100 skips the growth and answers 1.0 at once, whatever the duration.
    if (m_scaleFactor == 100)
        return 1.0f;
    // Grows in a straight line and then stays at the target: with factor 150 and 1000 ms, 500 ms
    // gives 0.75 and 1000 ms or more gives 1.5. A duration of 0 counts as finished, which also
    // avoids dividing by zero.
    const float t = m_scaleDuration == 0 ? 1.0f : float(m_scaleTimer.ticksElapsed()) / float(m_scaleDuration);
    return std::min(float(m_scaleFactor), t * float(m_scaleFactor)) / 100.0f;
}

void Thing::setShader(std::string_view name)
{
    // Id 0 means no shader. It is set first, so an empty or unknown name removes the previous
    // shader.
    m_shaderId = 0;
    if (name.empty())
        return;
    if (const auto shader = g_shaders.getShader(std::string(name)))
        m_shaderId = shader->getShaderId();
}

std::shared_ptr<PainterShaderProgram> Thing::getShader() const
{
    // The shader is looked up by id on each call, so the thing itself does not keep it alive.
    return m_shaderId == 0 ? nullptr : g_shaders.getShaderById(m_shaderId);
}

const Size& Thing::getSize() const
{
    static const Size zero;
    const ThingType* type = getThingType();
    return type ? type->getSize() : zero;
}

const MarketData& Thing::getMarketData() const
{
    static const MarketData none;
    const ThingType* type = getThingType();
    return type ? type->getMarketData() : none;
}

const std::vector<NPCData>& Thing::getNpcSaleData() const
{
    // Callers get a reference to this shared empty list, so asking a thing without a type copies
    // nothing.
    static const std::vector<NPCData> none;
    const ThingType* type = getThingType();
    return type ? type->getNpcSaleData() : none;
}

bool Thing::isOpaque() const { return typeTest(&ThingType::isOpaque); }

bool Thing::isLoading() const { return typeTest(&ThingType::isLoading); }

bool Thing::isSingleDimension() const { return typeTest(&ThingType::isSingleDimension); }
