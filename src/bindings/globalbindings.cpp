// The framework's global Lua functions.

#include "bindings/bindings.h"

void registerGlobalFunctions() {}
