/*
 * Parses EXIF capture-time text into a LocalDateTime and converts civil dates to day counts. A
 * Cursor walks the text once, skipping whitespace before each number and matching each ':' exactly
 * in place. parse_exif_datetime reads all six fields first and only then range-checks them, with
 * days_in_month and is_leap deciding the last valid day of the month.
 */
#include "ingest/exif_datetime.h"

#include <limits>
#include <optional>

#include "base/utf8_text.h"

namespace lumivex::ingest {
namespace {

// Tests a decoded code point rather than a byte, so multi-byte spaces such as U+3000 are skipped
// as well as ASCII ones.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skip_white_space() {
    while (pos_ < text_.size()) {
      std::size_t next = pos_;
      // Ill-formed bytes decode as U+FFFD, which is not whitespace.
      if (!is_white_space(next_code_point(text_, next))) return;
      // The position moves only past a whitespace code point; the first other code point is left
      // for the caller.
      pos_ = next;
    }
  }

  // Up to max_digits ASCII digits (at least one) after optional whitespace.
  std::optional<std::uint64_t> number(std::size_t max_digits) {
    skip_white_space();
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::nullopt;
    return digits(max_digits);
  }

  // The year: "+" or "-" and all following digits, or 1 to 4 plain digits.
  std::optional<std::int64_t> year() {
    skip_white_space();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      bool negative = text_[pos_] == '-';
      ++pos_;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::nullopt;
      // A signed year takes every digit that follows. The check below keeps the negation inside
      // int64, and the MIN_YEAR/MAX_YEAR check in the caller narrows it further.
      auto value = digits(std::numeric_limits<std::size_t>::max());
      if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      std::int64_t signed_value = static_cast<std::int64_t>(*value);
      return negative ? -signed_value : signed_value;
    }
    // Unsigned years stop after four digits, so "12345:01:01 00:00:00" reads 1234 and then fails
    // at the ':' check on the 5.
    auto value = number(4);
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
  }

  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool at_end() const { return pos_ == text_.size(); }

 private:
  // Digits from pos_ (the first is known to be there); nullopt on overflow
  // of 64 bits.
  std::optional<std::uint64_t> digits(std::size_t max_digits) {
    std::uint64_t value = 0;
    bool overflow = false;
    std::size_t taken = 0;
    while (taken < max_digits && pos_ < text_.size() && is_digit(text_[pos_])) {
      unsigned d = static_cast<unsigned>(text_[pos_] - '0');
      // Overflow is only flagged here. The loop still consumes the remaining digits up to
      // max_digits, and then the whole number is rejected.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      value = value * 10 + d;
      ++pos_;
      ++taken;
    }
    if (overflow) return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller must pass a month from 1 to 12, since kDays is indexed by month - 1.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Howard Hinnant's days_from_civil, for the proleptic Gregorian calendar.
  y -= m <= 2;
  // Years start in March here, with January and February counted in the year before, so a leap day
  // falls at the end of the year. Worked example: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306
  // and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

tl::expected<LocalDateTime, DateParseError> parse_exif_datetime(std::string_view text) {
  const auto failure = tl::unexpected(DateParseError{});
  Cursor c(text);
  auto year = c.year();
  if (!year || !c.literal(':')) return failure;
  auto month = c.number(2);
  if (!month || !c.literal(':')) return failure;
  auto day = c.number(2);
  if (!day) return failure;
  // The pattern's space: any run of whitespace, also none (number() skips it).
  auto hour = c.number(2);
  if (!hour || !c.literal(':')) return failure;
  auto minute = c.number(2);
  if (!minute || !c.literal(':')) return failure;
  auto second = c.number(2);
  // at_end() rejects anything after the seconds, trailing whitespace included, since whitespace is
  // skipped only before a number.
  if (!second || !c.at_end()) return failure;

  if (*year < MIN_YEAR || *year > MAX_YEAR) return failure;
  if (*month < 1 || *month > 12) return failure;
  // The month is range-checked on the line above first, which days_in_month needs. February 29
  // passes only in a leap year.
  if (*day < 1 || *day > days_in_month(*year, static_cast<unsigned>(*month))) return failure;
  if (*hour > 23 || *minute > 59 || *second > 60) return failure;

  LocalDateTime t;
  t.year = static_cast<std::int32_t>(*year);
  t.month = static_cast<unsigned>(*month);
  t.day = static_cast<unsigned>(*day);
  t.hour = static_cast<unsigned>(*hour);
  t.minute = static_cast<unsigned>(*minute);
  // A leap second is kept as second 59 plus a full second of nanoseconds, so the second field
  // stays within 0..59.
  if (*second == 60) {
    t.second = 59;
    t.nanosecond = 1'000'000'000;
  } else {
    t.second = static_cast<unsigned>(*second);
  }
  return t;
}

}  // namespace lumivex::ingest
