#include "notes/dates.hpp"

#include <cstdint>
#include <optional>

#include "base/text.hpp"

namespace quillmere::notes {
namespace {

// A cursor over the trimmed text; every reader consumes only on success.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool done() const { return pos_ == s_.size(); }

  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Exactly n ASCII digits.
  std::optional<int> digits(std::size_t n) {
    if (s_.size() - pos_ < n) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += n;
    return value;
  }

  // A point or comma and one or more digits, as nanoseconds; only the first
  // nine digits count. Nothing is consumed when no fraction stands here.
  std::optional<std::int32_t> fraction() {
    if (pos_ + 1 >= s_.size() || (s_[pos_] != '.' && s_[pos_] != ',') || !isDigit(s_[pos_ + 1])) {
      return std::nullopt;
    }
    ++pos_;
    std::int32_t nanos = 0;
    int counted = 0;
    for (; pos_ < s_.size() && isDigit(s_[pos_]); ++pos_) {
      if (counted < 9) {
        nanos = nanos * 10 + (s_[pos_] - '0');
        ++counted;
      }
    }
    for (; counted < 9; ++counted) nanos *= 10;
    return nanos;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

enum class Seconds { kRequired, kAbsent };
enum class Zone { kRequired, kAbsent };

// One accepted form. Fractions are allowed wherever seconds stand.
std::optional<TimePoint> parseForm(std::string_view s, Seconds seconds, Zone zone) {
  Scanner in(s);
  const auto year = in.digits(4);
  if (!year || !in.literal('-')) return std::nullopt;
  const auto month = in.digits(2);
  if (!month || *month < 1 || *month > 12 || !in.literal('-')) return std::nullopt;
  const auto day = in.digits(2);
  if (!day || *day < 1 || *day > daysInMonth(*year, *month) || !in.literal('T')) return std::nullopt;
  const auto hour = in.digits(2);
  if (!hour || *hour > 23 || !in.literal(':')) return std::nullopt;
  const auto minute = in.digits(2);
  if (!minute || *minute > 59) return std::nullopt;
  int second = 0;
  std::int32_t nanos = 0;
  if (seconds == Seconds::kRequired) {
    if (!in.literal(':')) return std::nullopt;
    const auto sec = in.digits(2);
    if (!sec || *sec > 59) return std::nullopt;
    second = *sec;
    if (const auto frac = in.fraction()) nanos = *frac;
  }
  std::int64_t offset = 0;
  if (zone == Zone::kRequired) {
    if (!in.literal('Z')) {
      int sign = 0;
      if (in.literal('+')) {
        sign = 1;
      } else if (in.literal('-')) {
        sign = -1;
      } else {
        return std::nullopt;
      }
      const auto oh = in.digits(2);
      if (!oh || *oh > 23 || !in.literal(':')) return std::nullopt;
      const auto om = in.digits(2);
      if (!om || *om > 59) return std::nullopt;
      offset = sign * (*oh * 3600 + *om * 60);
    }
  }
  if (!in.done()) return std::nullopt;
  const std::int64_t days = DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  return TimePoint{days * 86400 + *hour * 3600 + *minute * 60 + second - offset, nanos};
}

}  // namespace

Result<TimePoint> parseNoteDate(std::string_view text) {
  const std::string_view trimmed = text::Trim(text);
  if (trimmed.empty()) return Fail("note date is empty");
  // The first two forms differ only in the fraction, which the first already
  // makes optional; the third and fourth carry no zone and mean UTC.
  auto t = parseForm(trimmed, Seconds::kRequired, Zone::kRequired);
  if (!t) t = parseForm(trimmed, Seconds::kRequired, Zone::kAbsent);
  if (!t) t = parseForm(trimmed, Seconds::kAbsent, Zone::kAbsent);
  // The stored form has four year digits, so the UTC date must fall within
  // the years 1 to 9999 (an offset can carry a date across either end).
  static const std::int64_t first = DaysFromCivil(1, 1, 1) * 86400;
  static const std::int64_t end = DaysFromCivil(10000, 1, 1) * 86400;
  if (!t || t->seconds < first || t->seconds >= end) return Fail("invalid note date " + text::Quote(trimmed));
  return *t;
}

std::string formatNoteDate(TimePoint t) { return FormatTimestamp(t); }

std::string effectiveNoteDate(std::string_view noteDate, std::string_view createdAt) {
  return std::string(text::IsBlank(noteDate) ? createdAt : noteDate);
}

}  // namespace quillmere::notes
