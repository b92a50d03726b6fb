#include "game/view/minimap.h"

#include "game/state/gameconfig.h"

Minimap g_minimap;

void Minimap::init() { m_floors.assign(size_t(g_gameConfig.getMapMaxZ()) + 1, Floor()); }

void Minimap::terminate() { m_floors.clear(); }
