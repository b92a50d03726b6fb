#include "graphics/matrix.h"

#include "graphics/hash.h"

const Matrix3& Matrix3::identity()
{
    static const Matrix3 s_identity;
    return s_identity;
}

Matrix3 Matrix3::operator*(const Matrix3& o) const
{
    // Row-vector convention: element (row r, column c) lives at r * 3 + c in storage order,
    // and (A * B)[r][c] = sum_k A[r][k] * B[k][c].
    std::array<float, 9> out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = m_values[r * 3 + 0] * o.m_values[0 * 3 + c] + m_values[r * 3 + 1] * o.m_values[1 * 3 + c] +
                             m_values[r * 3 + 2] * o.m_values[2 * 3 + c];
    Matrix3 result;
    result.setValues(out);
    return result;
}
