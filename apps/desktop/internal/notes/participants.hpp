#pragma once

// Participants: names shared by all notes, one row each in `participants`,
// linked to notes through `note_participants`. Names are unique under
// SQLite's NOCASE collation, which folds only the ASCII letters, and every
// list of names comes in that order.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {

using ParticipantsByNote = std::unordered_map<std::string, std::vector<std::string>>;

// The most parameters that one statement may carry.
inline constexpr std::size_t kMaxStatementParameters = sqlite::kMaxParameters;

// The names of one note in NOCASE order; empty when it has none.
[[nodiscard]] Result<std::vector<std::string>> participantsForNote(const Store& store, std::string_view noteID);

// The names of every listed note, in NOCASE order per note, with an entry
// (maybe empty) for every id. A list longer than idsPerStatement is read
// with several statements; no statement runs for an empty list.
[[nodiscard]] Result<ParticipantsByNote> participantsByNoteIDs(
    const Store& store, std::span<const std::string> noteIDs,
    std::size_t idsPerStatement = kMaxStatementParameters);

// A name as stored: trimmed of white space.
std::string_view normalizeParticipantName(std::string_view name);

// The id of the participant whose name equals name under NOCASE, or none.
// conn holds the open transaction.
[[nodiscard]] Result<std::optional<std::string>> findParticipantIDByName(sqlite::Connection& conn,
                                                                        std::string_view name);

// Adds a participant with a new id and returns the id. conn holds the open
// transaction.
[[nodiscard]] Result<std::string> insertParticipant(sqlite::Connection& conn, std::string_view name);

// The names on lines of their own, trimmed: the text that a search matches.
std::string joinParticipantNames(const std::vector<std::string>& names);

}  // namespace quillmere::notes
