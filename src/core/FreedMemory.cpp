#include "core/FreedMemory.h"

// Any C library header defines __GLIBC__ (through <features.h>); without one first, the test
// below never holds and the call does nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
