#pragma once

// The baseline of the frame-cost benchmarks: the geometry of one frame, recorded from the
// painter while the client replays the frame, drawn again the way a renderer that knows the
// whole frame in advance would: every vertex already on its target in one buffer object, one
// draw call per run of draws that share a target, a blend mode, the channels written, a
// program and a texture. Like for like with the client, it draws through the same kind of
// program the client chose for each draw (the texel alone for white at opacity 1, texel times
// a vertex colour where the client multiplies by a colour, the colour alone for untextured
// fills), samples the same textures (the client's own texture objects, and its own copies of
// the client's frame buffers, which it draws itself) with the same filters and wrap modes, into
// targets of the same sizes. Its "scene building" is that list of quads, made once when it records.
//
// Clipping is not replayed (the scenes measured do not clip). Main thread, GL context current.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "graphics/coordsbuffer.h"
#include "graphics/framebuffer.h"
#include "graphics/painter.h"
#include "graphics/shaderprogram.h"
#include "util/color.h"

class RawFrame : public PainterObserver
{
public:
    // The programs, as the client's painter picks them.
    enum Program : uint8_t
    {
        Plain = 0,   // the texel as it is
        Colored = 1, // the texel times the vertex's colour
        Solid = 2,   // the vertex's colour
        ProgramCount = 3
    };

    RawFrame() = default;
    ~RawFrame() override
    {
        for (const Target& t : m_targets) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteTextures(1, &t.texture);
        }
        if (m_buffer)
            glDeleteBuffers(1, &m_buffer);
        for (GLuint program : m_programs)
            if (program)
                glDeleteProgram(program);
    }
    RawFrame(const RawFrame&) = delete;
    RawFrame& operator=(const RawFrame&) = delete;

    // Records the draws that `drawFrame` (the client's replay of one frame) makes;
    // `plainPrograms`: whether the painter draws white at opacity 1 through its plain program.
    void record(const std::function<void()>& drawFrame, bool plainPrograms)
    {
        m_plainPrograms = plainPrograms;
        m_vertices.clear();
        m_batches.clear();
        m_draws = 0;
        std::fill(std::begin(m_programVertices), std::end(m_programVertices), size_t(0));
        makePrograms();
        g_painter->setObserver(this);
        drawFrame();
        g_painter->setObserver(nullptr);
        glFinish();
    }

    // Draws the recorded frame, then leaves GL as the painter's caches describe it.
    void draw()
    {
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertices.size() * sizeof(Vertex)), m_vertices.data(),
                     GL_STREAM_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
        glEnableVertexAttribArray(2);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        // The window first, cleared to black like the client's frame.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, m_windowSize.width(), m_windowSize.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        int current = -1, program = -1;
        GLuint texture = 0;
        Size size = m_windowSize;
        for (const Batch& b : m_batches) {
            if (b.target != current) {
                current = b.target;
                size = current < 0 ? m_windowSize : m_targets[size_t(current)].size;
                glBindFramebuffer(GL_FRAMEBUFFER, current < 0 ? 0 : m_targets[size_t(current)].fbo);
                glViewport(0, 0, size.width(), size.height());
                program = -1; // the resolution is set again
                if (b.clear) {
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
            }
            if (b.program != program) {
                program = b.program;
                glUseProgram(m_programs[program]);
                glUniform2f(m_resolutionLocations[program], float(size.width()), float(size.height()));
            }
            if (b.texture != 0 && b.texture != texture) {
                texture = b.texture;
                glBindTexture(GL_TEXTURE_2D, texture);
            }
            if (b.sampledTarget >= 0) {
                // One of our own targets, sampled with the filter and wrap the client's copy had.
                Target& t = m_targets[size_t(b.sampledTarget)];
                if (t.filter != b.filter) {
                    t.filter = b.filter;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, b.filter);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, b.filter);
                }
                if (t.wrapS != b.wrapS || t.wrapT != b.wrapT) {
                    t.wrapS = b.wrapS, t.wrapT = b.wrapT;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, b.wrapS);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, b.wrapT);
                }
            }
            if (b.blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, b.alpha ? GL_TRUE : GL_FALSE);
            applyBlend(b.mode);
            glDrawArrays(GL_TRIANGLES, b.first, b.count);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableVertexAttribArray(2);
        glEnable(GL_BLEND);
        glUseProgram(0);
        ShaderProgram::resetCurrentProgram();
        g_painter->invalidateTexture();
        g_painter->refreshState();
    }

    size_t vertexCount() const { return m_vertices.size(); }
    size_t batchCount() const { return m_batches.size(); }
    // The client's draw calls of the recorded frame.
    size_t recordedDraws() const { return m_draws; }
    // The vertices recorded for `program`.
    size_t verticesOf(Program program) const { return m_programVertices[program]; }

    void onDraw(const CoordsBuffer& coords, uint32_t drawMode, const float* colors) override
    {
        ++m_draws;
        const Painter& p = *g_painter;
        m_windowSize = FrameBuffer::boundId() == 0 ? p.getResolution() : m_windowSize;
        const int target = targetOf(FrameBuffer::boundId(), p.getResolution());
        const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
        const bool alpha = p.getAlphaWriting();
        const CompositionMode mode = p.getCompositionMode();
        const bool textured = coords.getTextureCoordArraySize() >= 2;
        const Color& c = p.getColor();
        // As the painter chooses (a program of a pool's own samples and multiplies).
        Program program = Colored;
        if (!textured)
            program = Solid;
        else if (!colors && !p.getShaderProgram() && m_plainPrograms && p.getOpacity() == 1.0f &&
                 c.rgba() == Color::white.rgba())
            program = Plain;

        // The texture sampled: the client's own, or our copy of a client frame buffer.
        GLuint texture = 0;
        int sampledTarget = -1;
        GLint filter = GL_NEAREST, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
        if (textured) {
            texture = p.getBoundTextureId();
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
            glBindTexture(GL_TEXTURE_2D, GLuint(bound));
            for (size_t i = 0; i < m_targets.size(); ++i)
                if (m_targets[i].clientTexture == texture) {
                    sampledTarget = int(i);
                    texture = m_targets[i].texture;
                }
        }

        if (m_batches.empty() || m_batches.back().target != target || m_batches.back().blend != blend ||
            m_batches.back().mode != mode || m_batches.back().alpha != alpha || m_batches.back().program != program ||
            (textured && (m_batches.back().texture != texture || m_batches.back().filter != filter ||
                          m_batches.back().wrapS != wrapS || m_batches.back().wrapT != wrapT))) {
            Batch b;
            b.target = target;
            b.blend = blend;
            b.alpha = alpha;
            b.mode = mode;
            b.program = program;
            b.texture = texture;
            b.sampledTarget = sampledTarget;
            b.filter = filter;
            b.wrapS = wrapS, b.wrapT = wrapT;
            b.first = int(m_vertices.size());
            b.clear = target >= 0 && !m_targets[size_t(target)].used;
            if (target >= 0)
                m_targets[size_t(target)].used = true;
            m_batches.push_back(b);
        }

        const uint8_t rgba[4] = {uint8_t(c.rgba() & 0xff), uint8_t((c.rgba() >> 8) & 0xff),
                                 uint8_t((c.rgba() >> 16) & 0xff), uint8_t(float(c.rgba() >> 24) * p.getOpacity())};
        const Matrix3& textureMatrix = p.getTextureMatrix() ? *p.getTextureMatrix() : Matrix3::identity();
        const float* v = coords.getVertexArray();
        const float* t = coords.getTextureCoordArray();
        const size_t before = m_vertices.size();
        const auto put = [&](int i) {
            Vertex out;
            p.getTransformMatrix().map(v[2 * i], v[2 * i + 1], out.x, out.y);
            if (textured)
                textureMatrix.map(t[2 * i], t[2 * i + 1], out.u, out.v);
            if (colors) {
                for (int k = 0; k < 4; ++k)
                    out.rgba[k] = uint8_t(colors[4 * i + k] * (k == 3 ? p.getOpacity() : 1.0f) * 255.0f + 0.5f);
            } else {
                std::copy(rgba, rgba + 4, out.rgba);
            }
            m_vertices.push_back(out);
        };
        const int n = coords.getVertexCount();
        if (drawMode == GlEnum::TriangleStrip) {
            for (int i = 0; i + 2 < n; ++i) {
                const bool degenerate = samePoint(v, i, i + 1) || samePoint(v, i + 1, i + 2) || samePoint(v, i, i + 2);
                if (degenerate)
                    continue;
                put(i), put(i + 1), put(i + 2);
            }
        } else {
            for (int i = 0; i < n; ++i)
                put(i);
        }
        m_programVertices[program] += m_vertices.size() - before;
        m_batches.back().count = int(m_vertices.size()) - m_batches.back().first;
    }

private:
    struct Vertex
    {
        float x = 0, y = 0, u = 0, v = 0;
        uint8_t rgba[4] = {};
    };
    struct Batch
    {
        int target = -1; // -1: the window
        bool blend = true;
        bool alpha = true; // the alpha channel written
        bool clear = false;
        CompositionMode mode = CompositionMode::Normal;
        Program program = Colored;
        GLuint texture = 0;     // 0: none (a solid fill)
        int sampledTarget = -1; // the target whose texture is sampled, or -1
        GLint filter = GL_NEAREST;
        GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
        int first = 0, count = 0;
    };
    struct Target
    {
        uint32_t clientFbo = 0;
        GLuint clientTexture = 0;
        Size size;
        GLuint fbo = 0, texture = 0;
        GLint filter = GL_NEAREST;
        GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT; // as GL makes a texture
        bool used = false;
    };

    static bool samePoint(const float* v, int a, int b) { return v[2 * a] == v[2 * b] && v[2 * a + 1] == v[2 * b + 1]; }

    int targetOf(uint32_t clientFbo, const Size& size)
    {
        if (clientFbo == 0)
            return -1;
        for (size_t i = 0; i < m_targets.size(); ++i)
            if (m_targets[i].clientFbo == clientFbo && m_targets[i].size == size)
                return int(i);
        Target t;
        t.clientFbo = clientFbo;
        t.size = size;
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        t.clientTexture = GLuint(name);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, clientFbo);
        m_targets.push_back(t);
        return int(m_targets.size() - 1);
    }

    static void applyBlend(CompositionMode mode)
    {
        switch (mode) {
            case CompositionMode::Multiply: glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
            case CompositionMode::Addition: glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
            case CompositionMode::Replace: glBlendFunc(GL_ONE, GL_ZERO); break;
            case CompositionMode::DestBlending: glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA); break;
            case CompositionMode::LightBlend: glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
            default: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE); break;
        }
    }

    static GLuint compile(GLenum type, const char* source)
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
            std::fprintf(stderr, "raw frame: a shader did not compile\n");
        return shader;
    }

    void makePrograms()
    {
        if (m_programs[0])
            return;
        static const char* vertex = R"(
            attribute vec2 a_Vertex;
            attribute vec2 a_TexCoord;
            attribute vec4 a_Color;
            uniform vec2 u_Resolution;
            varying vec2 v_TexCoord;
            varying vec4 v_Color;
            void main() {
                gl_Position = vec4(a_Vertex.x * 2.0 / u_Resolution.x - 1.0, 1.0 - a_Vertex.y * 2.0 / u_Resolution.y, 0.0, 1.0);
                v_TexCoord = a_TexCoord;
                v_Color = a_Color;
            }
        )";
        static const char* fragments[ProgramCount] = {R"(
            uniform sampler2D u_Tex;
            varying vec2 v_TexCoord;
            void main() {
                gl_FragColor = texture2D(u_Tex, v_TexCoord);
            }
        )",
                                                      R"(
            uniform sampler2D u_Tex;
            varying vec2 v_TexCoord;
            varying vec4 v_Color;
            void main() {
                gl_FragColor = texture2D(u_Tex, v_TexCoord) * v_Color;
            }
        )",
                                                      R"(
            varying vec4 v_Color;
            void main() {
                gl_FragColor = v_Color;
            }
        )"};
        for (int i = 0; i < ProgramCount; ++i) {
            GLuint& program = m_programs[i];
            program = glCreateProgram();
            const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragments[i]);
            glAttachShader(program, vs);
            glAttachShader(program, fs);
            glBindAttribLocation(program, 0, "a_Vertex");
            glBindAttribLocation(program, 1, "a_TexCoord");
            glBindAttribLocation(program, 2, "a_Color");
            glLinkProgram(program);
            glDeleteShader(vs);
            glDeleteShader(fs);
            glUseProgram(program);
            const GLint sampler = glGetUniformLocation(program, "u_Tex");
            if (sampler >= 0)
                glUniform1i(sampler, 0);
            m_resolutionLocations[i] = glGetUniformLocation(program, "u_Resolution");
        }
        glUseProgram(0);
        ShaderProgram::resetCurrentProgram();
        glGenBuffers(1, &m_buffer);
    }

    std::vector<Vertex> m_vertices;
    std::vector<Batch> m_batches;
    std::vector<Target> m_targets;
    size_t m_draws = 0;
    size_t m_programVertices[ProgramCount] = {};
    Size m_windowSize;
    GLuint m_programs[ProgramCount] = {};
    GLint m_resolutionLocations[ProgramCount] = {-1, -1, -1};
    GLuint m_buffer = 0;
    bool m_plainPrograms = true;
};
