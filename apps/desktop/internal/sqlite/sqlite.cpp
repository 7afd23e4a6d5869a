#include "sqlite/sqlite.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <thread>

namespace quillmere::sqlite {
namespace {

// Taken while a connection is set up or closed. A closing connection holds
// the database file's lock for a moment while it checks whether it is the
// last one, and a connection being set up needs that lock shared; taking
// turns keeps the one from failing the other.
std::mutex& connectionsMutex() {
  static std::mutex mu;
  return mu;
}

// The writer lock of a database file, shared by every pool of the file in
// this process. The file is named by its folder's real path, so that two
// spellings of one folder share the lock.
std::shared_ptr<std::mutex> writerLockFor(const std::string& path) {
  static std::mutex registryMu;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::string key = path;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    if (char* dir = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr)) {
      key = std::string(dir) + path.substr(slash);
      std::free(dir);
    }
  }
  std::lock_guard<std::mutex> lock(registryMu);
  for (auto it = registry.begin(); it != registry.end();) {
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  }
  auto& entry = registry[key];
  auto writer = entry.lock();
  if (!writer) {
    writer = std::make_shared<std::mutex>();
    entry = writer;
  }
  return writer;
}

}  // namespace

void ConnectionDeleter::operator()(sqlite3* db) const {
  std::lock_guard<std::mutex> lock(connectionsMutex());
  sqlite3_close_v2(db);
}

Error SqliteError(sqlite3* db, int rc) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const int code = (extended & 0xFF) == (rc & 0xFF) ? extended : rc;
  std::string text = sqlite3_errstr(code);
  if (db != nullptr) {
    const std::string_view message = sqlite3_errmsg(db);
    if (!message.empty() && message != text) {
      text.append(": ").append(message);
    }
  }
  text += fmt::format(" ({})", code);
  if ((code & 0xFF) == SQLITE_BUSY) text += " (SQLITE_BUSY)";
  return Error(std::move(text));
}

Error Labelled(std::string_view step, const Error& cause) {
  if (step.empty()) return cause;
  return Wrap(step, cause).error();
}

std::string_view Row::Text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (data == nullptr) return {};
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::int64_t Row::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Row::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

void StatementDeleter::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Result<void> Statement::bind(int& index, std::string_view value) {
  const int rc = sqlite3_bind_text64(stmt_.get(), index++, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(SqliteError(db_, rc));
  return {};
}

Result<void> Statement::bind(int& index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_.get(), index++, value);
  if (rc != SQLITE_OK) return std::unexpected(SqliteError(db_, rc));
  return {};
}

Result<void> Statement::bind(int& index, std::span<const std::string_view> values) {
  for (std::string_view value : values) {
    if (auto bound = bind(index, value); !bound) return bound;
  }
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(SqliteError(db_, rc));
}

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& path) {
  // Declared before the lock: a failed connection is closed after the lock
  // is let go, as closing takes it too.
  std::unique_ptr<Connection> conn;
  std::optional<Error> failed;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex());
    // SQLite counts every allocation under one process-wide lock unless told
    // not to, which makes the list's readers on several threads wait for
    // each other. It can be told only before it starts; should anything have
    // started it already, the call fails and changes nothing.
    static std::once_flag configured;
    std::call_once(configured, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    conn.reset(new Connection(ConnectionHandle(raw)));  // a failed open still hands out a handle to close
    if (rc != SQLITE_OK) {
      failed = SqliteError(raw, rc);
    } else {
      sqlite3_extended_result_codes(raw, 1);
      // Callers split longer parameter lists; keep every build to the same limit.
      sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, kMaxParameters);
      conn->SetLockWait(kLockWait);
      // Two connections switching a new database to write-ahead logging at
      // once would each wait for the other, so SQLite fails one at once
      // rather than waiting; that one tries again.
      const auto deadline = std::chrono::steady_clock::now() + kLockWait;
      for (;;) {
        auto wal = conn->Exec("", "PRAGMA journal_mode(WAL)");
        if (wal) break;
        if ((sqlite3_errcode(raw) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
          failed = wal.error();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      conn->SetLockWait(std::chrono::milliseconds(0));
    }
  }
  if (failed) return std::unexpected(*failed);
  return conn;
}

void Connection::SetLockWait(std::chrono::milliseconds wait) {
  sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
}

void Connection::SkipCheckpointOnClose() { sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

std::int64_t Connection::Changes() const { return sqlite3_changes64(db_.get()); }

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  Statement statement(db_.get(), stmt);
  if (rc != SQLITE_OK) return std::unexpected(SqliteError(db_.get(), rc));
  return statement;
}

Result<void> Connection::Exec(Label label, std::string_view sql) {
  const char* tail = sql.data();
  const char* end = tail + sql.size();
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), tail, static_cast<int>(end - tail), &raw, &tail);
    Statement stmt(db_.get(), raw);
    if (rc != SQLITE_OK) return std::unexpected(Labelled(label.run, SqliteError(db_.get(), rc)));
    if (raw == nullptr) continue;  // white space or a comment
    for (;;) {
      auto row = stmt.step();
      if (!row) return std::unexpected(Labelled(label.run, row.error()));
      if (!*row) break;
    }
  }
  return {};
}

Result<void> Connection::Close() {
  std::lock_guard<std::mutex> lock(connectionsMutex());
  const int rc = sqlite3_close(db_.get());
  if (rc != SQLITE_OK) return std::unexpected(SqliteError(db_.get(), rc));
  (void)db_.release();
  return {};
}

Lease::~Lease() {
  if (conn_) pool_->release(std::move(conn_));
}

Pool::Pool(std::string path) : path_(std::move(path)), writer_(writerLockFor(path_)) {}

Pool::~Pool() { (void)Close(); }

Result<Lease> Pool::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return Fail("sql: database is closed");
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
  }
  auto conn = Connection::Open(path_);
  if (!conn) return std::unexpected(conn.error());
  return Lease(this, std::move(*conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
  std::unique_ptr<Connection> surplus;
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) {
    surplus = std::move(conn);  // closed after the lock is released
  } else if (idle_.size() >= kMaxIdle) {
    // Others are still open; the log is folded back when the pool closes.
    conn->SkipCheckpointOnClose();
    surplus = std::move(conn);
  } else {
    idle_.push_back(std::move(conn));
  }
}

Result<void> Pool::Close() {
  std::vector<std::unique_ptr<Connection>> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    idle.swap(idle_);
  }
  Result<void> result;
  for (auto& conn : idle) {
    if (auto closed = conn->Close(); !closed && result) result = closed;
  }
  return result;
}

Result<Transaction> Transaction::Begin(Connection& conn) {
  if (auto begun = conn.Exec("", "BEGIN"); !begun) return std::unexpected(begun.error());
  return Transaction(&conn);
}

Result<Transaction> Transaction::BeginImmediate(Connection& conn) {
  if (auto begun = conn.Exec("", "BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  return Transaction(&conn);
}

Transaction::~Transaction() {
  if (conn_ != nullptr) (void)conn_->Exec("", "ROLLBACK");
}

Result<void> Transaction::Commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (auto committed = conn->Exec("", "COMMIT"); !committed) {
    (void)conn->Exec("", "ROLLBACK");
    return committed;
  }
  return {};
}

}  // namespace quillmere::sqlite
