#include "sqlite/sqlite.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/temp_dir.hpp"

namespace quillmere::sqlite {
namespace {

using testing::ErrorText;

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pool.Write([](Connection& conn) {
      return conn.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    }));
  }

  Result<void> insert(std::int64_t id, std::string_view name) {
    return pool.Write([&](Connection& conn) -> Result<void> {
      auto stmt = conn.Prepare("INSERT INTO t (id, name) VALUES (?, ?)");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = stmt->Bind(1, id); !b) return b;
      if (auto b = stmt->Bind(2, name); !b) return b;
      return stmt->Run();
    });
  }

  testing::TempDir dir;
  Pool pool{dir / "test.db"};
};

TEST_F(SqliteTest, ConnectionsUseWriteAheadLogging) {
  auto conn = pool.Acquire();
  ASSERT_TRUE(conn);
  auto stmt = (*conn)->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->Step());
  EXPECT_EQ("wal", stmt->ColumnText(0));
}

TEST_F(SqliteTest, ConstraintErrorCarriesMessageAndExtendedCode) {
  ASSERT_TRUE(insert(1, "a"));
  EXPECT_EQ("constraint failed: UNIQUE constraint failed: t.name (2067)", ErrorText(insert(2, "a")));
  EXPECT_EQ("constraint failed: UNIQUE constraint failed: t.id (1555)", ErrorText(insert(1, "b")));
}

TEST_F(SqliteTest, ResetStatementRunsAgainWithoutItsValues) {
  ASSERT_TRUE(pool.Write([](Connection& conn) -> Result<void> {
    auto stmt = conn.Prepare("INSERT INTO t (id, name) VALUES (?, ?)");
    if (!stmt) return std::unexpected(stmt.error());
    for (std::int64_t id : {1, 2}) {
      if (auto b = stmt->BindAll(id, std::to_string(id)); !b) return b;
      if (auto ran = stmt->Run(); !ran) return ran;
      if (auto reset = stmt->Reset(); !reset) return reset;
    }
    // No value is bound any more, so the name is NULL; the reset reports
    // the failed step again.
    EXPECT_EQ("constraint failed: NOT NULL constraint failed: t.name (1299)", ErrorText(stmt->Run()));
    EXPECT_EQ("constraint failed: NOT NULL constraint failed: t.name (1299)", ErrorText(stmt->Reset()));
    return {};
  }));
  EXPECT_EQ(std::optional<std::int64_t>(2), *pool.QueryInt("SELECT COUNT(*) FROM t"));
}

TEST_F(SqliteTest, PrepareErrorNamesTheProblem) {
  auto conn = pool.Acquire();
  ASSERT_TRUE(conn);
  EXPECT_EQ("SQL logic error: no such table: missing (1)", ErrorText((*conn)->Prepare("SELECT * FROM missing")));
}

TEST_F(SqliteTest, WriteLockedByAnotherConnectionFailsAtOnceWithBusyText) {
  sqlite3* outside = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(pool.path().c_str(), &outside));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));

  EXPECT_EQ("database is locked (5) (SQLITE_BUSY)", ErrorText(insert(1, "a")));
  // Readers are not blocked by the writer.
  auto conn = pool.Acquire();
  ASSERT_TRUE(conn);
  auto stmt = (*conn)->Prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(stmt);
  EXPECT_TRUE(*stmt->Step());

  sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(outside);
  EXPECT_EQ("", ErrorText(insert(1, "a")));
}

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
          if (auto ran = conn.Exec("UPDATE t SET name = name || '' WHERE id = 0"); !ran) return ran;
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
  Pool other(dir.path() + "/./test.db");  // the same file, spelt otherwise
  std::atomic<bool> writing{false};
  std::thread first([&] {
    EXPECT_TRUE(pool.Write([&](Connection& conn) -> Result<void> {
      auto tx = Transaction::Begin(conn);
      if (!tx) return std::unexpected(tx.error());
      if (auto ran = conn.Exec("INSERT INTO t (id, name) VALUES (1, 'a')"); !ran) return ran;
      writing = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return tx->Commit();
    }));
  });
  while (!writing) std::this_thread::yield();
  EXPECT_EQ("", ErrorText(other.Change("INSERT INTO t (id, name) VALUES (2, 'b')")));
  first.join();
}

TEST_F(SqliteTest, ConnectionsSetUpWhileOthersCloseNeverFail) {
  // A closing connection holds the file's lock for a moment; a connection
  // being set up meanwhile must not fail for it.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (std::int64_t id = 0; !stop; ++id) (void)insert(id, std::to_string(id));
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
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
    return conn.Exec("INSERT INTO t (id, name) VALUES (7, 'gone')");
  }));
  auto conn = pool.Acquire();
  ASSERT_TRUE(conn);
  auto stmt = (*conn)->Prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(stmt && *stmt->Step());
  EXPECT_EQ(0, stmt->ColumnInt(0));
}

TEST_F(SqliteTest, StatementsTakeAtMost32766Parameters) {
  auto conn = pool.Acquire();
  ASSERT_TRUE(conn);
  EXPECT_TRUE((*conn)->Prepare("SELECT ?32766"));
  EXPECT_EQ("SQL logic error: variable number must be between ?1 and ?32766 (1)",
            ErrorText((*conn)->Prepare("SELECT ?32767")));
}

TEST_F(SqliteTest, ClosedPoolRefusesNewWork) {
  ASSERT_TRUE(pool.Close());
  EXPECT_EQ("sql: database is closed", ErrorText(pool.Acquire()));
}

TEST(SqliteOpenTest, NotADatabaseFailsAtTheFirstStatementAndStaysUnchanged) {
  testing::TempDir dir;
  const std::string file = dir / "notes.db";
  const std::string junk(4096, 'x');
  testing::WriteFile(file, junk);
  Pool pool(file);
  EXPECT_EQ("file is not a database (26)", ErrorText(pool.Acquire()));
  EXPECT_EQ(junk, testing::ReadFile(file));
}

}  // namespace
}  // namespace quillmere::sqlite
