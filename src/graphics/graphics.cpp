#include "graphics/graphics.h"

#include <GL/glew.h>

#include "core/logging/logger.h"
#include "graphics/fontmanager.h"
#include "graphics/painter.h"
#include "graphics/shaderprogram.h"
#include "graphics/texturemanager.h"

Graphics g_graphics;

namespace {
void readString(GLenum name, std::string& out)
{
    if (const auto* text = reinterpret_cast<const char*>(glGetString(name)))
        out = text;
}
} // namespace

void Graphics::init()
{
    readString(GL_VENDOR, m_vendor);
    readString(GL_RENDERER, m_renderer);
    readString(GL_VERSION, m_version);
    g_logger.info("GPU {}", m_renderer);
    g_logger.info("OpenGL {}", m_version);

    if (const GLenum err = glewInit(); err != GLEW_OK) {
        g_logger.fatal("Unable to init GLEW: {}", reinterpret_cast<const char*>(glewGetErrorString(err)));
        return;
    }

    // Frame buffers and mipmap generation always call the core names; a driver that only
    // has the EXT extension gets them pointed at its EXT entry points.
    if (GLEW_EXT_framebuffer_object && !GLEW_ARB_framebuffer_object) {
        glGenFramebuffers = glGenFramebuffersEXT;
        glDeleteFramebuffers = glDeleteFramebuffersEXT;
        glBindFramebuffer = glBindFramebufferEXT;
        glFramebufferTexture2D = glFramebufferTexture2DEXT;
        glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
        glGenerateMipmap = glGenerateMipmapEXT;
    }

    glEnable(GL_BLEND);

    GLint maxTextureSize = -1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (m_maxTextureSize == -1 || maxTextureSize < m_maxTextureSize)
        m_maxTextureSize = maxTextureSize;

    m_alive.store(true, std::memory_order_release);

    // A new context may have no program in use whatever the old one had.
    ShaderProgram::resetCurrentProgram();
    delete g_painter;
    g_painter = nullptr;
    g_painter = new Painter;

    g_textures.init();
    g_fonts.init();
}

void Graphics::terminate()
{
    Painter* painter = g_painter;
    g_painter = nullptr;
    delete painter;
    g_fonts.terminate();
    g_textures.terminate();
    m_alive.store(false, std::memory_order_release);
}
