#pragma once

// Painter (g_painter): the only object that issues OpenGL drawing calls. Main thread only,
// no lock. It caches every piece of GL state drawing touches and calls OpenGL only when a
// cached value changes; it owns the built-in shader programs (textured, solid colour,
// replace colour and line, and two that draw the same pixels for less: the plain textured
// program for white at opacity 1, and the program of vertices that carry their colours) and
// draws CoordsBuffers (triangles or strips) and line strips with them.
//
// Clipping: the clip rectangle (0, 0, -1, -1) means "no clipping". Any other rectangle that
// is not valid is an empty clip and draws nothing (it used to switch clipping off, so a
// widget scrolled completely out of its parent was drawn unclipped).

#include <cstdint>
#include <vector>

#include "graphics/declarations.h"
#include "graphics/matrix.h"
#include "util/color.h"
#include "util/geometry.h"

// Sees every draw the painter makes, with the painter's state at that moment: benchmarks record
// a frame's geometry this way to replay it through a program of their own. None in the client.
class PainterObserver
{
public:
    virtual ~PainterObserver() = default;
    // Called before the draw is issued; `colors` (four floats a vertex) when the vertices carry
    // their colours, else null (the painter's colour).
    virtual void onDraw(const CoordsBuffer& coords, uint32_t drawMode, const float* colors) = 0;
};

class Painter
{
public:
    // Builds the built-in programs and sets the GL state to the cached defaults; needs a
    // current context and GLEW.
    Painter();
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    static Matrix3 getProjectionMatrix(const Size& size);

    void setResolution(const Size& size, const Matrix3& projection = Matrix3::identity());
    const Size& getResolution() const { return m_resolution; }
    const Matrix3& getProjection() const { return m_projection; }

    void setCompositionMode(CompositionMode mode);
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    void setBlendEquation(uint32_t equation);
    uint32_t getBlendEquation() const { return m_blendEquation; }
    void setClipRect(const Rect& rect);
    const Rect& getClipRect() const { return m_clipRect; }
    void setAlphaWriting(bool enable);
    bool getAlphaWriting() const { return m_alphaWriting; }

    void setTexture(const Texture* texture);
    void setTexture(uint32_t id, uint16_t matrixIndex);
    uint32_t getBoundTextureId() const { return m_textureId; }
    // Forgets the cached bound id: whoever binds a texture directly calls this, so the next
    // setTexture binds again whatever it binds.
    void invalidateTexture() { m_textureId = 0; }

    void setColor(const Color& color)
    {
        if (color.rgba() != m_color.rgba())
            m_color = color;
    }
    const Color& getColor() const { return m_color; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    void resetOpacity() { m_opacity = 1.0f; }
    float getOpacity() const { return m_opacity; }
    void setShaderProgram(PainterShaderProgram* program) { m_shaderProgram = program; }
    void resetShaderProgram() { m_shaderProgram = nullptr; }
    PainterShaderProgram* getShaderProgram() const { return m_shaderProgram; }
    void setTransformMatrix(const Matrix3& matrix)
    {
        if (matrix != m_transformMatrix)
            m_transformMatrix = matrix;
    }
    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }

    const PainterShaderProgramPtr& getReplaceColorShader() const { return m_replaceColorProgram; }

    void resetState();
    void refreshState();

    void clear(const Color& color);
    void clearRect(const Color& color, const Rect& rect);

    // drawMode: GlEnum::Triangles or GlEnum::TriangleStrip.
    void drawCoords(const CoordsBuffer& coords, uint32_t drawMode = GlEnum::Triangles);
    void drawLines(const float* points, int count, int width);
    // Textured triangles whose vertices carry their colours (four floats each, red to alpha):
    // texel times the vertex's colour, alpha times the opacity, as drawCoords computes with the
    // painter's colour. The replay draws a run of commands that differ only in colour this way.
    void drawColoredCoords(const CoordsBuffer& coords, const std::vector<float>& colors);

    // drawCoords and drawColoredCoords issue a draw of more triangles than this in batches of
    // this many, with a glFlush between them: the software rasterizer then bins at most a batch
    // at once. A frame of 1,000 widgets' texts (40,000 triangles) stays one draw.
    static constexpr int kFlushTriangles = 16 * 1024;

    // The flush between two such batches, for a caller that hands its batches over one by one.
    void flushBatch();

    // Counts glDrawArrays calls made by drawCoords and drawLines (tests and benchmarks).
    uint64_t getDrawCallCount() const { return m_drawCalls; }
    // Counts the glFlush calls between the batches of a large draw (tests).
    uint64_t getBatchFlushCount() const { return m_batchFlushes; }
    void setObserver(PainterObserver* observer) { m_observer = observer; }
    // A textured draw in white at opacity 1 goes through the plain textured program, which
    // takes the texel as it is instead of multiplying it by white and its alpha by 1 (the same
    // pixels for less work on each). On from the start; benchmarks and tests draw both ways.
    void setPlainPrograms(bool enable) { m_plainPrograms = enable; }
    // The matrix that maps the bound texture's texels (none before the first bind).
    const Matrix3* getTextureMatrix() const { return m_textureMatrix; }

private:
    void applyScissor();
    void applyCompositionMode();
    void drawArrays(uint32_t drawMode, int vertexCount);

    Matrix3 m_transformMatrix;
    Matrix3 m_projection;
    const Matrix3* m_textureMatrix = nullptr;
    uint32_t m_blendEquation = GlEnum::FuncAdd;
    bool m_alphaWriting = false;
    uint32_t m_textureId = 0;
    float m_opacity = 1.0f;
    PainterShaderProgram* m_shaderProgram = nullptr;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    Color m_color;
    Size m_resolution;
    Rect m_clipRect;
    PainterShaderProgramPtr m_texturedProgram;
    PainterShaderProgramPtr m_solidProgram;
    PainterShaderProgramPtr m_replaceColorProgram;
    PainterShaderProgramPtr m_lineProgram;
    PainterShaderProgramPtr m_plainTexturedProgram;
    PainterShaderProgramPtr m_coloredVerticesProgram;
    bool m_plainPrograms = true;
    uint64_t m_drawCalls = 0;
    uint64_t m_batchFlushes = 0;
    PainterObserver* m_observer = nullptr;
};

extern Painter* g_painter;
