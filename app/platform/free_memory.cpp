/*
 * Asks glibc to trim its heap; elsewhere the function body is empty.
 */
#include "app/platform/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessary::app::platform {

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tessary::app::platform
