#pragma once

// Participants: names shared by all notes, one row each in `participants`,
// linked to notes through `note_participants`. Names are unique under
// SQLite's NOCASE collation, which folds only the ASCII letters, and every
// list of names comes in that order. Store's participant operations are
// defined in participants.cpp.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"

namespace quillmere::sqlite {
class Pool;
}

namespace quillmere::notes {

using ParticipantsByNote = std::unordered_map<std::string, std::vector<std::string>>;

// The most ids that one statement of participantsByNoteIDs carries: one
// parameter each.
inline constexpr std::size_t kMaxIdsPerStatement = 32766;

// The names of one note in NOCASE order; empty when it has none.
Result<std::vector<std::string>> participantsForNote(sqlite::Pool& db, std::string_view noteID);

// The names of every listed note, in NOCASE order per note, with an entry
// (maybe empty) for every id. A list longer than idsPerStatement is read
// with several statements; no statement runs for an empty list.
Result<ParticipantsByNote> participantsByNoteIDs(sqlite::Pool& db, std::span<const std::string> noteIDs,
                                                 std::size_t idsPerStatement = kMaxIdsPerStatement);

// A name as stored: trimmed of white space.
std::string_view normalizeParticipantName(std::string_view name);

// The names on lines of their own, trimmed: the text that a search matches.
std::string joinParticipantNames(const std::vector<std::string>& names);

}  // namespace quillmere::notes
