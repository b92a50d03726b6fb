#pragma once

// The generation of the OpenAL context. OpenAL names are small numbers that a new context
// hands out again from 1, so an object made in one context must never touch OpenAL once that
// context is gone: every sound object remembers the generation it was made in and checks it
// before each OpenAL call. Thread: logic-and-draw (and the main thread at start-up and
// termination, while the logic thread is not running).

#include <cstdint>

namespace soundcontext {

// 0 while no context exists; a new value for each context created.
uint64_t generation();
// Called by the sound manager when it creates and destroys its context.
void opened();
void closed();
// The generation a new OpenAL object is made in. The sound manager makes its context when the
// first object needs one (until then a client that plays nothing does without the context's
// voices, megabytes of them), so this asks it to when there is none yet.
uint64_t forNewObject();
// Set by the sound manager: makes the context it has put off, if any.
void setOpener(void (*opener)());
// Whether an object made in `madeIn` may still call OpenAL.
inline bool isLive(uint64_t madeIn) { return madeIn != 0 && madeIn == generation(); }

} // namespace soundcontext
