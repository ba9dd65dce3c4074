/*
 * Raises the soft RLIMIT_NOFILE limit to the hard one; when they are already equal it answers true
 * without calling setrlimit.
 */
#include "base/descriptor_limit.h"

#include <sys/resource.h>

namespace lumivex {

bool raise_descriptor_limit_to_hard() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur == files.rlim_max) return true;
  files.rlim_cur = files.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

}  // namespace lumivex
