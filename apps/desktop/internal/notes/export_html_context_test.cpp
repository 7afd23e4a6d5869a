/*
 * Tests of the HTML export: a whole note against a stored expected file, the template's fixed
 * text, where the title, meta lines and body land, a table of block cases, style filtering against
 * a shared JSON fixture, link addresses, the depth limit, images read through the store, and an
 * equivalence check over generated documents. Most tests hand fakeImages in as the resolver, so
 * each kind of image outcome can be chosen by the first characters of an asset id. The tests share
 * no state; the store test gets a fresh store from its fixture.
 */
#include "notes/export_html_context.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "testing/editor_documents.hpp"
#include "testing/literal_export.hpp"
#include "testing/store_fixture.hpp"

namespace quillmere::notes {
namespace {

using namespace quillmere::testing;

// Starts with "00000000", so fakeImages resolves it. With a nullptr resolver it still comes out as
// a placeholder.
constexpr std::string_view kStoredImage = "00000000-0000-4000-8000-000000000001";

// Resolves the asset ids that start with "00000000"; gives an empty URL for
// "00000001…"; fails for the others.
Result<std::string> fakeImages(std::string_view assetId) {
  // Each returned URL is written into the img src as it stands.
  if (assetId.starts_with("00000000")) return "data:image/png;base64,iVBORw0KGgo=";
  // An empty URL counts as unresolved. The "images" case expects "00000001-x" as a placeholder,
  // not an img with an empty src.
  if (assetId.starts_with("00000001")) return std::string();
  // A failure never reaches the document as an error: "gone" and "" are written as "[image: …]"
  // placeholders.
  return Fail("asset not found");
}

// Binary mode keeps the expected file's line feeds byte for byte. A missing file reads as "",
// which then fails the comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every node type the editor writes, every mark, a styled run, a highlight,
// both kinds of image.
TEST(ExportHTMLTest, EditorDocumentWithEveryNodeType) {
  // Format 31 sets all five marks, as the "marks" case below shows, and format 1 gives strong. The
  // second image's id fails in fakeImages, so the document holds one inlined image and one
  // placeholder.
  const std::string body = DocumentOf({
      HeadingNode("h1", {TextNode("Plans & <ideas>")}),
      ParagraphNode({TextNode("Plain, "), TextNode("bold", 1), TextNode(" "), TextNode("all marks", 31),
                     TextNode(" "), TextNode("red", 0, "color: #a00;"), TextNode(" and "),
                     LinkNode("https://example.org/?a=1&b=2", {TextNode("a \"link\"")}), TextNode(".")}),
      HighlightedParagraphNode({TextNode("Note:", 1), TextNode(" the paragraph's format reaches this run")},
                               "#FEF3C7", "#78350F", 1),
      HeadingNode("h2", {TextNode("It's quoted")}),
      QuoteNode({TextNode("Quoted"), LineBreakNode(), TextNode("line", 2)}),
      ListNode("bullet", {ListItemNode({TextNode("buy milk")}, 0, 1, true, true),
                          ListItemNode({TextNode("call Anna")}, 0, 2, true),
                          ListItemNode({ListNode("bullet", {ListItemNode({TextNode("nested one")}, 1, 1),
                                                            ListItemNode({TextNode("nested two")}, 1, 2)})},
                                       0, 3)}),
      ListNode("number", {ListItemNode({TextNode("first")}, 0, 1), ListItemNode({TextNode("second")}, 0, 2)}),
      CodeNode({CodeHighlightNode("const", "keyword"), TextNode(" a = 1;"), LineBreakNode(), TabNode(),
                TextNode("return a < 2;", 1)},
               "js"),
      TableNode({{{ParagraphNode({TextNode("Name")})}, {ParagraphNode({TextNode("Value")})}},
                 {{ParagraphNode({TextNode("x")})}, {ParagraphNode({TextNode("1")})}}}),
      RuleNode(),
      ImageNode(kStoredImage),
      ImageNode("9d3c7e0a-1b2c-4d5e-8f90-a1b2c3d4e5f6"),
      ParagraphNode({TextNode("a"), TabNode(), TextNode("b")}),
      ParagraphNode({}),
  });
  // The markup in the title and in a participant checks escaping in the head, the h1 and the meta
  // line.
  const Note note = NoteWith("Trip & <plans>", body, "2026-12-11T09:30:00Z", {"Anna", "Ben <b>"});
  // The expected bytes come first, so a failure prints the stored file as the wanted value.
  EXPECT_EQ(readFile(QUILLMERE_TESTDATA_DIR "/export_every_node.html"), buildExportHTML(note, fakeImages));
}

TEST(ExportHTMLTest, FixedTextOfTheTemplate) {
  const std::string title = "x";
  // An empty body needs no resolver, so nullptr is enough here.
  const std::string document = buildExportHTML(NoteWith(title, ""), nullptr);
  // Title twice, an empty meta line, the empty paragraph as the body.
  EXPECT_EQ(833u, document.size() - 2 * title.size() - std::string("<p></p>").size());
  EXPECT_EQ(23, std::count(document.begin(), document.end(), '\n'));
  EXPECT_TRUE(document.ends_with("<h1>x</h1>\n\n<p></p>\n</body>\n</html>\n"));
}

// A blank title with an empty body becomes "note". An empty title is taken from the body's text,
// escaped. A body that fails to decode, even through one wrong-typed field, comes out as its text
// in one paragraph. A document that decodes with nothing to show leaves the section empty. Dates
// are trimmed, and participants are joined with ", " in stored order, blanks kept.
TEST(ExportHTMLTest, TitleMetaAndBodySection) {
  const struct {
    std::string name;
    Note note;
    std::string title, meta, section;  // lines 5/19, 20 and 21 on
  } cases[] = {
      {"empty body, blank title", NoteWith(" ", ""), "note", "", "<p></p>"},
      {"text that is not a document", NoteWith("", "hello <b>"), "hello &lt;b&gt;", "", "<p>hello &lt;b&gt;</p>"},
      {"a field of the wrong type anywhere",
       NoteWith("T", DocumentOf({ParagraphNode({TextNode("a")}), R"({"type":"listitem","value":"2"})"})), "T", "",
       "<p>a</p>"},
      {"a document with nothing to show", NoteWith("T", DocumentOf({ParagraphNode({})})), "T", "", ""},
      {"date and participants escaped, stored order",
       NoteWith("A & 'B'", "{}", " 2026-01-02T03:04:05.123456789Z ", {"<Zed>", " ", "Ann"}), "A &amp; &#39;B&#39;",
       R"(<p class="meta"><strong>Date:</strong> 2026-01-02T03:04:05.123456789Z</p>)"
       R"(<p class="meta"><strong>Participants:</strong> &lt;Zed&gt;,  , Ann</p>)",
       ""},
      {"a section that ends with a line feed",
       NoteWith("T", DocumentOf({ParagraphNode({TextNode("p")})}), "", {"Anna"}), "T",
       R"(<p class="meta"><strong>Participants:</strong> Anna</p>)", "<p>p</p>\n"},
  };
  for (const auto& c : cases) {
    const std::string document = buildExportHTML(c.note, fakeImages);
    const std::string head = "<title>" + c.title + "</title>";
    EXPECT_NE(std::string::npos, document.find(head)) << c.name;
    // The meta and the section are each followed by a line feed even when empty, which leaves a
    // blank line. A paragraph brings its own line feed as well, so "<p>p</p>\n" ends in two.
    const std::string tail = "<h1>" + c.title + "</h1>\n" + c.meta + "\n" + c.section + "\n</body>\n</html>\n";
    EXPECT_TRUE(document.ends_with(tail)) << c.name << "\n" << document;
  }
}

// Dereferences the optional, so only documents that decode may be passed.
std::string htmlOf(const Nodes& blocks, const ImageResolver& resolver = fakeImages) {
  return *lexicalBodyToHTML(DocumentOf(blocks), resolver);
}

TEST(ExportHTMLTest, Blocks) {
  const struct {
    std::string name;
    Nodes blocks;
    // The table pins rendering rules: blank paragraphs vanish, a highlight needs two plain
    // colours, any heading tag outside h1 to h6 becomes h2, and a list's start number is not
    // written. A bullet or check list gives ul, and the number and decimal lists here give ol.
    // Image placeholders and unknown nodes add no line feed.
    std::string want;
  } cases[] = {
      {"paragraphs of blanks are dropped, a line break is not",
       {ParagraphNode({TextNode("  ")}), HighlightedParagraphNode({TextNode(" ")}, "#FFF", "#000"),
        ParagraphNode({LineBreakNode()})},
       "<p><br/>\n</p>\n"},
      {"a highlight with an empty colour is none",
       {HighlightedParagraphNode({TextNode("a")}, "#FEF3C7", ""),
        HighlightedParagraphNode({TextNode("b")}, "\"red\"", "x&y")},
       "<p>a</p>\n<p style=\"background-color:&#34;red&#34;;color:x&amp;y\">b</p>\n"},
      {"heading tags: h1 to h6 as they stand, any other h2",
       {HeadingNode("", {TextNode("e")}), HeadingNode("h7", {TextNode("s")}), HeadingNode(" h3", {}),
        HeadingNode("h6", {TextNode("6")}), HeadingNode("H1", {}), HeadingNode("h1", {TextNode("1")})},
       "<h2>e</h2>\n<h2>s</h2>\n<h2></h2>\n<h6>6</h6>\n<h2></h2>\n<h1>1</h1>\n"},
      {"a tag that names a live element or no element is written h2",
       {HeadingNode("img src=x onerror=alert(1)", {TextNode("t")}), HeadingNode("h1>", {}),
        HeadingNode("script", {TextNode("document.body.innerHTML=`X`;")}), HeadingNode("style", {TextNode("*{}")}),
        HeadingNode("iframe", {}), HeadingNode("object", {}), HeadingNode("textarea", {}),
        HeadingNode("noscript", {})},
       "<h2>t</h2>\n<h2></h2>\n<h2>document.body.innerHTML=`X`;</h2>\n<h2>*{}</h2>\n<h2></h2>\n<h2></h2>\n"
       "<h2></h2>\n<h2></h2>\n"},
      {"a highlight colour that is more than a colour leaves the paragraph plain",
       {HighlightedParagraphNode({TextNode("a")}, "red;background:url(http://127.0.0.1:1/)", "#000"),
        HighlightedParagraphNode({TextNode("b")}, "#FFF", "u\\72 l(x)"),
        HighlightedParagraphNode({TextNode("c")}, "rgba(1, 2, 3, 0.5)", "HSL(1 2% 3%)"),
        HighlightedParagraphNode({TextNode("d")}, "var(--x)", "#000"),
        HighlightedParagraphNode({TextNode("e")}, "#FFF", "red:x")},
       "<p>a</p>\n<p>b</p>\n<p style=\"background-color:rgba(1, 2, 3, 0.5);color:HSL(1 2% 3%)\">c</p>\n<p>d</p>\n"
       "<p>e</p>\n"},
      {"a run's style and a paragraph's text style lose what could load a resource",
       {ParagraphNode({TextNode("a", 0, "content:url(file:///tmp/secret.png)"),
                       TextNode("b", 0, "color: red; background-image: URL(http://127.0.0.1:1/)")}),
        ParagraphNode({TextNode("c")}, 0, "background:u\\72 l(http://127.0.0.1:1/)")},
       "<p>a<span style=\"color: red;\">b</span></p>\n<p>c</p>\n"},
      {"list kinds; task states are not shown",
       {ListNode("number", {ListItemNode({TextNode("a")}, 0, 5)}, 5),
        ListNode("check", {ListItemNode({TextNode("b")}, 0, 1, false, true, true)}),
        R"({"type":"list","listType":"decimal","children":[]})"},
       "<ol><li>a</li>\n</ol>\n<ul><li>b</li>\n</ul>\n<ol></ol>\n"},
      {"marks, an empty run and a span outside the marks",
       {ParagraphNode({TextNode("x", 31), TextNode("", 1), TextNode(" y ", 0, " color: red ")})},
       "<p><s><u><em><strong><code>x</code></strong></em></u></s><span style=\"color: red\"> y </span></p>\n"},
      {"the paragraph's format and style reach every run; a run's own style wins",
       {ParagraphNode({TextNode("a", 1, "c: 1"), TextNode("b"), TextNode("c", 0, "c: 2")}, 1, "c: 1")},
       "<p><span style=\"c: 1\"><strong>a</strong></span><span style=\"c: 1\"><strong>b</strong></span>"
       "<span style=\"c: 2\"><strong>c</strong></span></p>\n"},
      {"code keeps its raw text, escaped, and draws no marks",
       {CodeNode({TextNode("a < b", 1), LineBreakNode(), TabNode(), TextNode("c ")}), CodeNode({})},
       "<pre><code>a &lt; b\n\tc </code></pre>\n<pre><code></code></pre>\n"},
      {"a table gives its cells' paragraphs, an autolink its label",
       {TableNode({{{ParagraphNode({TextNode("a")})}, {ParagraphNode({TextNode("b")})}}}),
        R"({"type":"autolink","url":"https://x","children":[{"type":"text","text":"label"}]})"},
       "<p>a</p>\n<p>b</p>\nlabel"},
      {"images", {ImageNode(kStoredImage, " a \"b\" "), ImageNode("gone"), ImageNode(""), ImageNode("00000001-x")},
       "<p><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"a &#34;b&#34;\"/></p>"
       "<p><em>[image: gone]</em></p><p><em>[image: ]</em></p><p><em>[image: 00000001-x]</em></p>"},
      {"unknown types give their children, else their text escaped",
       {R"({"type":"mystery","text":"<x>"})", R"({"type":"mystery","text":"no","children":[{"type":"text","text":"yes"}]})"},
       "&lt;x&gt;yes"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, htmlOf(c.blocks)) << c.name;
  // A nullptr resolver writes the placeholder even for an id that fakeImages would resolve.
  EXPECT_EQ("<p><em>[image: " + std::string(kStoredImage) + "]</em></p>", htmlOf({ImageNode(kStoredImage)}, nullptr));
}

// The styles that the page's tests check too.
TEST(ExportHTMLTest, StylesLoseTheDeclarationsThatCouldLoadAResource) {
  simdjson::dom::parser parser;
  simdjson::dom::element fixture;
  // Each fixture entry pairs a "style" with the "kept" text that safeStyleDeclarations must return
  // for it.
  ASSERT_FALSE(parser.load(QUILLMERE_TESTDATA_DIR "/export_styles.json").get(fixture));
  int cases = 0;
  for (simdjson::dom::element c : fixture["styles"].get_array()) {
    const std::string_view style = c["style"].get_string().value();
    EXPECT_EQ(c["kept"].get_string().value(), safeStyleDeclarations(style)) << style;
    ++cases;
  }
  // Guards against a fixture with no entries, which would let the loop pass without checking
  // anything.
  EXPECT_GT(cases, 0);
}

TEST(ExportHTMLTest, LinkAddresses) {
  const struct {
    // The href is trimmed, and it is escaped with &amp; and &#34;. A blank or empty URL drops the
    // anchor and leaves only the label. Relative paths, fragments and a colon after a slash are
    // kept. Scheme matching ignores letter case and control characters inside the scheme.
    std::string url, want;
  } cases[] = {
      {" https://example.org/?a=1&b=\"2\" ", "<a href=\"https://example.org/?a=1&amp;b=&#34;2&#34;\">label</a>"},
      {" ", "label"},
      {"", "label"},
      {"mailto:a@b.example", "<a href=\"mailto:a@b.example\">label</a>"},
      {"TEL:+3612345", "<a href=\"TEL:+3612345\">label</a>"},
      {"sms:+3612345", "<a href=\"sms:+3612345\">label</a>"},
      {"/notes/1", "<a href=\"/notes/1\">label</a>"},
      {"#top", "<a href=\"#top\">label</a>"},
      {"example.org/a:b", "<a href=\"example.org/a:b\">label</a>"},
      {"javascript:alert(1)", "<a href=\"about:blank\">label</a>"},
      {"JaVaScRiPt:alert(1)", "<a href=\"about:blank\">label</a>"},
      {"java\tscript:alert(1)", "<a href=\"about:blank\">label</a>"},
      {"\x01javascript:alert(1)", "<a href=\"about:blank\">label</a>"},
      {"java\xEF\xBB\xBFscript:alert(1)", "<a href=\"about:blank\">label</a>"},
      {"data:text/html,<b>", "<a href=\"about:blank\">label</a>"},
      {"file:///etc/passwd", "<a href=\"about:blank\">label</a>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, htmlOf({LinkNode(c.url, {TextNode("label")})})) << "url: " << c.url;
  }
}

TEST(ExportHTMLTest, DocumentsNestedBeyondTheDepthLimitAreWrittenAsPlainText) {
  std::string open, close;
  // Each list and its item take two levels. Say the limit were 8: i takes 0, 2 and 4, giving three
  // ul/li pairs around "deep".
  for (std::size_t i = 0; i + 2 < kExportDepthLimit; i += 2) {  // a list and its item
    open += "<ul><li>";
    close += "</li>\n</ul>\n";
  }
  // A document exactly at the limit still renders in full.
  EXPECT_EQ(open + "deep" + close, lexicalBodyToHTML(NestedDocument(kExportDepthLimit, true), nullptr));
  for (const bool lists : {false, true}) {
    const std::string body = NestedDocument(kExportDepthLimit + 1, lists);
    // One level more makes the single decode fail as a whole, for nested lists and for the other
    // nesting alike.
    EXPECT_EQ(std::nullopt, lexicalBodyToHTML(body, nullptr)) << lists;
    // The full export then falls back to the body's text as one paragraph, as it does for any body
    // that does not decode.
    EXPECT_TRUE(buildExportHTML(NoteWith("T", body), nullptr).ends_with("\n<p>deep</p>\n</body>\n</html>\n")) << lists;
  }
}

// The fixture supplies store, the note store the resolver reads images from.
class ExportHTMLStoreTest : public testing::StoreTest {};

TEST_F(ExportHTMLStoreTest, ImagesComeFromTheNotesOwnFolder) {
  const auto own = store->SaveNoteImage("n1", std::string("\x89PNG\r\n", 6), "image/png");
  const auto other = store->SaveNoteImage("n2", "abc", "image/png");
  ASSERT_TRUE(own && other);
  // The resolver is bound to note.id, so only the image saved under that note is inlined. The one
  // saved for "n2" is written as a placeholder even though it exists.
  const Note note = NoteWith("T", DocumentOf({ImageNode(*own), ImageNode(*other)}));
  EXPECT_TRUE(buildExportHTML(note, storeImageResolver(*store, note.id))
                  .ends_with("\n<p><img src=\"data:image/png;base64,iVBORw0K\" alt=\"\"/></p><p><em>[image: " + *other +
                             "]</em></p>\n</body>\n</html>\n"));
}

TEST(ExportHTMLTest, OneDecodeRendersAsEveryNodeDecodedOnItsOwn) {
  // For every generated body, the one-decode renderer must match LiteralBodyHTML, which decodes
  // each node on its own. ASSERT stops at the first mismatch and prints the body.
  for (const std::string& body : GeneratedDocuments(20261211, 400)) {
    ASSERT_EQ(LiteralBodyHTML(body, fakeImages), lexicalBodyToHTML(body, fakeImages)) << "body: " << body;
  }
}

}  // namespace
}  // namespace quillmere::notes
