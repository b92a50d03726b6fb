#pragma once

// An open container. None is ever open: the game session keeps no containers. Logic thread.

#include <memory>

#include "game/declarations.h"
#include "lua/luaobject.h"

class Container : public LuaObject
{};

