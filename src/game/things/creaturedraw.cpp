// Drawing a creature: the outfit with its mount, colour masks and addons, lifted by a jump or
// a bounce and shifted by the step, the scale-in, its light, the timed and static squares, the
// information block above it (name, bars, marks, icons, speech) and the rendering into a widget
// rectangle. Everything is queued into the calling thread's draw pool; the steps read the
// creature and write nothing of it (the pulsing colours are computed here, not stored).

#include "game/things/creature.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "game/map/map.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/effects/statictext.h"
#include "game/things/paperdoll.h"
#include "game/things/phasetimeline.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "game/values/appview.h"
#include "game/values/mapposinfo.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "graphics/texture.h"
#include "ui/uiwidget.h"

namespace {

// The creature type the server keeps visible at 0 health.
constexpr uint8_t kKeptAtZeroHealthType = 5;

bool isWhite(const Color& color) { return color.rgba() == Color::white.rgba(); }

// The marked or highlight colour with the alpha the thing's getters give it now (between 0.1
// and 0.6 once a second), without storing it.
Color creaturePulse(const Color& color)
{
    // The thing's own colour stays untouched because only the copy gets the new alpha. At t = 0
    // the alpha is 0.6, at 500 it is 0.1 and at 750 it is 0.35.
    Color out = color;
    const int64_t t = g_clock.millis() % 1000;
    out.setAlpha(float(std::abs(t - 500)) / 1000.0f + 0.1f);
    return out;
}

// The painter's replace-colour program, none without a painter.
PainterShaderProgramPtr tintProgram()
{
    return g_painter ? g_painter->getReplaceColorShader() : PainterShaderProgramPtr();
}

// The largest side an off-screen picture may have: the GL limit once known, else none.
bool fitsTexture(int side)
{
    // A limit of zero or less counts as not known yet and lets every size pass.
    const int max = g_graphics.getMaxTextureSize();
    return max <= 0 || side <= max;
}

// The casts cut towards zero, so -3 at scale 0.5 becomes -1 and not -2.
Point scaledPoint(int x, int y, float scale) { return Point(int(float(x) * scale), int(float(y) * scale)); }

// A bar of the information block: the black rectangle and its fill of `ratio` (0..1) of 29
// pixels, one pixel inside.
void drawInformationBar(const Rect& bar, float ratio, const Color& fill)
{
    g_drawPool.addFilledRect(bar, Color::black);
    // Rectangle corners are inclusive. A ratio of 0.5 gives int(14.5) = 14 filled pixels, and a
    // ratio of 0 puts the right corner one pixel left of the left one, which is an empty fill.
    const int width = int(std::clamp(ratio, 0.0f, 1.0f) * 29.0f);
    g_drawPool.addFilledRect(Rect(Point(bar.x1 + 1, bar.y1 + 1), Point(bar.x1 + width, bar.y2 - 1)), fill);
}

// The next bar below a bar: its top on the bar's bottom, the same height.
Rect barBelow(const Rect& bar) { return Rect(Point(bar.x1, bar.y2), Point(bar.x2, 2 * bar.y2 - bar.y1)); }

// A maximum of zero counts as a full bar, which also avoids dividing by zero.
float ratioOf(uint32_t value, uint32_t max) { return max == 0 ? 1.0f : float(double(value) / double(max)); }

// Moves the rectangle (keeping its size) into the view: right edge first, then bottom, left, top.
void shiftInto(Rect& r, const Rect& view)
{
    // With a view of 0 to 99, a rectangle at 90 to 119 moves left by 20 to 70 to 99. One larger
    // than the view ends up aligned to the left and top, since those edges are corrected last.
    if (r.x2 > view.x2)
        r.translate(Point(view.x2 - r.x2, 0));
    if (r.y2 > view.y2)
        r.translate(Point(0, view.y2 - r.y2));
    if (r.x1 < view.x1)
        r.translate(Point(view.x1 - r.x1, 0));
    if (r.y1 < view.y1)
        r.translate(Point(0, view.y1 - r.y1));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// the creature on the map

void Creature::draw(const Point& dest, bool drawThings, LightSink* /*lightView*/)
{
    // The paperdolls live apart from the creature and are offered to both of its passes: ask
    // for them first, so that they arrive while the creature's own checks and squares run.
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        paperdoll->prefetchForDraw();

    if (isInvisible() && !isPlayer())
        return;
    if (!canDraw(Color::white))
        return;
    // Clients from 1273 on drop a creature as soon as its health is 0, except the type above.
    // Older clients keep drawing it.
    if (m_healthPercent == 0 && m_type != kKeptAtZeroHealthType && g_gameFeatures.getClientVersion() >= 1273)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!drawThings || !pool)
        return;

    // This is kept to work out the scale-in and to put the pool's scale back at the end.
    const float scale = pool->getScale();
    const int spriteSize = g_gameConfig.getSpriteSize();
    const Point displacement = getDisplacement();
    const Point shift = m_walkOffset - displacement;
    // The cut product can reach 0, as 2 * 0.4 does, so the line is kept at least one pixel wide.
    const uint16_t lineWidth = uint16_t(std::max(1, int(2.0f * scale)));

    // Both squares are queued before the outfit and before the scale-in changes the pool, so they
    // keep the plain scale while the creature grows.
    if (m_timedSquareVisible) {
        const Point start = dest + scaledPoint(shift.x + 2, shift.y + 2, scale);
        const int side = int(28.0f * scale);
        g_drawPool.addBoundingRect(Rect(start, Size(side, side)), m_timedSquareColor, lineWidth);
    }
    if (m_staticSquareVisible) {
        const Point start = dest + scaledPoint(shift.x, shift.y, scale);
        const int side = int(float(spriteSize) * scale);
        g_drawPool.addBoundingRect(Rect(start, Size(side, side)), m_staticSquareColor, lineWidth);
    }

    Point p = dest + scaledPoint(m_walkOffset.x, m_walkOffset.y, scale);

    // Scale-in: the sizes grow with the factor about the creature's centre; the pool's transform
    // stays as it is.
    const bool scaling = m_scaleFactor != 100;
    if (scaling) {
        // With a pool scale of 2 and getScaleFactor() giving 0.5, grown is 1.5 and delta is -0.5.
        // For a sprite size of 32 and a displacement of 8 the point moves by 40 * 0.5 * 0.5 = 10
        // pixels right and down, which keeps the smaller outfit centred.
        const float grown = scale - 1.0f + getScaleFactor();
        pool->setScale(grown);
        const float delta = grown - scale;
        p -= Point(int(float(spriteSize + displacement.x) * 0.5f * delta),
                   int(float(spriteSize + displacement.y) * 0.5f * delta));
    }

    drawOutfit(p, Color::white);
    // The mark is a second, tinted pass over the plain one, and a marked creature ignores its
    // highlight. The pulse keeps the alpha at 0.6 or less, so even a white mark colour differs
    // from opaque white and drawOutfit still takes it for a tint.
    if (isMarked())
        drawOutfit(p, creaturePulse(m_markedColor));
    else if (isHighlighted())
        drawOutfit(p, creaturePulse(m_highlightColor));

    // The pool is shared with whatever is drawn next, so the scale must not stay changed.
    if (scaling)
        pool->setScale(scale);
}

void Creature::drawOutfit(const Point& dest, const Color& color)
{
    // The scale is read from the pool, which is how the scale-in set by draw() reaches every
    // offset worked out here.
    DrawPool* pool = g_drawPool.getCurrentPool();
    ThingType* type = getThingType();
    if (!pool || !type)
        return;
    const float scale = pool->getScale();
    // The colour selects the pass: plain white draws shaders, colour masks and attached effects,
    // while other colours draw the tinted silhouette without them.
    const bool white = isWhite(color);

    // The jump or bounce lifts the outfit and the effects that follow their owner; the other
    // effects stay where the owner stands (the point without the lift).
    Point lifted(0, 0);
    // A jump wins over a bounce. The lift is the same on both axes, so the outfit moves up and to
    // the left.
    if (m_jumpOffset != 0.0f) {
        const int lift = int(std::round(scale * m_jumpOffset));
        lifted = Point(lift, lift);
    } else if (m_bounceHeight != 0 && m_bounceSpeed != 0) {
        // A triangle wave between m and m + h pixels; a height that scales below half a pixel
        // has no period and does not bounce.
        const float m = float(m_bounceMinHeight) * scale;
        const float h = float(m_bounceHeight) * scale;
        const int period = int(2.0f * h);
        if (period > 0) {
            // The speed is a divisor, so a larger value bounces more slowly. With a scale of 1, a
            // minimum of 2, a height of 8 and a speed of 200, e is 2 and the period is 16. After
            // 10 ticks the step is 5 and the lift is 8 - 3 + 2 = 7, and the peak of 10 comes at
            // step 8.
            const double e = double(m_bounceSpeed) / 100.0;
            const int64_t step = int64_t(double(m_bounceTimer.ticksElapsed()) / e) % period;
            const int lift = int(h - std::abs(h - float(step)) + m);
            lifted = Point(lift, lift);
        }
    }
    Point p = dest - lifted;

    // The tinted pass gives the replace-colour program to each of its draws (once each: the
    // pool keeps that program against any later change until a draw restores it).
    if (white)
        drawAttachedEffect(p + lifted, p, nullptr, false);

    if (!isOwnerHidden()) {
        const int phase = getCurrentAnimationPhase(false);
        // The tinted pass replaces the creature's own shader, so the two are never combined.
        const auto shader = white ? getShader() : tintProgram();
        const bool mounted = m_outfit.getMount() != 0;
        // Paperdolls are offered twice, here before the mount and body and again after them with
        // the fourth argument true. The order of the calls decides what covers what.
        drawPaperdolls(p, uint16_t(phase), mounted, false, true, color);

        if (m_outfit.getCategory() == ThingCategoryCreature) {
            if (m_outfit.getMount() != 0) {
                if (ThingType* mount = g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature)) {
                    // The mount is drawn at p less its own displacement, then p moves forward by
                    // the rider's. At scale 1, with displacements of 8 and 4, p goes from 100 to
                    // 92 for the mount and to 96 for the rider. The shift stays in p for
                    // everything drawn after it.
                    p -= scaledPoint(mount->getDisplacementX(), mount->getDisplacementY(), scale);
                    // The tint takes precedence over the mount's shader, which is used in the
                    // white pass only and only if its id is found.
                    if (!white)
                        pool->setShaderProgram(shader, true);
                    else if (m_mountShader != 0)
                        if (const auto mountShader = g_shaders.getShaderById(m_mountShader))
                            pool->setShaderProgram(mountShader, true);
                    // The mount has its own animation phase, as its phase count can differ from
                    // the rider's, but it shares the rider's direction pattern.
                    mount->draw(p, 0, m_numPatternX, 0, 0, getCurrentAnimationPhase(true), color);
                    p += scaledPoint(type->getDisplacementX(), type->getDisplacementY(), scale);
                }
            }

            // At a sprite size of 32 and scale 1, a type of 1 by 1 gets a side of 64 and one of 2
            // by 2 gets 128.
            const int side = int(float(std::max(2, type->getWidth() * type->getHeight())) *
                                 float(g_gameConfig.getSpriteSize()) * scale);
            // A shader that wants a frame buffer must see the finished outfit, so all layers go
            // into one picture first. If the picture would exceed the texture limit, the other
            // branch applies the shader to each pattern instead.
            if (white && shader && shader->isUseFrameBuffer() && fitsTexture(side)) {
                // The margin centres the frame: a side of 64 and a frame height of 40 give 12.
                // Releasing the picture at p less the same margin puts the outfit back exactly on
                // p.
                const int u = int(float(side - type->getExactFrameHeight()) * 0.5f);
                pool->bindFrameBuffer(Size(side, side), Color::white);
                drawOutfitLayers(*type, Point(u, u), phase, color, nullptr);
                // The program is set after the layers and just before the release, so it works on
                // the whole picture. The layers get a null shader for the same reason.
                pool->setShaderProgram(shader, true);
                pool->releaseFrameBuffer(Rect(p - Point(u, u), Size(side, side)));
            } else {
                drawOutfitLayers(*type, p, phase, color, shader.get());
            }
            drawPaperdolls(p, uint16_t(phase), mounted, true, true, color);
        } else {
            const bool effect = m_outfit.getCategory() == ThingCategoryEffect;
            int count = type->getAnimationPhases();
            int duration = g_gameConfig.getItemTicksPerFrame();
            if (effect) {
                duration = g_gameConfig.getInvisibleTicksPerFrame();
                // The first and last phases of an effect are left out. With 8 phases the count is
                // 6, thingPhase runs from 0 to 5 and the phases drawn are 1 to 6.
                count = std::max(count - 2, 1);
            }
            int thingPhase = 0;
            // The idle animator is used for items only. Otherwise the shared clock selects the
            // phase: with 4 phases of 100 ms, a time of 1330 gives 130 / 100 = phase 1. The checks
            // on count and duration also prevent a division by zero.
            if (PhaseTimeline* idle = type->getIdleAnimator(); idle && m_outfit.getCategory() == ThingCategoryItem)
                thingPhase = idle->currentPhase();
            else if (count >= 2 && duration > 0)
                thingPhase = int((g_clock.millis() % (int64_t(duration) * count)) / duration);
            if (shader)
                pool->setShaderProgram(shader, true);
            const Point displacement = getDisplacement();
            type->draw(p - scaledPoint(displacement.x, displacement.y, scale), 0, 0, 0, 0,
                       effect ? std::min(count, thingPhase + 1) : thingPhase, color);
        }
    }

    // Effects in front come after the body so that they cover it, and the particles follow the
    // lifted point. The tinted pass skips them, or they would be drawn twice.
    if (white) {
        drawAttachedEffect(p + lifted, p, nullptr, true);
        drawAttachedParticlesEffect(p);
    }
}

void Creature::drawOutfitLayers(ThingType& type, const Point& dest, int phase, const Color& color,
                                PainterShaderProgram* shader)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool white = isWhite(color);
    // Colour masks need layers beyond the base and are left out of the tinted pass, where a single
    // colour replaces the picture.
    const bool masks = m_drawOutfitColor && white && type.getLayers() > 1;
    const int addonPatterns = type.getNumPatternY();
    const uint8_t addons = m_outfit.getAddons();
    for (int i = 0; i < addonPatterns; ++i) {
        // Pattern i > 0 is addon i: bits past the addon byte count as clear.
        if (i > 0 && (i - 1 >= 8 || (addons & (1u << (i - 1))) == 0))
            continue;
        // A draw gives the program up again, so it is set anew for each pattern.
        if (shader)
            pool->setShaderProgram(shader, true);
        type.draw(dest, 0, m_numPatternX, i, m_numPatternZ, phase, color);
        if (!masks)
            continue;
        // The masks multiply their colours into the base just drawn, so they must follow it
        // directly. The mode is reset before the next pattern, whose base would otherwise be
        // multiplied too.
        pool->setCompositionMode(CompositionMode::Multiply);
        type.draw(dest, 4, m_numPatternX, i, m_numPatternZ, phase, m_outfit.getHeadColor());
        type.draw(dest, 1, m_numPatternX, i, m_numPatternZ, phase, m_outfit.getBodyColor());
        type.draw(dest, 2, m_numPatternX, i, m_numPatternZ, phase, m_outfit.getLegsColor());
        type.draw(dest, 3, m_numPatternX, i, m_numPatternZ, phase, m_outfit.getFeetColor());
        pool->resetCompositionMode();
    }
}

// The result is always a valid 0 when there is no mount, no type or no animation. An idle animator
// is asked first, then the always-animate flag, and the plain walk phase comes last.
int Creature::getCurrentAnimationPhase(bool mount)
{
    ThingType* type = nullptr;
    if (!mount)
        type = getThingType();
    else if (m_outfit.getMount() != 0)
        type = g_things.getRawThingType(m_outfit.getMount(), ThingCategoryCreature);
    if (!m_animate || !type)
        return 0;

    if (PhaseTimeline* idle = type->getIdleAnimator()) {
        // Walking phases lie behind the idle ones. With 4 idle phases (0 to 3), walk phase 1
        // becomes 1 + 4 - 1 = 4.
        if (m_walkAnimationPhase != 0)
            return m_walkAnimationPhase + idle->getPhaseCount() - 1;
        return idle->currentPhase();
    }
    if (type->hasFlag(FlagAnimateAlways)) {
        if (PhaseTimeline* moving = type->getAnimator())
            return moving->currentPhase() + type->getIdleAnimationPhases();
        const int n = type->getAnimationPhases();
        if (n > 0) {
            // One cycle lasts about a second. With 3 phases each takes 333 ms, so a time of 1400
            // gives 1400 % 999 = 401 and phase 1. The lower bound of 1 keeps the divisor above
            // zero for very large counts.
            const int64_t d = std::max<int64_t>(1, std::llround(1000.0 / n));
            return int((g_clock.millis() % (n * d)) / d) + type->getIdleAnimationPhases();
        }
        return 0;
    }
    return isDisabledWalkAnimation() ? 0 : m_walkAnimationPhase;
}

uint8_t Creature::getDrawElevation()
{
    const Position pos = getPosition();
    // During a step the walking tile takes the place of the tile at the creature's position.
    const TilePtr& tile = m_walkingTile ? m_walkingTile : g_map.getTile(pos);
    if (!tile)
        return 0;
    if (m_walkingTile && g_gameFeatures.getFeature(Lmr::FeatureSmoothElevation)) {
        // The range test relies on the four diagonal directions being neighbours in the
        // enumeration, from NorthEast to NorthWest.
        const bool diagonal = m_lastStepDirection >= Lmr::NorthEast && m_lastStepDirection <= Lmr::NorthWest;
        const uint16_t duration = diagonal ? m_diagonalStepDuration : m_stepDuration;
        // A step without duration counts as finished, which avoids a division by zero.
        const float x = duration == 0 ? 1.0f
                                      : std::clamp(float(m_walkTimer.ticksElapsed()) / float(duration), 0.0f, 1.0f);
        const TilePtr& from = g_map.getTile(m_lastStepFromPosition);
        const TilePtr& to = g_map.getTile(m_lastStepToPosition);
        if (from && to) {
            const int e1 = from->getDrawElevation();
            const int e2 = to->getDrawElevation();
            // A step from elevation 8 to 24 gives 8 + 16 * 0.25 = 12 after a quarter of its time.
            // Equal elevations, or a missing end tile, fall through to the current tile's own
            // value.
            if (e1 != e2)
                return uint8_t(std::clamp(int(float(e1) + float(e2 - e1) * x), 0, 255));
        }
    }
    return tile->getDrawElevation();
}

// ---------------------------------------------------------------------------------------------
// light

void Creature::drawLight(const Point& dest, LightSink* lightView)
{
    if (!lightView)
        return;
    const float scale = g_drawPool.getScale();
    const int spriteSize = g_gameConfig.getSpriteSize();

    // This is a local copy, so the changes for the own player below do not reach the creature.
    Light light = getLight();
    // The minimum light is left out only when the map light is above 63 and the player is no
    // deeper than the sea floor. An intensity of 0 becomes 2 with its colour kept; a light that is
    // already on only has a colour outside 1 to 215 replaced.
    if (isLocalPlayer() && !(g_map.getLight().intensity > 63 && getPosition().z <= g_gameConfig.getMapSeaFloor())) {
        // The own player always sees a little around it.
        if (light.intensity == 0)
            light.intensity = 2;
        else if (light.color == 0 || light.color > 215)
            light.color = 215;
    }
    // The source sits half a sprite in from the walked point, at the middle of the tile, while
    // attached lights and paperdolls below get the corner.
    if (light.intensity != 0)
        lightView->addLightSource(
            dest + scaledPoint(m_walkOffset.x + spriteSize / 2, m_walkOffset.y + spriteSize / 2, scale), light, 1.0f);

    const Point walked = dest + scaledPoint(m_walkOffset.x, m_walkOffset.y, scale);
    drawAttachedLightEffect(walked, lightView);
    drawPaperdollsLight(walked, m_outfit.getMount() != 0, lightView);
}

// ---------------------------------------------------------------------------------------------
// widget rendering

void Creature::drawInRect(const Rect& rect, uint8_t size, bool center)
{
    if (!canDraw(Color::white))
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    const ThingType* type = getThingType();
    if (!pool || !type)
        return;

    // With cropping on, the exact size alone counts; otherwise the frame is at least the type's
    // real size.
    int frame = getExactSize();
    if (!g_gameConfig.isUseCropSizeForUIDraw())
        frame = std::max<int>(frame, type->getRealSize());
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int side = 2 * spriteSize;
    // With a sprite size of 32 the picture is 64 wide. A frame of 48 gives 8 + 48 - 32 = 24 when
    // centred, and without centring the offset is always 32.
    const int g = center ? (side - frame) / 2 + frame - spriteSize : spriteSize;
    const Point displacement(getDisplacementX(), getDisplacementY());
    const Rect target = size != 0 ? Rect(rect.topLeft(), Size(size, size)) : rect;

    const auto drawAll = [&](const Point& at) {
        drawOutfit(at, Color::white);
        if (isMarked())
            drawOutfit(at, creaturePulse(m_markedColor));
        else if (isHighlighted())
            drawOutfit(at, creaturePulse(m_highlightColor));
    };

    // Without a frame buffer the outfit is drawn straight at the target's corner and is not fitted
    // to the target's size.
    if (!fitsTexture(side)) {
        drawAll(target.topLeft() + Point(g, g) + displacement);
        return;
    }
    // The outfit is drawn at its own size into the picture, and the release then fits that picture
    // into the target, whatever the target's size.
    pool->bindFrameBuffer(Size(side, side), Color::white);
    drawAll(Point(g + displacement.x, g + displacement.y));
    pool->releaseFrameBuffer(target);
}

// ---------------------------------------------------------------------------------------------
// information block

void Creature::drawInformation(const MapPosInfo& info, const Point& dest, uint32_t drawFlags)
{
    constexpr uint32_t kHealthBars = 4, kNames = 8, kManaBar = 16, kHarmony = 32;
    if (m_healthPercent == 0 || m_type == kKeptAtZeroHealthType || (isInvisible() && !isPlayer()))
        return;
    if ((drawFlags & (kHealthBars | kNames | kManaBar | kHarmony)) == 0)
        return;

    const Position pos = getPosition();
    const Position& camera = info.camera;
    const AwareRange& range = info.range;
    if (pos.z != camera.z)
        return;
    // The block is cut tighter than the aware range. With a camera x of 100, left 8 and right 9,
    // columns 93 to 107 pass. The casts to int keep the subtraction from wrapping below zero.
    if (int(pos.x) < int(camera.x) - (int(range.left) - 1) || int(pos.x) > int(camera.x) + (int(range.right) - 2) ||
        int(pos.y) < int(camera.y) - (int(range.top) - 1) || int(pos.y) > int(camera.y) + (int(range.bottom) - 2))
        return;

    // The creature's information widget shows the information instead: it draws itself, as an
    // interface widget, into the information pool for the view.
    if (g_gameConfig.isDrawingInformationByWidget()) {
        // A creature without such a widget shows nothing in this mode. The previously selected
        // pool is put back in either case.
        if (m_widgetInformation) {
            const DrawPoolType previous = g_drawPool.getCurrentType();
            g_drawPool.select(DrawPoolType::CreatureInformation);
            if (g_drawPool.getCurrentPool())
                m_widgetInformation->draw(info.rect, DrawPoolType::Foreground);
            g_drawPool.select(previous);
        }
        return;
    }

    const bool noDisplacement = g_gameFeatures.getFeature(Lmr::FeatureSignedDisplacement);
    const int dx = noDisplacement ? 0 : getDisplacementX();
    const int dy = noDisplacement ? 0 : getDisplacementY();
    const int e = getDrawElevation();
    const int jump = int(std::round(m_jumpOffset));
    const float k = info.scaleFactor;

    // Tile offsets are scaled by k first, then the whole is stretched and moved into the view.
    // With dest 200, draw offset 40, k = 2, a displacement of 8, stretch 1.5 and a view starting
    // at 10, x is (160 + 16) * 1.5 + 10 = 274.
    int x = int(float(dest.x - info.drawOffset.x + int(float(m_walkOffset.x + 16 - dx - e - jump) * k)) *
                info.horizontalStretchFactor) +
            info.rect.x1;
    int y = int(float(dest.y - info.drawOffset.y + int(float(m_walkOffset.y - 2 - e - jump - dy) * k)) *
                info.verticalStretchFactor) +
            info.rect.y1;

    Color fillColor = m_informationColor;
    // Being covered wins over the NPC colour, which needs full health besides the feature.
    if (m_covered)
        fillColor = Color(96, 96, 96);
    else if (g_gameFeatures.getFeature(Lmr::FeatureBlueNpcInformation) && isNpc() && m_healthPercent == 100)
        fillColor = Color(102, 204, 255);

    const bool cropSize = g_gameConfig.isAdjustCreatureInformationBasedCropSize();
    const int offset = cropSize ? getExactSize() : 12;
    const Size& nameSize = m_nameLabel.getTextSize();
    const int w = std::max(0, nameSize.width());
    const int h = std::max(0, nameSize.height());

    // A scale that is no positive number (a wrong Lua call) counts as none.
    float s = g_appView.getCreatureInformationScale();
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(s > 0.0f) || !std::isfinite(s))
        s = 1.0f;
    if (s != 1.0f) {
        // This amounts to x / s: with a scale of 2, an x of 300 becomes 150, to match the scale
        // factor given to the pool further down.
        x = int(float(x) - (1.0f - 1.0f / s) * float(x));
        y = int(float(y) - (1.0f - 1.0f / s) * float(y));
    }

    // The bar is 31 pixels wide and 4 high with both corners counted: an x of 100 gives 84 to 114.
    // That leaves 29 by 2 pixels inside the border.
    const int barX = int(float(x) - 15.5f);
    const int barY = y - (cropSize ? offset - h : 0);
    Rect bar(Point(barX, barY), Point(barX + 30, barY + 3));
    const int nameX = int(float(x) - float(w) * 0.5f);
    Rect name(Point(nameX, y - offset), Point(nameX + w - 1, y - offset + h - 1));
    // A tall name pushes the bar down. With y = 50, an offset of 12 and a height of 14, the name
    // covers 38 to 51, so a bar at 50 moves to 53.
    if (bar.y1 - name.y2 < 2)
        bar = Rect(Point(bar.x1, name.y2 + 2), Point(bar.x2, name.y2 + 5));

    const Rect& view = info.rect;
    // The view is in unscaled coordinates, so the block is only held inside it when positions were
    // not divided by the scale.
    if (s == 1.0f) {
        shiftInto(bar, view);
        shiftInto(name, view);
    }

    uint8_t gap = uint8_t(int(12.0f * k));
    if (isLocalPlayer())
        gap = uint8_t(int(2.0f * float(gap)));
    // Shifting bar and name separately can lay one over the other at an edge. At the top the name
    // stays and the bar goes below it; at the bottom the bar stays and the name goes above it.
    if (name.y1 == view.y1)
        bar.moveTo(Point(bar.x1, name.y1 + gap));
    else if (bar.y2 == view.y2)
        name.moveTo(Point(name.x1, bar.y1 - gap));

    // The fill must be worked out after the last move of the bar and before the mana bars reassign
    // it. A health of 50 gives 14 pixels, and values above 100 are capped.
    const int healthWidth = int(float(std::min<uint8_t>(m_healthPercent, 100)) / 100.0f * 29.0f);
    const Rect healthFill(Point(bar.x1 + 1, bar.y1 + 1), Point(bar.x1 + healthWidth, bar.y2 - 1));

    const DrawPoolType previous = g_drawPool.getCurrentType();
    g_drawPool.select(DrawPoolType::CreatureInformation);
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool) {
        // From here on the information pool is selected, so each way out has to select the
        // previous one again.
        g_drawPool.select(previous);
        return;
    }
    if (pool->getScaleFactor() != s)
        pool->setScaleFactor(s);

    PlayerBars own;
    // Only the local player has these values. For other creatures the vocation stays 0, so none of
    // the vocation tests below can match.
    const bool local = isLocalPlayer() && getPlayerBars(own);
    const uint8_t vocation = local ? own.vocation : 0;

    // From client 1100 on NPCs have no health bar. The mana bars depend on this block, so they are
    // not drawn without the health flag either.
    if ((drawFlags & kHealthBars) && (g_gameFeatures.getClientVersion() < 1100 || !isNpc())) {
        g_drawPool.addFilledRect(bar, Color::black);
        g_drawPool.addFilledRect(healthFill, fillColor);
        if ((drawFlags & kManaBar) && local) {
            const bool mage = vocation == 3 || vocation == 4 || vocation == 13 || vocation == 14;
            if (mage && own.maxManaShield > 0) {
                // The variable moves on to the lowest bar, so the next bar and the marks further
                // down follow it.
                bar = barBelow(bar);
                drawInformationBar(bar, ratioOf(own.manaShield, own.maxManaShield), Color(128, 0, 128));
            }
            bar = barBelow(bar);
            drawInformationBar(bar, ratioOf(own.mana, own.maxMana), Color(0, 0, 255));
        }
    }

    if ((drawFlags & kHarmony) && local && g_gameFeatures.getFeature(Lmr::FeatureMonk) &&
        (vocation == 5 || vocation == 15)) {
        // This goes into a variable of its own, so the harmony row and the box under it do not
        // push the marks down.
        const Rect harmony = barBelow(bar);
        g_drawPool.addFilledRect(harmony, Color::black);
        for (int i = 0; i < 5; ++i) {
            const Color cell = i < int(own.harmony) ? Color(255, 152, 84) : Color(64, 64, 64);
            // Five cells of 5 pixels with 1 pixel between them fill the 29 inner pixels: the first
            // covers 1 to 5 and the last 25 to 29.
            g_drawPool.addFilledRect(
                Rect(Point(harmony.x1 + 6 * i + 1, harmony.y1 + 1), Point(harmony.x1 + 6 * i + 5, harmony.y2 - 1)),
                cell);
        }
        const int c = (harmony.x1 + harmony.x2) / 2;
        const Rect serene = barBelow(harmony);
        g_drawPool.addFilledRect(Rect(Point(c - 6, serene.y1), Point(c + 6, serene.y2)), Color::black);
        g_drawPool.addFilledRect(Rect(Point(c - 5, serene.y1 + 1), Point(c + 5, serene.y2 - 1)),
                                 own.serene ? Color(212, 55, 255) : Color(64, 64, 64));
    }

    // Texts and marks go into the second order while the bars stay in the first. The order is set
    // back at the end, since the next creature's bars use the same pool.
    pool->setDrawOrder(DrawOrder::Second);

    if (drawFlags & kNames) {
        m_nameLabel.draw(name, fillColor);
        // Speech belongs to the name flag, so hiding names hides it too.
        if (m_text && m_text->hasMessages()) {
            const Size textSize = m_text->getTextSize();
            const int tw = textSize.width(), th = textSize.height();
            const int tx = int(float(x) - float(tw) * 0.5f);
            // With x = 100, y = 50 and a text of 60 by 20, the rectangle is 70 to 129 by 65 to 84,
            // and the point passed along is its centre, 99 and 74.
            const Rect textRect(Point(tx, y + 15), Point(tx + tw - 1, y + th + 14));
            m_text->drawText(Point((2 * tx - 1 + tw) / 2, (th + 29 + 2 * y) / 2), textRect);
        }
    }

    // Read after the mana bars, so each of them moves the marks down by 3 pixels.
    const int bx = bar.x1, by = bar.y1;
    const auto mark = [](const TexturePtr& texture, const Point& at) {
        // A mark whose texture is absent is skipped, even if its state is set.
        if (texture)
            g_drawPool.addTexturedRect(Rect(at, texture->getSize()), texture);
    };
    if (m_skull != 0)
        mark(m_skullTexture, Point(int(float(bx) + 27.5f), by + 5));
    if (m_shield != 0 && m_showShieldTexture)
        mark(m_shieldTexture, Point(int(float(bx) + 15.5f), by + 5));
    if (m_emblem != 0)
        mark(m_emblemTexture, Point(int(float(bx) + 27.5f), by + 16));
    if (m_type != 255)
        mark(m_typeTexture, Point(int(float(bx) + 39.5f), by + 16));
    if (m_icon != 0)
        mark(m_iconTexture, Point(int(float(bx) + 27.5f), by + 5));
    if (g_gameConfig.isDrawingTyping() && m_typing)
        mark(m_typingIconTexture, Point(int(float(w) * 0.5f + float(x) + 2.0f), name.y1 - 4));

    if (g_gameFeatures.getClientVersion() >= 1281 && m_icons) {
        int drawn = 0;
        for (const auto& [texture, clip, value] : m_icons->textures) {
            if (!texture)
                continue;
            // Only icons with a texture are counted, so a missing one leaves no gap in the column.
            const Rect icon(Point(int(float(bx) + 27.5f), by + 5 + 14 * drawn), clip.size());
            g_drawPool.addTexturedRect(icon, texture, clip);
            ++drawn;
            if (value == 0)
                continue;
            char digits[8];
            // At most 8 characters are written and no terminator is added, so the length comes
            // from the returned end.
            const auto end = fmt::format_to_n(digits, sizeof(digits), "{}", value).out;
            CachedText& label = m_icons->numberText;
            // One label serves all the icons, so its text has to be set, measured and drawn before
            // the next icon takes its turn.
            label.setText(std::string_view(digits, size_t(end - digits)));
            const Size textSize = label.getTextSize();
            // The number is centred on the icon: for an icon at 60 to 71 and a text 8 high, ty is
            // 60 + (11 - 8 + 1) / 2 = 62, which leaves 2 pixels above and below.
            const int ty = icon.y1 + (icon.y2 - icon.y1 - textSize.height() + 1) / 2;
            label.draw(Rect(Point(icon.x2 + 2, ty), Point(icon.x2 + textSize.width() + 1, ty + textSize.height() - 1)),
                       Color::white);
        }
    }

    pool->setDrawOrder(DrawOrder::First);
    g_drawPool.select(previous);
}
