#pragma once

// A thin owner layer over SQLite's C API: connections, a connection pool and
// a transaction guard. There is one way to run a statement: Run, Read or
// ReadOne on a connection or the pool, which prepare it, bind the values in
// order and run it or read its rows, and name every failure after one label.
// Every failure becomes an Error whose text is SQLite's own (see
// SqliteError). SQLite's own header stays in this library's sources.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmere::sqlite {

// The error text of a single-row read that found no row; its code is
// ErrorCode::kNotFound.
inline constexpr std::string_view kNoRows = "sql: no rows in result set";

// The most parameters one statement takes.
inline constexpr int kMaxParameters = 32766;

// How long opening a connection, and every write of a store being opened,
// waits for a lock that another connection holds (see Connection::Open and
// Pool::SetWriteWait).
inline constexpr std::chrono::milliseconds kLockWait{5000};

// The text of a failed call on db with result code rc: SQLite's description
// of the code, then ": " and the connection's message when that differs,
// then the extended code in parentheses, and " (SQLITE_BUSY)" for the busy
// code. Reads the connection's state at once, before anything else touches it.
Error SqliteError(sqlite3* db, int rc);

// The step a statement's failure is named after: "<run>: <cause>" when the
// statement cannot be prepared, bound or run (or no connection is to be
// had), "<iterate>: <cause>" when reading its rows fails. Both are one name
// unless two are given; an empty name passes the cause unchanged.
struct Label {
  Label(const char* name) : run(name), iterate(name) {}
  Label(std::string_view name) : run(name), iterate(name) {}
  Label(const std::string& name) : run(name), iterate(name) {}
  Label(std::string_view runName, std::string_view iterateName) : run(runName), iterate(iterateName) {}

  std::string_view run;
  std::string_view iterate;
};

// The cause named after step, or unchanged for an empty step.
Error Labelled(std::string_view step, const Error& cause);

// The column of a statement that selects one.
inline constexpr int kOnlyColumn = 0;

// The current row of a statement being read; valid until the next row.
// Texts are views into SQLite's memory, valid as long as the row.
class Row {
 public:
  std::string_view Text(int column) const;
  std::int64_t Int(int column) const;
  bool IsNull(int column) const;

 private:
  friend class Statement;
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  sqlite3_stmt* stmt_;
};

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const;
};

// A prepared statement; made and used only by Connection.
class Statement {
 private:
  friend class Connection;

  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  // Binds the values to parameters 1, 2, ... in order, read where they are
  // without a copy: they outlive the statement's run, which ends before the
  // call that bound them returns. A list of texts takes one parameter for
  // each. Stops at the first failure.
  template <typename... Values>
  Result<void> bindAll(const Values&... values) {
    [[maybe_unused]] int index = 1;
    Result<void> bound;
    ((bound = bound ? bind(index, values) : bound), ...);
    return bound;
  }
  // Bind at index and advance it past what they took.
  Result<void> bind(int& index, std::string_view value);
  Result<void> bind(int& index, std::int64_t value);
  Result<void> bind(int& index, std::span<const std::string_view> values);

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  Row row() const { return Row(stmt_.get()); }

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt_;
};

// Closes a connection. Closes and connection set-ups of this process take
// turns (see Connection::Open).
struct ConnectionDeleter {
  void operator()(sqlite3* db) const;
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionDeleter>;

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

  // Runs one statement with the values (texts and whole numbers) bound in
  // order; returns the number of rows it changed.
  template <typename... Values>
  Result<std::int64_t> Run(Label label, std::string_view sql, const Values&... values) {
    auto stmt = start(label, sql, values...);
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(Labelled(label.run, row.error()));
      if (!*row) return Changes();
    }
  }

  // Calls onRow(const Row&) for every row, in order. onRow returns nothing,
  // or a Result<void> whose error ends the reading and passes up unchanged.
  template <typename OnRow, typename... Values>
  Result<void> Read(Label label, std::string_view sql, OnRow&& onRow, const Values&... values) {
    auto stmt = start(label, sql, values...);
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(Labelled(label.iterate, row.error()));
      if (!*row) return {};
      if constexpr (std::is_void_v<std::invoke_result_t<OnRow&, const Row&>>) {
        onRow(stmt->row());
      } else if (auto done = onRow(stmt->row()); !done) {
        return done;
      }
    }
  }

  // What readRow(const Row&) makes of the first row; fails with kNoRows,
  // named after label.run and with the code ErrorCode::kNotFound, when there
  // is none.
  template <typename ReadRow, typename... Values>
  auto ReadOne(Label label, std::string_view sql, ReadRow&& readRow, const Values&... values)
      -> Result<std::invoke_result_t<ReadRow&, const Row&>> {
    auto stmt = start(label, sql, values...);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(Labelled(label.iterate, row.error()));
    if (!*row) return std::unexpected(Labelled(label.run, Error(std::string(kNoRows), ErrorCode::kNotFound)));
    return readRow(stmt->row());
  }

  // Runs every statement of sql in order, without parameters.
  [[nodiscard]] Result<void> Exec(Label label, std::string_view sql);

  // How long a statement waits for a lock held by another connection;
  // zero: not at all, it fails at once with SQLITE_BUSY.
  void SetLockWait(std::chrono::milliseconds wait);

  // Closes the connection; on failure the handle stays owned and is closed
  // later by its deleter.
  [[nodiscard]] Result<void> Close();

  // Makes the close leave the write-ahead log alone. A closing connection
  // otherwise tries to take the database file for itself, to fold the log
  // back if it is the last one, and while it tries, other connections of
  // this process fail to begin their statements with SQLITE_BUSY.
  void SkipCheckpointOnClose();

  // Number of rows changed by the last finished statement.
  std::int64_t Changes() const;

 private:
  explicit Connection(ConnectionHandle db) : db_(std::move(db)) {}

  // The statement prepared, with the values bound.
  template <typename... Values>
  Result<Statement> start(Label label, std::string_view sql, const Values&... values) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(Labelled(label.run, stmt.error()));
    if (auto bound = stmt->bindAll(values...); !bound) return std::unexpected(Labelled(label.run, bound.error()));
    return stmt;
  }
  Result<Statement> prepare(std::string_view sql);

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

  // Connection::Run under the writer lock.
  template <typename... Values>
  Result<std::int64_t> Run(Label label, std::string_view sql, const Values&... values) {
    return Write([&](Connection& conn) { return conn.Run(label, sql, values...); }, label.run);
  }

  // Connection::Read on a connection for reading.
  template <typename OnRow, typename... Values>
  Result<void> Read(Label label, std::string_view sql, OnRow&& onRow, const Values&... values) {
    auto conn = Acquire();
    if (!conn) return std::unexpected(Labelled(label.run, conn.error()));
    return (*conn)->Read(label, sql, std::forward<OnRow>(onRow), values...);
  }

  // Connection::ReadOne on a connection for reading.
  template <typename ReadRow, typename... Values>
  auto ReadOne(Label label, std::string_view sql, ReadRow&& readRow, const Values&... values)
      -> Result<std::invoke_result_t<ReadRow&, const Row&>> {
    auto conn = Acquire();
    if (!conn) return std::unexpected(Labelled(label.run, conn.error()));
    return (*conn)->ReadOne(label, sql, std::forward<ReadRow>(readRow), values...);
  }

  // Runs fn with a connection while holding the writer lock. Everything fn
  // does with the connection is one write in the eyes of this process. A
  // connection that cannot be had fails named after label.
  template <typename Fn>
  auto Write(Fn&& fn, std::string_view label = {}) -> decltype(fn(std::declval<Connection&>())) {
    std::lock_guard<std::mutex> lock(*writer_);
    auto conn = Acquire();
    if (!conn) return std::unexpected(Labelled(label, conn.error()));
    (*conn)->SetLockWait(std::chrono::milliseconds(writeWaitMs_.load()));
    return fn(**conn);
  }

  // Runs fn in one transaction that takes the database's write lock at its
  // start, under the writer lock: what fn reads stays true until it commits.
  // Committed when fn succeeds; fn's error, or the commit's, otherwise.
  template <typename Fn>
  Result<void> WriteTransaction(Fn&& fn);

  // Runs fill in one such transaction when table (a name of the caller's
  // own, never outside input) holds no row, so that of two copies filling
  // one new database, one fills it. The count fails named "count <table>".
  template <typename Fn>
  Result<void> FillIfEmpty(std::string_view table, Fn&& fill) {
    return WriteTransaction([&](Connection& conn) -> Result<void> {
      const std::string name(table);
      auto count = conn.ReadOne("count " + name, "SELECT COUNT(*) FROM " + name,
                                [](const Row& row) { return row.Int(kOnlyColumn); });
      if (!count) return std::unexpected(count.error());
      if (*count > 0) return {};
      return fill(conn);
    });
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

// A transaction on one connection; rolled back when the guard ends without
// a successful Commit.
class Transaction {
 public:
  // "BEGIN": deferred, the write lock is taken by the first write.
  [[nodiscard]] static Result<Transaction> Begin(Connection& conn);
  // "BEGIN IMMEDIATE": the database's write lock is taken at once.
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
