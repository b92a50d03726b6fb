/*
 * Hands out matrix indexes that are positions in an append-only deque, with a map from size and
 * orientation to find shared entries again.
 */
#include "graphics/texturematrices.h"

TextureMatrices g_textureMatrices;

namespace {
Matrix3 matrixFor(const Size& size, bool upsideDown)
{
    const float w = float(size.width());
    const float h = float(size.height());
    // For height 128, texel row 32 maps to 0.25 upright and to 1 - 0.25 = 0.75 upside down.
    if (upsideDown)
        return Matrix3(1 / w, 0, 0, 0, -1 / h, 0, 0, h / h, 1);
    return Matrix3(1 / w, 0, 0, 0, 1 / h, 0, 0, 0, 1);
}
} // namespace

uint16_t TextureMatrices::getMatrixId(const Size& size, bool upsideDown)
{
    const uint64_t key = (upsideDown ? 1u : 0u) + 2ull * uint64_t(uint32_t(size.width())) +
                         (uint64_t(uint32_t(size.height())) << 33);
    // Lookup and append share one lock, so concurrent requests for the same key get the same
    // index.
    std::lock_guard lock(m_mutex);
    if (const auto it = m_ids.find(key); it != m_ids.end())
        return it->second;
    const auto index = uint16_t(m_matrices.size());
    m_matrices.push_back(matrixFor(size, upsideDown));
    m_ids.emplace(key, index);
    return index;
}

uint16_t TextureMatrices::addOwnMatrix(const Size& size, bool upsideDown)
{
    std::lock_guard lock(m_mutex);
    // Left out of m_ids, so getMatrixId never shares an entry that setOwnMatrix may rewrite.
    m_matrices.push_back(matrixFor(size, upsideDown));
    return uint16_t(m_matrices.size() - 1);
}

void TextureMatrices::setOwnMatrix(uint16_t index, const Size& size, bool upsideDown)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_matrices.size())
        return;
    m_matrices[index] = matrixFor(size, upsideDown);
    m_revision.fetch_add(1, std::memory_order_relaxed);
}

const Matrix3* TextureMatrices::getMatrix(uint16_t index)
{
    std::lock_guard lock(m_mutex);
    return index < m_matrices.size() ? &m_matrices[index] : nullptr;
}

void TextureMatrices::clear()
{
    // Invalidates every pointer getMatrix returned; both containers go together because the ids
    // are deque positions.
    std::lock_guard lock(m_mutex);
    m_ids.clear();
    m_matrices.clear();
}
