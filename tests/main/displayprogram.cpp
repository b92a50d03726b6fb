// Linked into the display test programs only: their main takes the display's lock when no
// test runner handed them a display of their own (tests/main/displaylock.h).

#include "main/displaylock.h"

bool velmoraTestProgramUsesDisplay() { return true; }
