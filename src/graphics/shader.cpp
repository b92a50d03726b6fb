/*
 * Wraps one GL shader object from creation through compilation to deletion. Loading from a file
 * funnels into compileSourceCode, and after a false result the driver's explanation can be fetched
 * with log().
 */
#include "graphics/shader.h"

#include <GL/glew.h>

#include <cstring>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/graphics.h"


Shader::Shader(uint32_t type) : m_type(type)
{
    m_id = glCreateShader(type);
    if (m_id == 0)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    if (m_id != 0 && g_graphics.isAlive()) {
        // The event may run after this object is gone, so it captures a copy of the id instead of
        // this.
        const uint32_t id = m_id;
        g_mainDispatcher.addEvent([id] { glDeleteShader(id); });
    }
}

bool Shader::compileSourceCode(const std::string& source)
{
    static constexpr std::string_view kPrefix = "#define lowp\n#define mediump\n#define highp\n";
    std::string code;
    code.reserve(kPrefix.size() + source.size());
    code.append(kPrefix).append(source);
    const char* text = code.c_str();
    glShaderSource(m_id, 1, &text, nullptr);
    glCompileShader(m_id);
    GLint status = GL_FALSE;
    glGetShaderiv(m_id, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& fileName)
{
    std::string source;
    try {
        source = g_resources.readFileContents(fileName);
    } catch (const std::exception& e) {
        g_logger.error("Unable to load shader source form file '{}': {}", fileName, e.what());
        return false;
    }
    return compileSourceCode(source);
}

std::string Shader::log() const
{
    GLint length = 0;
    glGetShaderiv(m_id, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return {};
    std::string text(size_t(length), '\0');
    glGetShaderInfoLog(m_id, length, nullptr, text.data());
    // GL counts the terminating null in length, so a five-letter log gives 6 and is cut back to 5
    // here.
    text.resize(std::strlen(text.c_str()));
    return text;
}
