#pragma once

// The table of texture-coordinate matrices that textures refer to by 16-bit index: one
// matrix per (size, orientation), mapping texels to normalised coordinates. Entries are only
// appended and never move, so the painter may keep their addresses. Any thread may ask for
// an index (textures are built on the logic, worker and main threads); one mutex guards it.
//
// The texture manager takes this table over as its own; until then it is this small global.

#include <atomic>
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
    // An entry of its own for one texture whose storage may grow: `setOwnMatrix` rewrites it
    // in place, so commands queued with its index before a growth sample the grown texture
    // right. Main thread.
    uint16_t addOwnMatrix(const Size& size, bool upsideDown);
    void setOwnMatrix(uint16_t index, const Size& size, bool upsideDown);
    // Counts the rewrites: a program that uploaded an entry compares it besides the address.
    uint32_t getRevision() const { return m_revision.load(std::memory_order_relaxed); }
    // Null for an index past the end.
    const Matrix3* getMatrix(uint16_t index);
    void clear();

private:
    std::mutex m_mutex;
    absl::flat_hash_map<uint64_t, uint16_t> m_ids;
    std::deque<Matrix3> m_matrices;
    std::atomic<uint32_t> m_revision{0};
};

extern TextureMatrices g_textureMatrices;
