#include "store.hpp"

#include <fmt/format.h>

#include "../base/clock.hpp"
#include "../base/path.hpp"
#include "../base/uuid.hpp"
#include "dates.hpp"
#include "participants.hpp"
#include "settings.hpp"

namespace quillmere::notes {

const std::string kNotesSchema = R"(
CREATE TABLE IF NOT EXISTS notes (
	id TEXT PRIMARY KEY,
	created_at TEXT NOT NULL,
	updated_at TEXT NOT NULL,
	title TEXT NOT NULL DEFAULT '',
	body TEXT NOT NULL DEFAULT '',
	is_pinned INTEGER NOT NULL DEFAULT 0
);
)";

const std::string kParticipantsSchema = R"(
CREATE TABLE IF NOT EXISTS participants (
	id TEXT PRIMARY KEY,
	name TEXT NOT NULL COLLATE NOCASE UNIQUE,
	created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS note_participants (
	note_id TEXT NOT NULL,
	participant_id TEXT NOT NULL,
	PRIMARY KEY (note_id, participant_id),
	FOREIGN KEY (note_id) REFERENCES notes(id) ON DELETE CASCADE,
	FOREIGN KEY (participant_id) REFERENCES participants(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_note_participants_participant_id ON note_participants(participant_id);
)";

const std::string kBlockHighlightColorsSchema = R"(
CREATE TABLE IF NOT EXISTS block_highlight_colors (
	id TEXT PRIMARY KEY,
	name TEXT NOT NULL,
	background_color TEXT NOT NULL,
	color TEXT NOT NULL,
	sort_order INTEGER NOT NULL DEFAULT 0,
	created_at TEXT NOT NULL
);
)";

const std::string kWelcomeContentSchema = R"(
CREATE TABLE IF NOT EXISTS welcome_content (
	locale TEXT PRIMARY KEY,
	title TEXT NOT NULL,
	lead TEXT NOT NULL,
	body TEXT NOT NULL,
	next_hint TEXT NOT NULL
);
)";

namespace {

Result<void> exec(Store& store, const std::string& sql) {
  return store.db().Write([&](sqlite::Connection& conn) { return conn.Exec(sql); });
}

Result<void> ensureColumn(Store& store, std::string_view table, std::string_view column, const std::string& adding) {
  {
    auto conn = store.db().Acquire();
    if (!conn) return Wrap("pragma table_info", conn.error());
    // The table name is one of this file's constants, never outside input.
    auto stmt = (*conn)->Prepare(fmt::format("PRAGMA table_info({})", table));
    if (!stmt) return Wrap("pragma table_info", stmt.error());
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Wrap("pragma table_info", row.error());
      if (!*row) break;
      if (stmt->ColumnText(1) == column) return {};
    }
  }
  if (auto added = exec(store, adding); !added) return Wrap(fmt::format("add column {}", column), added.error());
  return {};
}

Result<void> migrateParticipants(Store& store) {
  if (auto ran = exec(store, kParticipantsSchema); !ran) return Wrap("migrate participants", ran.error());
  return {};
}

Result<void> migrateBlockHighlightColors(Store& store) {
  if (auto ran = exec(store, kBlockHighlightColorsSchema); !ran) {
    return Wrap("migrate block_highlight_colors", ran.error());
  }
  return store.seedDefaultBlockHighlightColors();
}

Result<void> migrateWelcomeContent(Store& store) {
  if (auto ran = exec(store, kWelcomeContentSchema); !ran) return Wrap("migrate welcome_content", ran.error());
  return store.seedDefaultWelcomeContent();
}

Result<void> migrate(Store& store) {
  if (auto ran = exec(store, kNotesSchema); !ran) return Wrap("migrate notes", ran.error());
  const struct {
    std::string_view column;
    std::string adding;
  } columns[] = {
      {"title", "ALTER TABLE notes ADD COLUMN title TEXT NOT NULL DEFAULT ''"},
      {"is_pinned", "ALTER TABLE notes ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0"},
      {"note_date", "ALTER TABLE notes ADD COLUMN note_date TEXT NOT NULL DEFAULT ''"},
      {"deleted_at", "ALTER TABLE notes ADD COLUMN deleted_at TEXT NOT NULL DEFAULT ''"},
  };
  for (const auto& c : columns) {
    if (auto ensured = ensureColumn(store, "notes", c.column, c.adding); !ensured) return ensured;
  }
  if (auto ran = exec(store, "UPDATE notes SET note_date = created_at WHERE note_date = '' OR note_date IS NULL");
      !ran) {
    return Wrap("backfill note_date", ran.error());
  }
  if (auto ran = migrateParticipants(store); !ran) return ran;
  if (auto ran = migrateBlockHighlightColors(store); !ran) return ran;
  return migrateWelcomeContent(store);
}

// Runs one UPDATE of a single note under the writer lock. The statement's
// own failure is worded as step; a statement that changed no row means the
// note is missing or in the wrong state for this change.
template <typename... Values>
Result<void> changeNote(Store& store, std::string_view step, std::string_view sql, const Values&... values) {
  auto changed = store.db().Change(sql, values...);
  if (!changed) return Wrap(step, changed.error());
  if (*changed == 0) return Fail("note not found");
  return {};
}

Result<std::int64_t> count(const Store& store, std::string_view step, std::string_view sql) {
  auto n = store.db().QueryInt(sql);
  if (!n) return Wrap(step, n.error());
  return n->value_or(0);
}

}  // namespace

Result<Note> Store::Create() {
  const std::string now = NowTimestamp();
  Note note;
  note.id = NewUuid();
  auto inserted = db().Change(
      "INSERT INTO notes (id, created_at, updated_at, note_date, title, body) VALUES (?, ?, ?, ?, '', '')", note.id,
      now, now, now);
  if (!inserted) return Wrap("insert note", inserted.error());
  note.noteDate = now;
  note.createdAt = now;
  note.updatedAt = now;
  return note;
}

Result<Note> Store::Get(std::string_view id) const {
  Note note;
  {
    auto conn = db().Acquire();
    if (!conn) return Wrap("select note", conn.error());
    auto stmt = (*conn)->Prepare(
        "SELECT id, note_date, created_at, updated_at, title, body, is_pinned FROM notes WHERE id = ?");
    if (!stmt) return Wrap("select note", stmt.error());
    if (auto bound = stmt->BindAll(id); !bound) return Wrap("select note", bound.error());
    auto row = stmt->Step();
    if (!row) return Wrap("select note", row.error());
    if (!*row) return Fail("note not found");
    note.id = stmt->ColumnText(0);
    note.createdAt = stmt->ColumnText(2);
    note.noteDate = effectiveNoteDate(stmt->ColumnText(1), note.createdAt);
    note.updatedAt = stmt->ColumnText(3);
    note.title = stmt->ColumnText(4);
    note.body = stmt->ColumnText(5);
    note.isPinned = stmt->ColumnInt(6) != 0;
  }
  auto participants = participantsForNote(*this, id);
  if (!participants) return std::unexpected(participants.error());
  note.participants = std::move(*participants);
  return note;
}

Result<void> Store::SaveBody(std::string_view id, std::string_view body) {
  return changeNote(*this, "update note body",
                    "UPDATE notes SET body = ?, updated_at = ? WHERE id = ? AND deleted_at = ''", body,
                    NowTimestamp(), id);
}

Result<void> Store::SaveTitle(std::string_view id, std::string_view title) {
  return changeNote(*this, "update note title",
                    "UPDATE notes SET title = ?, updated_at = ? WHERE id = ? AND deleted_at = ''", title,
                    NowTimestamp(), id);
}

Result<void> Store::SaveDate(std::string_view id, std::string_view date) {
  auto parsed = parseNoteDate(date);
  if (!parsed) return std::unexpected(parsed.error());
  return changeNote(*this, "update note date",
                    "UPDATE notes SET note_date = ?, updated_at = ? WHERE id = ? AND deleted_at = ''",
                    formatNoteDate(*parsed), NowTimestamp(), id);
}

Result<Note> Store::SetPinned(std::string_view id, bool pinned) {
  if (auto changed = changeNote(*this, "update pin",
                                "UPDATE notes SET is_pinned = ?, updated_at = ? WHERE id = ? AND deleted_at = ''",
                                std::int64_t{pinned ? 1 : 0}, NowTimestamp(), id);
      !changed) {
    return std::unexpected(changed.error());
  }
  return Get(id);
}

Result<void> Store::MoveToTrash(std::string_view id) {
  const std::string now = NowTimestamp();
  return changeNote(*this, "move note to trash",
                    "UPDATE notes SET deleted_at = ?, is_pinned = 0, updated_at = ? WHERE id = ? AND deleted_at = ''",
                    now, now, id);
}

Result<Note> Store::RestoreFromTrash(std::string_view id) {
  if (auto changed = changeNote(*this, "restore note",
                                "UPDATE notes SET deleted_at = '', updated_at = ? WHERE id = ? AND deleted_at != ''",
                                NowTimestamp(), id);
      !changed) {
    return std::unexpected(changed.error());
  }
  return Get(id);
}

Result<notes::NavCounts> Store::NavCounts() const {
  notes::NavCounts counts;
  const struct {
    std::int64_t* target;
    std::string_view step;
    std::string_view sql;
  } queries[] = {
      {&counts.notes, "count notes", "SELECT COUNT(*) FROM notes WHERE deleted_at = ''"},
      {&counts.pinned, "count pinned", "SELECT COUNT(*) FROM notes WHERE deleted_at = '' AND is_pinned = 1"},
      {&counts.trash, "count trash", "SELECT COUNT(*) FROM notes WHERE deleted_at != ''"},
  };
  for (const auto& q : queries) {
    auto n = count(*this, q.step, q.sql);
    if (!n) return std::unexpected(n.error());
    *q.target = *n;
  }
  return counts;
}

Result<std::shared_ptr<Store>> Store::Open() {
  auto resolved = ResolveDataDirectory();
  if (!resolved) return std::unexpected(resolved.error());
  auto dir = ValidateAndPrepareDataDirectory(resolved->path);
  if (!dir) return std::unexpected(dir.error());
  return openAt(*dir);
}

Result<std::shared_ptr<Store>> openAt(std::string_view dataDir) {
  auto store = std::make_shared<Store>(std::make_unique<sqlite::Pool>(path::Join(dataDir, "notes.db")),
                                       std::string(dataDir));
  if (auto migrated = migrate(*store); !migrated) {
    (void)store->Close();
    return std::unexpected(migrated.error());
  }
  return store;
}

std::string Store::DatabasePath() const { return path::Join(dataDir_, "notes.db"); }

Result<void> Store::Close() {
  if (!db_) return {};
  return db_->Close();
}

}  // namespace quillmere::notes
