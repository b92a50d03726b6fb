/*
 * Reads a particle description into a ParticleType and supplies the number helpers this needs.
 * load walks the node's children, hands ranged keys to readRange and reads the others itself; the
 * colour lists are checked and the texture prepared only after the walk, because both depend on
 * the final values. Angles are turned into radians while they are read, so the ranges hold radians
 * from then on.
 */
#include "graphics/particletype.h"

#include <cmath>

#include "graphics/texturemanager.h"
#include "luml/lumlexception.h"
#include "util/exception.h"
#include "util/random.h"
#include "util/string.h"

namespace particles {

float Range::draw() const { return stdext::random_range_float(min, max); }

float readFloat(const LUMLNode& node)
{
    const float value = node.value<float>();
    if (!std::isfinite(value))
        throw LUMLException(node, fmt::format("failed to cast node value '{}' to type 'float'", node.rawValue()));
    return value;
}

float toRadians(float degrees) { return degrees * static_cast<float>(std::acos(-1.0) / 180.0); }

} // namespace particles

namespace {

using particles::readFloat;
using particles::toRadians;

// Pieces of a list value separated by blanks.
std::vector<std::string> pieces(const LUMLNode& node) { return stdext::split(node.value<std::string>(), " \t"); }

float castStop(const std::string& piece)
{
    // Read as a double and checked after narrowing: 1e300 is a finite double but no finite float.
    double value = 0;
    if (!luml_cast::cast(piece, value) || !std::isfinite(static_cast<float>(value)))
        throw stdext::cast_exception();
    return static_cast<float>(value);
}

Color castColor(const std::string& piece)
{
    Color color;
    if (!luml_cast::castStream(piece, color))
        throw stdext::cast_exception();
    return color;
}

Size castSize(const LUMLNode& node) { return node.value<Size>(); }

} // namespace

ParticleType::ParticleType()
{
    // Gives each angle the range 0 to about 6.283, so a type without angle keys scatters in all
    // directions, and one that sets only the lower bound keeps the full turn as its upper bound.
    const float fullTurn = toRadians(360);
    m_positionAngle = {0, fullTurn};
    m_velocityAngle = {0, fullTurn};
    m_accelerationAngle = {0, fullTurn};
}

bool ParticleType::readRange(std::string_view tag, const LUMLNode& node)
{
    // "<key>" sets both bounds, "min-<key>" and "max-<key>" one each; angles are in degrees.
    struct Key
    {
        std::string_view name;
        // A pointer to member, so one static table can name the field for whichever object is
        // being loaded.
        particles::Range ParticleType::*range;
        bool angle;
    };
    static constexpr Key keys[] = {
        {"position-radius", &ParticleType::m_positionRadius, false},
        {"position-angle", &ParticleType::m_positionAngle, true},
        {"velocity", &ParticleType::m_velocity, false},
        {"velocity-angle", &ParticleType::m_velocityAngle, true},
        {"acceleration", &ParticleType::m_acceleration, false},
        {"acceleration-angle", &ParticleType::m_accelerationAngle, true},
        {"duration", &ParticleType::m_duration, false},
    };
    const bool min = tag.starts_with("min-");
    const bool max = tag.starts_with("max-");
    // Both prefixes are four characters long, so "min-velocity" becomes "velocity". Names are
    // compared whole, which keeps "velocity" from matching "velocity-angle".
    const std::string_view name = min || max ? tag.substr(4) : tag;
    for (const Key& key : keys) {
        if (name != key.name)
            continue;
        const float value = key.angle ? toRadians(readFloat(node)) : readFloat(node);
        particles::Range& range = this->*key.range;
        // Without a prefix both conditions hold and both bounds are written; with "max-" the lower
        // bound keeps its earlier value.
        if (!max)
            range.min = value;
        if (!min)
            range.max = value;
        return true;
    }
    return false;
}

void ParticleType::load(const LUMLNodePtr& node)
{
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        const LUMLNode& n = *child;
        if (tag == "name")
            m_name = n.value<std::string>();
        else if (readRange(tag, n))
            continue;
        else if (tag == "ignore-physics-after")
            m_ignorePhysicsAfter = readFloat(n);
        else if (tag == "size")
            m_startSize = m_finalSize = castSize(n);
        else if (tag == "start-size")
            m_startSize = castSize(n);
        else if (tag == "final-size")
            m_finalSize = castSize(n);
        else if (tag == "random-size-multiplier") {
            // The point's x and y are the two bounds of the multiplier: 0.5 and 1.5 scale a
            // particle to between half and one and a half times its size.
            const PointF range = n.value<PointF>();
            if (!std::isfinite(range.x) || !std::isfinite(range.y))
                throw LUMLException(n, fmt::format("failed to cast node value '{}' to type 'float'", n.rawValue()));
            m_sizeMultiplier = {range.x, range.y};
        } else if (tag == "colors") {
            // Filled aside and moved in whole, so a repeated key replaces the earlier list instead
            // of extending it.
            std::vector<Color> colors;
            for (const std::string& piece : pieces(n))
                colors.push_back(castColor(piece));
            m_colors = std::move(colors);
        } else if (tag == "colors-stops") {
            std::vector<float> stops;
            for (const std::string& piece : pieces(n))
                stops.push_back(castStop(piece));
            m_colorStops = std::move(stops);
        } else if (tag == "texture") {
            m_texture = g_textures.getTexture(n.value<std::string>(), false);
            // The cast is unchecked, so isAnimatedTexture must be asked first. A plain or null
            // texture resets the pointer, so a repeated key cannot leave an earlier animation
            // behind.
            m_animatedTexture = m_texture && m_texture->isAnimatedTexture()
                                    ? std::static_pointer_cast<AnimatedTexture>(m_texture)
                                    : nullptr;
        } else if (tag == "composition-mode") {
            // Any other word leaves the mode as it was.
            const std::string mode = n.value<std::string>();
            if (mode == "normal")
                m_compositionMode = CompositionMode::Normal;
            else if (mode == "multiply")
                m_compositionMode = CompositionMode::Multiply;
            else if (mode == "addition")
                m_compositionMode = CompositionMode::Addition;
        }
    }

    // Each list gets its default on its own: no colours and no stops make one of each, but three
    // colours without stops make three against one and throw.
    if (m_colors.empty())
        m_colors.emplace_back(255, 255, 255, 128);
    if (m_colorStops.empty())
        m_colorStops.push_back(0);
    if (m_colors.size() != m_colorStops.size())
        throw stdext::exception("particle colors must be equal to colorstops-1");

    if (m_texture) {
        m_texture->create();
        m_texture->setSmooth(true);
        m_texture->buildHardwareMipmaps();
    }
}
