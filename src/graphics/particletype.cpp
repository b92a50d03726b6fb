#include "graphics/particletype.h"

#include <cmath>

#include "graphics/texturemanager.h"
#include "luml/lumlexception.h"
#include "util/exception.h"
#include "util/random.h"
#include "util/string.h"

namespace particles {

float Range::draw() const
{
    return stdext::random_range_float(min, max);
}

float readFloat(const LUMLNode& node)
{
    const float value = node.value<float>();
    if (!std::isfinite(value))
        throw LUMLException(node, fmt::format("failed to cast node value '{}' to type 'float'", node.rawValue()));
    return value;
}

float toRadians(float degrees)
{
    return degrees * static_cast<float>(std::acos(-1.0) / 180.0);
}

} // namespace particles

namespace {

using particles::readFloat;
using particles::toRadians;

// Pieces of a list value separated by blanks.
std::vector<std::string> pieces(const LUMLNode& node)
{
    return stdext::split(node.value<std::string>(), " \t");
}

float castStop(const std::string& piece)
{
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

Size castSize(const LUMLNode& node)
{
    return node.value<Size>();
}

} // namespace

ParticleType::ParticleType()
{
    const float fullTurn = toRadians(360);
    m_positionAngle = { 0, fullTurn };
    m_velocityAngle = { 0, fullTurn };
    m_accelerationAngle = { 0, fullTurn };
}

void ParticleType::load(const LUMLNodePtr& node)
{
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        const LUMLNode& n = *child;
        if (tag == "name")
            m_name = n.value<std::string>();
        else if (tag == "position-radius")
            m_positionRadius.min = m_positionRadius.max = readFloat(n);
        else if (tag == "min-position-radius")
            m_positionRadius.min = readFloat(n);
        else if (tag == "max-position-radius")
            m_positionRadius.max = readFloat(n);
        else if (tag == "position-angle")
            m_positionAngle.min = m_positionAngle.max = toRadians(readFloat(n));
        else if (tag == "min-position-angle")
            m_positionAngle.min = toRadians(readFloat(n));
        else if (tag == "max-position-angle")
            m_positionAngle.max = toRadians(readFloat(n));
        else if (tag == "velocity")
            m_velocity.min = m_velocity.max = readFloat(n);
        else if (tag == "min-velocity")
            m_velocity.min = readFloat(n);
        else if (tag == "max-velocity")
            m_velocity.max = readFloat(n);
        else if (tag == "velocity-angle")
            m_velocityAngle.min = m_velocityAngle.max = toRadians(readFloat(n));
        else if (tag == "min-velocity-angle")
            m_velocityAngle.min = toRadians(readFloat(n));
        else if (tag == "max-velocity-angle")
            m_velocityAngle.max = toRadians(readFloat(n));
        else if (tag == "acceleration")
            m_acceleration.min = m_acceleration.max = readFloat(n);
        else if (tag == "min-acceleration")
            m_acceleration.min = readFloat(n);
        else if (tag == "max-acceleration")
            m_acceleration.max = readFloat(n);
        else if (tag == "acceleration-angle")
            m_accelerationAngle.min = m_accelerationAngle.max = toRadians(readFloat(n));
        else if (tag == "min-acceleration-angle")
            m_accelerationAngle.min = toRadians(readFloat(n));
        else if (tag == "max-acceleration-angle")
            m_accelerationAngle.max = toRadians(readFloat(n));
        else if (tag == "duration")
            m_duration.min = m_duration.max = readFloat(n);
        else if (tag == "min-duration")
            m_duration.min = readFloat(n);
        else if (tag == "max-duration")
            m_duration.max = readFloat(n);
        else if (tag == "ignore-physics-after")
            m_ignorePhysicsAfter = readFloat(n);
        else if (tag == "size")
            m_startSize = m_finalSize = castSize(n);
        else if (tag == "start-size")
            m_startSize = castSize(n);
        else if (tag == "final-size")
            m_finalSize = castSize(n);
        else if (tag == "random-size-multiplier") {
            const PointF range = n.value<PointF>();
            if (!std::isfinite(range.x) || !std::isfinite(range.y))
                throw LUMLException(n, fmt::format("failed to cast node value '{}' to type 'float'", n.rawValue()));
            m_sizeMultiplier = { range.x, range.y };
        } else if (tag == "colors") {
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
            m_animatedTexture = m_texture && m_texture->isAnimatedTexture()
                ? std::static_pointer_cast<AnimatedTexture>(m_texture)
                : nullptr;
        } else if (tag == "composition-mode") {
            const std::string mode = n.value<std::string>();
            if (mode == "normal")
                m_compositionMode = CompositionMode::Normal;
            else if (mode == "multiply")
                m_compositionMode = CompositionMode::Multiply;
            else if (mode == "addition")
                m_compositionMode = CompositionMode::Addition;
        }
    }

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
