/*
 * Builds editor documents as JSON text for tests, using fmt templates that write every node's keys
 * in a fixed order. The node builders nest by taking their children as already-built strings and
 * joining them with commas. A private Generator draws whole documents from a std::mt19937_64 under
 * a DocumentShape, which sets size, nesting and whether malformed or unusual nodes ("oddities")
 * appear. Pick and Chance are the only source of randomness, so the same seed and shape give the
 * same document. GeneratedDocuments feeds one generator through a whole batch, so each document
 * also depends on the ones drawn before it.
 */
#include "testing/editor_documents.hpp"

#include <fmt/format.h>

#include <span>

#include "base/json_writer.hpp"

namespace quillmere::testing {
namespace {

// json::AppendString writes the quotes itself, because the templates insert the result into bare
// {} slots with no quotes of their own.
std::string jsonString(std::string_view s) {
  std::string out;
  json::AppendString(out, s);
  return out;
}

// An empty list gives an empty string, which makes "children":[].
std::string joined(const Nodes& nodes) {
  std::string out;
  for (const std::string& node : nodes) {
    if (!out.empty()) out.push_back(',');
    out += node;
  }
  return out;
}

// An element: its children, its own fields (each with a leading comma), the
// element fields, type and version, then node state.
std::string element(std::string_view type, const Nodes& children, std::string_view own,
                    std::string_view direction, std::string_view tail = "", std::string_view state = "") {
  // Doubled braces are fmt's escapes for literal braces. own and tail must each start with a
  // comma, or be empty, to keep the JSON valid.
  return fmt::format(R"({{"children":[{}]{},"direction":{},"format":"","indent":0{},"type":"{}","version":1{}}})",
                     joined(children), own, direction, tail, type, state);
}

// format and style are pasted in as raw JSON so that callers can write non-numeric formats or
// non-string styles; only text is escaped.
std::string textWithRawFormat(std::string_view text, std::string_view format, std::string_view style,
                              std::string_view type = "text") {
  return fmt::format(R"({{"detail":0,"format":{},"mode":"normal","style":{},"text":{},"type":"{}","version":1}})",
                     format, style, jsonString(text), type);
}

std::string paragraphWithRaw(const Nodes& children, std::string_view type, std::string_view textFormat,
                             std::string_view textStyle, std::string_view state = "") {
  // Paragraph-like elements put textFormat and textStyle in the tail slot, after "indent" and
  // before "type".
  return element(type, children, "", R"("ltr")", fmt::format(R"(,"textFormat":{},"textStyle":{})", textFormat, textStyle),
                 state);
}

}  // namespace

std::string TextNode(std::string_view text, int format, std::string_view style) {
  return textWithRawFormat(text, std::to_string(format), jsonString(style));
}

std::string TabNode() { return R"({"detail":2,"mode":"normal","text":"\t","format":0,"style":"","type":"tab","version":1})"; }

std::string LineBreakNode() { return R"({"type":"linebreak","version":1})"; }

std::string ParagraphNode(const Nodes& children, int textFormat, std::string_view textStyle) {
  // Escapes textStyle, while the numeric format goes in as written.
  return paragraphWithRaw(children, "paragraph", std::to_string(textFormat), jsonString(textStyle));
}

std::string HighlightedParagraphNode(const Nodes& children, std::string_view backgroundColor, std::string_view color,
                                     int textFormat) {
  // Highlighted paragraphs always have an empty textStyle, and the highlight object goes in the
  // state slot, after "version".
  return paragraphWithRaw(children, "quillmere-paragraph", std::to_string(textFormat), R"("")",
                          fmt::format(R"(,"quillmereBlockHighlight":{{"backgroundColor":{},"color":{}}})",
                                      jsonString(backgroundColor), jsonString(color)));
}

std::string HeadingNode(std::string_view tag, const Nodes& children) {
  return element("heading", children, fmt::format(R"(,"tag":{})", jsonString(tag)), R"("ltr")");
}

std::string QuoteNode(const Nodes& children) { return element("quote", children, "", R"("ltr")"); }

// "number" lists get tag ol; any other listType, including "check", gets ul.
std::string ListNode(std::string_view listType, const Nodes& items, int start) {
  return element("list", items,
                 fmt::format(R"(,"listType":{},"start":{},"tag":"{}")", jsonString(listType), start,
                             listType == "number" ? "ol" : "ul"),
                 "null");
}

// "checked" appears only for check lists, with fmt writing true or false. Task state goes under
// "$" only for task items outside check lists. For example, task=true, checked=true,
// checkList=false gives both brevixTask keys and no "checked" key.
std::string ListItemNode(const Nodes& children, int indent, int value, bool task, bool checked, bool checkList) {
  std::string state;
  if (task && !checkList) state = checked ? R"(,"$":{"brevixTask":true,"brevixTaskChecked":true})" : R"(,"$":{"brevixTask":true})";
  return fmt::format(R"({{"children":[{}]{},"indent":{},"value":{},"direction":"ltr","format":"","type":"listitem","version":1{}}})",
                     joined(children), checkList ? fmt::format(R"(,"checked":{})", checked) : std::string(), indent,
                     value, state);
}

std::string LinkNode(std::string_view url, const Nodes& children) {
  return element("link", children,
                 fmt::format(R"(,"rel":"noopener noreferrer","target":"_blank","title":null,"url":{})", jsonString(url)),
                 R"("ltr")");
}

std::string CodeNode(const Nodes& children, std::string_view language) {
  // When language is empty, the "language" key is left out entirely, not written as an empty
  // string.
  return element("code", children, language.empty() ? std::string() : fmt::format(R"(,"language":{})", jsonString(language)),
                 "null");
}

std::string CodeHighlightNode(std::string_view text, std::string_view highlightType) {
  return fmt::format(R"({{"highlightType":{},"detail":0,"format":0,"mode":"normal","style":"","text":{},"type":"code-highlight","version":1}})",
                     jsonString(highlightType), jsonString(text));
}

// Row 0's cells get headerState 1 and all later rows 0. Every cell spans one row and one column.
std::string TableNode(const std::vector<std::vector<Nodes>>& rows) {
  Nodes rowNodes;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Nodes cells;
    for (const Nodes& blocks : rows[r]) {
      cells.push_back(element("tablecell", blocks,
                              fmt::format(R"(,"backgroundColor":null,"colSpan":1,"headerState":{},"rowSpan":1)",
                                          r == 0 ? 1 : 0),
                              "null"));
    }
    rowNodes.push_back(element("tablerow", cells, "", "null"));
  }
  return element("table", rowNodes, "", "null");
}

std::string RuleNode() { return R"({"type":"horizontalrule","version":1})"; }

std::string ImageNode(std::string_view assetId, std::string_view altText) {
  return fmt::format(R"({{"type":"quillmere-image","version":1,"assetId":{},"altText":{}}})", jsonString(assetId),
                     jsonString(altText));
}

std::string DocumentOf(const Nodes& children) {
  return fmt::format(R"({{"root":{}}})", element("root", children, "", "null"));
}

// depth counts the root and the text node, so depth - 2 wrapping elements sit between them. For
// example, depth 5 with lists gives list, item, list around "deep", five levels counting root and
// text.
std::string NestedDocument(std::size_t depth, bool lists) {
  // Each wrapping node written around a stand-in child and cut there.
  struct Halves {
    std::string open, close;
  };
  // The "@" child goes into the JSON unquoted by joined, so cutting at the first '@' gives the
  // text before and after the child slot, with the '@' itself dropped.
  const auto halves = [](const std::string& node) {
    const std::size_t at = node.find('@');
    return Halves{node.substr(0, at), node.substr(at + 1)};
  };
  const Halves quote = halves(QuoteNode({"@"}));
  const Halves list = halves(ListNode("bullet", {"@"}));
  const Halves item = halves(ListItemNode({"@"}, 0, 1));
  // Even levels are lists and odd levels list items, so every item sits directly inside a list;
  // without lists, every level is a quote.
  const auto wrapper = [&](std::size_t level) -> const Halves& { return !lists ? quote : level % 2 == 0 ? list : item; };
  const std::size_t wrappers = depth - 2;
  std::string nested;
  for (std::size_t level = 0; level < wrappers; ++level) nested += wrapper(level).open;
  nested += TextNode("deep");
  // Closes the wrappers in reverse order of opening; level-- > 0 visits wrappers-1 down to 0.
  for (std::size_t level = wrappers; level-- > 0;) nested += wrapper(level).close;
  return DocumentOf({nested});
}

namespace {

// Plain words, words in several scripts, and strings with punctuation or symbols, used only when
// the shape names no language.
constexpr std::string_view kWords[] = {
    "the",  "meeting", "agenda", "notes",   "launch", "review", "budget", "travel", "ideas",   "garden",
    "jegyzet", "előadás", "határidő", "reunión", "diseño", "réunion", "équipe", "σημειώσεις", "ταξίδι", "日程",
    "a&b",  "<b>",     "\"q\"",   "it's",    "2*3",    "snake_case", "`tick`", "[x]", "back\\slash", "# not",
    "x > y", "1.",     "-",       "~~",      "a]b",    "(p)",      "emoji 🙂"};

// Each pair is written as backgroundColor then color in paragraph().
constexpr std::string_view kHighlights[][2] = {
    {"#FEF3C7", "#78350F"}, {"#DBEAFE", "#1E3A8A"}, {"#DCFCE7", "#14532D"}, {"#FEE2E2", "#7F1D1D"}};

// Holds references to the generator and the shape, so both must outlive it; GeneratedBlocks keeps
// it to a single expression.
class Generator {
 public:
  Generator(std::mt19937_64& rng, const DocumentShape& shape) : rng_(rng), shape_(shape) {}

  // With targetTextBytes set, counts only sentence text; otherwise counts each top-level block's
  // JSON size. The last block can overshoot either target, and if both targets are zero no block
  // is made.
  Nodes Blocks() {
    Nodes blocks;
    std::size_t bytes = 0;
    const auto more = [&] {
      return shape_.targetTextBytes > 0 ? textBytes_ < shape_.targetTextBytes : bytes < shape_.targetBytes;
    };
    while (more()) {
      blocks.push_back(block(0));
      bytes += blocks.back().size();
    }
    return blocks;
  }

 private:
  // The paragraph copies the first text run's format and style into its own textFormat and
  // textStyle.
  struct Inlines {
    Nodes nodes;
    int firstFormat = 0;  // of the first direct text child
    std::string firstStyle;
    bool hasText = false;
  };

  std::size_t pick(std::size_t n) { return Pick(rng_, n); }
  bool chance(std::size_t percent) { return Chance(rng_, percent); }
  // Oddities draw a random number only when the shape allows them, so the shape changes the random
  // sequence too.
  bool odd(std::size_t percent) { return shape_.oddities && chance(percent); }

  std::string sentence() {
    std::string s = shape_.language != nullptr ? prose() : mixedWords();
    // Counted before textRun may blank the text, so textBytes_ can exceed the text actually
    // written.
    textBytes_ += s.size();
    return s;
  }

  std::string mixedWords() { return wordsFrom(kWords, 2 + pick(9)); }

  // Mostly in the note's own language, now and then in another one.
  std::string prose() {
    const auto& languages = Languages();
    // The 20% branch draws from all languages, the note's own included.
    const Vocabulary& v = chance(80) ? *shape_.language : languages[pick(languages.size())];
    std::string s = wordsFrom(v.words, 5 + pick(11));
    // Capitalises only an ASCII lowercase first letter; words starting in other scripts or with
    // accents stay as they are.
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    s.append(pick(6) == 0 ? "?" : ".");
    return s;
  }

  // Draws words with replacement, so words repeat, and repeated entries in a list are drawn more
  // often.
  std::string wordsFrom(std::span<const std::string_view> words, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) s.push_back(' ');
      s.append(words[pick(words.size())]);
    }
    return s;
  }

  int format() {
    // 70% of runs are unformatted; the rest take one of the twelve values below, each equally
    // likely.
    if (chance(70)) return 0;
    constexpr int kBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 1 | 2, 1 | 16, 2 | 4 | 8, 1 | 2 | 4 | 8 | 16};
    return kBits[pick(std::size(kBits))];
  }

  // A text run, now and then with a style, a blank or multi-line text, or a
  // format written as names or as a fraction.
  std::string textRun(Inlines& in) {
    std::string text = sentence();
    // Prose keeps several sentences of one format in one node, as the editor does.
    for (std::size_t more = shape_.language != nullptr ? pick(3) : 0; more > 0; --more) text += " " + sentence();
    if (odd(5)) text = pick(2) == 0 ? "   " : "";
    if (odd(5)) text += "\nsecond line ";
    // Every run after the first, and half of first runs, start with a space.
    if (!in.nodes.empty() || chance(50)) text.insert(0, " ");
    const int bits = format();
    std::string rawFormat = std::to_string(bits);
    // The odd format replaces only the written JSON; bits stays numeric for the paragraph's
    // textFormat.
    if (odd(5)) rawFormat = pick(2) == 0 ? R"("bold Italic")" : "3.9";
    std::string style = chance(10) ? "color: #a00; " : "";
    std::string rawStyle = jsonString(style);
    if (odd(3)) rawStyle = "5";
    // Only the first text run sets these; a link label uses its own Inlines, so it never does.
    if (!in.hasText) {
      in.hasText = true;
      in.firstFormat = bits;
      in.firstStyle = style;
    }
    return textWithRawFormat(text, rawFormat, rawStyle);
  }

  std::string url() {
    // Draws from a fixed set of unusual or malformed URLs; otherwise makes an example.org link
    // numbered below 100000.
    if (shape_.oddities && chance(40)) {
      constexpr std::string_view kOdd[] = {"javascript:alert(1)", " ", "", "https://a.example/?a=1&b=\"2\"",
                                           "/relative/path", "#anchor", "data:text/html,x", "mailto:a@b.example",
                                           " JaVaScRiPt:x", "java\tscript:x", "tel:+3612345", "localhost:3000"};
      return std::string(kOdd[pick(std::size(kOdd))]);
    }
    return fmt::format("https://example.org/notes/{}", pick(100000));
  }

  // Each run draws a kind out of 20. Kind 0 adds a line break except as the first run, and kind 1
  // adds a tab. Kind 2 adds a link only outside code, and kind 3 a highlight only inside code. Any
  // other draw adds an odd node or, most often, a text run.
  Inlines inlines(std::size_t runs, bool inCode = false) {
    Inlines in;
    for (std::size_t i = 0; i < runs; ++i) {
      const std::size_t kind = pick(20);
      if (kind == 0 && i > 0) {
        in.nodes.push_back(LineBreakNode());
      } else if (kind == 1) {
        in.nodes.push_back(TabNode());
      } else if (kind == 2 && !inCode) {
        Inlines label;
        label.nodes.push_back(textRun(label));
        in.nodes.push_back(LinkNode(url(), label.nodes));
      } else if (kind == 3 && inCode) {
        in.nodes.push_back(CodeHighlightNode(sentence(), "keyword"));
      } else if (odd(3)) {
        in.nodes.push_back(pick(2) == 0 ? fmt::format(R"({{"text":{},"type":"mystery"}})", jsonString(sentence()))
                                        : element("autolink", {TextNode(sentence())},
                                                  R"(,"isUnlinked":false,"rel":null,"target":null,"title":null,"url":"https://x.example")",
                                                  R"("ltr")"));
      } else {
        in.nodes.push_back(textRun(in));
      }
    }
    return in;
  }

  std::string paragraph() {
    // pick(6) can be zero, giving no children, format 0 and an empty style.
    Inlines in = inlines(pick(6));  // sometimes empty
    std::string textStyle = jsonString(in.firstStyle);
    if (odd(5)) textStyle = pick(2) == 0 ? "1" : R"("font-weight: bold")";
    const std::string textFormat = std::to_string(in.firstFormat);
    if (chance(15)) {
      const auto& colours = kHighlights[pick(std::size(kHighlights))];
      std::string state = fmt::format(R"(,"quillmereBlockHighlight":{{"backgroundColor":{},"color":{}}})",
                                      jsonString(colours[0]), jsonString(colours[1]));
      // Replaces the well-formed highlight with one of several misshapen or misplaced highlight
      // fields.
      if (odd(20)) {
        constexpr std::string_view kOdd[] = {
            R"(,"quillmereBlockHighlight":{"backgroundColor":"#FFF","color":""})",
            R"(,"quillmereBlockHighlight":{"backgroundColor":5,"color":"#000"})",
            R"(,"$":{"quillmereBlockHighlight":{"backgroundColor":"#FFF","color":"#000"}})",
            R"(,"xquillmereBlockHighlightY":{"BACKGROUNDCOLOR":"#ABC","Color":" "})",
            R"(,"quillmereBlockHighlight":null)"};
        state = kOdd[pick(std::size(kOdd))];
      }
      return paragraphWithRaw(in.nodes, "quillmere-paragraph", textFormat, textStyle, state);
    }
    return paragraphWithRaw(in.nodes, "paragraph", textFormat, textStyle);
  }

  std::string heading() {
    // Draws h1 to h6 evenly unless an odd tag replaces it.
    std::string tag = fmt::format("h{}", 1 + pick(6));
    if (odd(30)) {
      constexpr std::string_view kOdd[] = {"h7", "", " H3 ", "img src=x onerror=alert(1)", "H1", "section"};
      tag = kOdd[pick(std::size(kOdd))];
    }
    return HeadingNode(tag, inlines(1 + pick(2)).nodes);
  }

  std::string item(const Nodes& children, int depth, int value, std::string_view listType, bool tasks) {
    // The odd item also leaves out the direction and format keys.
    if (odd(1)) {
      // A value of the wrong type fails the whole document.
      return fmt::format(R"({{"children":[{}],"indent":{},"value":"{}","type":"listitem","version":1}})",
                         joined(children), depth, value);
    }
    return ListItemNode(children, depth, value, tasks, chance(40), listType == "check");
  }

  // A list at the given depth; nests (depth + 1) when the shape asks for it.
  std::string list(int depth) {
    // number 1/3, check 1/6 (2/3 × 1/4), bullet 1/2, before any odd type replaces it.
    std::string_view listType = pick(3) == 0 ? "number" : pick(4) == 0 ? "check" : "bullet";
    if (odd(5)) listType = pick(2) == 0 ? "decimal" : "";
    // Only bullet lists carry task items, which ListItemNode then marks under "$".
    const bool tasks = listType == "bullet" && chance(25);
    const int start = odd(10) ? 5 : 1;
    const bool deep = shape_.listDepth > 0;
    // In deep shapes nesting reaches listDepth levels. For example, listDepth 3 gives maxDepth 2,
    // so list(0) holds list(1), which holds list(2).
    const int maxDepth = deep ? shape_.listDepth - 1 : 2;
    Nodes items;
    int value = start;
    // Deep shapes keep lists short (1 or 2 items) so the nesting dominates; other lists have 1 to
    // 4 items, or oddly none.
    const std::size_t count = deep ? 1 + pick(2) : (odd(5) ? 0 : 1 + pick(4));
    for (std::size_t i = 0; i < count; ++i) {
      Nodes children = inlines(odd(10) ? 0 : 1 + pick(2)).nodes;
      if (odd(10) && depth < maxDepth) {
        // Pasted shapes: text and a list in one item, blocks in an item,
        // line breaks in a row.
        const std::size_t where = pick(children.size() + 1);
        switch (pick(3)) {
          case 0:
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(where), list(depth + 1));
            break;
          case 1:
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(where), paragraph());
            break;
          default:
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(where), 2, LineBreakNode());
        }
      }
      items.push_back(item(children, depth, value++, listType, tasks));
    }
    // Deep shapes always nest here until maxDepth; other shapes nest 15% of the time.
    if (depth < maxDepth && (deep || chance(15))) {
      // The editor's nesting: a list as the only child of an item of its own.
      items.push_back(item({list(depth + 1)}, depth, value, listType, false));
      if (deep && chance(50)) items.push_back(item(inlines(1).nodes, depth, value, listType, tasks));
    }
    if (odd(5)) items.push_back(paragraph());  // not an item, but it takes a number
    return ListNode(listType, items, start);
  }

  std::string code() {
    Nodes children;
    // Zero to three lines, so a code block can be empty.
    const std::size_t lines = pick(4);
    for (std::size_t i = 0; i < lines; ++i) {
      if (i > 0) children.push_back(LineBreakNode());
      if (chance(30)) children.push_back(TabNode());
      // inCode rules out links and allows code-highlight nodes.
      for (std::string& node : inlines(1 + pick(2), true).nodes) children.push_back(std::move(node));
    }
    return CodeNode(children, chance(50) ? "js" : "");
  }

  std::string table() {
    // One to three rows, each with one to three cells, each holding one paragraph.
    std::vector<std::vector<Nodes>> rows(1 + pick(3));
    for (auto& row : rows) {
      row.resize(1 + pick(3));
      for (Nodes& cell : row) {
        cell.push_back(paragraph());
        if (odd(10)) cell.push_back(list(1));
      }
    }
    return TableNode(rows);
  }

  std::string image() {
    // Hex fields in a fixed layout; the first field is 0 to 3 and the last below 1000000.
    std::string assetId = fmt::format("{:08x}-0000-4000-8000-{:012x}", pick(4), pick(1000000));
    if (odd(10)) assetId.clear();
    return ImageNode(assetId, odd(20) ? " a]b " : "");
  }

  std::string block(int quoteDepth) {
    // With kind out of 100, shapes without deep lists get 40% paragraphs, 8% headings, 6% quotes,
    // 20% lists, 6% code, 4% tables, 3% rules and 6% images. The last 7% gives an odd block in
    // oddity shapes and a paragraph otherwise.
    const std::size_t kind = pick(100);
    // Deep shapes turn the paragraph share into lists, giving 60% lists; their paragraphs come
    // only from the final fallback.
    if (shape_.listDepth > 0 && kind < 40) return list(0);
    if (kind < 40) return paragraph();
    if (kind < 48) return heading();
    if (kind < 54) {
      Nodes children = inlines(1 + pick(3)).nodes;
      // A quote holds at most three more quotes nested inside it.
      if (odd(20) && quoteDepth < 3) children.push_back(block(quoteDepth + 1));  // a block in a quote
      return QuoteNode(children);
    }
    if (kind < 74) return list(0);
    if (kind < 80) return code();
    if (kind < 84) return table();
    if (kind < 87) return RuleNode();
    if (kind < 93) return image();
    // Unknown types, an item outside a list, and keys in the wrong case.
    if (shape_.oddities) {
      switch (pick(4)) {
        case 0:
          return ListItemNode(inlines(2).nodes, 0, 1);  // an item outside a list
        case 1:
          return element("mystery", {paragraph()}, "", "null");
        case 2:
          return R"({"type":"brevix-markdown-extension","version":1,"plugin":"p","apiVersion":1,"name":"n","display":"block","data":null,"source":"s","format":0})";
        default:
          return R"({"children":null,"TYPE":"paragraph","Text":"keys in capitals"})";
      }
    }
    return paragraph();
  }

  std::mt19937_64& rng_;
  const DocumentShape& shape_;
  // Sum of sentence bytes so far, read by Blocks when targetTextBytes is set.
  std::size_t textBytes_ = 0;
};

}  // namespace

const std::vector<Vocabulary>& Languages() {
  // A function-local static, built once on first call and shared by every later caller.
  static const std::vector<Vocabulary> all = {
      {"en", {"the",     "meeting", "agenda", "we",      "agreed",  "to",      "move",     "the",        "launch",
              "date",    "after",   "review", "of",      "open",    "issues",  "and",      "customer",   "feedback",
              "notes",   "from",    "call",   "with",    "team",    "about",   "schedule", "priority",   "tasks",
              "next",    "week",    "follow", "up",      "on",      "design",  "draft",    "shared",     "folder",
              "summary", "action",  "items",  "project", "kickoff", "travel",  "plans",    "ideas",      "garden",
              "recipe",  "books",   "to",     "read",    "weekend", "errands", "doctor",   "appointment"}},
      {"hu", {"a",          "megbeszélés", "előadás",      "jegyzet",  "holnap",       "délután",
              "határidő",   "feladat",     "csapat",       "ügyfél",   "visszajelzés", "következő",
              "hét",        "terv",        "összefoglaló", "és",       "után",         "előtt",
              "szerint",    "még",         "nem",          "kész",     "kérdés",       "válasz",
              "tervezet",   "megosztott",  "mappa",        "utazás",   "ötletek",      "könyvek",
              "hétvége",    "bevásárlás",  "orvos",        "időpont",  "fontos",       "sürgős",
              "egyeztetés", "munkatárs",   "szállítás",    "árajánlat"}},
      {"es", {"la",       "reunión",  "agenda",      "acordamos", "mover",    "fecha",       "lanzamiento", "después",
              "revisión", "de",       "problemas",   "abiertos",  "y",        "comentarios", "del",         "cliente",
              "notas",    "llamada",  "con",         "equipo",    "sobre",    "calendario",  "prioridad",   "tareas",
              "próxima",  "semana",   "seguimiento", "diseño",    "borrador", "carpeta",     "compartida",  "resumen",
              "acciones", "proyecto", "viaje",       "planes",    "ideas",    "jardín",      "receta",      "libros",
              "mañana",   "niño",     "año",         "pequeño",   "más"}},
      {"fr", {"la",       "réunion",  "ordre",   "du",        "jour",     "nous",       "avons",     "décidé",
              "de",       "déplacer", "date",    "après",     "révision", "des",        "problèmes", "ouverts",
              "et",       "retours",  "client",  "notes",     "appel",    "avec",       "équipe",    "calendrier",
              "priorité", "tâches",   "semaine", "prochaine", "suivi",    "conception", "brouillon", "dossier",
              "partagé",  "résumé",   "projet",  "voyage",    "idées",    "jardin",     "recette",   "livres",
              "très",     "déjà",     "où",      "garçon",    "œuvre",    "français"}},
      {"el", {"η",      "ομάδα",    "συζήτησε",      "το",      "πρόγραμμα",    "της",        "εβδομάδας", "και",
              "τις",    "εργασίες", "για",           "τον",     "πελάτη",       "σημειώσεις", "από",       "κλήση",
              "σχέδιο", "επόμενη",  "προτεραιότητα", "φάκελος", "κοινόχρηστος", "περίληψη",   "έργο",      "ταξίδι",
              "ιδέες",  "βιβλία",   "κήπος",         "συνταγή", "αύριο",        "σήμερα"}},
  };
  return all;
}

Nodes GeneratedBlocks(std::mt19937_64& rng, const DocumentShape& shape) { return Generator(rng, shape).Blocks(); }

std::string GeneratedDocument(std::mt19937_64& rng, const DocumentShape& shape) {
  return DocumentOf(GeneratedBlocks(rng, shape));
}

// Modulo maps the draw to 0 to n-1, and n must be positive.
std::size_t Pick(std::mt19937_64& rng, std::size_t n) { return static_cast<std::size_t>(rng() % n); }

// Percent is out of 100, so 0 never holds and 100 always does.
bool Chance(std::mt19937_64& rng, std::size_t percent) { return Pick(rng, 100) < percent; }

std::vector<std::string> GeneratedDocuments(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> documents;
  for (int i = 0; i < count; ++i) {
    DocumentShape shape;
    // Target sizes run from 200 to 2999 JSON bytes.
    shape.targetBytes = 200 + rng() % 2800;
    // Every odd-indexed document carries oddities.
    shape.oddities = i % 2 == 1;
    // Documents 0, 5, 10, … nest lists 1 to 8 levels deep; depth 1 gives maxDepth 0, so short
    // lists without nesting.
    if (i % 5 == 0) shape.listDepth = 1 + static_cast<int>(rng() % 8);
    documents.push_back(GeneratedDocument(rng, shape));
  }
  return documents;
}

// Every note built here gets the same id, "n1".
notes::Note NoteWith(std::string title, std::string body, std::string date, std::vector<std::string> participants) {
  notes::Note note;
  note.id = "n1";
  note.title = std::move(title);
  note.body = std::move(body);
  note.noteDate = std::move(date);
  note.participants = std::move(participants);
  return note;
}

}  // namespace quillmere::testing
