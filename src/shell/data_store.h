// Persistent website data stores chosen by a 16-byte identifier. The bytes
// are read as a UUID (first byte most significant); on this platform the store
// is a data folder and a cache folder named by the UUID text. Pure functions,
// callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "shell/window_settings.h"

namespace lumivex::shell {

// Lower-case 8-4-4-4-12 text of the identifier's bytes.
std::string uuid_text(const DataStoreIdentifier& id);

struct DataStoreFolders {
  std::string data;
  std::string cache;
};

// <data root>/<application identifier>/<uuid> and the same under the cache root.
DataStoreFolders data_store_folders(std::string_view data_root, std::string_view cache_root,
                                    std::string_view application_identifier,
                                    const DataStoreIdentifier& id);

}  // namespace lumivex::shell
