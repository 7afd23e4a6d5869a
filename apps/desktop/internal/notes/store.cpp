#include "store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <thread>

#include "../base/clock.hpp"
#include "../base/path.hpp"
#include "../base/uuid.hpp"
#include "dates.hpp"
#include "participants.hpp"
#include "plaintext.hpp"
#include "search.hpp"
#include "settings.hpp"
#include "../base/text.hpp"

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

// The order of the list: SQLite's datetime() of the note's time, or none
// when datetime() cannot read that time.
struct SortKey {
  std::string time;
  bool readable = false;
};

struct ListRow {
  std::string id;
  std::string noteDate;
  std::string createdAt;
  std::string title;
  std::string body;
  bool isPinned = false;
  SortKey key;
};

// The values of one row, where they are: in the statement's current row or
// in a ListRow.
struct RowView {
  std::string_view id;
  std::string_view noteDate;
  std::string_view createdAt;
  std::string_view title;
  std::string_view body;
  bool isPinned = false;
  std::string_view time;  // of the sort key
  bool timeReadable = false;
};

RowView viewOf(const sqlite::Statement& stmt) {
  return {stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnText(2), stmt.ColumnText(3),
          stmt.ColumnText(4), stmt.ColumnInt(5) != 0, stmt.ColumnText(6), !stmt.ColumnIsNull(6)};
}

RowView viewOf(const ListRow& row) {
  return {row.id, row.noteDate, row.createdAt, row.title, row.body, row.isPinned, row.key.time, row.key.readable};
}

// Copies the statement's current row into row, reusing the room its strings
// already have.
void readRow(const RowView& view, ListRow& row) {
  row.id.assign(view.id);
  row.noteDate.assign(view.noteDate);
  row.createdAt.assign(view.createdAt);
  row.title.assign(view.title);
  row.body.assign(view.body);
  row.isPinned = view.isPinned;
  row.key.time.assign(view.time);
  row.key.readable = view.timeReadable;
}

// A row as far as it can be built before the participant names are known.
struct ReducedRow {
  ListItem item;
  SortKey key;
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

ReducedRow reduceRow(const RowView& row, const SearchQuery& query, std::size_t queryLength, bool trashed) {
  ReducedRow reduced;
  const std::string plain = BodyPlainText(row.body);
  ListItem& item = reduced.item;
  item.id = row.id;
  item.title = displayListTitle(row.title, plain);
  item.noteDate = effectiveNoteDate(row.noteDate, row.createdAt);
  item.lineCount = plain.empty() ? 0 : countLines(plain);
  item.isPinned = row.isPinned;
  item.isTrashed = trashed;
  reduced.key = {std::string(row.time), row.timeReadable};
  if (!query.blank()) reduced.matched = textMatchesQuery(row.title, plain, "", query);
  if (query.blank() || !reduced.matched) {
    // Where title, LF, text, LF hold no match, neither does the shown title
    // (the trimmed title or a line of the text) nor the text, each a stretch
    // of it; the preview is then the start of the text, as for no query.
    item.preview = truncateRunes(plain, kPreviewLength);
  } else {
    item.preview = previewForList(row.title, plain, query);
  }
  if (!reduced.matched) reduced.tail = lastCharacters({row.title, "\n", plain, "\n"}, queryLength - 1);
  return reduced;
}

// Builds the rows of a list on worker threads while the caller goes on
// reading: the plain text of the bodies is most of a list's work, and each
// row is independent of the others. The participant names are fetched on a
// thread of their own, a piece of ids at a time, so that little of either
// is left when the last row has been read.
class RowReducer {
 public:
  RowReducer(const Store& store, const SearchQuery& query, bool trashed)
      : store_(store), query_(query), queryLength_(text::CodePointCount(query.trimmed())), trashed_(trashed) {}

  ~RowReducer() { stopThreads(); }

  // Takes the statement's current row.
  void Add(const sqlite::Statement& stmt) {
    const RowView view = viewOf(stmt);
    if (view.body.size() >= kLargeBody) {
      // Reduced here from where SQLite holds it: a copy would cost as much
      // memory and time as the reading itself. The rows before it go first,
      // so the order stays.
      if (batch_.count > 0) submitBatch();
      ReducedRow reduced = reduceRow(view, query_, queryLength_, trashed_);
      std::lock_guard<std::mutex> lock(mu_);
      done_.emplace_back().push_back(std::move(reduced));
    } else {
      if (batch_.rows.size() == batch_.count) batch_.rows.emplace_back();
      readRow(view, batch_.rows[batch_.count]);
      ++batch_.count;
      if (batch_.count == kBatchSize) submitBatch();
    }
    ids_.emplace_back(view.id);
    if (ids_.size() == kIdsPerPiece) submitIds();
  }

  struct Built {
    std::vector<ReducedRow> rows;
    // The names of every row's note, a map per kIdsPerPiece rows.
    std::vector<ParticipantsByNote> names;

    std::vector<std::string>& namesOf(std::size_t row) {
      auto& piece = names[row / kIdsPerPiece];
      return piece[rows[row].item.id];
    }
  };

  // Every row reduced in the order added, and the names of all; or the
  // first error of fetching the names.
  Result<Built> Finish() {
    if (namesThread_.joinable()) {
      if (!ids_.empty()) submitIds();
    } else {
      // Too few rows for a thread: the names are fetched here.
      std::lock_guard<std::mutex> lock(mu_);
      names_.push_back(participantsByNoteIDs(store_, ids_));
    }
    std::vector<ReducedRow> last;
    last.reserve(batch_.count);
    for (std::size_t i = 0; i < batch_.count; ++i) {
      last.push_back(reduceRow(viewOf(batch_.rows[i]), query_, queryLength_, trashed_));
    }
    stopThreads();

    Built built;
    for (auto& names : names_) {
      if (!names) return std::unexpected(names.error());
      built.names.push_back(std::move(*names));
    }
    std::size_t total = last.size();
    for (const auto& done : done_) total += done.size();
    built.rows.reserve(total);
    for (auto& done : done_) std::move(done.begin(), done.end(), std::back_inserter(built.rows));
    std::move(last.begin(), last.end(), std::back_inserter(built.rows));
    return built;
  }

 private:
  static constexpr std::size_t kBatchSize = 64;
  static constexpr std::size_t kLargeBody = 1 << 20;
  // Small enough that the names of the last piece come soon after the last
  // row; large enough that a statement carries many ids.
  static constexpr std::size_t kIdsPerPiece = 1024;

  // Rows read and waiting to be reduced. The strings keep their room when a
  // batch comes back for reuse, so reading allocates little once the first
  // batches are made.
  struct Batch {
    std::vector<ListRow> rows;
    std::size_t count = 0;  // rows in use
  };

  struct Work {
    std::size_t index;
    Batch batch;
  };

  void submitBatch() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back({done_.size(), std::move(batch_)});
      done_.emplace_back();
      if (!spare_.empty()) {
        batch_ = std::move(spare_.back());
        spare_.pop_back();
      } else {
        batch_ = Batch();
      }
    }
    batch_.count = 0;
    if (workers_.empty()) startWorkers();
    ready_.notify_one();
  }

  void submitIds() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      idsQueue_.push_back(std::move(ids_));
      names_.emplace_back(ParticipantsByNote());
    }
    ids_ = {};
    ids_.reserve(kIdsPerPiece);
    if (!namesThread_.joinable()) namesThread_ = std::thread([this] { fetchNames(); });
    namesReady_.notify_one();
  }

  void startWorkers() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned count = std::min(cores - 1, 8u);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
  }

  void work() {
    for (;;) {
      Work next;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      std::vector<ReducedRow> reduced;
      reduced.reserve(next.batch.count);
      for (std::size_t i = 0; i < next.batch.count; ++i) {
        reduced.push_back(reduceRow(viewOf(next.batch.rows[i]), query_, queryLength_, trashed_));
      }
      std::lock_guard<std::mutex> lock(mu_);
      done_[next.index] = std::move(reduced);
      spare_.push_back(std::move(next.batch));
    }
  }

  void fetchNames() {
    for (std::size_t index = 0;; ++index) {
      std::vector<std::string> ids;
      {
        std::unique_lock<std::mutex> lock(mu_);
        namesReady_.wait(lock, [&] { return !idsQueue_.empty() || closing_; });
        if (idsQueue_.empty()) return;
        ids = std::move(idsQueue_.front());
        idsQueue_.pop_front();
      }
      auto names = participantsByNoteIDs(store_, ids);
      std::lock_guard<std::mutex> lock(mu_);
      names_[index] = std::move(names);
    }
  }

  void stopThreads() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
    }
    ready_.notify_all();
    namesReady_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    if (namesThread_.joinable()) namesThread_.join();
  }

  const Store& store_;
  const SearchQuery& query_;
  const std::size_t queryLength_;
  const bool trashed_;
  Batch batch_;                   // the caller's batch being filled
  std::vector<std::string> ids_;  // the caller's piece of ids being filled
  std::vector<std::thread> workers_;
  std::thread namesThread_;

  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable namesReady_;
  std::deque<Work> queue_;                           // Guarded by mu_.
  std::vector<Batch> spare_;                         // Guarded by mu_; reduced batches for reuse.
  std::vector<std::vector<ReducedRow>> done_;        // Guarded by mu_; one entry per submitted batch.
  std::deque<std::vector<std::string>> idsQueue_;    // Guarded by mu_.
  std::vector<Result<ParticipantsByNote>> names_;    // Guarded by mu_; one entry per piece of ids.
  bool closing_ = false;                             // Guarded by mu_.
};

}  // namespace

std::string listStatement(std::string_view view) {
  std::string sql = "SELECT id, note_date, created_at, title, body, is_pinned, ";
  constexpr std::string_view byNoteDate = "datetime(CASE WHEN note_date = '' THEN created_at ELSE note_date END)";
  if (view == "trash") {
    sql += "datetime(deleted_at) FROM notes WHERE deleted_at != ''";
  } else if (view == "pinned") {
    sql.append(byNoteDate).append(" FROM notes WHERE deleted_at = '' AND is_pinned = 1");
  } else {
    sql.append(byNoteDate).append(" FROM notes WHERE deleted_at = ''");
  }
  return sql;
}

Result<std::vector<ListItem>> Store::List(std::string_view view, std::string_view rawQuery) const {
  const SearchQuery query = SearchQuery::ForInterfaceLanguage(rawQuery);
  RowReducer reducer(*this, query, view == "trash");
  {
    auto conn = db().Acquire();
    if (!conn) return Wrap("list notes", conn.error());
    auto stmt = (*conn)->Prepare(listStatement(view));
    if (!stmt) return Wrap("list notes", stmt.error());
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Wrap("iterate list", row.error());
      if (!*row) break;
      reducer.Add(*stmt);
    }
  }
  auto built = reducer.Finish();
  if (!built) return std::unexpected(built.error());

  // Newest first by the time as datetime() gives it, compared as SQLite
  // compares texts; a time it cannot read last; equal times in the
  // database's order.
  std::vector<std::size_t> order(built->rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const SortKey& x = built->rows[a].key;
    const SortKey& y = built->rows[b].key;
    if (x.readable != y.readable) return x.readable;
    return x.time > y.time;
  });

  std::vector<ListItem> items;
  items.reserve(built->rows.size());
  for (const std::size_t i : order) {
    ReducedRow& row = built->rows[i];
    auto& participants = built->namesOf(i);
    if (!row.matched &&
        (participants.empty() || !indexFoldRunes(row.tail + joinParticipantNames(participants), query))) {
      continue;
    }
    row.item.participants = std::move(participants);
    items.push_back(std::move(row.item));
  }
  return items;
}

}  // namespace quillmere::notes
