/*
 * Checks the plain-text and Markdown exports against whole expected documents. Helpers from the
 * testing headers build notes and editor bodies. buildExportTXT and buildExportMD are compared
 * line by line or byte for byte, and markdownOf drives lexicalToMarkdown directly on a parsed
 * body. Table cases pair a name with an input and the wanted text, and each failure prints that
 * name. The last tests cover bodies nested past kExportDepthLimit and compare against
 * LiteralBodyMarkdown on generated bodies.
 */
#include "notes/export_body.hpp"

#include <gtest/gtest.h>

#include "testing/editor_documents.hpp"
#include "testing/literal_export.hpp"

namespace quillmere::notes {
namespace {

using namespace quillmere::testing;

// Splits at each LF and drops the LF, and a trailing LF adds no empty entry. So "a\n" and "a" both
// give {"a"}, while "a\n\n" gives {"a", ""}. The ends_with checks below pin the final line feeds
// that this split hides.
std::vector<std::string> linesOf(std::string_view document) {
  std::vector<std::string> lines;
  for (std::size_t lf; (lf = document.find('\n')) != std::string_view::npos; document.remove_prefix(lf + 1)) {
    lines.emplace_back(document.substr(0, lf));
  }
  if (!document.empty()) lines.emplace_back(document);  // a last line without LF
  return lines;
}

// In the plain text the items run together as "onetwo", with no markers or bold, and the image and
// the highlight leave nothing. In Markdown the title becomes "# Trip" with no empty line after it,
// the image becomes embedded-image-A, and format 1 on "one" shows as bold.
TEST(ExportDocumentsTest, WorkedExampleLineByLine) {
  const Note note = NoteWith(
      "Trip",
      DocumentOf({HighlightedParagraphNode({TextNode("Hello")}, "#FEF3C7", "#78350F"), ImageNode("A"),
                  ListNode("bullet", {ListItemNode({TextNode("one", 1)}, 0, 1), ListItemNode({TextNode("two")}, 0, 2)})}),
      "2026-12-11T09:30:00Z", {"Anna", "Ben"});

  const std::string txt = buildExportTXT(note);
  EXPECT_EQ((std::vector<std::string>{"Trip", "", "Date: 2026-12-11T09:30:00Z", "Participants: Anna, Ben", "", "Hello",
                                      "onetwo"}),
            linesOf(txt));
  EXPECT_TRUE(txt.ends_with("onetwo\n"));

  const std::string md = buildExportMD(note);
  EXPECT_EQ((std::vector<std::string>{"# Trip", "**Date:** 2026-12-11T09:30:00Z", "**Participants:** Anna, Ben", "",
                                      "Hello", "", "![image](embedded-image-A)", "", "- **one**", "- two", ""}),
            linesOf(md));
  EXPECT_TRUE(md.ends_with("- two\n\n"));
}

// A blank title becomes "note" for an empty body, and otherwise the first non-blank body line,
// trimmed. The title is trimmed but never escaped. The date is trimmed, and names keep their
// blanks and empty entries. A body that is not a document, or that parseExportDoc rejects, goes
// out as its plain text in both formats.
TEST(ExportDocumentsTest, Headers) {
  const struct {
    std::string name;
    Note note;
    std::string txt, md;
  } cases[] = {
      {"blank title, empty body", NoteWith(" \t", ""), "note\n\n\n", "# note\n\n"},
      {"blank title takes the body's first line",
       NoteWith("\xC2\xA0", DocumentOf({ParagraphNode({}), ParagraphNode({TextNode(" First ")}),
                                        ParagraphNode({TextNode("second")})})),
       "First\n\n\nFirst \nsecond\n", "# First\n\n\n First \n\nsecond\n\n"},
      {"untrimmed title, nine fraction digits, names as stored",
       NoteWith("  *Plan*  ", "{}", " 2026-01-02T03:04:05.123456789Z ", {" Anna", "", "B_b"}),
       "*Plan*\n\nDate: 2026-01-02T03:04:05.123456789Z\nParticipants:  Anna, , B_b\n\n",
       "# *Plan*\n**Date:** 2026-01-02T03:04:05.123456789Z\n**Participants:**  Anna, , B_b\n\n"},
      {"a body that does not decode is written as its plain text",
       NoteWith("T", R"({"root":{"children":[{"type":"text","text":"a*b_c"},{"type":"listitem","value":"2"}]}})"),
       "T\n\n\na*b_c\n", "# T\n\na*b_c\n"},
      {"text that is not a document", NoteWith("T", " x_y \n"), "T\n\n\nx_y\n", "# T\n\nx_y\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.txt, buildExportTXT(c.note)) << c.name;
    EXPECT_EQ(c.md, buildExportMD(c.note)) << c.name;
  }
}

// Renders at depth 0 with no header. The parse result is dereferenced unchecked, so every case's
// body must decode.
std::string markdownOf(const Nodes& blocks) {
  const std::string body = DocumentOf(blocks);
  std::string out;
  lexicalToMarkdown(parseExportDoc(body)->root, 0, out);
  return out;
}

// kCode's raw text is trimmed as a whole, so its leading and trailing line breaks and the blanks
// around the ends go. The tab and the inner lines stay, and the bold on "x" is not drawn inside
// code.
TEST(ExportMarkdownTest, Blocks) {
  const std::string kCode = CodeNode({LineBreakNode(), TextNode("  if (a < b) {"), LineBreakNode(), TabNode(),
                                      TextNode("x", 1), LineBreakNode(), TextNode("}  "), LineBreakNode()});
  const struct {
    std::string name;
    Nodes blocks;
    std::string want;
  } cases[] = {
      {"escapes", {ParagraphNode({TextNode(R"(a_b*c[d]e\`#>+-.!~|<()x)")})}, R"(a\_b\*c\[d]e\\\`#>+-.!~|<()x)" "\n\n"},
      {"marks from the outside in, blanks inside them, underline not drawn",
       {ParagraphNode({TextNode("x", 1 | 2 | 4 | 8 | 16), TextNode(" y ", 1), TextNode("", 1), TextNode("u", 8 | 128)})},
       "~~***`x`***~~** y **u\n\n"},
      {"an empty paragraph is one line feed", {ParagraphNode({TextNode("a")}), ParagraphNode({TextNode("  ")}),
                                               ParagraphNode({TextNode("b")})}, "a\n\n\nb\n\n"},
      {"a paragraph keeps its blanks and its last line break",
       {ParagraphNode({TextNode(" a"), LineBreakNode()})}, " a  \n\n\n"},
      {"heading levels",
       {HeadingNode(" H3 ", {TextNode(" t ")}), HeadingNode("h7", {TextNode("s")}), HeadingNode("", {}),
        HeadingNode("h6", {TextNode("six")})},
       "### t\n\n## s\n\n## \n\n###### six\n\n"},
      {"quotes prefix the lines that are not blank",
       {QuoteNode({TextNode("a"), LineBreakNode(), LineBreakNode(), TextNode("b")}), QuoteNode({})},
       "> a  \n  \n> b\n\n\n\n"},
      {"code keeps its lines and tabs, trimmed as a whole", {kCode, CodeNode({})},
       "```\nif (a < b) {\n\tx\n}\n```\n\n```\n```\n\n"},
      {"links", {ParagraphNode({LinkNode(" https://x.example/?a=1&b ", {TextNode("a]b", 1)}), LinkNode(" ", {TextNode("plain")})})},
       "[**a\\]b**](https://x.example/?a=1&b)plain\n\n"},
      {"images", {ImageNode("A"), ImageNode("B", " a]b "), ImageNode("", " ")},
       "![image](embedded-image-A)\n\n![a\\]b](embedded-image-B)\n\n![image](embedded-image-)\n\n"},
      {"rule, tab, unknown types and a table",
       {RuleNode(), ParagraphNode({TextNode("a"), TabNode(), TextNode("b")}), R"({"type":"mystery","text":"*raw*"})",
        TableNode({{{ParagraphNode({TextNode("a")})}, {ParagraphNode({TextNode("b")})}}})},
       "\n---\n\na\tb\n\n*raw*a\n\nb\n\n"},
  };
  // Among the cases, only backslash, backquote, "*", "_" and "[" are escaped. A line break becomes
  // two blanks and an LF. Heading tags are trimmed and lower-cased, with "h7" and "" giving level
  // 2. A blank link address keeps only the label, and a blank alt text gives "image". An unknown
  // type writes its text raw with no separator, and table cells render as their paragraphs.
  for (const auto& c : cases) EXPECT_EQ(c.want, markdownOf(c.blocks)) << c.name;
}

// Numbering starts at 1 whatever start is given, and a non-item child still uses a number, so "b"
// gets 3. A nested list starts on its item's marker line, and its later items indent to line up
// under it. An empty list writes one LF.
TEST(ExportMarkdownTest, Lists) {
  const auto item = [](std::string_view text, int indent = 0) { return ListItemNode({TextNode(text)}, indent, 1); };
  const struct {
    std::string name;
    Nodes blocks;
    std::string want;
  } cases[] = {
      {"numbered from 1 whatever the start; other children take a number",
       {ListNode("number", {item("a"), ParagraphNode({TextNode("p")}), item("b")}, 5)}, "1. a\n3. b\n\n"},
      {"check and other kinds are bullets; an empty item keeps its marker",
       {ListNode("check", {ListItemNode({TextNode("t")}, 0, 1, false, true, true), ListItemNode({}, 0, 2)}),
        R"({"type":"list","listType":"decimal","children":[{"type":"listitem","children":[{"type":"text","text":"d"}]}]})"},
       "- t\n- \n\n1. d\n\n"},
      {"an item over several lines; blank pieces dropped",
       {ListNode("bullet", {ListItemNode({TextNode(" a"), LineBreakNode(), LineBreakNode(), TextNode(" b ")}, 0, 1)})},
       "- a  \n    b\n\n"},
      {"the editor's nesting",
       {ListNode("bullet", {item("a"), ListItemNode({ListNode("bullet", {item("b", 1), item("c", 1)})}, 0, 2),
                             item("d")})},
       "- a\n- - b\n     - c\n- d\n\n"},
      {"nested in a numbered list, two levels",
       {ListNode("number",
                 {ListItemNode({ListNode("bullet", {item("b", 1), ListItemNode({ListNode("number", {item("c", 2)})}, 1, 2),
                                                    item("e", 1)})},
                               0, 1)})},
       "1. - b\n     - 1. c\n     - e\n\n"},
      {"an empty list", {ListNode("bullet", {})}, "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, markdownOf(c.blocks)) << c.name;
}

// With lists false, the nesting shows as quote prefixes: kExportDepthLimit levels still render,
// with kExportDepthLimit - 2 prefixes. One level more makes buildExportMD fall back to plain text,
// for quotes and lists alike.
TEST(ExportMarkdownTest, DocumentsNestedBeyondTheDepthLimitAreWrittenAsPlainText) {
  std::string quoted;
  for (std::size_t i = 0; i + 2 < kExportDepthLimit; ++i) quoted += "> ";
  EXPECT_EQ("# T\n\n" + quoted + "deep\n\n", buildExportMD(NoteWith("T", NestedDocument(kExportDepthLimit, false))));
  for (const bool lists : {false, true}) {
    EXPECT_EQ("# T\n\ndeep\n", buildExportMD(NoteWith("T", NestedDocument(kExportDepthLimit + 1, lists)))) << lists;
  }
}

// Each generated body must decode for both renderers or for neither, and a mismatch prints the
// body.
TEST(ExportMarkdownTest, ListsRenderAsOnWholeStrings) {
  for (const std::string& body : GeneratedDocuments(20261212, 400)) {
    const auto want = LiteralBodyMarkdown(body);
    const auto doc = parseExportDoc(body);
    ASSERT_EQ(want.has_value(), doc.has_value()) << "body: " << body;
    if (!doc) continue;
    std::string got;
    lexicalToMarkdown(doc->root, 0, got);
    ASSERT_EQ(*want, got) << "body: " << body;
  }
}

}  // namespace
}  // namespace quillmere::notes
