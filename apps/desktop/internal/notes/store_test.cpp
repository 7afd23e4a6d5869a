#include "notes/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/file.hpp"
#include "testing/store_fixture.hpp"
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

TEST(StoreOpenTest, NewFolderGetsTheWholeSchema) {
  testing::TempDir dir;
  auto store = Store::Open(dir.path());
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
  ASSERT_TRUE(Store::Open(dir.path()));
  const std::string db = dir / "notes.db";
  query(db, "INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n1', 'c', 'u', 'd')");
  const auto schema = query(db, "SELECT sql FROM sqlite_master");
  const auto rows = query(db, "SELECT * FROM notes");
  ASSERT_TRUE(Store::Open(dir.path()));
  EXPECT_EQ(schema, query(db, "SELECT sql FROM sqlite_master"));
  EXPECT_EQ(rows, query(db, "SELECT * FROM notes"));
}

TEST(StoreOpenTest, OldNotesTableGainsColumnsAndDates) {
  testing::TempDir dir;
  const std::string db = dir / "notes.db";
  query(db, "CREATE TABLE notes (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, body TEXT)");
  query(db, "INSERT INTO notes VALUES ('a', '2020-01-01T00:00:00Z', '2020-01-02T00:00:00Z', 'x')");
  ASSERT_TRUE(Store::Open(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"id", "created_at", "updated_at", "body", "title", "is_pinned", "note_date",
                                      "deleted_at"}),
            query(db, "SELECT name FROM pragma_table_info('notes')"));
  EXPECT_EQ((std::vector<std::string>{"a||0|2020-01-01T00:00:00Z|"}),
            query(db, "SELECT id, title, is_pinned, note_date, deleted_at FROM notes"));
}

TEST(StoreOpenTest, EmptyNoteDateIsBackfilledAtTheNextOpening) {
  testing::TempDir dir;
  ASSERT_TRUE(Store::Open(dir.path()));
  const std::string db = dir / "notes.db";
  query(db, "INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n', 'c1', 'u', ''), "
            "('m', 'c2', 'u', 'keep')");
  ASSERT_TRUE(Store::Open(dir.path()));
  EXPECT_EQ((std::vector<std::string>{"m|keep", "n|c1"}), query(db, "SELECT id, note_date FROM notes ORDER BY id"));
}

TEST(StoreOpenTest, FileThatIsNotADatabaseFailsAndStaysUnchanged) {
  testing::TempDir dir;
  const std::string junk(2048, 'j');
  testing::WriteFile(dir / "notes.db", junk);
  EXPECT_EQ("migrate notes: file is not a database (26)", ErrorText(Store::Open(dir.path())));
  EXPECT_EQ(junk, testing::ReadFile(dir / "notes.db"));
}

TEST(StoreOpenTest, QuestionMarkAndHashInThePathAreJustCharacters) {
  testing::TempDir dir;
  const std::string odd = dir / "a?mode=ro#x";
  ASSERT_TRUE(file::MakeDirectories(odd));
  auto store = Store::Open(odd);
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_TRUE(testing::Exists(odd + "/notes.db"));
}

TEST(StoreOpenTest, OpeningWaitsForAWriteLockHeldElsewhere) {
  testing::TempDir dir;
  ASSERT_TRUE(Store::Open(dir.path()));  // the database exists
  sqlite3* outside = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir / "notes.db").c_str(), &outside));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  auto store = Store::Open(dir.path());
  release.join();
  sqlite3_close(outside);
  EXPECT_TRUE(store) << store.error().text();
}


class NoteStoreTest : public testing::StoreTest {
 protected:
  Note create() {
    auto note = store->Create();
    EXPECT_TRUE(note) << note.error().text();
    return note ? *note : Note{};
  }

  // The note's row as "title|body|is_pinned|note_date|deleted_at|updated_at".
  std::string row(const std::string& id) {
    auto rows = query(store->DatabasePath(),
                      "SELECT title, body, is_pinned, note_date, deleted_at, updated_at FROM notes WHERE id = '" + id +
                          "'");
    return rows.empty() ? "" : rows[0];
  }

  std::string updatedAt(const std::string& id) {
    auto rows = query(store->DatabasePath(), "SELECT updated_at FROM notes WHERE id = '" + id + "'");
    return rows.empty() ? "" : rows[0];
  }
};

TEST_F(NoteStoreTest, CreateGivesAnEmptyNoteThatGetReadsBack) {
  const Note a = create();
  const Note b = create();
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(36u, a.id.size());
  EXPECT_EQ(a.createdAt, a.noteDate);
  EXPECT_EQ(a.createdAt, a.updatedAt);
  EXPECT_EQ("", a.title);
  EXPECT_EQ("", a.body);
  EXPECT_FALSE(a.isPinned);
  EXPECT_TRUE(a.participants.empty());

  auto got = store->Get(a.id);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(a, *got);
  EXPECT_EQ("||0|" + a.createdAt + "||" + a.createdAt, row(a.id));
}

TEST_F(NoteStoreTest, TitleAndBodyAreStoredByteForByte) {
  const Note note = create();
  const std::string values[] = {"  spaced title\t", "not { json", "", "ünï\ncode", "{\"root\":{}}"};
  for (const std::string& v : values) {
    ASSERT_TRUE(store->SaveTitle(note.id, v)) << v;
    ASSERT_TRUE(store->SaveBody(note.id, v)) << v;
    auto got = store->Get(note.id);
    ASSERT_TRUE(got);
    EXPECT_EQ(v, got->title);
    EXPECT_EQ(v, got->body);
  }
}

TEST_F(NoteStoreTest, EverySuccessfulSaveMovesUpdatedAt) {
  const Note note = create();
  std::string last = note.updatedAt;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(store->SaveTitle(note.id, "same"));
    const std::string now = updatedAt(note.id);
    EXPECT_NE(last, now);
    last = now;
  }
}

TEST_F(NoteStoreTest, SaveDateStoresUtcAndRefusesBadDatesWithoutChange) {
  const Note note = create();
  const struct {
    std::string in, stored;
  } good[] = {
      {"  2024-05-01T10:30 ", "2024-05-01T10:30:00Z"},
      {"2024-05-01T10:30:00+02:00", "2024-05-01T08:30:00Z"},
      {"2024-05-01T10:30:00.120000Z", "2024-05-01T10:30:00.12Z"},
      {"2024-05-01T10:30:00.5", "2024-05-01T10:30:00.5Z"},
  };
  for (const auto& c : good) {
    ASSERT_TRUE(store->SaveDate(note.id, c.in)) << "input: " << c.in;
    EXPECT_EQ(c.stored, store->Get(note.id)->noteDate) << "input: " << c.in;
  }

  const std::string before = row(note.id);
  const struct {
    std::string in, error;
  } bad[] = {
      {"", "note date is empty"},
      {"   ", "note date is empty"},
      {" yesterday ", R"(invalid note date "yesterday")"},
      {"2023-02-29T10:00", R"(invalid note date "2023-02-29T10:00")"},
      {"2024-05-01T10:30Z", R"(invalid note date "2024-05-01T10:30Z")"},
  };
  for (const auto& c : bad) EXPECT_EQ(c.error, ErrorText(store->SaveDate(note.id, c.in))) << "input: " << c.in;
  // A bad date is refused before the note is looked at.
  EXPECT_EQ("note date is empty", ErrorText(store->SaveDate("no such note", "")));
  EXPECT_EQ(before, row(note.id));
}

TEST_F(NoteStoreTest, NoteInTheTrashRefusesEveryChangeButRestore) {
  const Note note = create();
  ASSERT_TRUE(store->SaveTitle(note.id, "kept"));
  ASSERT_TRUE(store->SetPinned(note.id, true));
  ASSERT_TRUE(store->MoveToTrash(note.id));
  const std::string before = row(note.id);
  EXPECT_TRUE(before.starts_with("kept||0|"));  // unpinned by the move

  EXPECT_EQ("note not found", ErrorText(store->SaveBody(note.id, "x")));
  EXPECT_EQ("note not found", ErrorText(store->SaveTitle(note.id, "x")));
  EXPECT_EQ("note not found", ErrorText(store->SaveDate(note.id, "2024-01-01T00:00")));
  EXPECT_EQ("note not found", ErrorText(store->SetPinned(note.id, true)));
  EXPECT_EQ("note not found", ErrorText(store->MoveToTrash(note.id)));
  EXPECT_EQ("note not found", ErrorText(store->SetNoteParticipants(note.id, {"Anna"})));
  EXPECT_EQ(before, row(note.id));

  auto got = store->Get(note.id);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ("kept", got->title);

  auto restored = store->RestoreFromTrash(note.id);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ("kept", restored->title);
  EXPECT_FALSE(restored->isPinned);
  EXPECT_EQ("note not found", ErrorText(store->RestoreFromTrash(note.id)));
  EXPECT_TRUE(store->SaveBody(note.id, "editable again"));
}

TEST_F(NoteStoreTest, UnknownIdFailsEveryOperation) {
  create();
  for (const std::string id : {"no such note", "", " "}) {
    EXPECT_EQ("note not found", ErrorText(store->Get(id))) << "id: '" << id << "'";
    EXPECT_EQ("note not found", ErrorText(store->SaveBody(id, "x")));
    EXPECT_EQ("note not found", ErrorText(store->SaveTitle(id, "x")));
    EXPECT_EQ("note not found", ErrorText(store->SaveDate(id, "2024-01-01T00:00")));
    EXPECT_EQ("note not found", ErrorText(store->SetPinned(id, false)));
    EXPECT_EQ("note not found", ErrorText(store->MoveToTrash(id)));
    EXPECT_EQ("note not found", ErrorText(store->RestoreFromTrash(id)));
    EXPECT_EQ("note not found", ErrorText(store->SetNoteParticipants(id, {})));
  }
}

TEST_F(NoteStoreTest, PinReturnsTheNoteAsStored) {
  const Note note = create();
  ASSERT_TRUE(store->SetNoteParticipants(note.id, {"Bob"}));
  auto pinned = store->SetPinned(note.id, true);
  ASSERT_TRUE(pinned) << pinned.error().text();
  EXPECT_TRUE(pinned->isPinned);
  EXPECT_EQ(std::vector<std::string>{"Bob"}, pinned->participants);
  EXPECT_NE(note.updatedAt, pinned->updatedAt);
  EXPECT_FALSE(store->SetPinned(note.id, false)->isPinned);
}

TEST_F(NoteStoreTest, CountsFollowPinTrashAndRestore) {
  auto counts = [&] {
    auto c = store->NavCounts();
    EXPECT_TRUE(c) << c.error().text();
    return c ? *c : NavCounts{-1, -1, -1};
  };
  EXPECT_EQ((NavCounts{0, 0, 0}), counts());
  const Note a = create();
  create();
  ASSERT_TRUE(store->SetPinned(a.id, true));
  EXPECT_EQ((NavCounts{2, 1, 0}), counts());
  ASSERT_TRUE(store->MoveToTrash(a.id));
  EXPECT_EQ((NavCounts{1, 0, 1}), counts());
  ASSERT_TRUE(store->RestoreFromTrash(a.id));
  EXPECT_EQ((NavCounts{2, 0, 0}), counts());  // back unpinned
}

TEST_F(NoteStoreTest, BlankNoteDateReadsAsCreationTime) {
  const Note note = create();
  query(store->DatabasePath(), "UPDATE notes SET note_date = '  ', created_at = 'c' WHERE id = '" + note.id + "'");
  EXPECT_EQ("c", store->Get(note.id)->noteDate);
}

TEST_F(NoteStoreTest, WriteLockedElsewhereFailsWithTheStepsText) {
  const Note note = create();
  sqlite3* outside = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(store->DatabasePath().c_str(), &outside));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  const std::string busy = ": database is locked (5) (SQLITE_BUSY)";
  EXPECT_EQ("insert note" + busy, ErrorText(store->Create()));
  EXPECT_EQ("update note body" + busy, ErrorText(store->SaveBody(note.id, "x")));
  EXPECT_EQ("update note title" + busy, ErrorText(store->SaveTitle(note.id, "x")));
  EXPECT_EQ("update note date" + busy, ErrorText(store->SaveDate(note.id, "2024-01-01T00:00")));
  EXPECT_EQ("update pin" + busy, ErrorText(store->SetPinned(note.id, true)));
  EXPECT_EQ("move note to trash" + busy, ErrorText(store->MoveToTrash(note.id)));
  EXPECT_EQ("restore note" + busy, ErrorText(store->RestoreFromTrash(note.id)));
  EXPECT_EQ("clear note participants" + busy, ErrorText(store->SetNoteParticipants(note.id, {"Anna"})));
  // Reads go on.
  EXPECT_TRUE(store->Get(note.id));
  EXPECT_TRUE(store->NavCounts());
  sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(outside);
}

TEST_F(NoteStoreTest, ConcurrentSavesOfOneNoteNeverFail) {
  const Note note = create();
  constexpr int kThreadsPerField = 4;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::mutex mu;
  std::string firstFailure;
  auto check = [&](const Result<void>& r) {
    if (r) return;
    std::lock_guard<std::mutex> lock(mu);
    if (failures++ == 0) firstFailure = r.error().text();
  };
  auto text = [](std::string_view field, int t, int k) { return fmt::format("{}-{}-{}", field, t, k); };
  auto date = [](int t, int k) { return fmt::format("2024-05-{:02}T10:{:02}:00", t + 1, k); };
  auto names = [](int t, int k) {
    return std::vector<std::string>{fmt::format("amy {} {}", t, k), fmt::format("Zed {} {}", t, k)};
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerField; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds; ++k) check(store->SaveTitle(note.id, text("title", t, k)));
    });
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds; ++k) check(store->SaveBody(note.id, text("body", t, k)));
    });
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds; ++k) check(store->SaveDate(note.id, date(t, k)));
    });
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds; ++k) check(store->SetNoteParticipants(note.id, names(t, k)));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load()) << firstFailure;

  std::set<std::string> titles, bodies, dates;
  std::set<std::vector<std::string>> nameSets;
  for (int t = 0; t < kThreadsPerField; ++t) {
    for (int k = 0; k < kRounds; ++k) {
      titles.insert(text("title", t, k));
      bodies.insert(text("body", t, k));
      dates.insert(date(t, k) + "Z");
      nameSets.insert(names(t, k));
    }
  }
  auto got = store->Get(note.id);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_TRUE(titles.contains(got->title)) << got->title;
  EXPECT_TRUE(bodies.contains(got->body)) << got->body;
  EXPECT_TRUE(dates.contains(got->noteDate)) << got->noteDate;
  EXPECT_TRUE(nameSets.contains(got->participants)) << ::testing::PrintToString(got->participants);
}

}  // namespace
}  // namespace quillmere::notes
