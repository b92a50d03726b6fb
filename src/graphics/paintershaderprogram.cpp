/*
 * Keeps the uniforms of a linked GL program in step with the values handed to its setters. link()
 * fixes two attribute locations, links, then has setupUniforms() fill the location table and
 * upload the cached values. From then on a setter compares its argument with the cached copy and,
 * only on a difference, binds the program, uploads and stores the new value. Extra textures gather
 * in a list that bindMultiTextures() places on the units after unit 0. Uploads need a current
 * OpenGL context on the calling thread.
 */
#include "graphics/paintershaderprogram.h"

#include <GL/glew.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "graphics/texturematrices.h"

PainterShaderProgram::PainterShaderProgram() : m_startTime(g_clock.seconds()) {}

PainterShaderProgram::~PainterShaderProgram() { m_multiTextures.clear(); }

bool PainterShaderProgram::link()
{
    // Restarts the clock behind u_Time: a program linked at 12.5 s gets 1.5 from updateTime() at
    // 14 s.
    m_startTime = g_clock.seconds();
    // OpenGL applies attribute locations at link time, so both must be set before
    // ShaderProgram::link() runs.
    bindAttributeLocation(0, "a_Vertex");
    bindAttributeLocation(1, "a_TexCoord");
    if (!ShaderProgram::link())
        return false;
    // Uniform uploads go to the program in use, so it has to be bound while setupUniforms() runs.
    bind();
    setupUniforms();
    release();
    return true;
}

void PainterShaderProgram::setupUniforms()
{
    bindUniformLocation(TransformMatrix, "u_TransformMatrix");
    bindUniformLocation(ProjectionMatrix, "u_ProjectionMatrix");
    bindUniformLocation(TextureMatrix, "u_TextureMatrix");
    bindUniformLocation(ColorUniform, "u_Color");
    bindUniformLocation(OpacityUniform, "u_Opacity");
    bindUniformLocation(TimeUniform, "u_Time");
    bindUniformLocation(Tex0, "u_Tex0");
    bindUniformLocation(Tex1, "u_Tex1");
    bindUniformLocation(Tex2, "u_Tex2");
    bindUniformLocation(Tex3, "u_Tex3");
    bindUniformLocation(ResolutionUniform, "u_Resolution");

    // A successful link resets uniforms to zero while the members keep their values. Uploading
    // without comparing makes the two agree again; otherwise a setter called with the cached value
    // would return early and leave zero in the shader.
    setUniformValue(TransformMatrix, m_transformMatrix);
    setUniformValue(ProjectionMatrix, m_projectionMatrix);
    setUniformValue(TextureMatrix, m_textureMatrix ? *m_textureMatrix : Matrix3::identity());
    setUniformValue(ColorUniform, m_color.rF(), m_color.gF(), m_color.bF(), m_color.aF());
    setUniformValue(OpacityUniform, m_opacity);
    setUniformValue(TimeUniform, m_time);
    // Sampler uniforms hold texture unit numbers, not texture ids.
    setUniformValue(Tex0, 0);
    setUniformValue(Tex1, 1);
    setUniformValue(Tex2, 2);
    setUniformValue(Tex3, 3);
    setUniformValue(ResolutionUniform, float(m_resolution.width()), float(m_resolution.height()));
}

void PainterShaderProgram::setTransformMatrix(const Matrix3& matrix)
{
    // An unchanged value returns before bind(), so callers cannot rely on a setter to leave this
    // program bound.
    if (matrix == m_transformMatrix)
        return;
    bind();
    setUniformValue(TransformMatrix, matrix);
    m_transformMatrix = matrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& matrix)
{
    if (matrix == m_projectionMatrix)
        return;
    bind();
    setUniformValue(ProjectionMatrix, matrix);
    m_projectionMatrix = matrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3* matrix)
{
    // An entry of the table may be rewritten in place (a texture that grew): the revision of
    // the table tells an upload of its old value from one of its new value.
    const uint32_t revision = g_textureMatrices.getRevision();
    if (matrix == m_textureMatrix && revision == m_textureMatrixRevision)
        return;
    bind();
    // Null stands for the identity matrix. Only the pointer is kept, and setupUniforms() reads
    // through it on a relink, so the matrix must stay alive until another one is set.
    setUniformValue(TextureMatrix, matrix ? *matrix : Matrix3::identity());
    m_textureMatrix = matrix;
    m_textureMatrixRevision = revision;
}

void PainterShaderProgram::setColor(const Color& color)
{
    if (color.rgba() == m_color.rgba())
        return;
    bind();
    setUniformValue(ColorUniform, color.rF(), color.gF(), color.bF(), color.aF());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    bind();
    setUniformValue(OpacityUniform, opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& size)
{
    if (size == m_resolution)
        return;
    bind();
    setUniformValue(ResolutionUniform, float(size.width()), float(size.height()));
    m_resolution = size;
}

void PainterShaderProgram::updateTime()
{
    const float t = g_clock.seconds() - m_startTime;
    if (t == m_time)
        return;
    bind();
    setUniformValue(TimeUniform, t);
    m_time = t;
}

void PainterShaderProgram::addMultiTexture(const TexturePtr& texture)
{
    if (m_multiTextures.size() >= kMaxMultiTextures) {
        g_logger.error("Cannot add more multi textures to shader, the max is 3");
        return;
    }
    if (!texture)
        return;
    // These settings change the shared texture object itself, so they reach its other holders too.
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->create();
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    std::string path = g_resources.resolvePath(file);
    auto self = std::static_pointer_cast<PainterShaderProgram>(asLuaObject());
    g_mainDispatcher.addEvent([self = std::move(self), path = std::move(path)] { self->loadMultiTexture(path); });
}

void PainterShaderProgram::loadMultiTexture(const std::string& path)
{
    // Room is tested when the load runs, not when it was requested: with two textures present and
    // two loads queued, the first takes the last slot and the second is refused.
    if (m_multiTextures.size() >= kMaxMultiTextures) {
        g_logger.error("Cannot add more multi textures to shader, the max is 3");
        return;
    }
    if (const TexturePtr texture = g_textures.getTexture(path, false))
        addMultiTexture(texture);
}

void PainterShaderProgram::bindMultiTextures()
{
    if (m_multiTextures.empty())
        return;
    // List order decides the unit: the first texture goes to unit 1, which u_Tex1 samples, the
    // second to unit 2 for u_Tex2.
    GLenum unit = GL_TEXTURE1;
    for (const auto& texture : m_multiTextures) {
        glActiveTexture(unit++);
        glBindTexture(GL_TEXTURE_2D, texture->getId());
    }
    // Unit 0 must be active again, or later glBindTexture calls would replace an extra texture
    // instead of the one u_Tex0 samples.
    glActiveTexture(GL_TEXTURE0);
}
