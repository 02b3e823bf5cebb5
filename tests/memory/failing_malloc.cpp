/*
 * Stands in for malloc, counting down from the number FailNth sets and returning NULL once when it
 * reaches zero; Fired reports that and disarms.
 */
#include "tests/memory/failing_malloc.h"

#include <cstddef>

extern "C" void* __real_malloc(std::size_t size);

namespace {

int countdown = 0;  // allocations until the failing one; 0 when disarmed
bool fired = false;

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  // At 0 the countdown is never decremented, so every later call is served.
  if (countdown > 0 && --countdown == 0) {
    fired = true;
    return nullptr;
  }
  return __real_malloc(size);
}

namespace failing_malloc {

void FailNth(int n) {
  countdown = n;
  fired = false;
}

bool Fired() {
  bool result = fired;
  countdown = 0;
  fired = false;
  return result;
}

}  // namespace failing_malloc
