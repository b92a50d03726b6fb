#pragma once

// Matrix3: a 3 x 3 float matrix in storage order (m0..m2 the first column as OpenGL reads
// it) with a cached 64-bit hash of its values. Matrices compare by that hash alone, so the
// painter and the pools test a change with one 64-bit compare. A plain value; no thread rules.
//
// A point (x, y) is transformed as the row vector (x, y, 1) times the matrix, so in a * b
// the transform a acts first and b after it.

#include <array>
#include <cstdint>

#include "graphics/hash.h"

class Matrix3
{
public:
    // The identity.
    constexpr Matrix3() : m_values{1, 0, 0, 0, 1, 0, 0, 0, 1}, m_hash(computeHash(m_values)) {}
    constexpr Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m_values{m0, m1, m2, m3, m4, m5, m6, m7, m8}, m_hash(computeHash(m_values))
    {}

    static const Matrix3& identity();

    void setValues(const std::array<float, 9>& values)
    {
        m_values = values;
        m_hash = computeHash(m_values);
    }
    const std::array<float, 9>& values() const { return m_values; }
    const float* data() const { return m_values.data(); }
    float operator[](int i) const { return m_values[i]; }
    uint64_t hash() const { return m_hash; }
    bool isIdentity() const { return m_hash == identity().m_hash; }

    // Row vector (x, y, 1) times the matrix.
    void map(float x, float y, float& outX, float& outY) const
    {
        outX = x * m_values[0] + y * m_values[3] + m_values[6];
        outY = x * m_values[1] + y * m_values[4] + m_values[7];
    }

    Matrix3 operator*(const Matrix3& o) const;

    bool operator==(const Matrix3& o) const { return m_hash == o.m_hash; }
    bool operator!=(const Matrix3& o) const { return m_hash != o.m_hash; }

    // h = combine(h, fnv1a(x)) over the nine values in storage order, from h = 0.
    static constexpr uint64_t computeHash(const std::array<float, 9>& values)
    {
        uint64_t h = 0;
        for (const float v : values)
            h = stdext::hashCombine(h, stdext::hashFloat(v));
        return h;
    }

private:
    std::array<float, 9> m_values;
    uint64_t m_hash = 0;
};
