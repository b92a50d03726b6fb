#pragma once

// CoordsBuffer: the CPU geometry of queued 2D draws, a plain triangle list. The vertex array
// holds x, y pairs in pixels of the render target; the texture-coordinate array is either
// empty (a solid fill in the current colour) or exactly as long, holding u, v pairs in texels
// of the source texture (the painter's texture matrix normalises them).
//
// Rectangles have inclusive corners: the quad of (x1, y1, x2, y2) reaches to (x2 + 1, y2 + 1).
// Corners may be any int, INT_MIN and INT_MAX included: nothing is computed in int.
// Quad vertex order in both arrays: (l, t), (r, t), (l, b), (l, b), (r, t), (r, b).
//
// A draw pool's command that holds draws of several colours (a run of colour masks queued one
// after another) also keeps a colour array, r, g, b, a per vertex; it is empty otherwise.
//
// A command of a pool that groups by state may also draw other buffers' triangles by reference
// (a text's glyph quads, see DrawPool::add): each is drawn after the triangles queued before it
// was added. Only the pool's replay draws them; the arrays and counts here are the buffer's own.
//
// No lock: written by one thread (the pool's producer or the owner of a cached text) and read
// by the render thread only after the pool has handed the command over. A buffer another one
// refers to is not written while that one lives (CachedText makes new quads in another buffer).

#include <algorithm>
#include <memory>
#include <vector>

#include "util/geometry.h"

class CoordsBuffer
{
public:
    CoordsBuffer()
    {
        m_vertices.reserve(64);
        m_texCoords.reserve(64);
    }
    // Holds nothing until it is first filled: for owners that are many and seldom fill theirs
    // (each widget has two, and most never draw an image).
    struct Unreserved
    {};
    explicit CoordsBuffer(Unreserved) {}

    // Vertex quad of dest only; dest is not checked.
    void addRect(const Rect& dest) { addQuad(m_vertices, dest); }
    // Vertex quad of dest and, when src is valid, the texel quad of src.
    void addRect(const Rect& dest, const Rect& src)
    {
        addQuad(m_vertices, dest);
        if (src.isValid())
            addQuad(m_texCoords, src);
    }
    // Tiles src over dest left to right, top to bottom; the last column and row are cut at
    // the edge of dest together with their texels, so the texture is never scaled.
    void addRepeatedRects(const Rect& dest, const Rect& src);
    // The four bars of an outline of width `innerLineWidth` inside dest (top, right, bottom,
    // left), each corner belonging to the bar that starts there clockwise. Width not clamped.
    void addBoundingRect(const Rect& dest, int innerLineWidth);
    // Three points as they are (no +1).
    void addTriangle(const Point& a, const Point& b, const Point& c)
    {
        m_vertices.insert(m_vertices.end(), {float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y)});
    }
    // A quad from (l, t) to (r, b) with the texel quad (sl, st) to (sr, sb) in the same
    // vertex order; exchanging sl and sr (or st and sb) mirrors the texture.
    void addQuad(float l, float t, float r, float b, float sl, float st, float sr, float sb)
    {
        addQuad(m_vertices, l, t, r, b);
        addQuad(m_texCoords, sl, st, sr, sb);
    }
    // Appends the other buffer's vertices and texels, and its shared parts behind them (its
    // colours are not taken: a command of several colours is never joined at a seam, and a
    // run's buffer keeps its colours apart).
    void append(const CoordsBuffer& other)
    {
        for (const SharedPart& part : other.m_shared)
            m_shared.push_back({part.coords, m_vertices.size() + part.at});
        m_vertices.insert(m_vertices.end(), other.m_vertices.begin(), other.m_vertices.end());
        m_texCoords.insert(m_texCoords.end(), other.m_texCoords.begin(), other.m_texCoords.end());
    }
    // Appends the vertices [from, to) of the other buffer's arrays (floats, the same range of
    // both: the other buffer's texels are as many as its vertices, or none).
    void appendRange(const CoordsBuffer& other, size_t from, size_t to)
    {
        m_vertices.insert(m_vertices.end(), other.m_vertices.begin() + long(from), other.m_vertices.begin() + long(to));
        if (!other.m_texCoords.empty())
            m_texCoords.insert(m_texCoords.end(), other.m_texCoords.begin() + long(from),
                               other.m_texCoords.begin() + long(to));
    }
    // Another buffer's triangles, drawn after the ones queued so far; it is held, not copied.
    // Its own shared parts, if any, are not drawn.
    struct SharedPart
    {
        std::shared_ptr<const CoordsBuffer> coords;
        size_t at = 0; // the floats of this buffer's vertex array drawn before it
    };
    void addShared(std::shared_ptr<const CoordsBuffer> other)
    {
        m_shared.push_back({std::move(other), m_vertices.size()});
    }
    bool hasShared() const { return !m_shared.empty(); }
    const std::vector<SharedPart>& sharedParts() const { return m_shared; }
    // The floats of the vertex array drawn, the shared parts' included.
    size_t getDrawnVertexArraySize() const
    {
        size_t floats = m_vertices.size();
        for (const SharedPart& part : m_shared)
            floats += part.coords->getVertexArraySize();
        return floats;
    }
    // Gives every vertex that has no colour yet the colour (r, g, b, a): the first call gives
    // one to all the vertices queued before it.
    void fillColors(const float (&rgba)[4])
    {
        size_t i = m_colors.size();
        m_colors.resize(m_vertices.size() * 2);
        for (; i + 3 < m_colors.size(); i += 4)
            std::copy_n(rgba, 4, m_colors.data() + i);
    }
    bool hasColors() const { return !m_colors.empty(); }
    const std::vector<float>& colors() const { return m_colors; }
    // Gives every vertex that has no texel yet the texel (u, v): solid geometry drawn from one
    // texel of a texture.
    void fillTextureCoords(float u, float v)
    {
        size_t i = m_texCoords.size();
        m_texCoords.resize(m_vertices.size());
        for (; i + 1 < m_texCoords.size(); i += 2) {
            m_texCoords[i] = u;
            m_texCoords[i + 1] = v;
        }
    }
    // Room for `quads` textured quads in all; the capacity only grows.
    void reserveQuads(size_t quads)
    {
        m_vertices.reserve(quads * 12);
        m_texCoords.reserve(quads * 12);
    }
    // Room for `vertices` and `texCoords` floats in the two arrays; the capacity only grows.
    void reserveFloats(size_t vertices, size_t texCoords)
    {
        m_vertices.reserve(vertices);
        m_texCoords.reserve(texCoords);
    }
    // The bytes the three arrays hold, used or not.
    size_t capacityBytes() const
    {
        return (m_vertices.capacity() + m_texCoords.capacity() + m_colors.capacity()) * sizeof(float);
    }
    // Asks for the first lines of both arrays ahead of reading them (a drawing loop does so for
    // the buffers of the next thing it draws).
    void prefetch() const
    {
        for (size_t i = 0; i < std::min<size_t>(m_vertices.size(), 64); i += 16)
            __builtin_prefetch(m_vertices.data() + i);
        for (size_t i = 0; i < std::min<size_t>(m_texCoords.size(), 64); i += 16)
            __builtin_prefetch(m_texCoords.data() + i);
    }
    // Asks for the lines the next vertex and texel will be written to.
    void prefetchEnds() const
    {
        __builtin_prefetch(m_vertices.data() + m_vertices.size(), 1);
        __builtin_prefetch(m_texCoords.data() + m_texCoords.size(), 1);
    }
    // Empties the arrays (their capacity stays) and lets the shared parts go.
    void clear()
    {
        m_vertices.clear();
        m_texCoords.clear();
        m_colors.clear();
        m_shared.clear();
    }

    const float* getVertexArray() const { return m_vertices.data(); }
    const float* getTextureCoordArray() const { return m_texCoords.data(); }
    size_t getVertexArraySize() const { return m_vertices.size(); }
    size_t getTextureCoordArraySize() const { return m_texCoords.size(); }
    int getVertexCount() const { return int(m_vertices.size() / 2); }
    bool empty() const { return m_vertices.empty() && m_texCoords.empty() && m_shared.empty(); }
    const std::vector<float>& vertices() const { return m_vertices; }
    const std::vector<float>& texCoords() const { return m_texCoords; }

private:
    static void addQuad(std::vector<float>& out, float l, float t, float r, float b)
    {
        out.insert(out.end(), {l, t, r, t, l, b, l, b, r, t, r, b});
    }
    // The corners are ints of any value (a particle far away sits at INT_MAX): the step
    // past the inclusive corner is taken in float.
    static void addQuad(std::vector<float>& out, const Rect& rc)
    {
        addQuad(out, float(rc.x1), float(rc.y1), float(rc.x2) + 1.0f, float(rc.y2) + 1.0f);
    }

    std::vector<float> m_vertices;
    std::vector<float> m_texCoords;
    std::vector<float> m_colors; // empty, or four per vertex
    std::vector<SharedPart> m_shared;
};
