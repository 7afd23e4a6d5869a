#pragma once

#include <cstdint>
#include <string>

namespace quillmere {

// A point in time as whole seconds since the Unix epoch and nanoseconds.
struct TimePoint {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // 0 to 999999999

  bool operator==(const TimePoint&) const = default;
};

TimePoint Now();

// RFC 3339 in UTC with up to nine fractional digits, trailing zeros of the
// fraction dropped (no fraction when it is zero), suffix "Z".
std::string FormatTimestamp(TimePoint t);

// "now" in that form.
inline std::string NowTimestamp() { return FormatTimestamp(Now()); }

// The local date and time as "2006/01/02 15:04:05", the prefix of log lines.
std::string LocalLogTime();

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);

}  // namespace quillmere
