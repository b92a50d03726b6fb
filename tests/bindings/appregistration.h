#pragma once

#include "app/application/graphicalapplication.h"

// Runs the application's Lua registration on the global application object, as start-up does.
struct Registration : GraphicalApplication
{
    static void registerAll() { (g_app.*(&Registration::registerLuaFunctions))(); }
};
