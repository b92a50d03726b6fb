#include "game/values/gamefeatures.h"

constinit GameFeatures g_gameFeatures;
