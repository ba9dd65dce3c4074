/*
 * Formats a 16-byte store identifier as UUID text and builds the store's data and cache folder
 * paths from that text.
 */
#include "shell/data_store.h"

#include <fmt/format.h>

namespace lumivex::shell {

std::string uuid_text(const DataStoreIdentifier& id) {
  std::string text;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which groups the bytes 4-2-2-2-6, that is 8-4-4-4-12
    // hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02x}", id[i]);
  }
  return text;
}

DataStoreFolders data_store_folders(std::string_view data_root, std::string_view cache_root,
                                    std::string_view application_identifier,
                                    const DataStoreIdentifier& id) {
  std::string uuid = uuid_text(id);
  return {fmt::format("{}/{}/{}", data_root, application_identifier, uuid),
          fmt::format("{}/{}/{}", cache_root, application_identifier, uuid)};
}

}  // namespace lumivex::shell
