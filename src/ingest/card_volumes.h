// The /volumes route: the folders directly under the volumes folder that hold
// a DCIM folder (links followed), in the directory's own order.
//
// Never fails: a folder that cannot be read gives an empty list, an entry that
// cannot be looked at is left out. Names and roots are made UTF-8 with
// U+FFFD. Called on the companion thread.
#pragma once

#include <string>
#include <string_view>

#include "ingest/build_settings.h"
#include "ingest/handler_result.h"

namespace lumivex::ingest {

// 200 {"volumes":[{"name":...,"root":volumes_dir/name/DCIM},...]}.
HandlerResult list_card_volumes(std::string_view volumes_dir = VOLUMES_DIR);

}  // namespace lumivex::ingest
