// Test helper: sets TZ for the life of the guard (then restores it) and
// loads the zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "ingest/local_zone.h"

namespace lumivex::ingest {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    load_local_zone();
  }
  ~ZoneGuard() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    load_local_zone();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace lumivex::ingest
