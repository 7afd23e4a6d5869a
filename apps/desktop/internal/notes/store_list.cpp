#include "notes/store_list.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "base/text.hpp"
#include "notes/dates.hpp"
#include "notes/participants.hpp"
#include "notes/plaintext.hpp"
#include "notes/search.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"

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
    out.insert(0, part.substr(text::Advance(part, 0, count > n ? count - n : 0)));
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
ReducedRow reduceRow(const sqlite::Row& row, const ListQuery& list) {
  ReducedRow reduced;
  const std::string_view title = row.Text(kTitle);
  const std::string plain = BodyPlainText(row.Text(kBody));
  ListItem& item = reduced.item;
  item.id = row.Text(kId);
  item.title = displayListTitle(title, plain);
  item.noteDate = effectiveNoteDate(row.Text(kNoteDate), row.Text(kCreatedAt));
  item.lineCount = plain.empty() ? 0 : countLines(plain);
  item.isPinned = row.Int(kIsPinned) != 0;
  item.isTrashed = list.trashed;
  reduced.time = row.Text(kTime);
  reduced.timeReadable = !row.IsNull(kTime);
  reduced.rowid = row.Int(kRowid);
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
  ParticipantsByNote names;
  std::optional<Error> error;
};

// The names of a part's notes are read with statements of this many ids.
constexpr std::size_t kIdsPerStatement = 1024;

// The steps the list's failures are named after.
const sqlite::Label kListLabel{"list notes", "iterate list"};

// Reads and builds the rows whose rowid lies in [first, last].
void readPart(sqlite::Pool& db, const std::string& sql, std::int64_t first, std::int64_t last,
              const ListQuery& list, Part& part) {
  auto read =
      db.Read(kListLabel, sql, [&](const sqlite::Row& row) { part.rows.push_back(reduceRow(row, list)); }, first, last);
  if (!read) {
    part.error = read.error();
    return;
  }
  std::vector<std::string> ids;
  ids.reserve(part.rows.size());
  for (const ReducedRow& row : part.rows) ids.push_back(row.item.id);
  auto names = participantsByNoteIDs(db, ids, kIdsPerStatement);
  if (!names) {
    part.error = names.error();
    return;
  }
  part.names.swap(*names);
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

Result<std::vector<ListItem>> Store::List(std::string_view view, std::string_view rawQuery,
                                          std::string_view languageCode) const {
  ListQuery list{SearchQuery(rawQuery, languageCode), 0, view == "trash"};
  list.length = text::CodePointCount(list.query.trimmed());

  // The table is read in ranges of rowids, each by a thread of its own that
  // builds its rows where SQLite holds them: the bodies' plain text is most
  // of a list's work, and a copy of a large body would cost as much as the
  // reading. Each range is its own statement, like the names after them.
  struct Rowids {
    std::int64_t lowest, highest;
  };
  enum RowidColumn { kLowest, kHighest };
  auto rowids = db_->ReadOne(kListLabel, "SELECT MIN(rowid), MAX(rowid) FROM notes", [](const sqlite::Row& row) {
    return row.IsNull(kLowest) ? std::optional<Rowids>() : Rowids{row.Int(kLowest), row.Int(kHighest)};
  });
  if (!rowids) return std::unexpected(rowids.error());
  if (!*rowids) return std::vector<ListItem>();
  const auto [lowest, highest] = **rowids;
  // Rowids may lie anywhere in the 64-bit range, so the span and the ranges'
  // ends are worked out in 128 bits.
  using Wide = __int128;
  const Wide span = Wide{highest} - lowest + 1;
  const std::int64_t cores = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t count =
      static_cast<std::size_t>(std::clamp<Wide>(span / kRowsPerThread, 1, std::min<std::int64_t>(cores, 8)));
  const std::string sql = listStatement(view) + " AND rowid BETWEEN ? AND ?";
  std::vector<Part> parts(count);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < count; ++i) {
      const auto first = static_cast<std::int64_t>(lowest + span * i / count);
      const auto last = static_cast<std::int64_t>(lowest + span * (i + 1) / count - 1);
      if (i + 1 == count) {
        readPart(*db_, sql, first, last, list, parts[i]);
      } else {
        threads.emplace_back([&, i, first, last] { readPart(*db_, sql, first, last, list, parts[i]); });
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
    for (ReducedRow& row : part.rows) built.push_back({&row, &part.names[row.item.id]});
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
