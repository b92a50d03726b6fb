/*
 * Turns coordinate buffers into OpenGL draw calls and keeps a copy of the GL state those draws
 * depend on. Setters compare a new value with the copy and touch GL only on a change, while color,
 * opacity and matrices reach the shader as each draw starts. A draw picks a program, binds it,
 * loads its uniforms, points the vertex attributes at the arrays and issues the triangles, in
 * batches when there are many. Attributes 0 (position) and 1 (texture coordinates) stay enabled
 * between draws, so a draw that turns one off turns it on again.
 */
#include "graphics/painter.h"

#include <algorithm>

#include <GL/glew.h>

#include "graphics/coordsbuffer.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadersources.h"
#include "graphics/texture.h"
#include "graphics/texturematrices.h"
#include "platform/window/platformwindow.h"

Painter* g_painter = nullptr;

namespace {
PainterShaderProgramPtr buildProgram(const std::string& vertex, const std::string& fragment)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->addShaderFromSourceCode(GlEnum::VertexShader, vertex);
    program->addShaderFromSourceCode(GlEnum::FragmentShader, fragment);
    program->link();
    return program;
}

// Joins the pieces in the order given into one shader source, so a main function and the helper it
// calls can be kept as separate strings.
std::string concat(std::initializer_list<const char*> pieces)
{
    std::string out;
    for (const char* p : pieces)
        out += p;
    return out;
}
} // namespace

Painter::Painter()
{
    using namespace ShaderSources;
    // Comes first because refreshState() below derives the viewport and the scissor box from
    // m_resolution. The window must already exist.
    setResolution(g_window->getSize());

    m_texturedProgram = buildProgram(concat({kTexturedColorVertexMain, kPositionFunction}), kColorTexturedFragment);
    m_solidProgram = buildProgram(concat({kSolidVertexMain, kPositionFunction}), kColorFragment);
    m_replaceColorProgram = buildProgram(concat({kTexturedVertexMain, kPositionFunction}),
                                         concat({kFragmentMain, kReplaceColorPixel}));
    m_lineProgram = buildProgram(kLineVertex, kLineFragment);
    m_plainTexturedProgram = buildProgram(concat({kTexturedVertexMain, kPositionFunction}), kPlainTexturedFragment);
    m_coloredVerticesProgram = std::make_shared<PainterShaderProgram>();
    m_coloredVerticesProgram->addShaderFromSourceCode(GlEnum::VertexShader,
                                                      concat({kColoredVerticesMain, kPositionFunction}));
    m_coloredVerticesProgram->addShaderFromSourceCode(GlEnum::FragmentShader, kColorTexturedFragment);
    // A location binding takes effect only at link time, so it has to precede link(). Index 2 is
    // the one drawColoredCoords() feeds with colors.
    m_coloredVerticesProgram->bindAttributeLocation(2, "a_Color");
    m_coloredVerticesProgram->link();

    ShaderProgram::release();
    // The setters skip values equal to the cached ones, so the initial values are pushed to GL
    // once here without that comparison.
    refreshState();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

Painter::~Painter() = default;

// Maps pixels with the origin at the top left to clip space, flipping y. For 800 x 600, (0, 0)
// becomes (-1, 1) and (800, 600) becomes (800 * 2 / 800 - 1, 600 * -2 / 600 + 1) = (1, -1).
Matrix3 Painter::getProjectionMatrix(const Size& size)
{
    const float w = float(size.width());
    const float h = float(size.height());
    return Matrix3(2.0f / w, 0, 0, 0, -2.0f / h, 0, -1, 1, 1);
}

void Painter::setResolution(const Size& size, const Matrix3& projection)
{
    if (size == m_resolution)
        return;
    // The identity stands for "no projection given" and selects the pixel projection for this
    // size.
    const Matrix3 use = projection == Matrix3::identity() ? getProjectionMatrix(size) : projection;
    if (use != m_projection)
        m_projection = use;
    m_resolution = size;
    glViewport(0, 0, size.width(), size.height());
}

void Painter::applyCompositionMode()
{
    switch (m_compositionMode) {
        // Color is mixed by source alpha, but the alpha channel is summed: 0.5 drawn over 0.25
        // stores 0.75 when alpha writing is on.
        case CompositionMode::Normal: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE); break;
        case CompositionMode::Multiply: glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
        case CompositionMode::Addition: glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
        case CompositionMode::Replace: glBlendFunc(GL_ONE, GL_ZERO); break;
        case CompositionMode::DestBlending: glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA); break;
        // Multiplies what is already in the target by the source color, so a source of 0.5 halves
        // it and white leaves it unchanged.
        case CompositionMode::LightBlend: glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
        default: break;
    }
}

void Painter::setCompositionMode(CompositionMode mode)
{
    if (mode == m_compositionMode)
        return;
    m_compositionMode = mode;
    applyCompositionMode();
}

void Painter::setBlendEquation(uint32_t equation)
{
    if (equation == m_blendEquation)
        return;
    m_blendEquation = equation;
    glBlendEquation(equation);
}

void Painter::applyScissor()
{
    const Rect& r = m_clipRect;
    const int H = m_resolution.height();
    if (r == Rect()) {
        // No clipping.
        glScissor(0, 0, m_resolution.width(), H);
        glDisable(GL_SCISSOR_TEST);
    } else if (!r.isValid()) {
        // An empty clip area: everything is clipped away.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    } else {
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, and the rectangle includes its x2 and y2 edges, hence
        // the + 1. With H = 600, y1 = 10 and y2 = 29 the box starts at 600 - 29 - 1 = 570 and is
        // 20 rows high.
        glScissor(r.x1, H - r.y2 - 1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
    }
}

void Painter::setClipRect(const Rect& rect)
{
    if (rect == m_clipRect)
        return;
    m_clipRect = rect;
    applyScissor();
}

void Painter::setAlphaWriting(bool enable)
{
    if (enable == m_alphaWriting)
        return;
    m_alphaWriting = enable;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, enable ? GL_TRUE : GL_FALSE);
}

void Painter::setTexture(const Texture* texture)
{
    if (texture)
        setTexture(texture->getId(), texture->getMatrixIndex());
    else
        setTexture(0, 0);
}

void Painter::setTexture(uint32_t id, uint16_t matrixIndex)
{
    if (id == m_textureId)
        return;
    m_textureId = id;
    // Id 0 only marks "no texture": the GL binding stays as it was, and textured draws return
    // early while the id is 0.
    if (id == 0)
        return;
    m_textureMatrix = g_textureMatrices.getMatrix(matrixIndex);
    glBindTexture(GL_TEXTURE_2D, id);
}

// Restores the drawing defaults; the texture, resolution and projection are kept. Clearing
// m_shaderProgram lets drawCoords() choose a program itself again.
void Painter::resetState()
{
    setColor(Color::white);
    m_opacity = 1.0f;
    setCompositionMode(CompositionMode::Normal);
    setBlendEquation(GlEnum::FuncAdd);
    setClipRect(Rect());
    m_shaderProgram = nullptr;
    setAlphaWriting(false);
    setTransformMatrix(Matrix3::identity());
}

// Sends the cached state to GL unconditionally. It is needed after other code has changed GL
// directly, since the setters would see an unchanged copy and skip the call.
void Painter::refreshState()
{
    glViewport(0, 0, m_resolution.width(), m_resolution.height());
    applyCompositionMode();
    glBlendEquation(m_blendEquation);
    applyScissor();
    if (m_textureId != 0)
        glBindTexture(GL_TEXTURE_2D, m_textureId);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE);
}

void Painter::clear(const Color& color)
{
    glClearColor(color.rF(), color.gF(), color.bF(), color.aF());
    glClear(GL_COLOR_BUFFER_BIT);
}

// glClear obeys the scissor box, so the clip rectangle is swapped for the duration of the clear.
// It also obeys the color mask: with alpha writing off, the target's alpha keeps its value.
void Painter::clearRect(const Color& color, const Rect& rect)
{
    const Rect old = m_clipRect;
    setClipRect(rect);
    clear(color);
    setClipRect(old);
}

void Painter::drawCoords(const CoordsBuffer& coords, uint32_t drawMode)
{
    const int vertexCount = coords.getVertexCount();
    if (vertexCount == 0)
        return;

    const bool textured = coords.getTextureCoordArraySize() >= 2;
    if (textured && m_textureId == 0)
        return;

    // A program set by the caller wins. Otherwise the choice follows the coordinates and state:
    // white at opacity 1 may use the plain program, while white at opacity 0.5 needs
    // m_texturedProgram.
    PainterShaderProgram* program = m_shaderProgram;
    if (!program) {
        if (!textured)
            program = m_solidProgram.get();
        else if (m_plainPrograms && m_opacity == 1.0f && m_color.rgba() == Color::white.rgba())
            program = m_plainTexturedProgram.get();
        else
            program = m_texturedProgram.get();
    }

    program->bind();
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projection);
    program->setOpacity(m_opacity);
    program->setColor(m_color);
    program->setResolution(m_resolution);
    program->updateTime();

    if (textured) {
        program->setTextureMatrix(m_textureMatrix ? m_textureMatrix : &Matrix3::identity());
        program->bindMultiTextures();
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords.getTextureCoordArray());
    } else {
        // Without this, GL would still read attribute 1 through the pointer left by an earlier
        // textured draw.
        glDisableVertexAttribArray(1);
    }

    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, coords.getVertexArray());
    // The observer sees the whole buffer once, before drawing, even if drawArrays() then splits it
    // into several GL calls.
    if (m_observer) [[unlikely]]
        m_observer->onDraw(coords, drawMode, nullptr);
    drawArrays(drawMode, vertexCount);

    if (!textured)
        glEnableVertexAttribArray(1);
}

void Painter::drawColoredCoords(const CoordsBuffer& coords, const std::vector<float>& colors)
{
    const int vertexCount = coords.getVertexCount();
    // Each vertex needs a texture coordinate pair and four color floats, so 6 vertices require at
    // least 24 floats. Anything less draws nothing, which keeps GL from reading past the arrays.
    if (vertexCount == 0 || m_textureId == 0 || coords.getTextureCoordArraySize() != coords.getVertexArraySize() ||
        colors.size() < size_t(vertexCount) * 4)
        return;
    PainterShaderProgram* program = m_coloredVerticesProgram.get();
    program->bind();
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projection);
    program->setOpacity(m_opacity);
    program->setResolution(m_resolution);
    program->updateTime();
    program->setTextureMatrix(m_textureMatrix ? m_textureMatrix : &Matrix3::identity());
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords.getTextureCoordArray());
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, coords.getVertexArray());
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, colors.data());
    if (m_observer) [[unlikely]]
        m_observer->onDraw(coords, GlEnum::Triangles, colors.data());
    drawArrays(GL_TRIANGLES, vertexCount);
    // The pointer refers to the caller's vector, which may be gone by the next draw, so attribute
    // 2 is enabled only for this one.
    glDisableVertexAttribArray(2);
}

// Mesa's software rasterizer bins every triangle handed to it since the last flush before it
// rasterizes any, so a draw of 240,000 triangles (1,000 speech bubbles of 120 glyphs) held
// some 70 MB of its bins at once; a flush after each batch lets it rasterize and free them as
// it goes. On a graphics card a flush only hands the commands over.
void Painter::drawArrays(uint32_t drawMode, int vertexCount)
{
    // A multiple of three, so no triangle is split between two batches. A count of 2 * batch + 3
    // gives three draw calls with two flushes, none after the last.
    constexpr int batch = kFlushTriangles * 3;
    if (drawMode != GL_TRIANGLES || vertexCount <= batch) {
        glDrawArrays(drawMode, 0, vertexCount);
        ++m_drawCalls;
        return;
    }
    for (int first = 0; first < vertexCount; first += batch) {
        if (first > 0)
            flushBatch();
        glDrawArrays(GL_TRIANGLES, first, std::min(batch, vertexCount - first));
        ++m_drawCalls;
    }
}

void Painter::flushBatch()
{
    glFlush();
    ++m_batchFlushes;
}

// Draws one connected strip from count points of two floats each: 4 points give 3 segments. It
// bypasses drawArrays() and the observer.
void Painter::drawLines(const float* points, int count, int width)
{
    PainterShaderProgram* program = m_lineProgram.get();
    program->bind();
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projection);
    program->setTextureMatrix(m_textureMatrix);
    program->setColor(m_color);

    glEnable(GL_LINE_SMOOTH);
    glLineWidth(float(width));
    glDisableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, points);
    glDrawArrays(GL_LINE_STRIP, 0, count);
    ++m_drawCalls;
    glEnableVertexAttribArray(1);
    glDisable(GL_LINE_SMOOTH);
}
