/*
 * Exercises the participant operations against a store fixture. The tests cover name cleaning,
 * reuse of a stored participant only under ASCII case folding, and NOCASE ordering. They also
 * check that participants stay listed after unlinking, that a missing or trashed note changes
 * nothing, and that a failure midway rolls back. Finally they check batched reads by note id,
 * including more ids than one statement takes.
 */
#include "notes/participants.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using Names = std::vector<std::string>;
using testing::ErrorText;

class ParticipantsTest : public testing::StoreTest {
 protected:
  // On failure the test is marked failed and an empty id is returned, so the later steps fail as
  // well.
  std::string create() {
    auto note = store->Create();
    EXPECT_TRUE(note) << note.error().text();
    return note ? note->id : "";
  }

  Names namesOf(const std::string& id) {
    auto names = participantsForNote(*db, id);
    EXPECT_TRUE(names) << names.error().text();
    // On failure the helper returns a name no case expects, so the comparison also fails.
    return names ? *names : Names{"<error>"};
  }

  Names allNames() {
    auto names = store->ListParticipantNames();
    EXPECT_TRUE(names) << names.error().text();
    return names ? *names : Names{"<error>"};
  }

  std::string updatedAt(const std::string& id) { return scalar("SELECT updated_at FROM notes WHERE id = ?", id); }
  std::string participantCount() { return scalar("SELECT COUNT(*) FROM participants"); }
};

TEST_F(ParticipantsTest, NamesAreTrimmedAndTheFirstWrittenFormWins) {
  const struct {
    Names in, want;
  } cases[] = {
      {{" Anna ", "anna", "", "ANNA", "Bob"}, {"Anna", "Bob"}},
      {{"Émile", "émile"}, {"Émile"}},  // equal under the simple lower-case mapping
      {{"\u00a0Carl\u3000", " \t ", "CARL"}, {"Carl"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const std::string id = create();
    ASSERT_TRUE(store->SetNoteParticipants(id, c.in)) << ::testing::PrintToString(c.in);
    EXPECT_EQ(c.want, namesOf(id)) << "input: " << ::testing::PrintToString(c.in);
  }
}

TEST_F(ParticipantsTest, StoredParticipantIsReusedUnderAsciiCaseOnly) {
  const std::string a = create();
  const std::string b = create();
  ASSERT_TRUE(store->SetNoteParticipants(a, {"Bob", "Émile"}));
  EXPECT_EQ("2", participantCount());

  // "bob" matches the stored "Bob" under NOCASE, so no row is added and the count stays at 2.
  ASSERT_TRUE(store->SetNoteParticipants(b, {"bob"}));
  EXPECT_EQ(Names{"Bob"}, namesOf(b));  // the stored form
  EXPECT_EQ("2", participantCount());

  // NOCASE folds only ASCII letters: émile is somebody new.
  ASSERT_TRUE(store->SetNoteParticipants(b, {"émile"}));
  EXPECT_EQ(Names{"émile"}, namesOf(b));
  EXPECT_EQ((Names{"Bob", "Émile", "émile"}), allNames());
}

TEST_F(ParticipantsTest, ListingKeepsUnusedNamesInNocaseOrder) {
  const std::string id = create();
  EXPECT_EQ(Names{}, allNames());
  ASSERT_TRUE(store->SetNoteParticipants(id, {"émile", "bob", "Carl", "Anna"}));
  EXPECT_EQ((Names{"Anna", "bob", "Carl", "émile"}), namesOf(id));

  const std::string before = updatedAt(id);
  ASSERT_TRUE(store->SetNoteParticipants(id, {}));
  EXPECT_EQ(Names{}, namesOf(id));
  // The timestamps must differ, so this test relies on the clock moving between the two writes.
  EXPECT_NE(before, updatedAt(id));  // an empty list still touches the note
  EXPECT_EQ((Names{"Anna", "bob", "Carl", "émile"}), allNames());
}

TEST_F(ParticipantsTest, MissingOrTrashedNoteChangesNothing) {
  const std::string id = create();
  ASSERT_TRUE(store->SetNoteParticipants(id, {"Anna"}));
  ASSERT_TRUE(store->MoveToTrash(id));
  const std::string before = updatedAt(id);

  EXPECT_EQ("note not found", ErrorText(store->SetNoteParticipants(id, {"Bob"})));
  EXPECT_EQ("note not found", ErrorText(store->SetNoteParticipants("missing", {"Carl"})));
  EXPECT_EQ(Names{"Anna"}, namesOf(id));
  EXPECT_EQ(before, updatedAt(id));
  EXPECT_EQ(Names{"Anna"}, allNames());
}

TEST_F(ParticipantsTest, FailureHalfWayRollsEverythingBack) {
  const std::string id = create();
  ASSERT_TRUE(store->SetNoteParticipants(id, {"Anna"}));
  const std::string before = updatedAt(id);
  // Linking "Boom" fails after the old links are gone and "Zed" and "Boom"
  // have been created and "Zed" linked.
  exec(
      "CREATE TRIGGER boom BEFORE INSERT ON note_participants "
      "WHEN (SELECT name FROM participants WHERE id = NEW.participant_id) = 'Boom' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");

  // The error text begins with the label of the failing step.
  EXPECT_EQ("link participant: constraint failed: boom (1811)",
            ErrorText(store->SetNoteParticipants(id, {"Zed", "Boom"})));
  EXPECT_EQ(Names{"Anna"}, namesOf(id));
  EXPECT_EQ(Names{"Anna"}, allNames());
  EXPECT_EQ(before, updatedAt(id));
  // The connection is usable again afterwards.
  EXPECT_TRUE(store->SetNoteParticipants(id, {"Zed"}));
  EXPECT_EQ(Names{"Zed"}, namesOf(id));
}

TEST_F(ParticipantsTest, ByNoteIdsGivesEveryRequestedIdAnEntry) {
  auto empty = participantsByNoteIDs(*db, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const std::string a = create();
  const std::string b = create();
  const std::string c = create();
  ASSERT_TRUE(store->SetNoteParticipants(a, {"Zed", "amy"}));
  ASSERT_TRUE(store->SetNoteParticipants(c, {"bob"}));
  // The list repeats a, includes an id with no note, and includes b, which has no participants.
  // Every one of them must still get an entry.
  const std::vector<std::string> ids = {a, b, "missing", c, a};
  const ParticipantsByNote want = {{a, {"amy", "Zed"}}, {b, {}}, {"missing", {}}, {c, {"bob"}}};
  // One statement, and statements of one and two ids merged.
  for (std::size_t perStatement : {kMaxIdsPerStatement, std::size_t{1}, std::size_t{2}}) {
    auto got = participantsByNoteIDs(*db, ids, perStatement);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(want, *got) << "ids per statement: " << perStatement;
  }
}

TEST_F(ParticipantsTest, ByNoteIdsReadsMoreIdsThanOneStatementTakes) {
  // 40000 distinct ids exceed kMaxIdsPerStatement (32766), so they are read as 32766 and then
  // 7234.
  constexpr int kNotes = 40000;
  std::vector<std::string> ids;
  ids.reserve(kNotes);
  // The ids are zero-padded to five digits to match printf('note-%05d') in the SQL.
  for (int i = 0; i < kNotes; ++i) ids.push_back(fmt::format("note-{:05}", i));
  // Every third note gets "amy n" and "Zed n", which NOCASE orders that way
  // and byte order would not.
  exec(fmt::format(
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < {0}) "
      "INSERT INTO notes (id, created_at, updated_at) SELECT printf('note-%05d', i), 'c', 'u' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 3 FROM n WHERE i + 3 < {0}), "
      "who(w) AS (VALUES ('Zed'), ('amy')) "
      "INSERT INTO participants (id, name, created_at) SELECT w || '-' || i, w || ' ' || i, 'c' FROM n, who;"
      "INSERT INTO note_participants (note_id, participant_id) "
      "SELECT printf('note-%05d', substr(id, 5)), id FROM participants;"
      "COMMIT;",
      kNotes));

  auto got = participantsByNoteIDs(*db, ids);
  ASSERT_TRUE(got) << got.error().text();
  ASSERT_EQ(static_cast<std::size_t>(kNotes), got->size());
  int mismatches = 0;
  for (int i = 0; i < kNotes; ++i) {
    // NOCASE puts "amy" before "Zed", whereas byte order would put 'Z' (0x5A) before 'a' (0x61).
    const Names want = i % 3 == 0 ? Names{fmt::format("amy {}", i), fmt::format("Zed {}", i)} : Names{};
    auto it = got->find(ids[i]);
    if (it == got->end() || it->second != want) {
      // Only the first five mismatches are reported, which keeps the output short.
      if (++mismatches <= 5) ADD_FAILURE() << ids[i] << ": " << (it == got->end() ? "no entry" : "wrong names");
    }
  }
  EXPECT_EQ(0, mismatches);
}

TEST(JoinParticipantNamesTest, JoinsWithNewlinesAndTrims) {
  EXPECT_EQ("Anna\nBob", joinParticipantNames({"Anna", "Bob"}));
  EXPECT_EQ("", joinParticipantNames({}));
  // The empty last name leaves a trailing LF that the trim removes.
  EXPECT_EQ("Anna", joinParticipantNames({"Anna", ""}));
}

}  // namespace
}  // namespace quillmere::notes
