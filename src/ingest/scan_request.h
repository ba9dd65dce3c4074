// The /scan route: root query, decoding, normalisation, the allow rule and the
// walk into a ScanReply. Called on the companion thread only; the helpers are
// pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/handler_result.h"
#include "ingest/scan_walk.h"

namespace lumivex::ingest {

inline constexpr std::string_view SCAN_ROOT_ERROR = "root must be a /Volumes path";

// 200 with {"files":[...]}, or 400 {"message":"root must be a /Volumes path"}.
HandlerResult handle_scan(std::string_view target);

// The raw value of the first "root" pair of the target's query (empty when
// the pair has no "="), or nothing.
std::optional<std::string_view> query_root(std::string_view target);

// "+" as space, then %XX escapes, then the bytes read as UTF-8 (ill-formed
// sequences as U+FFFD).
std::string decode_query_value(std::string_view raw);

// Drops empty and "." components and resolves ".." textually; never climbs
// above the start and never ends with "/" unless it is "/" itself.
std::string normalise_root(std::string_view decoded);

// Under "/Volumes/", or holding the fake-card marker anywhere.
bool root_allowed(std::string_view normalised);

// The ScanReply text {"files":[...]}, each MediaFile with its keys in sorted
// order, as write_json would write it.
std::string scan_reply_json(const std::vector<MediaFile>& files);

}  // namespace lumivex::ingest
