#pragma once

// Shader: one compiled OpenGL shader object, shared by the programs it is attached to.
// Created and compiled on the main thread; may be destroyed on any thread, which posts the
// GL delete to the main thread while graphics is alive.

#include <cstdint>
#include <string>

class Shader
{
public:
    // type: GlEnum::VertexShader or GlEnum::FragmentShader.
    explicit Shader(uint32_t type);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Compiles the source behind a prefix that defines the GLSL ES precision words away.
    bool compileSourceCode(const std::string& source);
    // Reads the file through the resource manager, then compiles it.
    bool compileSourceFile(const std::string& fileName);
    std::string log() const;

    uint32_t getShaderId() const { return m_id; }
    uint32_t getType() const { return m_type; }

private:
    uint32_t m_id = 0;
    uint32_t m_type;
};
