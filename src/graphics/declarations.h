#pragma once

// Shared names of the graphics code: forward declarations, pointer types and the small
// enumerations that draw commands store. Include this instead of the class headers where a
// name is enough.

#include <cstdint>
#include <memory>

class CoordsBuffer;
class DrawPool;
class DrawPoolManager;
class FrameBuffer;
class Graphics;
class Painter;
class PainterShaderProgram;
class Shader;
class ShaderManager;
class ShaderProgram;
class Texture;
class TextureAtlas;

using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using ShaderPtr = std::shared_ptr<Shader>;
using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;
using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

// The layers of the picture, in replay order; the value indexes the manager's pools.
enum class DrawPoolType : uint8_t
{
    Map = 0,
    CreatureInformation = 1,
    Light = 2,
    ForegroundMap = 3,
    Foreground = 4,
    Last = 5, // no pool selected
};

// The sub-lists of one pool, replayed in ascending order.
enum DrawOrder : uint8_t
{
    First = 0,
    Second = 1,
    Third = 2,
    Fourth = 3,
    Fifth = 4,
    LastDrawOrder = 5,
};

// Blend presets of the painter; draw commands and particle types store the number.
enum class CompositionMode : uint32_t
{
    Normal = 0,
    Multiply = 1,
    Addition = 2,
    Replace = 3,
    DestBlending = 4,
    LightBlend = 5,
};

// How a frame-buffer quad is mirrored when drawn.
enum class FlipMode : uint8_t
{
    None = 0,
    Horizontal = 1, // left and right exchanged
    Vertical = 2,   // top and bottom exchanged
};

// OpenGL enumerants the CPU side needs without including the GL headers.
namespace GlEnum {
inline constexpr uint32_t FuncAdd = 0x8006;        // GL_FUNC_ADD
inline constexpr uint32_t Triangles = 0x0004;      // GL_TRIANGLES
inline constexpr uint32_t TriangleStrip = 0x0005;  // GL_TRIANGLE_STRIP
inline constexpr uint32_t VertexShader = 0x8B31;   // GL_VERTEX_SHADER
inline constexpr uint32_t FragmentShader = 0x8B30; // GL_FRAGMENT_SHADER
} // namespace GlEnum
