/*
 * Checks the note list's plain-text functions against bodies in the editor's JSON form, built here
 * from small node helpers, and against a shared fixture file of bodies. The BodyPlainText cases
 * cover which node types end lines, how keys are matched, null and mistyped fields, oversized
 * numbers, deep nesting and bodies that are not documents. The other tests trace previews, line
 * counts, character-based truncation, titles and search snippets with worked numbers. Most
 * expected values are written out by hand; a few list-preview cases compute theirs with
 * truncateRunes and text::Trim.
 */
#include "notes/plaintext.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"

namespace quillmere::notes {
namespace {

// The ellipsis the functions add wherever they cut text, so expected values build their ellipses
// from it.
const std::string kEllipsis = "\xE2\x80\xA6";

// Nodes in the editor's written form.
std::string text(std::string_view t, int format = 0) {
  // AppendString writes t as the JSON string value of "text", so texts with quotes, tabs or
  // non-ASCII bytes still give valid JSON; format sets the node's "format" number, 1 in the bold
  // case.
  std::string s = R"({"detail":0,"format":)" + std::to_string(format) + R"(,"mode":"normal","style":"","text":)";
  json::AppendString(s, t);
  return s + R"(,"type":"text","version":1})";
}

std::string join(const std::vector<std::string>& nodes) {
  std::string s;
  // The comma goes only between nodes, so an empty vector gives "" and paragraph({}) has an empty
  // children array.
  for (const auto& n : nodes) s += (s.empty() ? "" : ",") + n;
  return s;
}

// Unlike element, it writes a paragraph's textFormat and textStyle fields; type lets the same
// shape stand for "quillmere-paragraph".
std::string paragraph(const std::vector<std::string>& children, std::string_view type = "paragraph") {
  return R"({"children":[)" + join(children) + R"(],"direction":null,"format":"","indent":0,"textFormat":0,"textStyle":"","type":")" +
         std::string(type) + R"(","version":1})";
}

std::string element(std::string_view type, const std::vector<std::string>& children) {
  return R"({"children":[)" + join(children) + R"(],"direction":null,"format":"","indent":0,"type":")" +
         std::string(type) + R"(","version":1})";
}

// Wraps the root element under the "root" key, the shape BodyPlainText reads.
std::string document(const std::vector<std::string>& children) {
  return R"({"root":)" + element("root", children) + "}";
}

// Has no text and no children; BodyPlainText turns it into a single LF.
const std::string kLinebreak = R"({"type":"linebreak","version":1})";

// A node inside depth nodes, each the only child of the one above.
std::string nested(std::size_t depth, std::string_view node) {
  // Each level adds 13 characters before the node and 2 after, so depth * 16 is enough; for
  // 100,000 levels that is 1.6 million bytes plus the node.
  std::string s;
  s.reserve(depth * 16 + node.size());
  for (std::size_t i = 0; i < depth; ++i) s += R"({"children":[)";
  s += node;
  for (std::size_t i = 0; i < depth; ++i) s += "]}";
  return s;
}

// The example document of the body format: a highlighted paragraph and a
// bullet list with two task items, the first in bold, the second ticked.
const std::string kExampleDocument =
    R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"abc","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"quillmere-paragraph","version":1,"quillmereBlockHighlight":{"backgroundColor":"#FEF3C7","color":"#78350F"}},)"
    R"({"children":[{"children":[{"detail":0,"format":1,"mode":"normal","style":"","text":"def","type":"text","version":1}],"indent":0,"value":1,"direction":"ltr","format":"","type":"listitem","version":1,"$":{"brevixTask":true}},)"
    R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"ghi","type":"text","version":1}],"indent":0,"value":2,"direction":"ltr","format":"","type":"listitem","version":1,"$":{"brevixTask":true,"brevixTaskChecked":true}}],)"
    R"("listType":"bullet","start":1,"tag":"ul","direction":null,"format":"","indent":0,"type":"list","version":1}],"direction":null,"format":"","indent":0,"type":"root","version":1}})";

TEST(BodyPlainTextTest, DocumentsOfTheEditor) {
  const struct {
    // The cases fix the reader's rules: keys match in any letter case, a later duplicate replaces
    // an earlier one, nulls count as empty, a node's own text comes before its children's whatever
    // the key order, and numbers too big for 64 bits or a double do not stop decoding.
    std::string name, body, want;
  } cases[] = {
      {"example document", kExampleDocument, "abc\ndefghi"},
      {"emptied editor", document({paragraph({})}), ""},
      {"paragraphs a, empty, b", document({paragraph({text("a")}), paragraph({}), paragraph({text("b")})}), "a\n\nb"},
      {"list items run together and the next paragraph follows them",
       document({paragraph({text("a")}),
                 element("list", {element("listitem", {text("x")}), element("listitem", {text("y")})}),
                 paragraph({text("b")})}),
       "a\nxyb"},
      {"code lines", document({element("code", {text("l1"), kLinebreak, text("l2")}), paragraph({text("p")})}),
       "l1\nl2p"},
      {"heading, quote and highlighted paragraph end their lines",
       document({element("heading", {text("h")}), element("quote", {text("q")}),
                 paragraph({text("m", 1)}, "quillmere-paragraph"), paragraph({text("z")})}),
       "h\nq\nm\nz"},
      {"image, rule and unknown types give nothing of their own",
       document({paragraph({text("a")}),
                 R"({"type":"quillmere-image","version":1,"assetId":"0b0e4e8e-3f1c-4c55-9d7a-2f4f0b7c1a11","altText":"alt"})",
                 R"({"type":"horizontalrule","version":1})", element("mystery", {text("m")}), paragraph({text("b")})}),
       "a\nmb"},
      {"a tab gives its TAB",
       document({paragraph({text("a"), R"({"detail":2,"mode":"normal","text":"\t","format":0,"style":"","type":"tab","version":1})",
                            text("b")})}),
       "a\tb"},
      {"a line break ignores its own text and children",
       document({paragraph({text("a"), R"({"type":"linebreak","text":"no","children":[{"text":"no"}]})", text("b")})}),
       "a\nb"},
      {"node types compare exactly", document({element("Paragraph", {text("a")}), paragraph({text("b")})}), "ab"},
      {"keys in another letter case", R"({"ROOT":{"Children":[{"TYPE":"paragraph","Children":[{"TeXt":"x"}]}]}})", "x"},
      {"a later key of the same name wins", R"({"root":{"text":"a","Text":"b","children":null}})", "b"},
      {"null fields and null children are empty",
       R"({"root":{"type":null,"text":null,"children":[null,{"text":"x","children":null}]}})", "x"},
      {"surrounding Unicode white space", "\xC2\xA0" + document({paragraph({text("  a ")})}) + "\xE3\x80\x80", "a"},
      {"own text first, also when written after the children",
       R"({"root":{"children":[{"text":"c"}],"text":"a","type":"paragraph"}})", "ac"},
      {"later children replace earlier ones", R"({"root":{"children":[{"text":"x"}],"Children":[{"text":"y"}]}})",
       "y"},
      // Valid JSON that a strict reader might refuse.
      {"a lone surrogate escape", document({paragraph({R"({"text":"a\ud800b","type":"text"})"})}),
       "a\xEF\xBF\xBD" "b"},
      {"numbers beyond 64 bits and beyond the double range",
       document({paragraph({R"({"format":123456789012345678901234567890,"detail":1e400,"text":"a"})"})}), "a"},
      {"nodes 100,000 deep", R"({"root":)" + nested(100000, text("deep")) + "}", "deep"},
      {"no root", R"({"version":1})", ""},
      {"null root", R"({"root":null})", ""},
      {"the JSON null", " null ", ""},
      {"empty", "", ""},
      {"blank", " \n\t\xE2\x80\xA8", ""},
  };
  // In the example document the highlighted paragraph ends its line, while the list and its items
  // add no LF, so "def" and "ghi" run together. The final trim removes the last block's LF, as in
  // "h\nq\nm\nz". Failures print at most 300 characters of the body, which keeps the deep case
  // readable.
  for (const auto& c : cases) EXPECT_EQ(c.want, BodyPlainText(c.body)) << c.name << ": " << c.body.substr(0, 300);
}

// The bodies whose plain text the page's tests check too.
TEST(BodyPlainTextTest, SharedFixture) {
  simdjson::dom::parser parser;
  simdjson::dom::element fixture;
  // The build supplies the folder through QUILLMERE_TESTDATA_DIR; a load error stops the test
  // before any case runs.
  ASSERT_FALSE(parser.load(QUILLMERE_TESTDATA_DIR "/body_plaintext.json").get(fixture));
  int cases = 0;
  for (simdjson::dom::element c : fixture["cases"].get_array()) {
    const std::string_view name = c["name"].get_string().value();
    const std::string_view want = c["plainText"].get_string().value();
    const simdjson::dom::element body = c["body"].value();
    // A body given as a JSON string is used as its contents; any other JSON value is serialized
    // back to text, so the fixture can hold documents as objects as well as raw bodies.
    const std::string text = body.is_string() ? std::string(body.get_string().value()) : simdjson::to_string(body);
    EXPECT_EQ(want, BodyPlainText(text)) << name << ": " << text;
    ++cases;
  }
  // Without this, a fixture with an empty "cases" array would pass without checking anything.
  EXPECT_GT(cases, 0);
}

TEST(BodyPlainTextTest, BodiesThatAreNoDocumentGiveThemselvesTrimmed) {
  const struct {
    std::string body, want;
  } cases[] = {
      {"  hello world \n", "hello world"},
      {"[1,2]", "[1,2]"},
      {R"( "quoted" )", R"("quoted")"},
      {"42", "42"},
      {R"({"root":)", R"({"root":)"},
      {R"({"root":{}} trailing)", R"({"root":{}} trailing)"},
      {R"({"root":5})", R"({"root":5})"},
      {R"({"root":[]})", R"({"root":[]})"},
      {R"({"root":{"type":1}})", R"({"root":{"type":1}})"},
      {R"({"root":{"text":true}})", R"({"root":{"text":true}})"},
      {R"({"root":{"children":{}}})", R"({"root":{"children":{}}})"},
      {R"({"root":{"children":[1]}})", R"({"root":{"children":[1]}})"},
      {R"({"root":{"children":["x"]}})", R"({"root":{"children":["x"]}})"},
      // A wrong type anywhere fails the whole document, also under a line
      // break and in a key that a later one replaces.
      {R"({"root":{"children":[{"type":"linebreak","children":[{"text":3}]}]}})",
       R"({"root":{"children":[{"type":"linebreak","children":[{"text":3}]}]}})"},
      {R"({"root":{"text":3,"text":"x"}})", R"({"root":{"text":3,"text":"x"}})"},
      {"\xFF{}", "\xFF{}"},
  };
  // Decoding fails for each of these: not JSON, trailing text, a root that is not an object, or a
  // field of the wrong type, even one a later key replaces or one under a line break. The whole
  // body then comes back, only trimmed.
  for (const auto& c : cases) EXPECT_EQ(c.want, BodyPlainText(c.body)) << "body: " << c.body;
}

TEST(PlainTextFromBodyTest, PreviewAndLineCount) {
  // Cut at 160 characters, this text keeps 150 a's and 10 spaces; the trim drops the spaces before
  // the ellipsis is added, and the second paragraph makes the line count 2.
  const std::string long200 = std::string(150, 'a') + std::string(20, ' ') + std::string(30, 'b');
  const std::string exact160 = std::string(159, 'x') + "\xC3\xA9";  // 160 characters, 161 bytes
  const struct {
    std::string body;
    PlainTextSummary want;
  } cases[] = {
      {"", {"", 0}},
      {"  \n ", {"", 0}},
      {"hello world", {"hello world", 1}},
      {document({paragraph({text("a")}), paragraph({}), paragraph({text("b")})}), {"a\n\nb", 3}},
      {document({paragraph({text(long200)}), paragraph({text("next")})}), {std::string(150, 'a') + kEllipsis, 2}},
      {document({paragraph({text(exact160)})}), {exact160, 1}},
  };
  // A blank body gives the empty summary; a body that is no document counts as its own text, so
  // "hello world" has one line.
  for (const auto& c : cases) EXPECT_EQ(c.want, PlainTextFromBody(c.body)) << "body: " << c.body;
}

TEST(PlainTextHelpersTest, CountLines) {
  const struct {
    std::string in;
    int want;
  } cases[] = {
      {"", 0}, {" \n \t", 0}, {"a", 1}, {"a\nb", 2}, {"\n a\n\nb \n", 3}, {"a\r\nb\r", 2},
  };
  // The text is trimmed first: "\n a\n\nb \n" becomes "a\n\nb", three lines counting the empty
  // one. In "a\r\nb\r" only the LF splits, which gives two lines.
  for (const auto& c : cases) EXPECT_EQ(c.want, countLines(c.in)) << "input: " << c.in;
}

TEST(PlainTextHelpersTest, TruncateRunesCountsCharacters) {
  const struct {
    std::string in;
    std::size_t max;
    std::string want;
  } cases[] = {
      {" a ", 3, " a "},  // not cut: not even trimmed
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9" + kEllipsis},
      {"ab  cd", 4, "ab" + kEllipsis},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80" + kEllipsis},
      {"abc", 0, kEllipsis},
      {"", 0, ""},
  };
  // Characters decide the cut: three two-byte characters fit a max of 3, and a four-byte one
  // counts as one. "ab  cd" at 4 keeps "ab  " and trims it to "ab" before the ellipsis. A max of 0
  // leaves only the ellipsis, but "" is returned unchanged.
  for (const auto& c : cases) EXPECT_EQ(c.want, truncateRunes(c.in, c.max)) << "input: " << c.in << " max " << c.max;
}

TEST(PlainTextHelpersTest, FirstNonEmptyLineAndDisplayTitle) {
  EXPECT_EQ("x y", firstNonEmptyLine("\n  \n x y \nz"));
  // The CR-only line counts as blank, and the Unicode space before "a" is trimmed together with
  // the CR after it.
  EXPECT_EQ("a", firstNonEmptyLine("\r\n\xC2\xA0 a\r"));
  EXPECT_EQ("", firstNonEmptyLine(" \n\n "));
  EXPECT_EQ("", firstNonEmptyLine(""));

  EXPECT_EQ("Title", displayListTitle("  Title ", "first"));
  EXPECT_EQ("Shopping", displayListTitle(" \t", "\n Shopping \nmilk"));
  const std::string longLine(300, 'w');
  // Only previews are cut; the title keeps all 300 characters of the first line.
  EXPECT_EQ(longLine, displayListTitle("", longLine + "\nx"));  // not shortened
  EXPECT_EQ("", displayListTitle("", ""));
}

std::string repeatChar(char c, std::size_t n) { return std::string(n, c); }

TEST(SnippetTest, WindowAroundTheFirstMatch) {
  // The query's letter case differs from the text's, so matching ignores case. With max 160, a
  // third is 53 characters before the match and twice that, 106, after it.
  const SearchQuery query("NEEDLE", "en");
  // The match at character 10 of a 300-character text.
  const std::string early = repeatChar('a', 10) + "needle" + repeatChar('b', 284);
  // Only 10 characters come before the match, so the window starts at the text's start and has no
  // leading ellipsis; the 284 b's exceed 106, so it ends with one.
  EXPECT_EQ(repeatChar('a', 10) + "needle" + repeatChar('b', 106) + kEllipsis, snippetAroundMatch(early, query, 160));

  // The match at character 100: 53 characters before it, 106 after it.
  const std::string middle = repeatChar('a', 100) + "needle" + repeatChar('b', 194);
  // Of the 100 characters before the match, the window keeps the last 53 and gets a leading
  // ellipsis.
  EXPECT_EQ(kEllipsis + repeatChar('a', 53) + "needle" + repeatChar('b', 106) + kEllipsis,
            snippetAroundMatch(middle, query, 160));

  // The match near the end: no ellipsis after it.
  const std::string late = repeatChar('a', 100) + "needle" + repeatChar('b', 5);
  EXPECT_EQ(kEllipsis + repeatChar('a', 53) + "needle" + repeatChar('b', 5), snippetAroundMatch(late, query, 160));

  // The window is trimmed, but the ellipses follow the window itself.
  const std::string spaced = repeatChar('a', 40) + repeatChar(' ', 20) + "needle" + repeatChar(' ', 40) + repeatChar('b', 100);
  // For max 30, a third is 10, raised to 20. The window holds the 20 spaces before the match and
  // 40 of the spaces after it, and the trim removes them. Both ellipses stay, because a's and b's
  // lie outside the window.
  EXPECT_EQ(kEllipsis + "needle" + kEllipsis, snippetAroundMatch(spaced, SearchQuery("needle", "en"), 30));

  // Positions count characters, not bytes.
  const std::string accented = "\xC3\xA9" + repeatChar('a', 24) + "needle" + repeatChar('b', 50);
  // The two-byte character is character 0, so the match starts at character 25. Going 20
  // characters back starts at an a, which leaves that character out and adds an ellipsis; 40 of
  // the 50 b's follow.
  EXPECT_EQ(kEllipsis + repeatChar('a', 20) + "needle" + repeatChar('b', 40) + kEllipsis,
            snippetAroundMatch(accented, query, 30));
}

TEST(SnippetTest, WithoutMatchOrQueryTheTextIsCut) {
  const std::string textOf200 = repeatChar('x', 200);
  EXPECT_EQ(repeatChar('x', 160) + kEllipsis, snippetAroundMatch(textOf200, SearchQuery("zzz", "en"), 160));
  // A blank query counts as none: the text is trimmed, then cut to 160.
  EXPECT_EQ(repeatChar('x', 160) + kEllipsis, snippetAroundMatch("  " + textOf200, SearchQuery("  ", "en"), 160));
  // A blank text gives "", with no ellipsis.
  EXPECT_EQ("", snippetAroundMatch(" \n ", SearchQuery("x", "en"), 160));
}

TEST(PreviewForListTest, ChoosesTitlePlainTextOrNothing) {
  // For the body hit, "apples" follows 100 y's and a space. The 53 characters before it are 52 y's
  // and that space, and the 106 after it are a space and 105 z's.
  const std::string plain = "  First line of the body\n" + repeatChar('y', 100) + " apples " + repeatChar('z', 200);
  const struct {
    std::string name, title, plain, query, want;
  } cases[] = {
      {"blank query gives the cut plain text", "Title", plain, "   ", truncateRunes(text::Trim(plain), 160)},
      {"a title hit repeats the title", "  Weekly Meeting ", plain, "meeting", "Weekly Meeting"},
      {"a body hit gives the window around it", "Title", plain, "APPLES",
       kEllipsis + repeatChar('y', 52) + " apples " + repeatChar('z', 105) + kEllipsis},
      {"without a title the first line stands for it", "", plain, "FIRST", "First line of the body"},
      {"a hit only in the names gives the start of the plain text", "Title", plain, "Alice",
       truncateRunes(text::Trim(plain), 160)},
      {"a hit only in the names and no body text gives nothing", "Title", "", "Alice", ""},
  };
  for (const auto& c : cases) {
    // A title hit gives the whole trimmed title, or the first non-blank line when the title is
    // blank. When neither contains the query, the text is cut as for a blank query, and "" comes
    // back when there is no text.
    EXPECT_EQ(c.want, previewForList(c.title, c.plain, SearchQuery(c.query, "en"))) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::notes
