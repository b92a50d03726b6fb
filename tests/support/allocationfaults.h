#pragma once

// Makes one allocation fail, as it fails when memory runs out: the countdown-th call of
// operator new or new[] from now throws std::bad_alloc, once. For tests and fuzz targets of
// what a failed allocation leaves behind (the clean-up of a reader that had made half its
// result, a container that must not keep an empty entry).
//
// Only programs linked through velmora_allocation_faults (tests/CMakeLists.txt,
// tests/fuzz/targets.cmake) have the wrappers: the linker's --wrap sends every operator new and
// new[] call of the program's own code through them. The shared standard library's own calls
// (its string code, for one) do not pass them. One thread: the countdown is the arming thread's
// business, though every thread's allocations count while it is armed.
//
// An allocation made inside abseil's hash maps is passed over (the next one takes the fault):
// they are built for programs that end when memory runs out, and change their capacity before
// they allocate the new table.

namespace allocationfaults {

// The countdown-th allocation from now (1: the next) fails; what was armed before is replaced.
void arm(int countdown);
// Disarms; answers the allocations still to go before the fault, 0 when it has happened.
int disarm();
// Whether the wrappers are linked in.
bool available();

// Arms for the life of the scope.
class Scope
{
public:
    explicit Scope(int countdown) { arm(countdown); }
    ~Scope() { disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace allocationfaults
