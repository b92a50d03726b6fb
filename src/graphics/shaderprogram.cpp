/*
 * Builds a GL program out of compiled shaders, links it on demand and keeps its uniform locations
 * in numbered slots. Adding or removing a shader drops the linked state, and the next bind that
 * has to switch programs links again. Attribute locations have to be set before the link and
 * uniform slots filled after it, because GL applies the former at link time and knows the latter
 * from then on.
 */
#include "graphics/shaderprogram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/graphics.h"
#include "graphics/hash.h"
#include "graphics/matrix.h"
#include "graphics/shader.h"

uint32_t ShaderProgram::s_currentProgram = 0;

ShaderProgram::ShaderProgram()
{
    // GL ignores an upload to location -1, so setting a slot that was never filled, or whose
    // uniform the linker dropped, has no effect.
    m_uniformLocations.fill(-1);
    m_programId = glCreateProgram();
    if (m_programId == 0)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    if (m_programId != 0 && g_graphics.isAlive()) {
        const uint32_t id = m_programId;
        // Captures the id by value since the object is gone when the task runs. Clearing the
        // current id matters because GL may give the same name to a later program, whose bind
        // would then be skipped as redundant.
        g_mainDispatcher.addEvent([id] {
            if (s_currentProgram == id)
                s_currentProgram = 0;
            glDeleteProgram(id);
        });
    }
}

void ShaderProgram::updateHash() { m_hash = stdext::hashMix(m_programId); }

bool ShaderProgram::addShader(const ShaderPtr& shader)
{
    glAttachShader(m_programId, shader->getShaderId());
    m_linked = false;
    m_shaders.push_back(shader);
    updateHash();
    return true;
}

bool ShaderProgram::addShaderFromSourceCode(uint32_t type, const std::string& source)
{
    auto shader = std::make_shared<Shader>(type);
    if (!shader->compileSourceCode(source)) {
        g_logger.error("Failed to compile shader: {}", shader->log());
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::addShaderFromSourceFile(uint32_t type, const std::string& fileName)
{
    auto shader = std::make_shared<Shader>(type);
    if (!shader->compileSourceFile(fileName)) {
        g_logger.error("Failed to compile shader: {}", shader->log());
        return false;
    }
    return addShader(shader);
}

void ShaderProgram::removeShader(const ShaderPtr& shader)
{
    const auto it = std::find(m_shaders.begin(), m_shaders.end(), shader);
    if (it == m_shaders.end())
        return;
    glDetachShader(m_programId, shader->getShaderId());
    m_shaders.erase(it);
    m_linked = false;
    m_hash = 0;
}

void ShaderProgram::removeAllShaders()
{
    while (!m_shaders.empty())
        removeShader(m_shaders.back());
}

bool ShaderProgram::link()
{
    if (m_linked)
        return true;
    glLinkProgram(m_programId);
    GLint status = 0;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    m_linked = status != 0;
    if (!m_linked)
        g_logger.traceWarning(log());
    return m_linked;
}

bool ShaderProgram::bind()
{
    if (s_currentProgram == m_programId)
        return false;
    // After a failed link the previous program stays current, and the next bind tries the link
    // again.
    if (!m_linked && !link())
        return false;
    glUseProgram(m_programId);
    s_currentProgram = m_programId;
    return true;
}

void ShaderProgram::release()
{
    if (s_currentProgram != 0) {
        s_currentProgram = 0;
        glUseProgram(0);
    }
}

std::string ShaderProgram::log() const
{
    GLint length = 0;
    glGetProgramiv(m_programId, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length, so 1 means an empty log.
    if (length <= 1)
        return {};
    std::string text(size_t(length), '\0');
    glGetProgramInfoLog(m_programId, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

void ShaderProgram::bindAttributeLocation(int location, const char* name)
{
    // Takes effect at the next link; a program already linked keeps its old locations until then.
    glBindAttribLocation(m_programId, GLuint(location), name);
}

int ShaderProgram::getAttributeLocation(const char* name) const { return glGetAttribLocation(m_programId, name); }

void ShaderProgram::bindUniformLocation(int slot, const char* name)
{
    // Has to run again after a relink, which may assign other locations. The slot must lie in 0 to
    // kMaxUniforms - 1.
    m_uniformLocations[slot] = glGetUniformLocation(m_programId, name);
}

void ShaderProgram::setUniformValue(int slot, const Matrix3& matrix)
{
    // GL_FALSE uploads the nine floats as they lie in memory, which GL reads column by column.
    glUniformMatrix3fv(m_uniformLocations[slot], 1, GL_FALSE, matrix.data());
}

void ShaderProgram::setUniformValue(int slot, float x, float y, float z, float w)
{
    glUniform4f(m_uniformLocations[slot], x, y, z, w);
}

void ShaderProgram::setUniformValue(int slot, int value) { glUniform1i(m_uniformLocations[slot], value); }

void ShaderProgram::setUniformValue(int slot, float value) { glUniform1f(m_uniformLocations[slot], value); }

void ShaderProgram::setUniformValue(int slot, float x, float y) { glUniform2f(m_uniformLocations[slot], x, y); }
