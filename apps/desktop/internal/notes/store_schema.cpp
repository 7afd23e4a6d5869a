#include "notes/store_schema.hpp"

#include <fmt/format.h>

#include <string_view>

#include "notes/block_highlight_colors.hpp"
#include "notes/welcome_content.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {
namespace {

// The creating statements, as SQLite keeps them in the schema (less "IF NOT
// EXISTS" and the ';').
constexpr std::string_view kNotesSchema = R"(
CREATE TABLE IF NOT EXISTS notes (
	id TEXT PRIMARY KEY,
	created_at TEXT NOT NULL,
	updated_at TEXT NOT NULL,
	title TEXT NOT NULL DEFAULT '',
	body TEXT NOT NULL DEFAULT '',
	is_pinned INTEGER NOT NULL DEFAULT 0
);
)";

constexpr std::string_view kParticipantsSchema = R"(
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

constexpr std::string_view kBlockHighlightColorsSchema = R"(
CREATE TABLE IF NOT EXISTS block_highlight_colors (
	id TEXT PRIMARY KEY,
	name TEXT NOT NULL,
	background_color TEXT NOT NULL,
	color TEXT NOT NULL,
	sort_order INTEGER NOT NULL DEFAULT 0,
	created_at TEXT NOT NULL
);
)";

constexpr std::string_view kWelcomeContentSchema = R"(
CREATE TABLE IF NOT EXISTS welcome_content (
	locale TEXT PRIMARY KEY,
	title TEXT NOT NULL,
	lead TEXT NOT NULL,
	body TEXT NOT NULL,
	next_hint TEXT NOT NULL
);
)";

// The columns that older notes tables lack, in the order they came.
constexpr struct {
  std::string_view column;
  std::string_view adding;
} kNotesColumns[] = {
    {"title", "ALTER TABLE notes ADD COLUMN title TEXT NOT NULL DEFAULT ''"},
    {"is_pinned", "ALTER TABLE notes ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0"},
    {"note_date", "ALTER TABLE notes ADD COLUMN note_date TEXT NOT NULL DEFAULT ''"},
    {"deleted_at", "ALTER TABLE notes ADD COLUMN deleted_at TEXT NOT NULL DEFAULT ''"},
};

Result<void> exec(sqlite::Pool& db, std::string_view label, std::string_view sql) {
  return db.Write([&](sqlite::Connection& conn) { return conn.Exec(label, sql); }, label);
}

// The look and the addition are one transaction that holds the write lock,
// so that of two copies opening the same new database, one adds the column
// and the other finds it.
Result<void> ensureColumn(sqlite::Pool& db, std::string_view table, std::string_view column,
                          std::string_view adding) {
  return db.WriteTransaction([&](sqlite::Connection& conn) -> Result<void> {
    constexpr int kName = 1;  // of the columns PRAGMA table_info answers with
    bool present = false;
    // The table name is one of this file's constants, never outside input.
    auto read = conn.Read("pragma table_info", fmt::format("PRAGMA table_info({})", table),
                          [&](const sqlite::Row& row) { present = present || row.Text(kName) == column; });
    if (!read) return read;
    if (present) return {};
    return conn.Exec(fmt::format("add column {}", column), adding);
  });
}

}  // namespace

Result<void> migrate(sqlite::Pool& db) {
  if (auto ran = exec(db, "migrate notes", kNotesSchema); !ran) return ran;
  for (const auto& c : kNotesColumns) {
    if (auto ensured = ensureColumn(db, "notes", c.column, c.adding); !ensured) return ensured;
  }
  if (auto ran = exec(db, "backfill note_date",
                      "UPDATE notes SET note_date = created_at WHERE note_date = '' OR note_date IS NULL");
      !ran) {
    return ran;
  }
  if (auto ran = exec(db, "migrate participants", kParticipantsSchema); !ran) return ran;
  if (auto ran = exec(db, "migrate block_highlight_colors", kBlockHighlightColorsSchema); !ran) return ran;
  if (auto seeded = seedDefaultBlockHighlightColors(db); !seeded) return seeded;
  if (auto ran = exec(db, "migrate welcome_content", kWelcomeContentSchema); !ran) return ran;
  return seedDefaultWelcomeContent(db);
}

}  // namespace quillmere::notes
