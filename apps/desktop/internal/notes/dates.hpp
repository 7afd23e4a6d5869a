#pragma once

// The date of a note: read from the forms the editor and older data send,
// always stored as a UTC timestamp.

#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/error.hpp"

namespace quillmere::notes {

// Reads a note date after trimming white space. Accepted, in this order:
// "YYYY-MM-DDThh:mm:ss[.fraction](Z|±hh:mm)", the same without a fraction,
// "YYYY-MM-DDThh:mm:ss[.fraction]" and "YYYY-MM-DDThh:mm", the last two read
// as UTC, never in the local time zone. The fraction follows a point or a
// comma; digits after the ninth are ignored. Fails with "note date is empty"
// or "invalid note date " and the quoted trimmed text.
[[nodiscard]] Result<TimePoint> parseNoteDate(std::string_view text);

// The stored form of a note date: the timestamp form in UTC.
std::string formatNoteDate(TimePoint t);

// The date a note shows: its stored note date unless that is blank, else its
// creation time.
std::string effectiveNoteDate(std::string_view noteDate, std::string_view createdAt);

}  // namespace quillmere::notes
