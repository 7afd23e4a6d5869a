/*
 * Tests timestamp formatting at the epoch, on a leap day, with negative seconds and with
 * fractions. It also checks the shape of the current time strings and the form and uniqueness of
 * new UUIDs.
 */
#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/uuid.hpp"

namespace quillmere {
namespace {

TEST(TimestampTest, FormatsUtcWithTrimmedFraction) {
  const struct {
    TimePoint t;
    std::string want;
  } cases[] = {
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{1700000000, 0}, "2023-11-14T22:13:20Z"},
      {{1700000000, 500000000}, "2023-11-14T22:13:20.5Z"},
      {{1700000000, 120}, "2023-11-14T22:13:20.00000012Z"},
      {{1700000000, 999999999}, "2023-11-14T22:13:20.999999999Z"},
      {{951782400, 0}, "2000-02-29T00:00:00Z"},
      {{-1, 0}, "1969-12-31T23:59:59Z"},
      {{-62167221000, 0}, "-0001-12-31T23:30:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, FormatTimestamp(c.t)) << c.t.seconds << "." << c.t.nanos;
}

TEST(TimestampTest, NowLooksLikeATimestamp) {
  // Only the shape can be checked, because the clock reads differently on each run.
  EXPECT_TRUE(std::regex_match(NowTimestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?Z)")));
  EXPECT_TRUE(std::regex_match(LocalLogTime(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
}

TEST(UuidTest, IsRandomVersionFour) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  // A thousand ids must all match the version-4 layout and all differ, since a repeat would leave
  // the set below 1000.
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewUuid();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(1000u, seen.size());
}

}  // namespace
}  // namespace quillmere
