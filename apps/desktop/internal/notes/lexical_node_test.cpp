/*
 * Tests the body and node decoders through a compact outline string. It checks which texts decode,
 * what the typed fields hold, the nesting limit, format bits from numbers and names, the text-node
 * fields and the block highlight.
 */
#include "notes/lexical_node.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "testing/editor_documents.hpp"

namespace quillmere::notes {
namespace {

using testing::DocumentOf;
using testing::TextNode;

// The decoded tree in brief: type, then text, format and the other fields
// that are set, then the children in brackets.
std::string outline(const exportNode& node) {
  // Fields print only when they are non-empty or non-zero, so an outline cannot tell 0 from
  // absent. url, assetId and altText never print, so cases on them only show whether the tree
  // decodes.
  std::string s = node.type.empty() ? "-" : std::string(node.type);
  if (!node.text.empty()) s += " text=" + std::string(node.text);
  if (node.format != 0) s += " format=" + std::to_string(node.format);
  if (!node.tag.empty()) s += " tag=" + std::string(node.tag);
  if (!node.listType.empty()) s += " listType=" + std::string(node.listType);
  if (node.value != 0) s += " value=" + std::to_string(node.value);
  if (node.checked) s += *node.checked ? " checked" : " unchecked";
  if (!node.children.empty()) {
    s += " [";
    for (std::size_t i = 0; i < node.children.size(); ++i) s += (i > 0 ? ", " : "") + outline(node.children[i]);
    s += "]";
  }
  return s;
}

std::string decoded(std::string_view body) {
  const auto doc = parseExportDoc(body);
  return doc ? outline(doc->root) : "not decoded";
}

// Blank, non-object, non-null and trailing-text bodies fail, while "{}", null and a null root give
// an empty root printed "-". Keys match in any case, a later "root" replaces an earlier one whole,
// and a null child becomes an empty node.
TEST(ParseExportDocTest, DecodesAllOrNothing) {
  // A model field of the wrong type fails the whole tree. "value" takes only an integer literal,
  // so "2", 2.0 and one past the int64 maximum all fail; "checked" takes only a boolean, children
  // only an array. Unread keys, and "style" or "textFormat" of another type, never fail.
  const struct {
    std::string body, want;
  } cases[] = {
      {"", "not decoded"},
      {" \n\t", "not decoded"},
      {"hello", "not decoded"},
      {"[1,2]", "not decoded"},
      {R"("text")", "not decoded"},
      {"42", "not decoded"},
      {R"({"root":{}} trailing)", "not decoded"},
      {"{}", "-"},
      {" null ", "-"},
      {R"({"root":null})", "-"},
      {R"({"root":[]})", "not decoded"},
      {R"({"ROOT":{"TYPE":"root","Children":[{"type":"text","TEXT":"a"}]}})", "root [text text=a]"},
      {R"({"root":{"children":null,"type":"root"}})", "root"},
      // Escapes resolved in every text; a later "root" in place of an earlier one.
      {R"({"root":{"type":"x"},"root":{"type":"ro\u006Ft","children":[{"type":"text","text":"a\"\u00e9"}]}})",
       "root [text text=a\"\xC3\xA9]"},
      {R"({"root":{"children":[null]}})", "- [-]"},
      {R"({"root":{"children":{}}})", "not decoded"},
      {R"({"root":{"children":[1]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"listitem","value":3,"checked":false}]}})", "- [listitem value=3 unchecked]"},
      {R"({"root":{"children":[{"type":"listitem","value":"2"}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"listitem","value":2.0}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"listitem","value":9223372036854775808}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"listitem","checked":"true"}]}})", "not decoded"},
      // A wrong type deep down fails the whole tree, in any field the model has.
      {R"({"root":{"children":[{"children":[{"children":[{"type":"text","text":5}]}]}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"heading","tag":1}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"link","url":{}}]}})", "not decoded"},
      {R"({"root":{"children":[{"type":"quillmere-image","assetId":null,"altText":false}]}})", "not decoded"},
      // Keys the model does not have are not read, whatever their type.
      {R"({"root":{"children":[{"type":"text","text":"a","style":5,"textFormat":"x","version":"1","$":[]}]}})",
       "- [text text=a]"},
      // "format" never fails: numbers, names and anything else.
      {R"({"root":{"format":"center","children":[{"type":"text","format":"bold Italic"},{"format":3.9},{"format":-1.5},{"format":true},{"format":[1]},{"format":null}]}})",
       "- [text format=3, - format=3, - format=-1, -, -, -]"},
  };
  // Format never fails: "center" gives 0 and "bold Italic" gives 1|2 = 3. 3.9 truncates to 3 and
  // -1.5 toward zero to -1, while true, [1] and null give 0.
  for (const auto& c : cases) EXPECT_EQ(c.want, decoded(c.body)) << "body: " << c.body;
}

// The paragraph shows no format, so it decodes to 0, while the runs keep bits 1 and 2 and the list
// item keeps value 1 and checked.
TEST(ParseExportDocTest, EditorDocumentKeepsTextBitsAndReadsAlignmentAsZero) {
  const std::string body = DocumentOf({
      testing::ParagraphNode({TextNode("b", 1), TextNode("i", 2)}, 1),
      testing::HeadingNode("h2", {TextNode("h")}),
      testing::ListNode("number", {testing::ListItemNode({TextNode("x")}, 0, 1, false, true, true)}),
  });
  EXPECT_EQ(
      "root [paragraph [text text=b format=1, text text=i format=2], heading tag=h2 [text text=h], "
      "list tag=ol listType=number [listitem value=1 checked [text text=x]]]",
      decoded(body));
  // The same rules for one node's JSON text.
  EXPECT_FALSE(decodeExportNode(R"({"type":"listitem","value":"2"})"));
  // "BOLD" maps to bit 1 through the case-insensitive name lookup.
  EXPECT_EQ("text text=a format=1", outline(decodeExportNode(R"({"type":"text","text":"a","format":"BOLD"})")->root));
}

// The root is level 1, and a child object is refused once 1000 nodes are open. So depth 1000
// decodes and 1001 does not, in both nestings.
TEST(ParseExportDocTest, NodesNestAtMostToTheDepthLimit) {
  const struct {
    std::size_t depth;
    bool lists, decodes;
  } cases[] = {
      {kExportDepthLimit, false, true},
      {kExportDepthLimit, true, true},
      {kExportDepthLimit + 1, false, false},
      {kExportDepthLimit + 1, true, false},
      {100000, false, false},
  };
  for (const auto& c : cases) {
    const std::string body = testing::NestedDocument(c.depth, c.lists);
    EXPECT_EQ(c.decodes, parseExportDoc(body).has_value()) << c.depth << (c.lists ? " lists" : " quotes");
    // One node's text: its own nodes, one level fewer.
    const std::string_view root = std::string_view(body).substr(8, body.size() - 9);
    EXPECT_EQ(c.decodes, decodeExportNode(root).has_value()) << c.depth << (c.lists ? " lists" : " quotes");
  }
  // Only nodes count: JSON nested deeper in a key the decode does not read
  // is passed over.
  const std::string deepState = R"({"root":{"type":"root","$":)" + std::string(100000, '[') + std::string(100000, ']') + "}}";
  // The 100000 brackets sit under the unknown key "$", which the decoder skips without opening
  // nodes.
  EXPECT_EQ("root", decoded(deepState));
}

// Integer literals pass through unchanged. Other numbers go through a double truncated toward
// zero, so 1e300 and 18446744073709551615, which from_chars rejects, saturate to the maximum,
// -1e400 to the minimum, and 1e-400 to 0.
TEST(ParseLexicalFormatTest, NumbersNamesAndEverythingElse) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::string json;
    // Names match in any case across any white space, with escapes resolved, so "
    // CODE\tstrikethrough  underline " gives 16+4+8 = 28. Unknown words add nothing, and invalid
    // JSON such as "[1, 02]" gives 0.
    std::int64_t want;
  } cases[] = {
      {"", 0},
      {"3", 3},
      {"-7", -7},
      {"3.9", 3},
      {"-1.5", -1},
      {"1e300", kMax},
      {"-1e400", std::numeric_limits<std::int64_t>::min()},
      {"1e-400", 0},
      {"18446744073709551615", kMax},
      {R"("bold italic")", 3},
      {R"("Bold")", 1},
      {R"("\u0062old")", 1},
      {R"(" CODE\tstrikethrough  underline ")", 28},
      {R"("bold subscript")", 1},
      {R"("superscript")", 0},
      {R"("highlight")", 0},
      {R"("left")", 0},
      {R"("")", 0},
      {"true", 0},
      {"null", 0},
      {"{}", 0},
      {"[1]", 0},
      {"not json", 0},
      {"[1, 02]", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, parseLexicalFormat(c.json)) << "format: " << c.json;
}

// The text stays untrimmed and the style is trimmed, with a null style staying empty. A non-string
// text or style, or a value that is not an object, empties every field, format included.
TEST(ParseTextFieldsTest, RunFormatAndTrimmedStyle) {
  const struct {
    std::string json;
    TextFields want;
  } cases[] = {
      {R"({"text":"  a b ","format":1,"style":"  color: red;  ","type":"text"})", {"  a b ", 1, "color: red;"}},
      {R"({"TEXT":"a","Format":"italic","STYLE":null})", {"a", 2, ""}},
      {R"({"text":"a"})", {"a", 0, ""}},
      {R"({"text":5,"format":1,"style":""})", {}},
      {R"({"text":"a","format":1,"style":5})", {}},
      {"null", {}},
      {"[]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, parseTextFields(c.json)) << "node: " << c.json;
}

// The highlight key matches as a case-sensitive substring of top-level keys only, while its inner
// keys match in any case and blanks count. An empty color disqualifies the first key, so the
// second one supplies c and d.
TEST(BlockHighlightTest, FirstQualifyingTopLevelKey) {
  const std::optional<BlockHighlight> none;
  const struct {
    std::string json;
    std::optional<BlockHighlight> want;
  } cases[] = {
      {R"({"type":"quillmere-paragraph","quillmereBlockHighlight":{"backgroundColor":"#FEF3C7","color":"#78350F"}})",
       BlockHighlight{"#FEF3C7", "#78350F"}},
      // Taken as they stand: blanks count as present, keys in any case.
      {R"({"quillmereBlockHighlight":{"BACKGROUNDCOLOR":" ","Color":"red"}})", BlockHighlight{" ", "red"}},
      {R"({"xquillmereBlockHighlightY":{"backgroundColor":"a","color":"b"}})", BlockHighlight{"a", "b"}},
      {R"({"quillmereBlockHighlight":{"backgroundColor":"a","color":""},"quillmereBlockHighlight2":{"backgroundColor":"c","color":"d"}})",
       BlockHighlight{"c", "d"}},
      {R"({"quillmereBlockHighlight":{"backgroundColor":"#FEF3C7","color":""}})", none},
      {R"({"quillmereBlockHighlight":{"backgroundColor":5,"color":"#78350F"}})", none},
      {R"({"quillmereBlockHighlight":null})", none},
      {R"({"quillmereblockhighlight":{"backgroundColor":"a","color":"b"}})", none},
      {R"({"$":{"quillmereBlockHighlight":{"backgroundColor":"a","color":"b"}}})", none},
      // The node must decode first.
      {R"({"value":"1","quillmereBlockHighlight":{"backgroundColor":"a","color":"b"}})", none},
      {"null", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, blockHighlightFromRaw(c.json)) << "node: " << c.json;
    // The decode reads the same from the same text.
    if (const auto node = decodeExportNode(c.json)) {
      const exportNode& n = node->root;
      EXPECT_EQ(c.want, n.hasHighlight() ? std::optional(BlockHighlight{std::string(n.highlightBackgroundColor),
                                                                        std::string(n.highlightColor)})
                                         : std::nullopt)
          << "node: " << c.json;
    }
  }
  EXPECT_EQ(none, blockHighlightFromNode(exportNode{}, ""));
}

}  // namespace
}  // namespace quillmere::notes
