#pragma once

// A thin owner layer over SQLite's C API: connections, prepared statements,
// a connection pool and a transaction guard. Every failure becomes an Error
// whose text is SQLite's own (see SqliteError).

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../base/error.hpp"

namespace quillmere::sqlite {

// The error text of a single-row read that found no row.
inline constexpr std::string_view kNoRows = "sql: no rows in result set";

// The most parameters one statement takes.
inline constexpr int kMaxParameters = 32766;

// The text of a failed call on db with result code rc: SQLite's description
// of the code, then ": " and the connection's message when that differs,
// then the extended code in parentheses, and " (SQLITE_BUSY)" for the busy
// code. Reads the connection's state at once, before anything else touches it.
Error SqliteError(sqlite3* db, int rc);

// How long opening a connection, and every write of a store being opened,
// waits for a lock that another connection holds (see Connection::Open and
// Pool::SetWriteWait).
inline constexpr std::chrono::milliseconds kLockWait{5000};

// Closes a connection. Closes and connection set-ups of this process take
// turns (see Connection::Open).
struct ConnectionDeleter {
  void operator()(sqlite3* db) const;
};
struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionDeleter>;

// A prepared statement. Parameters are bound by position, starting at 1.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  // Binds a copy of the text.
  Result<void> Bind(int index, std::string_view value) { return bind(index, value, false); }
  Result<void> Bind(int index, std::int64_t value);
  // Binds the values to parameters 1, 2, ... in order; stops at the first
  // failure.
  template <typename... Values>
  Result<void> BindAll(const Values&... values) {
    return bindAll(false, values...);
  }
  // As BindAll, for values that stay valid and unchanged until the
  // statement is reset or destroyed: SQLite reads texts where they are
  // instead of copying them, which counts for large ones.
  template <typename... Values>
  Result<void> BindAllBorrowed(const Values&... values) {
    return bindAll(true, values...);
  }

  // Steps once: true when a row is ready, false when the statement is done.
  [[nodiscard]] Result<bool> Step();
  // Steps to the end, ignoring rows.
  [[nodiscard]] Result<void> Run();
  // Makes the statement ready to run again with no values bound. Fails with
  // the error of the last step, if that failed.
  [[nodiscard]] Result<void> Reset();

  std::string_view ColumnText(int index) const;
  std::int64_t ColumnInt(int index) const;
  bool ColumnIsNull(int index) const;

  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  Result<void> bind(int index, std::string_view value, bool borrowed);
  Result<void> bind(int index, std::int64_t value, bool) { return Bind(index, value); }
  template <typename... Values>
  Result<void> bindAll([[maybe_unused]] bool borrowed, const Values&... values) {
    int index = 0;
    Result<void> bound;
    ((bound = bound ? bind(++index, values, borrowed) : bound), ...);
    return bound;
  }

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt_;
};

class Connection {
 public:
  // Opens path for reading and writing, creating the file when missing, with
  // extended result codes, and switches it to write-ahead logging. The path
  // is a plain file name: "?" and "#" in it carry no meaning.
  //
  // The set-up waits up to kLockWait for a lock held elsewhere: a closing
  // connection holds the database file's lock for a moment, and switching a
  // new database to write-ahead logging needs it alone. Within this process
  // set-ups and closes take turns, so none of them fails because of another.
  // Afterwards the connection waits for no lock.
  [[nodiscard]] static Result<std::unique_ptr<Connection>> Open(const std::string& path);

  // Prepares one statement.
  [[nodiscard]] Result<Statement> Prepare(std::string_view sql);

  // Runs every statement of sql in order, without parameters.
  [[nodiscard]] Result<void> Exec(const std::string& sql);

  // Runs one statement with values bound in order, read where they are
  // without a copy; returns the number of rows it changed.
  template <typename... Values>
  Result<std::int64_t> Change(std::string_view sql, const Values&... values) {
    auto stmt = Prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->BindAllBorrowed(values...); !bound) return std::unexpected(bound.error());
    if (auto ran = stmt->Run(); !ran) return std::unexpected(ran.error());
    return Changes();
  }

  // The first column of a query's first row as a whole number, or none for
  // NULL; "sql: no rows in result set" when there is no row.
  template <typename... Values>
  Result<std::optional<std::int64_t>> QueryInt(std::string_view sql, const Values&... values) {
    auto stmt = Prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->BindAll(values...); !bound) return std::unexpected(bound.error());
    auto row = stmt->Step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return Fail(std::string(kNoRows));
    if (stmt->ColumnIsNull(0)) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(stmt->ColumnInt(0));
  }

  // How long a statement waits for a lock held by another connection;
  // zero: not at all, it fails at once with SQLITE_BUSY.
  void SetLockWait(std::chrono::milliseconds wait) { sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count())); }

  // Closes the connection; on failure the handle stays owned and is closed
  // later by its deleter.
  [[nodiscard]] Result<void> Close();

  // Makes the close leave the write-ahead log alone. A closing connection
  // otherwise tries to take the database file for itself, to fold the log
  // back if it is the last one, and while it tries, other connections of
  // this process fail to begin their statements with SQLITE_BUSY.
  void SkipCheckpointOnClose() { sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

  // Number of rows changed by the last finished statement.
  std::int64_t Changes() const { return sqlite3_changes64(db_.get()); }

  sqlite3* get() const { return db_.get(); }

 private:
  explicit Connection(ConnectionHandle db) : db_(std::move(db)) {}

  ConnectionHandle db_;
};

class Pool;

// A connection taken from a pool for the caller alone; it goes back to the
// pool when the lease ends.
class Lease {
 public:
  Lease(Pool* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = delete;
  ~Lease();

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_.get(); }

 private:
  Pool* pool_;
  std::unique_ptr<Connection> conn_;
};

// Connections to one database file, opened on demand without an upper bound;
// idle ones are kept for reuse, up to kMaxIdle. Safe to use from any thread.
//
// Connections are kept rather than closed after a burst of calls: a
// connection opening or closing while others begin their statements can
// fail them for a moment with SQLITE_BUSY, so the pool opens and closes as
// few as it can.
//
// Writes of this process are serialized by one writer lock per database
// file, shared by every pool of that file (a store being opened and the one
// it replaces), so that they wait for each other instead of failing with
// SQLITE_BUSY. A write lock held by another process fails a write at once,
// unless SetWriteWait says otherwise.
class Pool {
 public:
  explicit Pool(std::string path);
  ~Pool();

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A connection for reading: an idle one or a newly opened one.
  [[nodiscard]] Result<Lease> Acquire();

  // Runs fn with a connection while holding the writer lock. Everything fn
  // does with the connection is one write in the eyes of this process.
  template <typename Fn>
  auto Write(Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
    std::lock_guard<std::mutex> lock(*writer_);
    auto conn = Acquire();
    if (!conn) return std::unexpected(conn.error());
    (*conn)->SetLockWait(std::chrono::milliseconds(writeWaitMs_.load()));
    return fn(**conn);
  }

  // Runs fn in one transaction that takes the database's write lock at its
  // start, under the writer lock: what fn reads stays true until it commits.
  // Committed when fn succeeds; fn's error, or the commit's, otherwise.
  template <typename Fn>
  Result<void> WriteTransaction(Fn&& fn);

  // Connection::Change under the writer lock.
  template <typename... Values>
  Result<std::int64_t> Change(std::string_view sql, const Values&... values) {
    return Write([&](Connection& conn) { return conn.Change(sql, values...); });
  }

  // Connection::QueryInt on a connection for reading.
  template <typename... Values>
  Result<std::optional<std::int64_t>> QueryInt(std::string_view sql, const Values&... values) {
    auto conn = Acquire();
    if (!conn) return std::unexpected(conn.error());
    return (*conn)->QueryInt(sql, values...);
  }

  // How long the writes from now on wait for a write lock that another
  // connection holds: a store waits while it is being opened (two copies of
  // the application starting at once), and not at all afterwards.
  void SetWriteWait(std::chrono::milliseconds wait) { writeWaitMs_ = static_cast<int>(wait.count()); }

  // Closes the idle connections and refuses new ones; leased connections are
  // closed when they come back.
  Result<void> Close();

  const std::string& path() const { return path_; }

 private:
  friend class Lease;
  void release(std::unique_ptr<Connection> conn);

  // Above what the window's workers and the list's readers use at once.
  static constexpr std::size_t kMaxIdle = 64;

  const std::string path_;
  const std::shared_ptr<std::mutex> writer_;  // shared with the other pools of the file
  std::atomic<int> writeWaitMs_{0};
  std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> idle_;  // Guarded by mu_.
  bool closed_ = false;                            // Guarded by mu_.
};

// A deferred transaction on one connection; rolled back when the guard ends
// without a successful Commit.
class Transaction {
 public:
  [[nodiscard]] static Result<Transaction> Begin(Connection& conn);
  // Takes the database's write lock at once ("BEGIN IMMEDIATE").
  [[nodiscard]] static Result<Transaction> BeginImmediate(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  [[nodiscard]] Result<void> Commit();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}

  Connection* conn_;  // null once committed or rolled back
};

template <typename Fn>
Result<void> Pool::WriteTransaction(Fn&& fn) {
  return Write([&](Connection& conn) -> Result<void> {
    auto tx = Transaction::BeginImmediate(conn);
    if (!tx) return std::unexpected(tx.error());
    if (auto done = fn(conn); !done) return done;
    return tx->Commit();
  });
}

}  // namespace quillmere::sqlite
