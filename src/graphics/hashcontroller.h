#pragma once

// HashController: the running hash of everything a frame-buffer pool queued in one fill, so
// that a fill whose picture equals the previous one is thrown away and the frame buffer keeps
// its last content.
//
// Threads: put, reset and changed run on the pool's producer thread. requestRepaint may come
// from any thread (widgets on the logic thread, animated textures and resizes on the main
// thread); it only raises an atomic mark, which the producer consumes when it decides a
// hand-over, so a repaint is never lost, whenever it lands.

#include <atomic>
#include <cstdint>

#include "graphics/hash.h"

class HashController
{
public:
    // Folds v in unless it repeats the last value; answers whether it did.
    bool put(uint64_t v)
    {
        if (v == m_last)
            return false;
        m_last = v;
        m_current = stdext::hashCombine(m_current, v);
        return true;
    }
    // Start of a fill.
    void reset()
    {
        m_previous = m_current;
        m_current = 0;
        m_last = 0;
    }
    // Whether this fill's picture hash differs from the last fill's.
    bool changed() const { return m_previous != m_current; }

    void requestRepaint() { m_repaint.store(true, std::memory_order_release); }
    // Consumes a pending repaint request.
    bool takeRepaint() { return m_repaint.exchange(false, std::memory_order_acq_rel); }
    bool repaintPending() const { return m_repaint.load(std::memory_order_acquire); }

    uint64_t getLast() const { return m_last; }
    uint64_t getCurrent() const { return m_current; }
    uint64_t getPrevious() const { return m_previous; }

private:
    uint64_t m_previous = 0;
    uint64_t m_current = 0;
    uint64_t m_last = 0;
    std::atomic<bool> m_repaint{false};
};
