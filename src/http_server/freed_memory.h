// Hands heap memory that is free again back to the system, so a burst of
// connections does not leave the process large after they are gone. Any
// thread; a no-op where the allocator offers no such call.
#pragma once

namespace lumivex::http {

void give_back_freed_memory();

}  // namespace lumivex::http
