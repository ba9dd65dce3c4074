// IMF-fixdate formatting with a per-thread one-second cache.
#include "http_server/http_date.h"

#include <fmt/format.h>

namespace lumivex::http {

// struct tm counts years from 1900 and months from 0, so the year gets 1900 added and tm_mon
// indexes kMonths directly; the widths pad day and time parts to two digits and the year to four.
std::string format_http_date(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  // gmtime_r fills the local `t` rather than a shared static buffer, so threads formatting at once
  // do not overwrite each other.
  gmtime_r(&when, &t);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[t.tm_wday], t.tm_mday,
                     kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

const std::string& current_http_date() {
  thread_local std::time_t cached_second = -1;
  thread_local std::string cached_text;
  std::time_t now = std::time(nullptr);
  // The text is reformatted only when the second changes; the returned reference stays valid, but
  // a later call on the same thread can change what it reads.
  if (now != cached_second) {
    cached_text = format_http_date(now);
    cached_second = now;
  }
  return cached_text;
}

}  // namespace lumivex::http
