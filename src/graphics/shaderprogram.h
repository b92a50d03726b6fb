#pragma once

// ShaderProgram: one linked OpenGL program, its shaders and a fixed table of uniform
// locations. Main thread only for everything that touches GL; the destructor may run on any
// thread and posts the GL delete to the main thread while graphics is alive. One program-wide
// "current program" value skips redundant glUseProgram calls.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/declarations.h"
#include "lua/luaobject.h"

class Matrix3;

class ShaderProgram : public LuaObject
{
public:
    static constexpr int kMaxUniforms = 30;

    ShaderProgram();
    ~ShaderProgram() override;

    bool addShader(const ShaderPtr& shader);
    bool addShaderFromSourceCode(uint32_t type, const std::string& source);
    bool addShaderFromSourceFile(uint32_t type, const std::string& fileName);
    void removeShader(const ShaderPtr& shader);
    void removeAllShaders();
    virtual bool link();
    // False when already current, or when the program does not link.
    bool bind();
    static void release();
    std::string log() const;

    void bindAttributeLocation(int location, const char* name);
    int getAttributeLocation(const char* name) const;
    void bindUniformLocation(int slot, const char* name);
    int getUniformLocation(int slot) const { return m_uniformLocations[slot]; }

    // Uncached uploads; the caller binds the program first.
    void setUniformValue(int slot, const Matrix3& matrix);
    void setUniformValue(int slot, float x, float y, float z, float w);
    void setUniformValue(int slot, int value);
    void setUniformValue(int slot, float value);
    void setUniformValue(int slot, float x, float y);

    uint32_t getProgramId() const { return m_programId; }
    bool isLinked() const { return m_linked; }
    uint64_t getHash() const { return m_hash; }
    const std::vector<ShaderPtr>& getShaders() const { return m_shaders; }

    static uint32_t getCurrentProgram() { return s_currentProgram; }
    // Forgets the current program (a new context after graphics restarted).
    static void resetCurrentProgram() { s_currentProgram = 0; }

protected:
    void updateHash();

    bool m_linked = false;
    uint32_t m_programId = 0;
    uint64_t m_hash = 0;
    std::vector<ShaderPtr> m_shaders;
    std::array<int, kMaxUniforms> m_uniformLocations;

    static uint32_t s_currentProgram;
};
