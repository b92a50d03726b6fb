#pragma once

// The sanitizer settings every test program and every program a test starts runs with, unless
// the caller's environment says otherwise.
//
// ASan: intercept_tls_get_addr=0 because LeakSanitizer's guess at the size of a dynamically
// loaded library's thread-local block (Mesa's) reads a header that is not there when the block
// happens to sit 16 bytes past a page boundary, and its scan at exit then crashes on the bogus
// range ("Tracer caught signal 11"). Our own code is linked statically and its thread-locals
// are still scanned.
#define VELMORA_TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
// LSan and TSan: leaks and races inside the system's own libraries (Mesa, Xlib, OpenAL Soft)
// are left out by the suppression lists beside the tests.
#define VELMORA_TEST_LSAN_OPTIONS "suppressions=" VELMORA_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"
#define VELMORA_TEST_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1"
// Any race report makes the program end with a failing code.
#define VELMORA_TEST_TSAN_OPTIONS                                                                                      \
    "exitcode=66:second_deadlock_stack=1:suppressions=" VELMORA_SOURCE_DIR "/tests/tsan.supp"
