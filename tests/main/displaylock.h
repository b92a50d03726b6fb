#pragma once

// Display test programs (test_*_display, the integration tests) use the X display as a shared
// thing: a mapped window, the pointer, the keyboard focus, the clipboard. scripts/run-tests.sh
// hands each of them a display of its own through CTest's "display" resource; a plain `ctest
// -jN` under one display ignores the resource, so there each such program takes an exclusive
// lock named after the display for its whole run, and they take turns.

#include <string>
#include <string_view>

namespace testmain {

// The lock file of an X display: one per server, whatever screen the name picks
// (":0" and ":0.0" share one), in /tmp, where every user of the machine finds it.
std::string displayLockPath(std::string_view display);

// Whether CTest handed this test one slot of the "display" resource (any id: one of the
// runner's displays, or the runner's "current" one, on which CTest already makes the display
// tests take turns).
bool ctestGaveDisplay();

// Whether this run must take the display lock: a display test program that runs tests (a
// listing of its tests, as CTest's discovery asks, touches no display) with a display set
// and none given by CTest.
bool wantsDisplayLock(bool displayProgram, int argc, char** argv);

// Takes the exclusive lock of `path`, waiting while another process holds it. Returns the
// descriptor that holds it (closed with the process, not inherited by programs it starts),
// or -1 with a message on stderr when the file cannot be opened or locked: the tests then run
// unguarded rather than not at all.
int takeDisplayLock(const std::string& path);

} // namespace testmain

// Defined (returning true) by the display test programs' own object; false elsewhere.
bool velmoraTestProgramUsesDisplay();
