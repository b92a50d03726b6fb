#pragma once

// ParticleType: one kind of particle as a "Particle" node of a particle file describes it
// (ranges drawn at random per particle, colour stops, size, texture, composition mode).
// Loaded once on the logic thread and never changed after; shared by the particle-type table
// of the particle manager, the emitters that name it and the particles made from it (they read
// its colour lists through an index instead of copying them).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/animatedtexture.h"
#include "graphics/declarations.h"
#include "luml/lumlnode.h"
#include "util/color.h"
#include "util/geometry.h"

class ParticleType;
using ParticleTypePtr = std::shared_ptr<ParticleType>;

namespace particles {

// A range of floats drawn uniformly between its bounds (either order).
struct Range
{
    float min = 0;
    float max = 0;
    float draw() const;
};

// The node's value as a float; a value that casts to no finite float (a 400-digit number
// reads as infinity) throws the node's cast error.
float readFloat(const LUMLNode& node);

// Degrees to radians with pi as acos(-1).
float toRadians(float degrees);

} // namespace particles

class ParticleType
{
public:
    ParticleType();

    // Reads the node's keys in order (each overwrites what an earlier one set), then completes
    // the colour lists and prepares the texture. Throws on a bad value (LUMLException for a
    // number, size or point that does not cast; stdext::cast_exception for a bad colour or
    // stop; stdext::exception when the two lists differ in length). Logic thread: the
    // texture's GL preparation is queued on the main thread by the texture layer.
    void load(const LUMLNodePtr& node);

    const std::string& getName() const { return m_name; }
    const std::vector<Color>& getColors() const { return m_colors; }
    const std::vector<float>& getColorStops() const { return m_colorStops; }
    const TexturePtr& getTexture() const { return m_texture; }
    const AnimatedTexturePtr& getAnimatedTexture() const { return m_animatedTexture; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    const Size& getStartSize() const { return m_startSize; }
    const Size& getFinalSize() const { return m_finalSize; }
    const particles::Range& getSizeMultiplier() const { return m_sizeMultiplier; }
    const particles::Range& getPositionRadius() const { return m_positionRadius; }
    const particles::Range& getPositionAngle() const { return m_positionAngle; }
    const particles::Range& getVelocity() const { return m_velocity; }
    const particles::Range& getVelocityAngle() const { return m_velocityAngle; }
    const particles::Range& getAcceleration() const { return m_acceleration; }
    const particles::Range& getAccelerationAngle() const { return m_accelerationAngle; }
    const particles::Range& getDuration() const { return m_duration; }
    float getIgnorePhysicsAfter() const { return m_ignorePhysicsAfter; }

private:
    // The ranged keys; false when the tag is none of them.
    bool readRange(std::string_view tag, const LUMLNode& node);

    std::string m_name;
    std::vector<Color> m_colors;
    std::vector<float> m_colorStops;
    TexturePtr m_texture;
    AnimatedTexturePtr m_animatedTexture;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    Size m_startSize{32, 32};
    Size m_finalSize{32, 32};
    particles::Range m_sizeMultiplier{1, 1};
    particles::Range m_positionRadius{0, 3};
    particles::Range m_positionAngle{0, 0}; // angles: a full turn, set by the constructor
    particles::Range m_velocity{32, 64};
    particles::Range m_velocityAngle{0, 0};
    particles::Range m_acceleration{32, 64};
    particles::Range m_accelerationAngle{0, 0};
    particles::Range m_duration{0, 10};
    float m_ignorePhysicsAfter = -1;
};
