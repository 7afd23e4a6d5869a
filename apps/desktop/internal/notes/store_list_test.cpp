// The notes list: which notes a view holds, in which order, and how each row
// is made.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <set>

#include "notes/plaintext.hpp"
#include "notes/store.hpp"
#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// A body document with one paragraph per text.
std::string body(std::initializer_list<std::string_view> paragraphs) {
  // Builds the body as text: a root node whose children are one paragraph per given text, each
  // holding a single text node with that text as it stands between the quotes.
  std::string out = R"({"root":{"type":"root","version":1,"children":[)";
  bool first = true;
  for (std::string_view p : paragraphs) {
    if (!first) out += ",";
    first = false;
    out += fmt::format(R"({{"type":"paragraph","version":1,"children":[{{"type":"text","version":1,"text":"{}"}}]}})",
                       p);
  }
  return out + "]}}";
}

// Each helper reports a failed store call through EXPECT and goes on, so one test can report
// several failures.
class ListTest : public testing::StoreTest {
 protected:
  // A note with a title, a body, a date and participants.
  std::string note(std::string_view title, std::string_view bodyText, std::string_view date,
                   std::vector<std::string> names = {}) {
    // The note is made through the store's own calls, so its created date, trash and pin state are
    // what the application would produce.
    auto created = store->Create();
    EXPECT_TRUE(created);
    const std::string id = created->id;
    EXPECT_TRUE(store->SaveTitle(id, title));
    EXPECT_TRUE(store->SaveBody(id, bodyText));
    EXPECT_TRUE(store->SaveDate(id, date));
    // An empty list skips SetNoteParticipants, so such a note has no participant rows at all.
    if (!names.empty()) {
      EXPECT_TRUE(store->SetNoteParticipants(id, names));
    }
    return id;
  }

  std::vector<ListItem> list(std::string_view view, std::string_view query = "") {
    // Every list in these tests is lower-cased by the English rules.
    auto items = store->List(view, query, "en");
    EXPECT_TRUE(items) << items.error().text();
    return items ? *items : std::vector<ListItem>{};
  }

  std::vector<std::string> ids(std::string_view view, std::string_view query = "") {
    std::vector<std::string> out;
    for (const auto& item : list(view, query)) out.push_back(item.id);
    return out;
  }
};

TEST_F(ListTest, EmptyDatabaseListsNothing) {
  // With an empty table MIN(rowid) reads NULL, so List returns before it starts any range,
  // whatever the view.
  for (std::string_view view : {"all", "pinned", "trash", "", "x"}) EXPECT_TRUE(list(view).empty()) << view;
}

TEST_F(ListTest, ViewsSelectAndOrderNotes) {
  const std::string old = note("old", "", "2024-01-01T10:00:00Z");
  const std::string mid = note("mid", "", "2024-06-01T10:00:00Z");
  const std::string recent = note("recent", "", "2025-01-01T10:00:00+05:00");
  const std::string gone = note("gone", "", "2026-01-01T10:00:00Z");
  ASSERT_TRUE(store->SetPinned(old, true));
  ASSERT_TRUE(store->SetPinned(recent, true));
  ASSERT_TRUE(store->MoveToTrash(gone));

  const std::vector<std::string> active = {recent, mid, old};
  // Only the exact texts "trash" and "pinned" pick those views; "Trash", " trash" and anything
  // else list every active note. The note dated 10:00+05:00 is 05:00 UTC and still the newest.
  for (std::string_view view : {"all", "", "Trash", " trash", "anything"}) EXPECT_EQ(active, ids(view)) << view;
  EXPECT_EQ((std::vector<std::string>{recent, old}), ids("pinned"));
  EXPECT_EQ(std::vector<std::string>{gone}, ids("trash"));
  for (const auto& item : list("all")) EXPECT_FALSE(item.isTrashed);
  EXPECT_TRUE(list("trash")[0].isTrashed);
}

// The notes are inserted directly, so the dates reach datetime() exactly as written.
TEST_F(ListTest, OrderFollowsDatetimeUnreadableTimesLastEqualSecondsInDatabaseOrder) {
  const struct {
    std::string_view id, createdAt, noteDate;
  } rows[] = {
      {"a", "c", "2024-05-01T10:00:00.9Z"},
      {"b", "c", "not a time"},
      {"c", "c", "2024-05-01T10:00:00.1Z"},  // the same second as a
      {"d", "2025-01-01T00:00:00Z", ""},     // dated by its creation
      {"e", "c", "also not a time"},
      {"f", "c", "2024-05-01T12:00:00+02:00"},  // the same second as a, too
  };
  for (const auto& r : rows) {
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('{}', '{}', 'u', '{}')", r.id,
                     r.createdAt, r.noteDate));
  }
  // datetime() drops fractions and converts offsets, so a, c and f all read 2024-05-01 10:00:00
  // and keep rowid order. d has an empty note_date and is dated by created_at, 2025, so it comes
  // first. b and e are unreadable and go last, in rowid order.
  EXPECT_EQ((std::vector<std::string>{"d", "a", "c", "f", "b", "e"}), ids("all"));
}

TEST_F(ListTest, TrashIsOrderedByTrashTime) {
  const std::string a = note("a", "", "2024-01-01T00:00:00Z");
  const std::string b = note("b", "", "2025-01-01T00:00:00Z");
  ASSERT_TRUE(store->MoveToTrash(a));
  ASSERT_TRUE(store->MoveToTrash(b));
  // Moving a to a later trash time puts it first, although it was trashed before b.
  exec(fmt::format("UPDATE notes SET deleted_at = '2030-01-01T00:00:00Z' WHERE id = '{}'", a));
  EXPECT_EQ((std::vector<std::string>{a, b}), ids("trash"));
  // The query "A" finds the title "a" through lower-casing; b has no text, title match or names.
  EXPECT_EQ(std::vector<std::string>{a}, ids("trash", "A"));
}

TEST_F(ListTest, NewNoteGivesAnEmptyRow) {
  auto created = store->Create();
  ASSERT_TRUE(created);
  const auto items = list("all");
  ASSERT_EQ(1u, items.size());
  // A fresh note lists with its id and creation date and every other field empty, zero or false.
  EXPECT_EQ((ListItem{created->id, "", created->noteDate, "", 0, false, false, {}}), items[0]);
}

TEST_F(ListTest, RowTakesTitleDateAndPreviewFromTheNote) {
  const std::string id = note("", body({" Shopping ", "milk", "bread"}), "2024-05-05T08:00:00Z", {"Bob", "anna"});
  // A note date of blanks counts as missing, so the row shows the creation date.
  exec("UPDATE notes SET note_date = '  ' WHERE id = '" + id + "'");
  const auto items = list("all");
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ("Shopping", items[0].title);
  // An empty title is replaced by the first text line, trimmed, while the preview keeps the inner
  // spaces of that line.
  EXPECT_EQ("Shopping \nmilk\nbread", items[0].preview);  // only the whole text is trimmed
  EXPECT_EQ(3, items[0].lineCount);
  EXPECT_EQ(store->Get(id)->createdAt, items[0].noteDate);
  // The names come back in case-insensitive order, not in the order they were given.
  EXPECT_EQ((std::vector<std::string>{"anna", "Bob"}), items[0].participants);
}

TEST_F(ListTest, QueryKeepsMatchingNotesWithTheirPreviews) {
  const std::string byTitle = note("Weekly planning", body({"agenda"}), "2024-01-03T00:00:00Z");
  const std::string byText = note("t", body({"the été budget"}), "2024-01-02T00:00:00Z");
  const std::string byName = note("x", body({"nothing here"}), "2024-01-01T00:00:00Z", {"Plannington"});
  note("y", body({"other"}), "2023-01-01T00:00:00Z");

  // The query is trimmed and lower-cased before matching. byName holds "plann" only in its
  // participant name, and its preview below is the start of its text.
  EXPECT_EQ((std::vector<std::string>{byTitle, byName}), ids("all", " PLANN "));
  const auto items = list("all", "plann");
  EXPECT_EQ("Weekly planning", items[0].preview);
  EXPECT_EQ("nothing here", items[1].preview);
  EXPECT_EQ(std::vector<std::string>{byText}, ids("all", "ÉTÉ"));
  // Lower-casing does not strip accents, so "ete" finds no "été".
  EXPECT_TRUE(ids("all", "ete").empty());
  EXPECT_TRUE(ids("all", "absent").empty());
  // A query of blanks is blank and keeps all four notes.
  EXPECT_EQ(4u, ids("all", "   ").size());
}

TEST_F(ListTest, MatchMayRunFromTheTextIntoTheNames) {
  const std::string id = note("", body({"ends with abc"}), "2024-01-01T00:00:00Z", {"def"});
  note("", body({"abc"}), "2023-01-01T00:00:00Z");  // no names to run into
  // The six-character tail of the unmatched text, "h abc" plus a line feed, is joined to the
  // names, and the query is found across the join.
  EXPECT_EQ(std::vector<std::string>{id}, ids("all", "abc\ndef"));
  EXPECT_EQ(std::vector<std::string>{id}, ids("all", "c\nd"));
  // The note without names is skipped before any join, since a match that runs into names needs
  // names to run into.
  EXPECT_TRUE(ids("all", "abc\ndeg").empty());
}

TEST_F(ListTest, NotesFoundThroughTheirNamesGetThePreviewOfTheirText) {
  const std::string longText(200, 'w');
  const struct {
    std::string title, body;
  } cases[] = {
      {"Title", body({longText})},
      {"", body({"  ", " first line ", longText})},
      {"  ", "not a document, " + longText},
      {"", ""},
      {"Plan", body({"the plan"})},  // found in the title and the text too
  };
  // Each note is trashed after its check, so every list holds only the case's note.
  for (const auto& c : cases) {
    const std::string id = note(c.title, c.body, "2024-01-01T00:00:00Z", {"Planner"});
    const auto items = list("all", "plan");
    ASSERT_EQ(1u, items.size()) << "title: " << c.title << " body: " << c.body;
    // For a note found only through its names the list shows the start of its text, and this must
    // equal what previewForList gives for the same title, text and query.
    EXPECT_EQ(previewForList(c.title, BodyPlainText(c.body), SearchQuery("plan", "en")), items[0].preview)
        << "title: " << c.title << " body: " << c.body;
    ASSERT_TRUE(store->MoveToTrash(id));
  }
}

TEST_F(ListTest, NamesOfManyNotesGoToTheirOwnRows) {
  // Enough notes for the names to be fetched in several pieces; note i has
  // the names of i % 4.
  const std::vector<std::vector<std::string>> namesOf = {{}, {"Bea"}, {"al", "Bea"}, {"al", "Bea", "Cy"}};
  exec("BEGIN");
  exec("INSERT INTO participants VALUES ('p1', 'Bea', 'c'), ('p2', 'al', 'c'), ('p3', 'Cy', 'c')");
  // 5000 notes are more than the 1024 ids of one names statement and enough for the rows to be
  // read on several threads.
  for (int i = 0; i < 5000; ++i) {
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date, body) VALUES "
                     "('n{:05}', 'c', 'u', '{:04}-01-01T00:00:00Z', 'text {}')",
                     i, 1000 + i, i));
    // The links are inserted in an order other than the names' order, so the expected lists check
    // the sort, not the insertion order.
    const char* const links[] = {"", "('p1')", "('p2'), ('p1')", "('p3'), ('p1'), ('p2')"};
    if (i % 4 != 0) {
      exec(fmt::format("INSERT INTO note_participants SELECT 'n{:05}', column1 FROM (VALUES {})", i, links[i % 4]));
    }
  }
  exec("COMMIT");
  const auto items = list("all");
  ASSERT_EQ(5000u, items.size());
  for (int i = 0; i < 5000; ++i) {
    // Note i is dated year 1000 + i, so the newest note, n04999, comes first.
    const int n = 4999 - i;
    ASSERT_EQ(fmt::format("n{:05}", n), items[i].id);
    EXPECT_EQ(namesOf[n % 4], items[i].participants) << items[i].id;
  }
  const auto withCy = list("all", "CY");
  // One note in four, those with i % 4 == 3, has the name Cy: 1250 of 5000.
  EXPECT_EQ(1250u, withCy.size());
  for (const auto& item : withCy) EXPECT_EQ(namesOf[3], item.participants) << item.id;
  // From the end of the text into the first name.
  EXPECT_EQ(std::vector<std::string>{"n04003"}, ids("all", "text 4003\nal"));
}

TEST_F(ListTest, FailureToReadTheNamesFailsTheList) {
  // With 10 notes the table is read in one range, with 3000 in several; either way the names'
  // failure must fail the whole list. INSERT OR IGNORE lets the second round keep the first
  // round's ten rows.
  for (int count : {10, 3000}) {
    exec("BEGIN");
    for (int i = 0; i < count; ++i) {
      exec(fmt::format("INSERT OR IGNORE INTO notes (id, created_at, updated_at) VALUES ('n{}', 'c', 'u')", i));
    }
    exec("COMMIT");
    // Renaming the table makes the names statement fail, and the table is renamed back so the next
    // round starts whole.
    exec("ALTER TABLE participants RENAME TO gone");
    EXPECT_EQ("participants by note ids: SQL logic error: no such table: participants (1)",
              ErrorText(store->List("all", "", "en"))) << count << " notes";
    exec("ALTER TABLE gone RENAME TO participants");
  }
}

TEST_F(ListTest, ManyNotesComeOutInOrderWithEveryRowBuilt) {
  // Enough rows to be read in ranges on several threads; note i is dated
  // year 1000 + i. A few bodies are large: at both ends of the table and on
  // both sides of where two of its ranges meet (every 625 rows).
  constexpr int kNotes = 5000;
  const std::set<int> large = {0, 2499, 2500, kNotes - 1};
  // One MiB of 'x' makes these bodies far longer than a preview, so only their start shows.
  const std::string bulk(std::size_t{1} << 20, 'x');
  exec("BEGIN");
  for (int i = 0; i < kNotes; ++i) {
    const std::string text = fmt::format("note {} text", i);
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date, body) VALUES "
                     "('n{:05}', 'c', 'u', '{:04}-01-01T00:00:00Z', '{}')",
                     i, 1000 + i, large.contains(i) ? body({text, bulk}) : body({text})));
  }
  exec("COMMIT");
  const auto items = list("all");
  ASSERT_EQ(std::size_t{kNotes}, items.size());
  for (int i = 0; i < kNotes; ++i) {
    const int n = kNotes - 1 - i;
    const std::string text = fmt::format("note {} text", n);
    EXPECT_EQ(fmt::format("n{:05}", n), items[i].id);
    EXPECT_EQ(text, items[i].title);
    EXPECT_EQ(large.contains(n) ? truncateRunes(text + "\n" + bulk, kPreviewLength) : text, items[i].preview) << n;
    // A large body has two paragraphs and so two lines.
    EXPECT_EQ(large.contains(n) ? 2 : 1, items[i].lineCount) << n;
  }
  // The trailing blank is trimmed, so the query is "note 4999", which only the last note holds.
  const auto hits = list("all", "note 4999 ");
  ASSERT_EQ(1u, hits.size());
  EXPECT_EQ("n04999", hits[0].id);
  EXPECT_EQ(1u, list("all", "note 2500 text").size());
}

TEST_F(ListTest, RowidsAcrossTheirWholeRangeAreListed) {
  // Another program may give rows any rowid; after one at the top SQLite
  // picks random ones. Rows spread that far apart are all listed, in the
  // table's order.
  const std::vector<std::vector<std::string>> tables = {
      {"1", "2", "1152921504606846976", "4611686018427387904", "6917529027641081856", "9223372036854775807"},
      {"-9223372036854775808", "-4611686018427387904", "-1", "0", "1", "9223372036854775807"},
  };
  // The rowids reach both ends of the 64-bit range, so the span of the second table, 2^64, does
  // not fit in 64 bits. Most of its ranges then hold no row.
  for (const auto& rowids : tables) {
    exec("DELETE FROM notes");
    std::vector<std::string> want;
    for (const std::string& rowid : rowids) {
      exec(fmt::format("INSERT INTO notes (rowid, id, created_at, updated_at, note_date) VALUES ({0}, 'r{0}', 'c', "
                       "'u', '2024-01-01T00:00:00Z')",
                       rowid));
      want.push_back("r" + rowid);
    }
    // All rows share one date, so they come out in rowid order across the ranges.
    EXPECT_EQ(want, ids("all"));
  }
}

TEST_F(ListTest, FortyThousandNotesAreListed) {
  exec("BEGIN");
  for (int i = 0; i < 40000; ++i) {
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n{}', 'c', 'u', "
                     "'2024-01-01T00:00:00Z')",
                     i));
    // Every third note from 0 links to Pat: 13334 of 40000 notes.
    if (i % 3 == 0) exec(fmt::format("INSERT INTO note_participants VALUES ('n{}', 'p')", i));
  }
  exec("INSERT INTO participants VALUES ('p', 'Pat', 'c')");
  exec("COMMIT");
  const auto items = list("all");
  ASSERT_EQ(40000u, items.size());
  // One date for all: the table's order, across the ranges read apart.
  std::vector<std::string> want, got;
  for (int i = 0; i < 40000; ++i) want.push_back("n" + std::to_string(i));
  for (const auto& item : items) got.push_back(item.id);
  EXPECT_TRUE(want == got);
  std::size_t withNames = 0;
  for (const auto& item : items) withNames += item.participants == std::vector<std::string>{"Pat"};
  EXPECT_EQ(13334u, withNames);
  // "pat" occurs only in the name, so the same notes are found by the query.
  EXPECT_EQ(13334u, ids("all", "pat").size());
}

}  // namespace
}  // namespace quillmere::notes
