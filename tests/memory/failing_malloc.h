// A malloc that fails once on request. Linked with -Wl,--wrap=malloc, it stands between the
// tool's own objects and the C library's malloc; allocations inside the C++ runtime and
// GoogleTest's shared code do not pass through it.
#ifndef VESTRILL_TESTS_MEMORY_FAILING_MALLOC_H
#define VESTRILL_TESTS_MEMORY_FAILING_MALLOC_H

namespace failing_malloc {

// The n-th allocation from now (1 for the next) returns NULL; the others are served.
void FailNth(int n);

// Has the failure armed by FailNth happened? Disarms it either way.
bool Fired();

}  // namespace failing_malloc

#endif
