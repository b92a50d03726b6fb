#pragma once

// Small per-thread identities shared by the logger, the Lua engine and the event dispatchers.
// Any thread may call these at any time.

#include <cstdint>

// The calling thread's 16-bit sequential id: the first thread to ask gets 0, the next 1, and
// so on in order of first use. An id never changes once given. 0xFFFF means "not assigned"
// and is never handed out (the counter skips it when it wraps after 65,535 threads).
uint16_t getThreadId();

// The id of the thread that runs Lua (the logic-and-draw thread), -1 while none is recorded.
// The Lua engine records it when the logic-and-draw task starts and resets it to -1 when it
// ends; the logger and the dispatchers compare it with getThreadId().
int getLuaThreadId();
void setLuaThreadId(int id);

// True when a Lua thread is recorded and the caller is a different thread: work that must
// run on the Lua thread has to be handed over through g_dispatcher.
bool isOffLuaThread();

// Gives the calling thread an alternate signal stack (64 KiB) unless it has one already, so
// that a crash handler can still run after a stack overflow on that thread. Every thread the
// program starts calls it first thing; the stack goes away with the thread.
void installThreadSignalStack();
