#include "graphics/texturematrices.h"

TextureMatrices g_textureMatrices;

uint16_t TextureMatrices::getMatrixId(const Size& size, bool upsideDown)
{
    const uint64_t key = (upsideDown ? 1u : 0u) + 2ull * uint64_t(uint32_t(size.width())) +
                         (uint64_t(uint32_t(size.height())) << 33);
    std::lock_guard lock(m_mutex);
    if (const auto it = m_ids.find(key); it != m_ids.end())
        return it->second;
    const auto index = uint16_t(m_matrices.size());
    const float w = float(size.width());
    const float h = float(size.height());
    if (upsideDown)
        m_matrices.emplace_back(1 / w, 0, 0, 0, -1 / h, 0, 0, h / h, 1);
    else
        m_matrices.emplace_back(1 / w, 0, 0, 0, 1 / h, 0, 0, 0, 1);
    m_ids.emplace(key, index);
    return index;
}

const Matrix3* TextureMatrices::getMatrix(uint16_t index)
{
    std::lock_guard lock(m_mutex);
    return index < m_matrices.size() ? &m_matrices[index] : nullptr;
}

void TextureMatrices::clear()
{
    std::lock_guard lock(m_mutex);
    m_ids.clear();
    m_matrices.clear();
}
