/*
 * Keeps notes in the SQLite database inside the data folder, through a sqlite::Pool that Store
 * owns. Open builds the pool, runs migrate with a lock wait, then sets the write wait to zero.
 * Each edit is one UPDATE through changeNote, which turns "no row changed" into NoteNotFound.
 * Edits match only notes not in the trash, and restore matches only trashed notes. SetPinned and
 * RestoreFromTrash read the note back through Get, which adds its participants.
 */
#include "notes/store.hpp"

#include <chrono>

#include "base/clock.hpp"
#include "base/path.hpp"
#include "base/uuid.hpp"
#include "notes/data_folder.hpp"
#include "notes/dates.hpp"
#include "notes/participants.hpp"
#include "notes/store_schema.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {
namespace {

// Runs one UPDATE of a single note under the writer lock, its failure named
// after label. A statement that changed no row means the note is missing or
// in the wrong state for this change.
template <typename... Values>
Result<void> changeNote(sqlite::Pool& db, std::string_view label, std::string_view sql, const Values&... values) {
  auto changed = db.Run(label, sql, values...);
  if (!changed) return std::unexpected(changed.error());
  // A missing id and a note in the wrong trash state both give NoteNotFound, so callers cannot
  // tell them apart.
  if (*changed == 0) return NoteNotFound();
  return {};
}

}  // namespace

Store::Store(std::unique_ptr<sqlite::Pool> db, std::string dataDir) : db_(std::move(db)), dataDir_(std::move(dataDir)) {}

Store::~Store() = default;

Result<std::shared_ptr<Store>> Store::Open(std::string_view dataDir) {
  // The database file is the data folder joined with kDatabaseFile, the same join StorageInfoFor
  // uses for databasePath.
  std::shared_ptr<Store> store(
      new Store(std::make_unique<sqlite::Pool>(path::Join(dataDir, kDatabaseFile)), std::string(dataDir)));
  // Opening waits a while for another copy of the application that opens
  // or writes the same database; every later write fails at once instead.
  store->db_->SetWriteWait(sqlite::kLockWait);
  // If migration fails, the pool is closed, the close result is ignored, and the migration error
  // is returned.
  if (auto migrated = migrate(*store->db_); !migrated) {
    (void)store->Close();
    return std::unexpected(migrated.error());
  }
  store->db_->SetWriteWait(std::chrono::milliseconds(0));
  return store;
}

std::string Store::DatabasePath() const { return db_->path(); }

Result<void> Store::Close() { return db_->Close(); }

Result<Note> Store::Create() {
  // One timestamp fills created_at, updated_at and note_date, so a new note's three times are
  // equal; title and body start empty.
  const std::string now = NowTimestamp();
  Note note;
  note.id = NewUuid();
  auto inserted = db_->Run(
      "insert note", "INSERT INTO notes (id, created_at, updated_at, note_date, title, body) VALUES (?, ?, ?, ?, '', '')",
      note.id, now, now, now);
  if (!inserted) return std::unexpected(inserted.error());
  note.noteDate = now;
  note.createdAt = now;
  note.updatedAt = now;
  return note;
}

Result<Note> Store::Get(std::string_view id) const {
  // The enumerators must follow the SELECT column order, because they are used as column indexes.
  enum Column { kId, kNoteDate, kCreatedAt, kUpdatedAt, kTitle, kBody, kIsPinned };
  auto note = db_->ReadOne(
      "select note", "SELECT id, note_date, created_at, updated_at, title, body, is_pinned FROM notes WHERE id = ?",
      [](const sqlite::Row& row) {
        Note note;
        note.id = row.Text(kId);
        note.createdAt = row.Text(kCreatedAt);
        // createdAt is read first because effectiveNoteDate takes it along with the stored note
        // date.
        note.noteDate = effectiveNoteDate(row.Text(kNoteDate), note.createdAt);
        note.updatedAt = row.Text(kUpdatedAt);
        note.title = row.Text(kTitle);
        note.body = row.Text(kBody);
        note.isPinned = row.Int(kIsPinned) != 0;
        return note;
      },
      id);
  // A missing row becomes NoteNotFound, the same error changeNote gives. Get has no trash filter,
  // so trashed notes are read too.
  if (!note) return note.error().code() == ErrorCode::kNotFound ? NoteNotFound() : std::unexpected(note.error());
  auto participants = participantsForNote(*db_, id);
  if (!participants) return std::unexpected(participants.error());
  note->participants = std::move(*participants);
  return note;
}

Result<void> Store::SaveBody(std::string_view id, std::string_view body) {
  return changeNote(*db_, "update note body",
                    "UPDATE notes SET body = ?, updated_at = ? WHERE id = ? AND deleted_at = ''", body,
                    NowTimestamp(), id);
}

Result<void> Store::SaveTitle(std::string_view id, std::string_view title) {
  return changeNote(*db_, "update note title",
                    "UPDATE notes SET title = ?, updated_at = ? WHERE id = ? AND deleted_at = ''", title,
                    NowTimestamp(), id);
}

Result<void> Store::SaveDate(std::string_view id, std::string_view date) {
  // The date is parsed and written in formatNoteDate's form, so an invalid date fails before any
  // write.
  auto parsed = parseNoteDate(date);
  if (!parsed) return std::unexpected(parsed.error());
  return changeNote(*db_, "update note date",
                    "UPDATE notes SET note_date = ?, updated_at = ? WHERE id = ? AND deleted_at = ''",
                    formatNoteDate(*parsed), NowTimestamp(), id);
}

Result<Note> Store::SetPinned(std::string_view id, bool pinned) {
  if (auto changed = changeNote(*db_, "update pin",
                                "UPDATE notes SET is_pinned = ?, updated_at = ? WHERE id = ? AND deleted_at = ''",
                                std::int64_t{pinned ? 1 : 0}, NowTimestamp(), id);
      !changed) {
    return std::unexpected(changed.error());
  }
  return Get(id);
}

Result<void> Store::MoveToTrash(std::string_view id) {
  const std::string now = NowTimestamp();
  // One timestamp fills deleted_at and updated_at. Unpinning keeps a trashed note out of the
  // pinned count, and a note already in the trash matches no row.
  return changeNote(*db_, "move note to trash",
                    "UPDATE notes SET deleted_at = ?, is_pinned = 0, updated_at = ? WHERE id = ? AND deleted_at = ''",
                    now, now, id);
}

Result<Note> Store::RestoreFromTrash(std::string_view id) {
  if (auto changed = changeNote(*db_, "restore note",
                                "UPDATE notes SET deleted_at = '', updated_at = ? WHERE id = ? AND deleted_at != ''",
                                NowTimestamp(), id);
      !changed) {
    return std::unexpected(changed.error());
  }
  return Get(id);
}

// The three counts fill NavCounts in order: notes not in the trash, pinned notes not in the trash,
// and trashed notes.
Result<notes::NavCounts> Store::NavCounts() const {
  // One walk of the table for the three counts: no index holds the trash
  // time, so each count reads every row's page, and in a large store those
  // are most of the file.
  return db_->ReadOne(
      "count notes",
      "SELECT COUNT(*) FILTER (WHERE deleted_at = ''), COUNT(*) FILTER (WHERE deleted_at = '' AND is_pinned = 1), "
      "COUNT(*) FILTER (WHERE deleted_at != '') FROM notes",
      [](const sqlite::Row& row) { return notes::NavCounts{row.Int(0), row.Int(1), row.Int(2)}; });
}

}  // namespace quillmere::notes
