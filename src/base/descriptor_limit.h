// The process's limit on open descriptors. The default soft limit is often
// far below the hard one, and the companion holds a descriptor for every
// connection, so processes that serve raise it once at start. Call it from
// the main thread at process start.
#pragma once

namespace lumivex {

// Raises the soft descriptor limit to the hard limit; false when it could
// not be read or set (the limit then stays as it was).
bool raise_descriptor_limit_to_hard();

}  // namespace lumivex
