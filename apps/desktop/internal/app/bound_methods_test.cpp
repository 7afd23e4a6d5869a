/*
 * Tests BoundMethods::Invoke against a started App on a temporary home. Every call goes through
 * call(), which turns success and failure into one string, so each case compares a single text.
 * The first test feeds a wrong number of arguments, wrong JSON types, a non-list, broken JSON and
 * an unknown name, then checks that the store and the disk are unchanged. The second test checks
 * that null arguments read as empty values: empty text, false, an empty list and an empty record.
 */
#include "app/bound_methods.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/app.hpp"
#include "driver/scripted_shell.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere {
namespace {

using testing::ErrorText;

// The table with an application whose store is open.
class BoundMethodsTest : public ::testing::Test {
 protected:
  // The constructor body runs after every member is built, so shell exists here and the store is
  // open before any test runs.
  BoundMethodsTest() : shell(shell::Options{}) { app.startup(shell); }

  // The answer's JSON text, or "error: " and the error's text.
  std::string call(std::string_view method, std::string args) {
    auto answer = methods.Invoke(method, std::move(args));
    // The error text gets a prefix, so an empty success answer ("" for a method without a result)
    // cannot be mistaken for an error.
    return answer ? *answer : "error: " + answer.error().text();
  }

  // Declared first, so it is built before app and shell and destroyed after them.
  testing::TempHome home;
  app::SaveFlushGate gate;
  App app{gate};
  BoundMethods methods{app};
  driver::ScriptedShell shell;
};

TEST_F(BoundMethodsTest, ArgumentsOfTheWrongNumberOrTypeAreRefusedBeforeTheCall) {
  const struct {
    std::string_view method;
    std::string args, answer;
  } cases[] = {
      {"SetDataDirectory", "[]", "error: SetDataDirectory: expected 1 argument, got 0"},
      {"ListNotes", R"(["all"])", "error: ListNotes: expected 2 arguments, got 1"},
      {"CreateNote", R"([""])", "error: CreateNote: expected 0 arguments, got 1"},
      {"SetDataDirectory", "[5]", "error: SetDataDirectory: argument 1: cannot read number as text"},
      {"SetNotePinned", R"(["id", "yes"])", "error: SetNotePinned: argument 2: cannot read string as boolean"},
      {"SetNoteParticipants", R"(["id", [1]])",
       "error: SetNoteParticipants: argument 2: cannot read number as text"},
      {"UpdateBlockHighlightColor", R"([{"id": "c", "sortOrder": "1"}])",
       "error: UpdateBlockHighlightColor: argument 1: cannot read string as whole number for key \"sortOrder\""},
      {"GetStorageInfo", "{}", "error: GetStorageInfo: arguments must be a list"},
      {"GetStorageInfo", "[", "error: GetStorageInfo: arguments: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."},
      {"NoSuchMethod", "[]", "error: unknown method NoSuchMethod"},
  };
  // The streamed method and args name the failing case, since every case shares this line.
  for (const auto& c : cases) EXPECT_EQ(c.answer, call(c.method, c.args)) << c.method << " " << c.args;
  // Nothing was done: no folder made, no note touched.
  EXPECT_FALSE(testing::Exists(home.home() + "/5"));
  // Zero counts show that the refused CreateNote made no note.
  EXPECT_EQ(R"({"notes":0,"pinned":0,"trash":0})", call("GetNavCounts", "[]"));
}

TEST_F(BoundMethodsTest, NullReadsAsTheEmptyValue) {
  const std::string created = call("CreateNote", "[]");
  // Skips the six characters of the "id":" prefix, keeps the next 36, and quotes them so they can
  // be passed as a JSON text argument.
  const std::string id = "\"" + created.substr(created.find(R"("id":")") + 6, 36) + "\"";
  ASSERT_EQ("", call("SetNoteParticipants", "[" + id + R"(, ["Anna"]])"));
  // The note is pinned and given a participant first, so the null calls below can be seen to clear
  // both.
  ASSERT_NE("", call("SetNotePinned", "[" + id + ", true]"));
  const struct {
    std::string_view method;
    std::string args, answer;
  } cases[] = {
      {"SetLanguage", "[null]", R"("en")"},
      {"SaveNoteDate", "[" + id + ", null]", "error: note date is empty"},
      {"SaveNoteTitle", "[null, null]", "error: note not found"},
      {"CreateBlockHighlightColor", "[null]", "error: color name must not be empty"},
      {"SetNoteParticipants", "[" + id + ", null]", ""},
  };
  // SetLanguage null reads as the empty language and answers "en"; SaveNoteTitle's null id matches
  // no note.
  for (const auto& c : cases) EXPECT_EQ(c.answer, call(c.method, c.args)) << c.method << " " << c.args;
  EXPECT_NE("", call("SetNotePinned", "[" + id + ", null]"));
  const std::string note = call("GetNote", "[" + id + "]");
  // Both nulls took effect: the pinned flag read as false and the participant list as empty.
  EXPECT_NE(std::string::npos, note.find(R"("isPinned":false,"participants":[]})")) << note;
}

}  // namespace
}  // namespace quillmere
