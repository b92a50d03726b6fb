#pragma once

// The minimap in its present form: one entry per floor, sized from the game configuration when
// the client starts and emptied when it ends. Logic thread.

#include <cstddef>
#include <vector>

class Minimap
{
public:
    void init();
    void terminate();
    size_t getFloorCount() const { return m_floors.size(); }

private:
    struct Floor
    {};
    std::vector<Floor> m_floors;
};

extern Minimap g_minimap;
