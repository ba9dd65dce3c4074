/*
 * Lists the volumes that hold a DCIM folder by reading the volumes folder once and statting
 * name/DCIM under each entry; the answer is 200 in every case.
 */
#include "ingest/card_volumes.h"

#include <dirent.h>
#include <sys/stat.h>

#include "ingest/json_writer.h"
#include "base/utf8_text.h"

namespace lumivex::ingest {

HandlerResult list_card_volumes(std::string_view volumes_dir) {
  nlohmann::json volumes = nlohmann::json::array();
  const std::string dir(volumes_dir);
  if (DIR* stream = ::opendir(dir.c_str())) {
    for (;;) {
      // A null entry ends the stream, whether at its end or on a failure.
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) break;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // For volumes_dir "/Volumes" and the entry "CARD", the root is "/Volumes/CARD/DCIM"; stat
      // follows links, so a linked DCIM counts too.
      std::string root = dir + "/" + std::string(name) + "/" + std::string(DCIM_DIR);
      struct stat info;
      if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      volumes.push_back({{"name", utf8_lossy(name)}, {"root", utf8_lossy(root)}});
    }
    ::closedir(stream);
  }
  nlohmann::json reply = nlohmann::json::object();
  reply["volumes"] = std::move(volumes);
  return {200, write_json(reply)};
}

}  // namespace lumivex::ingest
