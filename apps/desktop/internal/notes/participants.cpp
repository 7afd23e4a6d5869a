#include "notes/participants.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"

namespace quillmere::notes {
namespace {

// The names to link, in order: trimmed, none empty, and only the first of
// those that are equal after simple lower-casing.
std::vector<std::string> cleanParticipantNames(const std::vector<std::string>& names) {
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

// Appends the names of the notes in ids to their entries.
Result<void> readParticipants(sqlite::Connection& conn, std::span<const std::string* const> ids,
                              ParticipantsByNote& byNote) {
  auto stmt = conn.Prepare(participantsQuery(ids.size()));
  if (!stmt) return Wrap("participants by note ids", stmt.error());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto bound = stmt->Bind(static_cast<int>(i + 1), *ids[i]); !bound) {
      return Wrap("participants by note ids", bound.error());
    }
  }
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Wrap("iterate note participants", row.error());
    if (!*row) return {};
    byNote[std::string(stmt->ColumnText(0))].emplace_back(stmt->ColumnText(1));
  }
}

}  // namespace

std::string_view normalizeParticipantName(std::string_view name) { return text::Trim(name); }

Result<ParticipantsByNote> participantsByNoteIDs(const Store& store, std::span<const std::string> noteIDs,
                                                 std::size_t idsPerStatement) {
  ParticipantsByNote byNote;
  byNote.reserve(noteIDs.size());
  if (noteIDs.empty()) return byNote;

  // Every id gets its entry up front, and each distinct id is asked for
  // once: a note then lies in exactly one statement, whose ORDER BY gives its
  // names their order, so the pieces of a long list merge by simple appending.
  std::vector<const std::string*> distinct;
  distinct.reserve(noteIDs.size());
  for (const std::string& id : noteIDs) {
    if (byNote.try_emplace(id).second) distinct.push_back(&id);
  }

  auto conn = store.db().Acquire();
  if (!conn) return Wrap("participants by note ids", conn.error());
  const std::size_t perStatement = std::max<std::size_t>(idsPerStatement, 1);
  const std::span<const std::string* const> all(distinct);
  for (std::size_t start = 0; start < all.size(); start += perStatement) {
    const auto piece = all.subspan(start, std::min(perStatement, all.size() - start));
    if (auto read = readParticipants(**conn, piece, byNote); !read) return std::unexpected(read.error());
  }
  return byNote;
}

Result<std::vector<std::string>> participantsForNote(const Store& store, std::string_view noteID) {
  const std::string ids[] = {std::string(noteID)};
  auto byNote = participantsByNoteIDs(store, ids);
  if (!byNote) return std::unexpected(byNote.error());
  auto it = byNote->find(ids[0]);
  if (it == byNote->end()) return std::vector<std::string>{};
  return std::move(it->second);
}

Result<std::optional<std::string>> findParticipantIDByName(sqlite::Connection& conn, std::string_view name) {
  auto stmt = conn.Prepare("SELECT id FROM participants WHERE name = ? COLLATE NOCASE");
  if (!stmt) return Wrap("find participant", stmt.error());
  if (auto bound = stmt->BindAll(name); !bound) return Wrap("find participant", bound.error());
  auto row = stmt->Step();
  if (!row) return Wrap("find participant", row.error());
  if (!*row) return std::nullopt;
  return std::string(stmt->ColumnText(0));
}

Result<std::string> insertParticipant(sqlite::Connection& conn, std::string_view name) {
  std::string id = NewUuid();
  auto stmt = conn.Prepare("INSERT INTO participants (id, name, created_at) VALUES (?, ?, ?)");
  if (!stmt) return Wrap("insert participant", stmt.error());
  if (auto bound = stmt->BindAll(id, name, NowTimestamp()); !bound) return Wrap("insert participant", bound.error());
  if (auto ran = stmt->Run(); !ran) return Wrap("insert participant", ran.error());
  return id;
}

std::string joinParticipantNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined += names[i];
  }
  return std::string(text::Trim(joined));
}

Result<std::vector<std::string>> Store::ListParticipantNames() const {
  auto conn = db().Acquire();
  if (!conn) return Wrap("list participants", conn.error());
  auto stmt = (*conn)->Prepare("SELECT name FROM participants ORDER BY name COLLATE NOCASE");
  if (!stmt) return Wrap("list participants", stmt.error());
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Wrap("iterate participants", row.error());
    if (!*row) return names;
    names.emplace_back(stmt->ColumnText(0));
  }
}

Result<void> Store::SetNoteParticipants(std::string_view id, const std::vector<std::string>& names) {
  const std::vector<std::string> cleaned = cleanParticipantNames(names);
  // The whole replacement holds the writer lock, so no write of this process
  // lands between the read of the note and the commit.
  return db().Write([&](sqlite::Connection& conn) -> Result<void> {
    auto tx = sqlite::Transaction::Begin(conn);
    if (!tx) return Wrap("begin tx", tx.error());

    {
      auto stmt = conn.Prepare("SELECT deleted_at FROM notes WHERE id = ?");
      if (!stmt) return Wrap("select note", stmt.error());
      if (auto bound = stmt->BindAll(id); !bound) return Wrap("select note", bound.error());
      auto row = stmt->Step();
      if (!row) return Wrap("select note", row.error());
      if (!*row || !text::IsBlank(stmt->ColumnText(0))) return Fail("note not found");
    }

    {
      auto stmt = conn.Prepare("DELETE FROM note_participants WHERE note_id = ?");
      if (!stmt) return Wrap("clear note participants", stmt.error());
      if (auto bound = stmt->BindAll(id); !bound) return Wrap("clear note participants", bound.error());
      if (auto ran = stmt->Run(); !ran) return Wrap("clear note participants", ran.error());
    }

    for (const std::string& name : cleaned) {
      auto found = findParticipantIDByName(conn, name);
      if (!found) return std::unexpected(found.error());
      std::string participantID;
      if (*found) {
        participantID = std::move(**found);
      } else {
        auto inserted = insertParticipant(conn, name);
        if (!inserted) return std::unexpected(inserted.error());
        participantID = std::move(*inserted);
      }
      auto stmt = conn.Prepare("INSERT INTO note_participants (note_id, participant_id) VALUES (?, ?)");
      if (!stmt) return Wrap("link participant", stmt.error());
      if (auto bound = stmt->BindAll(id, participantID); !bound) return Wrap("link participant", bound.error());
      if (auto ran = stmt->Run(); !ran) return Wrap("link participant", ran.error());
    }

    {
      auto stmt = conn.Prepare("UPDATE notes SET updated_at = ? WHERE id = ?");
      if (!stmt) return Wrap("touch note", stmt.error());
      if (auto bound = stmt->BindAll(NowTimestamp(), id); !bound) return Wrap("touch note", bound.error());
      if (auto ran = stmt->Run(); !ran) return Wrap("touch note", ran.error());
      if (conn.Changes() == 0) return Fail("note not found");
    }

    if (auto committed = tx->Commit(); !committed) return Wrap("commit participants", committed.error());
    return {};
  });
}

}  // namespace quillmere::notes
