/*
 * Reads and writes the participants of notes. SetNoteParticipants cleans the given names, then in
 * one write transaction checks that the note is live, drops its old links, finds or creates each
 * participant and links it, and touches the note's updated_at. Any failure returns before the
 * commit, so none of these changes are committed. participantsByNoteIDs batches the reads for many
 * notes into IN-list statements of at most idsPerStatement ids each, and participantsForNote is
 * its one-note form.
 */
#include "notes/participants.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {
namespace {

// A full statement of participantsByNoteIDs then uses exactly the parameter limit that the sqlite
// layer declares.
static_assert(kMaxIdsPerStatement == sqlite::kMaxParameters);

// The names to link, in order: trimmed, none empty, and only the first of
// those that are equal after simple lower-casing.
std::vector<std::string> cleanParticipantNames(const std::vector<std::string>& names) {
  // Names are deduplicated under simple lower-casing, which folds at least the ASCII letters that
  // NOCASE folds. So no two cleaned names can match the same stored participant, and the loop in
  // SetNoteParticipants never links one participant twice. For example, {" Anna ", "anna", "",
  // "ANNA", "Bob"} gives {"Anna", "Bob"}.
  std::vector<std::string> cleaned;
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    const std::string_view trimmed = normalizeParticipantName(name);
    if (trimmed.empty()) continue;
    if (!seen.insert(text::SimpleLower(trimmed)).second) continue;
    cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

// The columns of participantsQuery.
enum ParticipantColumn { kNoteID, kName };

// Emits one "?" placeholder per id, for example "IN (?,?,?)" for three ids. The reserve allows two
// bytes per placeholder and 64 for the tail.
std::string participantsQuery(std::size_t idCount) {
  std::string sql =
      "SELECT np.note_id, p.name\n\t\t"
      "FROM note_participants np\n\t\t"
      "INNER JOIN participants p ON p.id = np.participant_id\n\t\t"
      "WHERE np.note_id IN (";
  sql.reserve(sql.size() + idCount * 2 + 64);
  for (std::size_t i = 0; i < idCount; ++i) {
    if (i > 0) sql.push_back(',');
    sql.push_back('?');
  }
  sql +=
      ")\n\t\t"
      "ORDER BY p.name COLLATE NOCASE";
  return sql;
}

// The id of the participant whose name equals name under NOCASE, or none.
// conn holds the open transaction.
Result<std::optional<std::string>> findParticipantIDByName(sqlite::Connection& conn, std::string_view name) {
  // ReadOne reports a missing row as a kNotFound error. That case becomes an empty optional, and
  // every other error is passed on.
  auto id = conn.ReadOne("find participant", "SELECT id FROM participants WHERE name = ? COLLATE NOCASE",
                         [](const sqlite::Row& row) { return std::string(row.Text(sqlite::kOnlyColumn)); }, name);
  if (id) return std::optional<std::string>(std::move(*id));
  if (id.error().code() == ErrorCode::kNotFound) return std::nullopt;
  return std::unexpected(id.error());
}

// Adds a participant with a new id and returns the id. conn holds the open
// transaction.
Result<std::string> insertParticipant(sqlite::Connection& conn, std::string_view name) {
  // created_at takes the current time, and the new id is returned so that the caller can link it
  // straight away.
  std::string id = NewUuid();
  auto inserted = conn.Run("insert participant", "INSERT INTO participants (id, name, created_at) VALUES (?, ?, ?)",
                           id, name, NowTimestamp());
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

}  // namespace

std::string_view normalizeParticipantName(std::string_view name) { return text::Trim(name); }

Result<ParticipantsByNote> participantsByNoteIDs(sqlite::Pool& db, std::span<const std::string> noteIDs,
                                                 std::size_t idsPerStatement) {
  // Even an empty input returns a map with no entries, and no connection is taken for it.
  ParticipantsByNote byNote;
  byNote.reserve(noteIDs.size());
  if (noteIDs.empty()) return byNote;

  // Every id gets its entry up front, and each distinct id is asked for
  // once: a note then lies in exactly one statement, whose ORDER BY gives its
  // names their order, so the pieces of a long list merge by simple appending.
  std::vector<std::string_view> distinct;
  distinct.reserve(noteIDs.size());
  for (const std::string& id : noteIDs) {
    // Because try_emplace succeeds only on an id's first occurrence, duplicates are dropped. The
    // views in distinct point into the caller's strings, which outlive the loop.
    if (byNote.try_emplace(id).second) distinct.push_back(id);
  }

  const sqlite::Label label{"participants by note ids", "iterate note participants"};
  auto conn = db.Acquire();
  if (!conn) return std::unexpected(sqlite::Labelled(label.run, conn.error()));
  // A zero limit is raised to 1 so that start always advances. For example, 5 distinct ids at 2
  // per statement read pieces of 2, 2 and 1.
  const std::size_t perStatement = std::max<std::size_t>(idsPerStatement, 1);
  const std::span<const std::string_view> all(distinct);
  for (std::size_t start = 0; start < all.size(); start += perStatement) {
    const auto piece = all.subspan(start, std::min(perStatement, all.size() - start));
    auto read = (*conn)->Read(label, participantsQuery(piece.size()),
                              [&](const sqlite::Row& row) {
                                // Each returned note id was requested, so it already has its
                                // entry, and names are appended in the statement's NOCASE order.
                                byNote[std::string(row.Text(kNoteID))].emplace_back(row.Text(kName));
                              },
                              piece);
    if (!read) return std::unexpected(read.error());
  }
  return byNote;
}

Result<std::vector<std::string>> participantsForNote(sqlite::Pool& db, std::string_view noteID) {
  const std::string ids[] = {std::string(noteID)};
  auto byNote = participantsByNoteIDs(db, ids);
  if (!byNote) return std::unexpected(byNote.error());
  auto it = byNote->find(ids[0]);
  // A successful lookup returns an empty list for a note with no participants.
  if (it == byNote->end()) return std::vector<std::string>{};
  return std::move(it->second);
}

std::string joinParticipantNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined += names[i];
  }
  // An empty last name would otherwise leave a trailing LF. For example, {"Anna", ""} gives
  // "Anna\n", which trims to "Anna".
  return std::string(text::Trim(joined));
}

Result<std::vector<std::string>> Store::ListParticipantNames() const {
  std::vector<std::string> names;
  // Every stored participant is listed, including those no longer linked to any note.
  auto read = db_->Read({"list participants", "iterate participants"},
                        "SELECT name FROM participants ORDER BY name COLLATE NOCASE",
                        [&](const sqlite::Row& row) { names.emplace_back(row.Text(sqlite::kOnlyColumn)); });
  if (!read) return std::unexpected(read.error());
  return names;
}

Result<void> Store::SetNoteParticipants(std::string_view id, const std::vector<std::string>& names) {
  // Cleaning happens before the write starts, so the lock is not held for it.
  const std::vector<std::string> cleaned = cleanParticipantNames(names);
  // The whole replacement holds the writer lock, so no write of this process
  // lands between the read of the note and the commit.
  return db_->Write([&](sqlite::Connection& conn) -> Result<void> {
    auto tx = sqlite::Transaction::Begin(conn);
    if (!tx) return Wrap("begin tx", tx.error());

    // A note is live when deleted_at is blank. A missing note and a trashed note both end in
    // NoteNotFound.
    auto active = conn.ReadOne("select note", "SELECT deleted_at FROM notes WHERE id = ?",
                               [](const sqlite::Row& row) { return text::IsBlank(row.Text(sqlite::kOnlyColumn)); }, id);
    if (!active && active.error().code() != ErrorCode::kNotFound) return std::unexpected(active.error());
    if (!active || !*active) return NoteNotFound();

    // All old links go first, so the new list replaces the old one completely instead of being
    // merged into it.
    if (auto cleared = conn.Run("clear note participants", "DELETE FROM note_participants WHERE note_id = ?", id);
        !cleared) {
      return std::unexpected(cleared.error());
    }

    for (const std::string& name : cleaned) {
      auto found = findParticipantIDByName(conn, name);
      if (!found) return std::unexpected(found.error());
      std::string participantID;
      // A stored participant that matches under NOCASE keeps its stored spelling. For example,
      // "bob" links the existing "Bob".
      if (*found) {
        participantID = std::move(**found);
      } else {
        auto inserted = insertParticipant(conn, name);
        if (!inserted) return std::unexpected(inserted.error());
        participantID = std::move(*inserted);
      }
      if (auto linked = conn.Run("link participant",
                                 "INSERT INTO note_participants (note_id, participant_id) VALUES (?, ?)", id,
                                 participantID);
          !linked) {
        return std::unexpected(linked.error());
      }
    }

    // The note is touched even when the list is empty. Zero affected rows means the note
    // disappeared, which is reported as NoteNotFound.
    auto touched = conn.Run("touch note", "UPDATE notes SET updated_at = ? WHERE id = ?", NowTimestamp(), id);
    if (!touched) return std::unexpected(touched.error());
    if (*touched == 0) return NoteNotFound();

    if (auto committed = tx->Commit(); !committed) return Wrap("commit participants", committed.error());
    return {};
  });
}

}  // namespace quillmere::notes
