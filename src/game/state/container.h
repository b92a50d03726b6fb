#pragma once

// Stand-in for an open container until containers land: none is ever open. Logic thread.

#include <memory>

#include "lua/luaobject.h"

class Container : public LuaObject
{};

using ContainerPtr = std::shared_ptr<Container>;
