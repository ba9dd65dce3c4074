// glibc keeps freed heap pages of its arenas; malloc_trim() returns them.
#include "http_server/freed_memory.h"

#include <cstdlib>  // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumivex::http {

void give_back_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace lumivex::http
