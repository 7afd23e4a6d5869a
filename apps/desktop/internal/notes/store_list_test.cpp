// The notes list: which notes a view holds, in which order, and how each row
// is made.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "plaintext.hpp"
#include "store.hpp"
#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// A body document with one paragraph per text.
std::string body(std::initializer_list<std::string_view> paragraphs) {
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

class ListTest : public testing::StoreTest {
 protected:
  // A note with a title, a body, a date and participants.
  std::string note(std::string_view title, std::string_view bodyText, std::string_view date,
                   std::vector<std::string> names = {}) {
    auto created = store->Create();
    EXPECT_TRUE(created);
    const std::string id = created->id;
    EXPECT_TRUE(store->SaveTitle(id, title));
    EXPECT_TRUE(store->SaveBody(id, bodyText));
    EXPECT_TRUE(store->SaveDate(id, date));
    if (!names.empty()) {
      EXPECT_TRUE(store->SetNoteParticipants(id, names));
    }
    return id;
  }

  void exec(const std::string& sql) {
    ASSERT_TRUE(store->db().Write([&](sqlite::Connection& conn) { return conn.Exec(sql); }));
  }

  std::vector<ListItem> list(std::string_view view, std::string_view query = "") {
    auto items = store->List(view, query);
    EXPECT_TRUE(items) << items.error().text();
    return items ? *items : std::vector<ListItem>{};
  }

  std::vector<std::string> ids(std::string_view view, std::string_view query = "") {
    std::vector<std::string> out;
    for (const auto& item : list(view, query)) out.push_back(item.id);
    return out;
  }

  testing::TempHome home;  // the search reads the language from here
};

TEST_F(ListTest, EmptyDatabaseListsNothing) {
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
  for (std::string_view view : {"all", "", "Trash", " trash", "anything"}) EXPECT_EQ(active, ids(view)) << view;
  EXPECT_EQ((std::vector<std::string>{recent, old}), ids("pinned"));
  EXPECT_EQ(std::vector<std::string>{gone}, ids("trash"));
  for (const auto& item : list("all")) EXPECT_FALSE(item.isTrashed);
  EXPECT_TRUE(list("trash")[0].isTrashed);
}

TEST_F(ListTest, TrashIsOrderedByTrashTime) {
  const std::string a = note("a", "", "2024-01-01T00:00:00Z");
  const std::string b = note("b", "", "2025-01-01T00:00:00Z");
  ASSERT_TRUE(store->MoveToTrash(a));
  ASSERT_TRUE(store->MoveToTrash(b));
  exec(fmt::format("UPDATE notes SET deleted_at = '2030-01-01T00:00:00Z' WHERE id = '{}'", a));
  EXPECT_EQ((std::vector<std::string>{a, b}), ids("trash"));
  EXPECT_EQ(std::vector<std::string>{a}, ids("trash", "A"));
}

TEST_F(ListTest, NewNoteGivesAnEmptyRow) {
  auto created = store->Create();
  ASSERT_TRUE(created);
  const auto items = list("all");
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ((ListItem{created->id, "", created->noteDate, "", 0, false, false, {}}), items[0]);
}

TEST_F(ListTest, RowTakesTitleDateAndPreviewFromTheNote) {
  const std::string id = note("", body({" Shopping ", "milk", "bread"}), "2024-05-05T08:00:00Z", {"Bob", "anna"});
  exec("UPDATE notes SET note_date = '  ' WHERE id = '" + id + "'");
  const auto items = list("all");
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ("Shopping", items[0].title);
  EXPECT_EQ("Shopping \nmilk\nbread", items[0].preview);  // only the whole text is trimmed
  EXPECT_EQ(3, items[0].lineCount);
  EXPECT_EQ(store->Get(id)->createdAt, items[0].noteDate);
  EXPECT_EQ((std::vector<std::string>{"anna", "Bob"}), items[0].participants);
}

TEST_F(ListTest, QueryKeepsMatchingNotesWithTheirPreviews) {
  const std::string byTitle = note("Weekly planning", body({"agenda"}), "2024-01-03T00:00:00Z");
  const std::string byText = note("t", body({"the été budget"}), "2024-01-02T00:00:00Z");
  const std::string byName = note("x", body({"nothing here"}), "2024-01-01T00:00:00Z", {"Plannington"});
  note("y", body({"other"}), "2023-01-01T00:00:00Z");

  EXPECT_EQ((std::vector<std::string>{byTitle, byName}), ids("all", " PLANN "));
  const auto items = list("all", "plann");
  EXPECT_EQ("Weekly planning", items[0].preview);
  EXPECT_EQ("nothing here", items[1].preview);
  EXPECT_EQ(std::vector<std::string>{byText}, ids("all", "ÉTÉ"));
  EXPECT_TRUE(ids("all", "ete").empty());
  EXPECT_TRUE(ids("all", "absent").empty());
  EXPECT_EQ(4u, ids("all", "   ").size());
}

TEST_F(ListTest, MatchMayRunFromTheTextIntoTheNames) {
  const std::string id = note("", body({"ends with abc"}), "2024-01-01T00:00:00Z", {"def"});
  note("", body({"abc"}), "2023-01-01T00:00:00Z");  // no names to run into
  EXPECT_EQ(std::vector<std::string>{id}, ids("all", "abc\ndef"));
  EXPECT_EQ(std::vector<std::string>{id}, ids("all", "c\nd"));
  EXPECT_TRUE(ids("all", "abc\ndeg").empty());
}

TEST_F(ListTest, ManyNotesComeOutInOrderWithEveryRowBuilt) {
  // Enough rows to be reduced on several threads; note i is dated year 1000 + i.
  exec("BEGIN");
  for (int i = 0; i < 2000; ++i) {
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date, body) VALUES "
                     "('n{:05}', 'c', 'u', '{:04}-01-01T00:00:00Z', '{}')",
                     i, 1000 + i, body({fmt::format("note {} text", i)})));
  }
  exec("COMMIT");
  const auto items = list("all");
  ASSERT_EQ(2000u, items.size());
  for (int i = 0; i < 2000; ++i) {
    const int n = 1999 - i;
    EXPECT_EQ(fmt::format("n{:05}", n), items[i].id);
    EXPECT_EQ(fmt::format("note {} text", n), items[i].title);
    EXPECT_EQ(fmt::format("note {} text", n), items[i].preview);
  }
  const auto hits = list("all", "note 1999 ");
  ASSERT_EQ(1u, hits.size());
  EXPECT_EQ("n01999", hits[0].id);
}

TEST_F(ListTest, FortyThousandNotesAreListed) {
  exec("BEGIN");
  for (int i = 0; i < 40000; ++i) {
    exec(fmt::format("INSERT INTO notes (id, created_at, updated_at, note_date) VALUES ('n{}', 'c', 'u', "
                     "'2024-01-01T00:00:00Z')",
                     i));
    if (i % 3 == 0) exec(fmt::format("INSERT INTO note_participants VALUES ('n{}', 'p')", i));
  }
  exec("INSERT INTO participants VALUES ('p', 'Pat', 'c')");
  exec("COMMIT");
  const auto items = list("all");
  ASSERT_EQ(40000u, items.size());
  std::size_t withNames = 0;
  for (const auto& item : items) withNames += item.participants == std::vector<std::string>{"Pat"};
  EXPECT_EQ(13334u, withNames);
  EXPECT_EQ(13334u, ids("all", "pat").size());
}

}  // namespace
}  // namespace quillmere::notes
