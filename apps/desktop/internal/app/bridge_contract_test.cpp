// The bridge as the page expects it: the page's tests read the same fixture
// against its wrappers and record classes, so a change on one side only
// fails one of the two.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/json.hpp"
#include "driver/scripted_shell.hpp"
#include "notes/export.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere {
namespace {

using Fields = std::vector<BridgeShape::Field>;

class BridgeContractTest : public ::testing::Test {
 protected:
  BridgeContractTest() {
    // get returns an error code that is zero on success; a missing or broken fixture fails the
    // test, but construction goes on.
    EXPECT_FALSE(parser.load(QUILLMERE_TESTDATA_DIR "/bridge_contract.json").get(contract));
  }

  static std::string text(json::Element element) { return std::string(element.get_string().value()); }

  // DOM objects keep the document's key order, so each record's fields stay in the order the
  // fixture lists them.
  std::map<std::string, Fields> records() {
    std::map<std::string, Fields> out;
    for (auto [name, fields] : contract["records"].get_object()) {
      Fields& record = out[std::string(name)];
      for (auto [key, type] : fields.get_object()) record.push_back({std::string(key), text(type)});
    }
    return out;
  }

  // Why element does not have the fixture's type, or "" when it has.
  std::string mismatch(const std::string& type, json::Element element, const std::map<std::string, Fields>& known) {
    // A lambda, so the message is built only when a mismatch is actually reported.
    const auto shown = [&] { return type + " written as " + simdjson::to_string(element); };
    // A list type is checked item by item against its element type, for example "text[]" checks
    // each item as "text". An empty array passes any list type.
    if (type.ends_with("[]")) {
      if (!element.is_array()) return shown();
      for (json::Element item : element.get_array()) {
        if (std::string why = mismatch(type.substr(0, type.size() - 2), item, known); !why.empty()) return why;
      }
      return "";
    }
    // "text?" still needs a string here, so an optional text written as null counts as a mismatch.
    if (type == "text" || type == "text?") return element.is_string() ? "" : shown();
    if (type == "flag") return element.is_bool() ? "" : shown();
    // A count must be an integer that fits int64; 1.5 or a string fails.
    if (type == "count") return element.is_int64() ? "" : shown();
    const auto record = known.find(type);
    // Any other type name must be a record named in the fixture.
    if (record == known.end()) return "no record " + type;
    if (!element.is_object()) return shown();
    std::vector<std::string> keys, want;
    for (auto [key, value] : element.get_object()) {
      keys.emplace_back(key);
      const auto field = std::ranges::find(record->second, std::string(key), &BridgeShape::Field::key);
      // Keys the record does not list are skipped here; the key comparison below reports them.
      if (field == record->second.end()) continue;
      if (std::string why = mismatch(field->type, value, known); !why.empty()) return type + "." + field->key + ": " + why;
    }
    for (const auto& field : record->second) want.push_back(field.key);
    // Keys must match the fixture exactly and in order: for fields id,title an answer written as
    // {"title":…,"id":…} fails, and so does a missing or extra key.
    if (keys != want) return type + " written with the keys " + simdjson::to_string(element);
    return "";
  }

  simdjson::dom::parser parser;
  json::Element contract;
};

TEST_F(BridgeContractTest, MethodsTakeAndGiveWhatThePageExpects) {
  std::map<std::string, BridgeShape::Method> expected;
  for (auto [name, method] : contract["methods"].get_object()) {
    BridgeShape::Method& m = expected[std::string(name)];
    m.name = name;
    for (json::Element arg : method["args"].get_array()) m.args.push_back(text(arg));
    m.result = text(method["result"]);
  }
  std::map<std::string, BridgeShape::Method> table;
  // Keyed by name, so the check does not depend on the table's order.
  for (BridgeShape::Method& m : BoundMethods::Shape().methods) table[m.name] = m;

  for (const auto& [name, want] : expected) {
    const auto got = table.find(name);
    if (got == table.end()) {
      ADD_FAILURE() << "the page calls " << name << ", which the table lacks";
      continue;
    }
    EXPECT_EQ(want.args, got->second.args) << name << ": arguments";
    EXPECT_EQ(want.result, got->second.result) << name << ": result";
  }
  // The reverse direction: a method bound in the table but absent from the fixture also fails.
  for (const auto& [name, _] : table) EXPECT_TRUE(expected.contains(name)) << name << " is not in the contract";
}

TEST_F(BridgeContractTest, RecordsHaveTheFieldsThePageReads) {
  const std::map<std::string, Fields> expected = records();
  // Shape only collects records it meets while naming argument and result types, so a record that
  // no method uses is missing here.
  const std::map<std::string, Fields> table = BoundMethods::Shape().records;
  for (const auto& [name, fields] : expected) {
    const auto got = table.find(name);
    if (got == table.end()) {
      ADD_FAILURE() << "no method takes or gives " << name;
      continue;
    }
    std::vector<std::string> want, have;
    for (const auto& f : fields) want.push_back(f.key + ": " + f.type);
    for (const auto& f : got->second) have.push_back(f.key + ": " + f.type);
    EXPECT_EQ(want, have) << name;
  }
  for (const auto& [name, _] : table) EXPECT_TRUE(expected.contains(name)) << name << " is not in the contract";
}

// The answers as the page receives them: every record that a method gives,
// written with some content, has the contract's keys in order and values of
// its types.
TEST_F(BridgeContractTest, AnswersAreWrittenAsTheContractSays) {
  // home is built before the App, so the store opens inside the temporary home.
  testing::TempHome home;
  driver::ScriptedShell shell{shell::Options{}};
  app::SaveFlushGate gate;
  App app{gate};
  app.startup(shell);
  BoundMethods methods{app};
  const auto call = [&](std::string_view method, std::string args) {
    auto answer = methods.Invoke(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method << ": " << (answer ? "" : answer.error().text());
    return answer.value_or("");
  };
  const std::string created = call("CreateNote", "[]");
  const std::string id = "\"" + created.substr(created.find(R"("id":")") + 6, 36) + "\"";
  // Two participants, one with a non-ASCII name, give the list fields items to check, because an
  // empty array would pass any element type.
  call("SetNoteParticipants", "[" + id + R"(, ["Anna", "Béla"]])");

  const struct {
    std::string_view method;
    std::string args;
  } calls[] = {
      {"CreateNote", "[]"},
      {"GetNote", "[" + id + "]"},
      {"ListNotes", R"(["all", ""])"},
      {"GetNavCounts", "[]"},
      {"SetNotePinned", "[" + id + ", true]"},
      {"ListParticipantNames", "[]"},
      {"ListBlockHighlightColors", "[]"},
      {"CreateBlockHighlightColor", R"([{"name": "Mint", "backgroundColor": "#d1fae5", "color": "#065f46"}])"},
      {"GetWelcomeContent", R"(["hu"])"},
      {"GetStorageInfo", "[]"},
      {"GetLanguage", "[]"},
      {"GetSettingsWizardCompleted", "[]"},
  };
  const std::map<std::string, Fields> known = records();
  for (const auto& c : calls) {
    const std::string answer = call(c.method, c.args);
    // The expected type comes from the fixture entry for the method, not from Shape, so the check
    // compares the written JSON against the page's view.
    const std::string type = text(contract["methods"][c.method]["result"]);
    simdjson::dom::parser answerParser;
    json::Element element;
    // Each answer must parse on its own as a complete JSON document before its type is checked.
    ASSERT_FALSE(answerParser.parse(answer).get(element)) << c.method << ": " << answer;
    EXPECT_EQ("", mismatch(type, element, known)) << c.method;
  }
}

TEST_F(BridgeContractTest, TheCloseEventIsTheOneThePageListensFor) {
  // The page subscribes to the event by this name, so the two texts must match exactly.
  EXPECT_EQ(text(contract["events"]["saveFlush"]), kSaveFlushEvent);
}

TEST_F(BridgeContractTest, ExportTitleIsThePagesDocumentTitle) {
  for (auto c : contract["exportTitles"].get_array()) {
    notes::Note note;
    note.id = "n";
    note.title = text(c["title"]);
    const json::Element body = c["body"].value();
    // The fixture gives a body either as text or as a JSON structure; a structure is passed on as
    // its serialized JSON text.
    note.body = body.is_string() ? text(body) : simdjson::to_string(body);
    EXPECT_EQ(text(c["exportTitle"]), notes::noteExportTitle(note)) << text(c["name"]);
  }
}

}  // namespace
}  // namespace quillmere
