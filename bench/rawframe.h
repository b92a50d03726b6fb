#pragma once

// The baseline of the frame-cost benchmarks: the geometry of one frame, recorded from the
// painter while the client replays the frame, drawn again through a program of our own that
// batches everything: one program (texel times a vertex colour), one texture (a copy of the
// texture the frame samples most, with a white block for the solid fills), every vertex
// streamed through one buffer object per frame, and one draw call per run of draws that share
// a target, a blend mode and the channels written (the map's frame buffer keeps no alpha). It
// is what a renderer that knows the whole frame in advance pays for the same pixels; the
// client's frame is measured as a ratio to it.
//
// Clipping is not replayed (the scenes measured do not clip). Main thread, GL context current.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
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
    static constexpr int kTextureSide = 2048;

    RawFrame() = default;
    ~RawFrame() override
    {
        for (const Target& t : m_targets) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteTextures(1, &t.texture);
        }
        if (m_texture)
            glDeleteTextures(1, &m_texture);
        if (m_buffer)
            glDeleteBuffers(1, &m_buffer);
        if (m_program)
            glDeleteProgram(m_program);
    }
    RawFrame(const RawFrame&) = delete;
    RawFrame& operator=(const RawFrame&) = delete;

    // Records the draws that `drawFrame` (the client's replay of one frame) makes.
    void record(const std::function<void()>& drawFrame)
    {
        m_vertices.clear();
        m_batches.clear();
        m_samples.clear();
        m_draws = 0;
        g_painter->setObserver(this);
        drawFrame();
        g_painter->setObserver(nullptr);
        glFinish();
        makeProgram();
        copyTexture();
    }

    // Draws the recorded frame, then leaves GL as the painter's caches describe it.
    void draw()
    {
        glUseProgram(m_program);
        glBindTexture(GL_TEXTURE_2D, m_texture);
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
        int current = -1;
        for (const Batch& b : m_batches) {
            if (b.target != current) {
                current = b.target;
                const Size size = current < 0 ? m_windowSize : m_targets[size_t(current)].size;
                glBindFramebuffer(GL_FRAMEBUFFER, current < 0 ? 0 : m_targets[size_t(current)].fbo);
                glViewport(0, 0, size.width(), size.height());
                glUniform2f(m_resolutionLocation, float(size.width()), float(size.height()));
                if (b.clear) {
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT);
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

    void onDraw(const CoordsBuffer& coords, uint32_t drawMode, const float* colors) override
    {
        ++m_draws;
        const Painter& p = *g_painter;
        m_windowSize = FrameBuffer::boundId() == 0 ? p.getResolution() : m_windowSize;
        const int target = targetOf(FrameBuffer::boundId(), p.getResolution());
        const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
        const bool alpha = p.getAlphaWriting();
        const CompositionMode mode = p.getCompositionMode();
        if (m_batches.empty() || m_batches.back().target != target || m_batches.back().blend != blend ||
            m_batches.back().mode != mode || m_batches.back().alpha != alpha) {
            Batch b;
            b.target = target;
            b.blend = blend;
            b.alpha = alpha;
            b.mode = mode;
            b.first = int(m_vertices.size());
            b.clear = target >= 0 && !m_targets[size_t(target)].used;
            if (target >= 0)
                m_targets[size_t(target)].used = true;
            m_batches.push_back(b);
        }

        const Color& c = p.getColor();
        const uint8_t rgba[4] = {uint8_t(c.rgba() & 0xff), uint8_t((c.rgba() >> 8) & 0xff),
                                 uint8_t((c.rgba() >> 16) & 0xff), uint8_t(float(c.rgba() >> 24) * p.getOpacity())};
        const bool textured = coords.getTextureCoordArraySize() >= 2;
        if (textured) {
            Sampled& sampled = m_samples[p.getBoundTextureId()];
            sampled.vertices += size_t(coords.getVertexCount());
            sampled.upsideDown = p.getTextureMatrix() && (*p.getTextureMatrix())[4] < 0;
        }
        const float* v = coords.getVertexArray();
        const float* t = coords.getTextureCoordArray();
        const float white = float(kTextureSide - 4) / float(kTextureSide);
        const auto put = [&](int i) {
            Vertex out;
            p.getTransformMatrix().map(v[2 * i], v[2 * i + 1], out.x, out.y);
            out.u = textured ? t[2 * i] / float(kTextureSide) : white;
            out.v = textured ? t[2 * i + 1] / float(kTextureSide) : white;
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
        m_batches.back().count = int(m_vertices.size()) - m_batches.back().first;
    }

private:
    struct Vertex
    {
        float x, y, u, v;
        uint8_t rgba[4];
    };
    struct Batch
    {
        int target = -1; // -1: the window
        bool blend = true;
        bool alpha = true; // the alpha channel written
        bool clear = false;
        CompositionMode mode = CompositionMode::Normal;
        int first = 0, count = 0;
    };
    struct Sampled
    {
        size_t vertices = 0;
        bool upsideDown = false;
    };
    struct Target
    {
        uint32_t clientFbo = 0;
        Size size;
        GLuint fbo = 0, texture = 0;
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
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, clientFbo);
        g_painter->invalidateTexture();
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

    void makeProgram()
    {
        if (m_program)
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
        static const char* fragment = R"(
            uniform sampler2D u_Tex;
            varying vec2 v_TexCoord;
            varying vec4 v_Color;
            void main() {
                gl_FragColor = texture2D(u_Tex, v_TexCoord) * v_Color;
            }
        )";
        m_program = glCreateProgram();
        const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
        glAttachShader(m_program, vs);
        glAttachShader(m_program, fs);
        glBindAttribLocation(m_program, 0, "a_Vertex");
        glBindAttribLocation(m_program, 1, "a_TexCoord");
        glBindAttribLocation(m_program, 2, "a_Color");
        glLinkProgram(m_program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        glUseProgram(m_program);
        glUniform1i(glGetUniformLocation(m_program, "u_Tex"), 0);
        m_resolutionLocation = glGetUniformLocation(m_program, "u_Resolution");
        glUseProgram(0);
        ShaderProgram::resetCurrentProgram();
        glGenBuffers(1, &m_buffer);
    }

    // The texels of the texture the frame samples most, top row first, in the top-left corner
    // of our own texture; a white block in its bottom-right corner for the solid fills.
    void copyTexture()
    {
        std::vector<uint8_t> pixels(size_t(kTextureSide) * kTextureSide * 4, 0);
        uint32_t source = 0;
        Sampled most;
        for (const auto& [id, sampled] : m_samples)
            if (sampled.vertices > most.vertices)
                most = sampled, source = id;
        if (source != 0) {
            glBindTexture(GL_TEXTURE_2D, source);
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // Frame-buffer textures (the atlas layers) hold their top row last.
            const bool upsideDown = most.upsideDown;
            for (int y = 0; y < std::min(h, kTextureSide); ++y) {
                const int row = upsideDown ? h - 1 - y : y;
                std::copy_n(texels.data() + size_t(row) * size_t(w) * 4, size_t(std::min(w, kTextureSide)) * 4,
                            pixels.data() + size_t(y) * kTextureSide * 4);
            }
        }
        for (int y = kTextureSide - 8; y < kTextureSide; ++y)
            std::fill_n(pixels.data() + (size_t(y) * kTextureSide + kTextureSide - 8) * 4, 8 * 4, uint8_t(255));
        if (!m_texture)
            glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_painter->invalidateTexture();
    }

    std::vector<Vertex> m_vertices;
    std::vector<Batch> m_batches;
    std::vector<Target> m_targets;
    std::map<uint32_t, Sampled> m_samples;
    size_t m_draws = 0;
    Size m_windowSize;
    GLuint m_program = 0, m_buffer = 0, m_texture = 0;
    GLint m_resolutionLocation = -1;
};
