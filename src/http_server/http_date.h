// The current time as an HTTP-date (IMF-fixdate, e.g.
// "Sun, 06 Nov 1994 08:49:37 GMT"). Any thread; each thread keeps the text
// of the last second it formatted.
#pragma once

#include <ctime>
#include <string>

namespace lumivex::http {

// IMF-fixdate of `when` (seconds since the epoch, UTC).
std::string format_http_date(std::time_t when);

// IMF-fixdate of now.
const std::string& current_http_date();

}  // namespace lumivex::http
