/*
 * Tests for the SQLite pool: each fixture test gets a fresh temporary directory holding a pool on
 * one database file, whose table t is created in SetUp before the test body runs. Tests go through
 * the pool's Write, Run, Read, ReadOne and Acquire entry points, plus raw sqlite3 handles where an
 * outside connection is needed. They check the error text, label prefixes and error codes; locking
 * between this process's writers and outside connections; transaction rollback; the parameter
 * limit; and opening a file that is not a database.
 */
#include "sqlite/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/temp_dir.hpp"

namespace quillmere::sqlite {
namespace {

using testing::ErrorText;

// Declares dir before pool so the directory exists when the pool is built from its path and is
// destroyed only after the pool.
class SqliteTest : public ::testing::Test {
 protected:
  // Table t makes both id and name unique, so the tests can provoke each kind of constraint
  // failure on its own.
  void SetUp() override {
    ASSERT_TRUE(pool.Write([](Connection& conn) {
      return conn.Exec("", "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    }));
  }

  // Gives the number of rows changed, which is 1 on success.
  Result<std::int64_t> insert(std::int64_t id, std::string_view name) {
    return pool.Run("", "INSERT INTO t (id, name) VALUES (?, ?)", id, name);
  }

  Result<std::int64_t> count() {
    return pool.ReadOne("count", "SELECT COUNT(*) FROM t", [](const Row& row) { return row.Int(0); });
  }

  testing::TempDir dir;
  Pool pool{dir / "test.db"};
};

// WAL mode is what lets the locked-writer test below still read while another connection holds the
// write lock.
TEST_F(SqliteTest, ConnectionsUseWriteAheadLogging) {
  EXPECT_EQ("wal", *pool.ReadOne("", "PRAGMA journal_mode", [](const Row& row) { return std::string(row.Text(0)); }));
}

// The name clash and the id clash fail different constraints, so each carries its own extended
// code in parentheses.
TEST_F(SqliteTest, ConstraintErrorCarriesMessageAndExtendedCode) {
  ASSERT_TRUE(insert(1, "a"));
  EXPECT_EQ("constraint failed: UNIQUE constraint failed: t.name (2067)", ErrorText(insert(2, "a")));
  EXPECT_EQ("constraint failed: UNIQUE constraint failed: t.id (1555)", ErrorText(insert(1, "b")));
}

// Each case fails at a different stage, showing which label part prefixes which stage: the first
// part is used for prepare and bind, and the second for stepping through rows. Callback errors
// pass through unprefixed, and an empty label adds no prefix.
TEST_F(SqliteTest, FailuresAreNamedAfterTheirLabel) {
  ASSERT_TRUE(insert(1, "a"));
  ASSERT_TRUE(insert(2, "b"));
  const Label label{"read t", "iterate t"};
  // Row 2 fails only when it is read.
  const std::string failsAtRow2 = "SELECT CASE WHEN id = 2 THEN json('x') ELSE name END FROM t ORDER BY id";
  std::vector<std::string> read;
  auto collect = [&](const Row& row) { read.emplace_back(row.Text(0)); };
  auto stop = [](const Row&) -> Result<void> { return Fail("stop"); };
  // Turns Run's row count into Result<void> so the Run case fits in the same cases array.
  auto done = [](const Result<std::int64_t>& ran) -> Result<void> {
    if (!ran) return std::unexpected(ran.error());
    return {};
  };
  // Every call runs while the array is built, in order; the loop below only compares the stored
  // results.
  const struct {
    std::string what;
    Result<void> result;
    std::string error;
  } cases[] = {
      {"prepare", pool.Read(label, "SELECT * FROM missing", collect),
       "read t: SQL logic error: no such table: missing (1)"},
      {"bind", pool.Read(label, "SELECT ?", collect, std::int64_t{1}, std::int64_t{2}),
       "read t: column index out of range (25)"},
      {"row", pool.Read(label, failsAtRow2, collect), "iterate t: SQL logic error: malformed JSON (1)"},
      {"callback", pool.Read(label, "SELECT name FROM t", stop), "stop"},
      {"run", done(pool.Run("insert", "INSERT INTO t (id, name) VALUES (3, 'a')")),
       "insert: constraint failed: UNIQUE constraint failed: t.name (2067)"},
      {"no label", pool.Read("", "SELECT * FROM missing", collect), "SQL logic error: no such table: missing (1)"},
  };
  // Success gives empty text, so any case that unexpectedly succeeded would fail the comparison.
  for (const auto& c : cases) EXPECT_EQ(c.error, ErrorText(c.result)) << c.what;
  EXPECT_EQ(std::vector<std::string>{"a"}, read);  // the row before the failing one

  auto name = [](const Row& row) { return std::string(row.Text(0)); };
  auto none = pool.ReadOne(label, "SELECT name FROM t WHERE id = 9", name);
  EXPECT_EQ("read t: sql: no rows in result set", ErrorText(none));
  EXPECT_EQ(ErrorCode::kNotFound, none.error().code());
  // The OFFSET skips row 1 and stops at row 2's error, which must be kFailed and not kNotFound,
  // even though no row came back.
  EXPECT_EQ(ErrorCode::kFailed, pool.ReadOne(label, failsAtRow2 + " LIMIT 1 OFFSET 1", name).error().code());
  EXPECT_EQ("b", *pool.ReadOne(label, "SELECT name FROM t WHERE id = ?", name, std::int64_t{2}));
}

TEST_F(SqliteTest, RunCountsTheRowsChangedAndAListTakesOneParameterAText) {
  ASSERT_TRUE(insert(1, "a"));
  ASSERT_TRUE(insert(2, "b"));
  ASSERT_TRUE(insert(3, "c"));
  const std::string_view names[] = {"a", "c", "x"};
  // The span expands to one placeholder per element, filling ?2 to ?4 after id's ?1. Of rows a, b
  // and c, only a and c match, so 2 rows change.
  EXPECT_EQ(2, *pool.Run("", "UPDATE t SET name = name || '!' WHERE id > ? AND name IN (?, ?, ?)", std::int64_t{0},
                         std::span<const std::string_view>(names)));
  EXPECT_EQ(0, *pool.Run("", "DELETE FROM t WHERE id = 9"));
  // The update and the no-match delete leave all three rows in place.
  EXPECT_EQ(3, *count());
}

TEST_F(SqliteTest, WriteLockedByAnotherConnectionFailsAtOnceWithBusyText) {
  sqlite3* outside = nullptr;
  // A raw sqlite3 connection sits outside the pool, so the pool's own writer lock cannot queue
  // behind it.
  ASSERT_EQ(SQLITE_OK, sqlite3_open(pool.path().c_str(), &outside));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));

  // The pool reports SQLITE_BUSY at once and appends the code name to the text.
  EXPECT_EQ("database is locked (5) (SQLITE_BUSY)", ErrorText(insert(1, "a")));
  // Readers are not blocked by the writer.
  EXPECT_EQ(0, *count());

  sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(outside);
  // Once the outside transaction ends, the same insert goes through.
  EXPECT_EQ("", ErrorText(insert(1, "a")));
}

// Ids run from t*50 to t*50+49, so 8 threads write 400 distinct rows. Every insert and every
// transaction must succeed, which requires the pool to serialise its own writers.
TEST_F(SqliteTest, ConcurrentWritesOfThisProcessNeverFail) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::int64_t id = t * kPerThread + i;
        if (!insert(id, "n" + std::to_string(id))) ++failures;
        // A transaction in between, as the participants' replacement does.
        auto tx = pool.Write([&](Connection& conn) -> Result<void> {
          auto begun = Transaction::Begin(conn);
          if (!begun) return std::unexpected(begun.error());
          if (auto ran = conn.Exec("", "UPDATE t SET name = name || '' WHERE id = 0"); !ran) return ran;
          return begun->Commit();
        });
        if (!tx) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
}

TEST_F(SqliteTest, PoolsOfOneFileShareTheWriterLock) {
  // A second Pool reaches the same file through a different path string, so it must still share
  // the first pool's writer lock.
  Pool other(dir.path() + "/./test.db");  // the same file, spelt otherwise
  std::atomic<bool> writing{false};
  std::thread first([&] {
    EXPECT_TRUE(pool.Write([&](Connection& conn) -> Result<void> {
      auto tx = Transaction::Begin(conn);
      if (!tx) return std::unexpected(tx.error());
      if (auto ran = conn.Exec("", "INSERT INTO t (id, name) VALUES (1, 'a')"); !ran) return ran;
      // Set only after the insert, so the main thread writes while the first pool's transaction is
      // open, 200 ms before it commits.
      writing = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return tx->Commit();
    }));
  });
  while (!writing) std::this_thread::yield();
  // Must wait for the other pool's commit instead of failing busy the way the outside connection
  // did.
  EXPECT_EQ("", ErrorText(other.Run("", "INSERT INTO t (id, name) VALUES (2, 'b')")));
  first.join();
}

TEST_F(SqliteTest, ConnectionsSetUpWhileOthersCloseNeverFail) {
  // A closing connection holds the file's lock for a moment; a connection
  // being set up meanwhile must not fail for it.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Results are discarded; the writer only keeps write traffic and connection closes going while
    // the other threads open connections.
    for (std::int64_t id = 0; !stop; ++id) (void)insert(id, std::to_string(id));
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Four threads open 800 connections in all.
        if (!Connection::Open(pool.path())) ++failures;  // closed at once
      }
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  writer.join();
  EXPECT_EQ(0, failures.load());
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  ASSERT_TRUE(pool.Write([](Connection& conn) -> Result<void> {
    auto tx = Transaction::Begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // Exec succeeds, but tx leaves scope without Commit, so the insert is rolled back.
    return conn.Exec("", "INSERT INTO t (id, name) VALUES (7, 'gone')");
  }));
  EXPECT_EQ(0, *count());
}

TEST_F(SqliteTest, StatementsTakeAtMost32766Parameters) {
  auto isNull = [](const Row& row) { return row.IsNull(0); };
  // ?32766 is accepted and, being unbound, reads as NULL.
  EXPECT_TRUE(*pool.ReadOne("", "SELECT ?32766", isNull));
  EXPECT_EQ("SQL logic error: variable number must be between ?1 and ?32766 (1)",
            ErrorText(pool.ReadOne("", "SELECT ?32767", isNull)));
}

TEST_F(SqliteTest, ClosedPoolRefusesNewWork) {
  ASSERT_TRUE(pool.Close());
  // Closing the pool makes Acquire return an error instead of a connection.
  EXPECT_EQ("sql: database is closed", ErrorText(pool.Acquire()));
}

TEST(SqliteOpenTest, NotADatabaseFailsAtTheFirstStatementAndStaysUnchanged) {
  testing::TempDir dir;
  const std::string file = dir / "notes.db";
  // 4096 bytes of 'x', which SQLite cannot read as a database header.
  const std::string junk(4096, 'x');
  testing::WriteFile(file, junk);
  // Constructing the pool does not fail; the error surfaces only at Acquire.
  Pool pool(file);
  EXPECT_EQ("file is not a database (26)", ErrorText(pool.Acquire()));
  // The failed open must leave the file's bytes unchanged.
  EXPECT_EQ(junk, testing::ReadFile(file));
}

}  // namespace
}  // namespace quillmere::sqlite
