/*
 * Drives parseNoteDate over a table of accepted and refused texts, checking each accepted one by
 * its formatNoteDate text in UTC, and checks effectiveNoteDate's fallback. Trimming also removes
 * U+00A0 and U+3000. Lower-case "t" or "z", a zone after minutes without seconds, a point with no
 * digit after it, 24:00 and a 60th second are all refused, as are non-leap 29 Februaries such as
 * 1900 and 2023.
 */
#include "notes/dates.hpp"

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// Each case: the text given, and the stored form or the error.
TEST(NoteDateTest, ParsesTheFourFormsAndStoresUtc) {
  // Offsets are subtracted to reach UTC: 10:30 at +02:00 is 08:30Z, and 23:30 at -01:30 rolls to
  // 01:00 the next day. The UTC year must stay within 1 to 9999: 9999-12-31T23:30 at -01:00 lands
  // in year 10000 and is refused, while at +01:00 it stays at 22:30.
  const struct {
    std::string in;
    // The formatted fraction drops trailing zeros (.120000 becomes .12, .000 disappears); digits
    // after the ninth are cut, not rounded, so .123456789999 keeps .123456789.
    std::string stored;
    // The whole error text as ErrorText gives it, where quotes, backslashes and control characters
    // of the input come back escaped.
    std::string error;
  } cases[] = {
      // With a zone.
      {"2024-05-01T10:30:00Z", "2024-05-01T10:30:00Z", ""},
      {"2024-05-01T10:30:00+02:00", "2024-05-01T08:30:00Z", ""},
      {"2024-05-01T23:30:00-01:30", "2024-05-02T01:00:00Z", ""},
      {"2024-05-01T10:30:00-00:00", "2024-05-01T10:30:00Z", ""},
      {"2024-05-01T10:30:00.120000Z", "2024-05-01T10:30:00.12Z", ""},
      {"2024-05-01T10:30:00.5+01:00", "2024-05-01T09:30:00.5Z", ""},
      {"2024-05-01T10:30:00,25Z", "2024-05-01T10:30:00.25Z", ""},
      {"2024-05-01T10:30:00.123456789999Z", "2024-05-01T10:30:00.123456789Z", ""},
      {"2024-05-01T10:30:00.000Z", "2024-05-01T10:30:00Z", ""},
      // Without a zone: UTC, never local time.
      {"2024-05-01T10:30:00", "2024-05-01T10:30:00Z", ""},
      {"2024-05-01T10:30:00.5", "2024-05-01T10:30:00.5Z", ""},
      {"2024-05-01T10:30:00,7", "2024-05-01T10:30:00.7Z", ""},
      {"2024-05-01T10:30", "2024-05-01T10:30:00Z", ""},
      {" \t2024-05-01T10:30\n ", "2024-05-01T10:30:00Z", ""},
      {"\u00a02024-05-01T10:30\u3000", "2024-05-01T10:30:00Z", ""},
      {"2024-02-29T00:00", "2024-02-29T00:00:00Z", ""},
      {"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z", ""},
      {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.9Z", ""},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", ""},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", ""},
      {"9999-12-31T23:30:00+01:00", "9999-12-31T22:30:00Z", ""},
      // Refused.
      {"", "", "note date is empty"},
      {" \t\n", "", "note date is empty"},
      {"yesterday", "", R"(invalid note date "yesterday")"},
      {"2023-02-29T10:00", "", R"(invalid note date "2023-02-29T10:00")"},
      {"1900-02-29T10:00", "", R"(invalid note date "1900-02-29T10:00")"},
      {"2024-04-31T10:00", "", R"(invalid note date "2024-04-31T10:00")"},
      {"2024-13-01T10:00", "", R"(invalid note date "2024-13-01T10:00")"},
      {"2024-00-01T10:00", "", R"(invalid note date "2024-00-01T10:00")"},
      {"2024-05-01T24:00", "", R"(invalid note date "2024-05-01T24:00")"},
      {"2024-05-01T10:60", "", R"(invalid note date "2024-05-01T10:60")"},
      {"2024-12-31T23:59:60Z", "", R"(invalid note date "2024-12-31T23:59:60Z")"},
      {"2024-05-01T10:30Z", "", R"(invalid note date "2024-05-01T10:30Z")"},
      {"2024-05-01T10:30.5", "", R"(invalid note date "2024-05-01T10:30.5")"},
      {"2024-05-01T10:30:00.Z", "", R"(invalid note date "2024-05-01T10:30:00.Z")"},
      {"2024-05-01t10:30:00Z", "", R"(invalid note date "2024-05-01t10:30:00Z")"},
      {"2024-05-01T10:30:00z", "", R"(invalid note date "2024-05-01T10:30:00z")"},
      {"2024-05-01 10:30:00Z", "", R"(invalid note date "2024-05-01 10:30:00Z")"},
      {"2024-05-01", "", R"(invalid note date "2024-05-01")"},
      {"2024-5-01T10:30", "", R"(invalid note date "2024-5-01T10:30")"},
      {"2024-05-01T10:30:00+0200", "", R"(invalid note date "2024-05-01T10:30:00+0200")"},
      {"2024-05-01T10:30:00+24:00", "", R"(invalid note date "2024-05-01T10:30:00+24:00")"},
      {"2024-05-01T10:30:00Z ok", "", R"(invalid note date "2024-05-01T10:30:00Z ok")"},
      {"say \"when\"\\now\x01", "", R"(invalid note date "say \"when\"\\now\x01")"},
      // The UTC date falls outside the years 1 to 9999.
      {"9999-12-31T23:30:00-01:00", "", R"(invalid note date "9999-12-31T23:30:00-01:00")"},
      {"0001-01-01T00:30:00+01:00", "", R"(invalid note date "0001-01-01T00:30:00+01:00")"},
      {"0000-06-01T10:00", "", R"(invalid note date "0000-06-01T10:00")"},
  };
  // An empty error means the input must parse; a wrongly refused input stops the test through
  // ASSERT, while a wrong text or error is reported and the loop goes on.
  for (const auto& c : cases) {
    auto parsed = parseNoteDate(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << "input: " << c.in << ": " << parsed.error().text();
      EXPECT_EQ(c.stored, formatNoteDate(*parsed)) << "input: " << c.in;
    } else {
      EXPECT_EQ(c.error, ErrorText(parsed)) << "input: " << c.in;
    }
  }
}

// Blankness counts U+00A0 as white space; a date that is not blank is returned as stored,
// untrimmed.
TEST(NoteDateTest, EffectiveDateFallsBackToCreationOnlyWhenBlank) {
  EXPECT_EQ("2024-01-01T00:00:00Z", effectiveNoteDate("2024-01-01T00:00:00Z", "c"));
  EXPECT_EQ(" kept as stored ", effectiveNoteDate(" kept as stored ", "c"));
  EXPECT_EQ("c", effectiveNoteDate("", "c"));
  EXPECT_EQ("c", effectiveNoteDate(" \t\u00a0", "c"));
}

}  // namespace
}  // namespace quillmere::notes
