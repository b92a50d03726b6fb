#include "sound/soundcontext.h"

namespace {
// Plain integers: no destructor, so they stay readable while statics are destroyed at exit.
uint64_t s_counter = 0;
uint64_t s_current = 0;
void (*s_opener)() = nullptr;
} // namespace

namespace soundcontext {

uint64_t generation() { return s_current; }

void opened() { s_current = ++s_counter; }

void closed() { s_current = 0; }

uint64_t forNewObject()
{
    if (s_current == 0 && s_opener)
        s_opener();
    return s_current;
}

void setOpener(void (*opener)()) { s_opener = opener; }

} // namespace soundcontext
