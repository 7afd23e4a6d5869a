#pragma once

// The records of notes as the page sees them.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace quillmere::notes {

// The failure of an operation on a note that does not exist, or is not in
// the state the operation needs (in the trash, or not in it).
inline std::unexpected<Error> NoteNotFound() { return Fail("note not found", ErrorCode::kNotFound); }

// One note.
struct Note {
  std::string id;
  std::string title;      // as written, untrimmed
  std::string noteDate;   // the effective note date
  std::string createdAt;
  std::string updatedAt;
  std::string body;       // the body document as JSON text; empty when never edited
  bool isPinned = false;
  std::vector<std::string> participants;  // NOCASE order; empty when none

  bool operator==(const Note&) const = default;
};

// The counts of the side navigation.
struct NavCounts {
  std::int64_t notes = 0;   // not in the trash, pinned ones included
  std::int64_t pinned = 0;  // pinned and not in the trash
  std::int64_t trash = 0;

  bool operator==(const NavCounts&) const = default;
};

// One row of the notes list.
struct ListItem {
  std::string id;
  std::string title;     // the display title: trimmed title, else first line of the text
  std::string noteDate;  // the effective note date
  std::string preview;
  int lineCount = 0;
  bool isPinned = false;
  bool isTrashed = false;
  std::vector<std::string> participants;  // NOCASE order; empty when none

  bool operator==(const ListItem&) const = default;
};

}  // namespace quillmere::notes
