#pragma once

// The table of texture-coordinate matrices that textures refer to by 16-bit index: one
// matrix per (size, orientation), mapping texels to normalised coordinates. Entries are only
// appended and never move, so the painter may keep their addresses. Any thread may ask for
// an index (textures are built on the logic, worker and main threads); one mutex guards it.
//
// The texture manager takes this table over as its own; until then it is this small global.

#include <cstdint>
#include <deque>
#include <mutex>

#include <absl/container/flat_hash_map.h>

#include "graphics/matrix.h"
#include "util/geometry.h"

class TextureMatrices
{
public:
    // The key is u + 2 * width + 2^33 * height with u = 1 for upside down.
    uint16_t getMatrixId(const Size& size, bool upsideDown);
    // Null for an index past the end.
    const Matrix3* getMatrix(uint16_t index);
    void clear();

private:
    std::mutex m_mutex;
    absl::flat_hash_map<uint64_t, uint16_t> m_ids;
    std::deque<Matrix3> m_matrices;
};

extern TextureMatrices g_textureMatrices;
