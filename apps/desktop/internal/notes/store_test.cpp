#include "store.hpp"

#include <gtest/gtest.h>

#include <map>

#include "settings.hpp"
#include "internal/base/file.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// Rows of a query as "a|b|c" lines, read through a fresh outside connection.
std::vector<std::string> query(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::vector<std::string> rows;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

TEST(StoreSchemaTest, CreatingTextsHaveTheirExactLengths) {
  EXPECT_EQ(218u, kNotesSchema.size());
  EXPECT_EQ(523u, kParticipantsSchema.size());
  EXPECT_EQ(220u, kBlockHighlightColorsSchema.size());
  EXPECT_EQ(164u, kWelcomeContentSchema.size());
}

TEST(StoreOpenTest, NewFolderGetsTheWholeSchema) {
  testing::TempDir dir;
  auto store = openAt(dir.path());
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(dir / "notes.db", (*store)->DatabasePath());
  EXPECT_EQ(dir.path(), (*store)->DataDirectory());

  EXPECT_EQ((std::vector<std::string>{"id", "created_at", "updated_at", "title", "body", "is_pinned", "note_date",
                                      "deleted_at"}),
            query((*store)->DatabasePath(), "SELECT name FROM pragma_table_info('notes')"));
  // SQLite keeps each statement as written, less "IF NOT EXISTS" and the ';'.
  const std::map<std::string, std::string> want = {
      {"notes",
       "CREATE TABLE notes (\n\tid TEXT PRIMARY KEY,\n\tcreated_at TEXT NOT NULL,\n\tupdated_at TEXT NOT NULL,\n\t"
       "title TEXT NOT NULL DEFAULT '',\n\tbody TEXT NOT NULL DEFAULT '',\n\tis_pinned INTEGER NOT NULL DEFAULT 0\n"
       ", note_date TEXT NOT NULL DEFAULT '', deleted_at TEXT NOT NULL DEFAULT '')"},
      {"participants",
       "CREATE TABLE participants (\n\tid TEXT PRIMARY KEY,\n\tname TEXT NOT NULL COLLATE NOCASE UNIQUE,\n\t"
       "created_at TEXT NOT NULL\n)"},
      {"note_participants",
       "CREATE TABLE note_participants (\n\tnote_id TEXT NOT NULL,\n\tparticipant_id TEXT NOT NULL,\n\t"
       "PRIMARY KEY (note_id, participant_id),\n\tFOREIGN KEY (note_id) REFERENCES notes(id) ON DELETE CASCADE,\n\t"
       "FOREIGN KEY (participant_id) REFERENCES participants(id) ON DELETE CASCADE\n)"},
      {"idx_note_participants_participant_id",
       "CREATE INDEX idx_note_participants_participant_id ON note_participants(participant_id)"},
      {"block_highlight_colors",
       "CREATE TABLE block_highlight_colors (\n\tid TEXT PRIMARY KEY,\n\tname TEXT NOT NULL,\n\t"
       "background_color TEXT NOT NULL,\n\tcolor TEXT NOT NULL,\n\tsort_order INTEGER NOT NULL DEFAULT 0,\n\t"
       "created_at TEXT NOT NULL\n)"},
      {"welcome_content",
       "CREATE TABLE welcome_content (\n\tlocale TEXT PRIMARY KEY,\n\ttitle TEXT NOT NULL,\n\tlead TEXT NOT NULL,\n\t"
       "body TEXT NOT NULL,\n\tnext_hint TEXT NOT NULL\n)"},
  };
  std::map<std::string, std::string> got;
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((*store)->DatabasePath().c_str(), &db));
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    got[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(want, got);
}

TEST(StoreOpenTest, SecondOpeningChangesNothing) {
  testing::TempDir dir;
  ASSERT_TRUE(openAt(dir.path()));
  const std::string db = dir / "notes.db";
  query(db, "INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n1', 'c', 'u', 'd')");
  const auto schema = query(db, "SELECT sql FROM sqlite_master");
  const auto rows = query(db, "SELECT * FROM notes");
  ASSERT_TRUE(openAt(dir.path()));
  EXPECT_EQ(schema, query(db, "SELECT sql FROM sqlite_master"));
  EXPECT_EQ(rows, query(db, "SELECT * FROM notes"));
}

TEST(StoreOpenTest, OldNotesTableGainsColumnsAndDates) {
  testing::TempDir dir;
  const std::string db = dir / "notes.db";
  query(db, "CREATE TABLE notes (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, body TEXT)");
  query(db, "INSERT INTO notes VALUES ('a', '2020-01-01T00:00:00Z', '2020-01-02T00:00:00Z', 'x')");
  ASSERT_TRUE(openAt(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"id", "created_at", "updated_at", "body", "title", "is_pinned", "note_date",
                                      "deleted_at"}),
            query(db, "SELECT name FROM pragma_table_info('notes')"));
  EXPECT_EQ((std::vector<std::string>{"a||0|2020-01-01T00:00:00Z|"}),
            query(db, "SELECT id, title, is_pinned, note_date, deleted_at FROM notes"));
}

TEST(StoreOpenTest, EmptyNoteDateIsBackfilledAtTheNextOpening) {
  testing::TempDir dir;
  ASSERT_TRUE(openAt(dir.path()));
  const std::string db = dir / "notes.db";
  query(db, "INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n', 'c1', 'u', ''), "
            "('m', 'c2', 'u', 'keep')");
  ASSERT_TRUE(openAt(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"m|keep", "n|c1"}), query(db, "SELECT id, note_date FROM notes ORDER BY id"));
}

TEST(StoreOpenTest, FileThatIsNotADatabaseFailsAndStaysUnchanged) {
  testing::TempDir dir;
  const std::string junk(2048, 'j');
  testing::WriteFile(dir / "notes.db", junk);
  EXPECT_EQ("migrate notes: file is not a database (26)", ErrorText(openAt(dir.path())));
  EXPECT_EQ(junk, testing::ReadFile(dir / "notes.db"));
}

TEST(StoreOpenTest, QuestionMarkAndHashInThePathAreJustCharacters) {
  testing::TempDir dir;
  const std::string odd = dir / "a?mode=ro#x";
  ASSERT_TRUE(file::MakeDirectories(odd));
  auto store = openAt(odd);
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_TRUE(testing::Exists(odd + "/notes.db"));
}

TEST(StoreOpenTest, OpenUsesTheFolderThatTheSettingsName) {
  testing::TempHome home;
  auto store = Store::Open();
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(home.defaultDataDir() + "/notes.db", (*store)->DatabasePath());
  EXPECT_EQ(0700, testing::FileMode(home.defaultDataDir()));

  ASSERT_TRUE(SetDataDirectoryOverride(home.home() + "/custom"));
  store = Store::Open();
  ASSERT_TRUE(store);
  EXPECT_EQ(home.home() + "/custom", (*store)->DataDirectory());

  testing::WriteFile(home.settingsPath(), "[]");
  EXPECT_TRUE(ErrorText(Store::Open()).starts_with("parse settings: "));
}

}  // namespace
}  // namespace quillmere::notes
