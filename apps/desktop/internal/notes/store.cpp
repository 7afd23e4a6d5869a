#include "notes/store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "base/clock.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "notes/dates.hpp"
#include "notes/participants.hpp"
#include "notes/plaintext.hpp"
#include "notes/search.hpp"
#include "notes/settings.hpp"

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

// The look and the addition are one transaction that holds the write lock,
// so that of two copies opening the same new database, one adds the column
// and the other finds it.
Result<void> ensureColumn(Store& store, std::string_view table, std::string_view column, const std::string& adding) {
  return store.db().WriteTransaction([&](sqlite::Connection& conn) -> Result<void> {
    {
      // The table name is one of this file's constants, never outside input.
      auto stmt = conn.Prepare(fmt::format("PRAGMA table_info({})", table));
      if (!stmt) return Wrap("pragma table_info", stmt.error());
      for (;;) {
        auto row = stmt->Step();
        if (!row) return Wrap("pragma table_info", row.error());
        if (!*row) break;
        if (stmt->ColumnText(1) == column) return {};
      }
    }
    if (auto added = conn.Exec(adding); !added) return Wrap(fmt::format("add column {}", column), added.error());
    return {};
  });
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
  // Opening waits a while for another copy of the application that opens
  // or writes the same database; every later write fails at once instead.
  store->db().SetWriteWait(sqlite::kLockWait);
  if (auto migrated = migrate(*store); !migrated) {
    (void)store->Close();
    return std::unexpected(migrated.error());
  }
  store->db().SetWriteWait(std::chrono::milliseconds(0));
  return store;
}

std::string Store::DatabasePath() const { return path::Join(dataDir_, "notes.db"); }

Result<void> Store::Close() {
  if (!db_) return {};
  return db_->Close();
}

}  // namespace quillmere::notes

// ---- The notes list ----

namespace quillmere::notes {
namespace {

// The columns of listStatement.
enum ListColumn { kId, kNoteDate, kCreatedAt, kTitle, kBody, kIsPinned, kTime, kRowid };

// A row as far as it can be built before the participant names are known.
struct ReducedRow {
  ListItem item;
  // The list's order: datetime() of the note's time, the time not readable
  // to it last, then the row's place in the table.
  std::string time;
  bool timeReadable = false;
  std::int64_t rowid = 0;
  // Whether the query occurs in title, LF, text, LF alone; always for a
  // blank query.
  bool matched = true;
  // For an unmatched row, the last characters of title, LF, text, LF in
  // which a match that runs on into the names could begin: one fewer than
  // the query has. A match lies within its window, so nothing else of the
  // text can take part in it.
  std::string tail;
};

// The last n characters of a + b + c + d, counted as text::DecodeAt does.
std::string lastCharacters(std::initializer_list<std::string_view> parts, std::size_t n) {
  std::string out;
  for (auto it = std::rbegin(parts); it != std::rend(parts) && n > 0; ++it) {
    const std::string_view part = *it;
    const std::size_t count = text::CodePointCount(part);
    std::size_t skip = count > n ? count - n : 0;
    std::size_t pos = 0;
    while (skip-- > 0) text::DecodeAt(part, pos);
    out.insert(0, part.substr(pos));
    n -= std::min(n, count);
  }
  return out;
}

struct ListQuery {
  SearchQuery query;
  std::size_t length;  // of the trimmed query, in characters
  bool trashed;
};

// Builds the statement's current row where SQLite holds it, without a copy:
// a body may be large.
ReducedRow reduceRow(const sqlite::Statement& row, const ListQuery& list) {
  ReducedRow reduced;
  const std::string_view title = row.ColumnText(kTitle);
  const std::string plain = BodyPlainText(row.ColumnText(kBody));
  ListItem& item = reduced.item;
  item.id = row.ColumnText(kId);
  item.title = displayListTitle(title, plain);
  item.noteDate = effectiveNoteDate(row.ColumnText(kNoteDate), row.ColumnText(kCreatedAt));
  item.lineCount = plain.empty() ? 0 : countLines(plain);
  item.isPinned = row.ColumnInt(kIsPinned) != 0;
  item.isTrashed = list.trashed;
  reduced.time = row.ColumnText(kTime);
  reduced.timeReadable = !row.ColumnIsNull(kTime);
  reduced.rowid = row.ColumnInt(kRowid);
  const SearchQuery& query = list.query;
  if (!query.blank()) reduced.matched = textMatchesQuery(title, plain, "", query);
  if (query.blank() || !reduced.matched) {
    // Where title, LF, text, LF hold no match, neither does the shown title
    // (the trimmed title or a line of the text) nor the text, each a stretch
    // of it; the preview is then the start of the text, as for no query.
    item.preview = truncateRunes(plain, kPreviewLength);
  } else {
    item.preview = previewForList(title, plain, query);
  }
  if (!reduced.matched) reduced.tail = lastCharacters({title, "\n", plain, "\n"}, list.length - 1);
  return reduced;
}

// The rows of one range of the table and their names, or the first error.
struct Part {
  std::vector<ReducedRow> rows;
  std::vector<ParticipantsByNote> names;  // one map per kIdsPerPiece rows
  std::optional<Error> error;
};

// Names are fetched for this many notes at a time: a statement then carries
// many ids, and few are left to fetch when the last row is built.
constexpr std::size_t kIdsPerPiece = 1024;

// Reads and builds the rows whose rowid lies in [first, last].
void readPart(const Store& store, const std::string& sql, std::int64_t first, std::int64_t last,
              const ListQuery& list, Part& part) {
  {
    auto conn = store.db().Acquire();
    if (!conn) {
      part.error = Wrap("list notes", conn.error()).error();
      return;
    }
    auto stmt = (*conn)->Prepare(sql);
    if (!stmt) {
      part.error = Wrap("list notes", stmt.error()).error();
      return;
    }
    if (auto bound = stmt->BindAll(first, last); !bound) {
      part.error = Wrap("list notes", bound.error()).error();
      return;
    }
    for (;;) {
      auto row = stmt->Step();
      if (!row) {
        part.error = Wrap("iterate list", row.error()).error();
        return;
      }
      if (!*row) break;
      part.rows.push_back(reduceRow(*stmt, list));
    }
  }
  for (std::size_t begin = 0; begin < part.rows.size(); begin += kIdsPerPiece) {
    std::vector<std::string> ids;
    for (std::size_t i = begin; i < std::min(begin + kIdsPerPiece, part.rows.size()); ++i) {
      ids.push_back(part.rows[i].item.id);
    }
    auto names = participantsByNoteIDs(store, ids);
    if (!names) {
      part.error = names.error();
      return;
    }
    part.names.push_back(std::move(*names));
  }
}

// A table of fewer rows than this is read on the calling thread alone.
constexpr std::int64_t kRowsPerThread = 256;

}  // namespace

std::string listStatement(std::string_view view) {
  std::string sql = "SELECT id, note_date, created_at, title, body, is_pinned, ";
  constexpr std::string_view byNoteDate = "datetime(CASE WHEN note_date = '' THEN created_at ELSE note_date END)";
  if (view == "trash") {
    sql += "datetime(deleted_at), rowid FROM notes WHERE deleted_at != ''";
  } else if (view == "pinned") {
    sql.append(byNoteDate).append(", rowid FROM notes WHERE deleted_at = '' AND is_pinned = 1");
  } else {
    sql.append(byNoteDate).append(", rowid FROM notes WHERE deleted_at = ''");
  }
  return sql;
}

Result<std::vector<ListItem>> Store::List(std::string_view view, std::string_view rawQuery) const {
  ListQuery list{SearchQuery::ForInterfaceLanguage(rawQuery), 0, view == "trash"};
  list.length = text::CodePointCount(list.query.trimmed());

  // The table is read in ranges of rowids, each by a thread of its own that
  // builds its rows where SQLite holds them: the bodies' plain text is most
  // of a list's work, and a copy of a large body would cost as much as the
  // reading. Each range is its own statement, like the names after them.
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  {
    auto conn = db().Acquire();
    if (!conn) return Wrap("list notes", conn.error());
    auto stmt = (*conn)->Prepare("SELECT MIN(rowid), MAX(rowid) FROM notes");
    if (!stmt) return Wrap("list notes", stmt.error());
    auto row = stmt->Step();
    if (!row) return Wrap("iterate list", row.error());
    if (!*row || stmt->ColumnIsNull(0)) return std::vector<ListItem>();
    lowest = stmt->ColumnInt(0);
    highest = stmt->ColumnInt(1);
  }
  const std::int64_t span = highest - lowest + 1;
  const std::int64_t cores = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(span / kRowsPerThread, 1, std::min<std::int64_t>(cores, 8)));
  const std::string sql = listStatement(view) + " AND rowid BETWEEN ? AND ?";
  std::vector<Part> parts(count);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t first = lowest + span * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(count);
      const std::int64_t last = lowest + span * static_cast<std::int64_t>(i + 1) / static_cast<std::int64_t>(count) - 1;
      if (i + 1 == count) {
        readPart(*this, sql, first, last, list, parts[i]);
      } else {
        threads.emplace_back([&, i, first, last] { readPart(*this, sql, first, last, list, parts[i]); });
      }
    }
  }
  for (const Part& part : parts) {
    if (part.error) return std::unexpected(*part.error);
  }

  struct Built {
    ReducedRow* row;
    std::vector<std::string>* names;
  };
  std::vector<Built> built;
  for (Part& part : parts) {
    for (std::size_t i = 0; i < part.rows.size(); ++i) {
      ReducedRow& row = part.rows[i];
      built.push_back({&row, &part.names[i / kIdsPerPiece][row.item.id]});
    }
  }
  // Newest first by the time as datetime() gives it, compared as SQLite
  // compares texts; a time it cannot read last; equal times in the table's
  // order, as one statement would return them.
  std::sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
    if (a.row->timeReadable != b.row->timeReadable) return a.row->timeReadable;
    if (const int c = a.row->time.compare(b.row->time); c != 0) return c > 0;
    return a.row->rowid < b.row->rowid;
  });

  std::vector<ListItem> items;
  items.reserve(built.size());
  for (const Built& b : built) {
    ReducedRow& row = *b.row;
    auto& participants = *b.names;
    if (!row.matched &&
        (participants.empty() || !indexFoldRunes(row.tail + joinParticipantNames(participants), list.query))) {
      continue;
    }
    row.item.participants = std::move(participants);
    items.push_back(std::move(row.item));
  }
  return items;
}

}  // namespace quillmere::notes
