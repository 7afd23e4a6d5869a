/*
 * Renders a note body to HTML and to Markdown the slow, literal way. The HTML path parses the body
 * with simdjson and takes the last "root" value. It then decodes each node again from its own JSON
 * text and re-serializes every child for the next level, so each level reparses its whole subtree.
 * Ctx carries the OR-ed text format and nearest style from enclosing elements down to text nodes.
 * The Markdown path decodes the body once with parseExportDoc and builds every level as whole
 * strings. Both entry points return nothing when the body does not decode.
 */
#include "testing/literal_export.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "notes/export_body.hpp"
#include "notes/export_html_context.hpp"
#include "notes/lexical_node.hpp"

namespace quillmere::testing {
namespace {

using notes::exportNode;

// ---- HTML, node by node from JSON text

struct Ctx {
  // Format bits OR-ed from every enclosing element's textFormat, then OR-ed again with each text
  // node's own format.
  std::int64_t format = 0;
  // The nearest enclosing non-blank textStyle, used only when a text node has no style of its own.
  std::string style;
};

// The values of the object's keys named like field, in order; none for the
// JSON null, nothing for text that is neither.
std::optional<std::vector<json::Element>> valuesOf(simdjson::dom::parser& parser, std::string_view raw,
                                                   std::string_view field) {
  auto element = json::Parse(parser, raw);
  // Text that does not parse, or that parses to neither null nor an object, gives nullopt rather
  // than an empty list.
  if (!element) return std::nullopt;
  std::vector<json::Element> values;
  if (element->is_null()) return values;
  simdjson::dom::object object;
  if (element->get_object().get(object)) return std::nullopt;
  for (auto [key, value] : object) {
    // Every key that json::SameKey pairs with field is kept, so a repeated key yields several
    // values and the caller chooses among them.
    if (json::SameKey(key, field)) values.push_back(value);
  }
  return values;
}

Ctx withElementRaw(const Ctx& ctx, std::string_view raw) {
  simdjson::dom::parser parser;
  auto element = json::Parse(parser, raw);
  // An unreadable or null element passes the parent context through unchanged.
  if (!element || element->is_null()) return ctx;
  std::int64_t textFormat = 0;
  std::string textStyle;
  // If ReadObject fails, the parent context is kept as a whole, and neither field is applied.
  if (!json::ReadObject(*element, {{"textFormat", &textFormat}, {"textStyle", &textStyle}})) return ctx;
  Ctx next = ctx;
  // Formats only accumulate: textFormat 2 inside a paragraph with 1 gives 3, and a zero never
  // clears bits.
  if (textFormat != 0) next.format |= textFormat;
  // Only a non-blank style replaces the inherited one, and it is stored trimmed.
  if (const std::string_view style = text::Trim(textStyle); !style.empty()) next.style = style;
  return next;
}

std::string exportNodeRawToHTML(std::string_view raw, const notes::ImageResolver& resolver, const Ctx& ctx);

std::string renderChildrenHTMLRaw(std::string_view raw, const notes::ImageResolver& resolver, const Ctx& ctx) {
  simdjson::dom::parser parser;
  const auto values = valuesOf(parser, raw, "children");
  if (!values) return "";
  std::vector<std::string> members;  // of the last "children" that is not null
  for (json::Element value : *values) {
    // A null "children" is skipped, leaving any earlier array in place.
    if (value.is_null()) continue;
    simdjson::dom::array array;
    // A non-array, non-null value renders no children at all, even when an earlier "children" was
    // a valid array.
    if (value.get_array().get(array)) return "";
    members.clear();
    // Each member goes back to JSON text, so the next level parses it again.
    for (json::Element member : array) members.push_back(simdjson::to_string(member));
  }
  std::string out;
  for (const std::string& member : members) out += exportNodeRawToHTML(member, resolver, ctx);
  return out;
}

std::string lexicalNodeToHTML(const exportNode& node, std::string_view raw, const notes::ImageResolver& resolver,
                              const Ctx& ctx) {
  using notes::escapeHTML;
  // This element's own textFormat and textStyle are folded in, so its children inherit them.
  const Ctx element = withElementRaw(ctx, raw);
  // Children are rendered only by the branches that call this, and rendered again on every call.
  const auto children = [&] { return renderChildrenHTMLRaw(raw, resolver, element); };
  const auto wrapped = [&](std::string_view tag) { return fmt::format("<{0}>{1}</{0}>\n", tag, children()); };
  const std::string_view type = node.type;
  if (type == "root") return children();
  if (type == "paragraph" || type == "quillmere-paragraph") {
    const std::string inner = children();
    // A paragraph with blank content disappears entirely, highlight included.
    if (text::IsBlank(inner)) return "";
    std::string style;
    if (const auto highlight = notes::blockHighlightFromRaw(raw)) {
      style = R"( style="background-color:)" + escapeHTML(highlight->backgroundColor) + ";color:" +
              escapeHTML(highlight->color) + "\"";
    }
    return "<p" + style + ">" + inner + "</p>\n";
  }
  if (type == "heading") return wrapped(notes::htmlHeadingTag(node.tag));
  // "number" and "decimal" give an ordered list; any other listType, empty included, gives a
  // bullet list.
  if (type == "list") return wrapped(node.listType == "number" || node.listType == "decimal" ? "ol" : "ul");
  if (type == "listitem") return wrapped("li");
  if (type == "quote") return wrapped("blockquote");
  // Code is the escaped raw text of the node, so inline formatting inside it is dropped.
  if (type == "code") return "<pre><code>" + escapeHTML(notes::collectRawText(node)) + "</code></pre>\n";
  if (type == "link") {
    const std::string_view url = text::Trim(node.url);
    // A blank address renders only the children, with no anchor.
    if (url.empty()) return children();
    return "<a href=\"" + escapeHTML(notes::htmlLinkHref(url)) + "\">" + children() + "</a>";
  }
  if (type == "text") {
    notes::TextFields fields = notes::parseTextFields(raw);
    // When the raw text field is empty, the decoded node's text and format are used, with no
    // style.
    if (fields.text.empty()) fields = {std::string(node.text), node.format, ""};
    // Text uses the parent's context, since its own format is already in fields; its own style
    // wins over the inherited one.
    return notes::formatHTMLTextWithStyle(fields.text, fields.format | ctx.format,
                                          fields.style.empty() ? ctx.style : fields.style);
  }
  if (type == "linebreak") return "<br/>\n";
  if (type == "horizontalrule") return "<hr/>\n";
  if (type == "quillmere-image") {
    const std::string alt = escapeHTML(text::Trim(node.altText));
    // The resolver is asked only when it is set and the asset id is non-empty; a missing or empty
    // URL falls through to the placeholder.
    if (resolver && !node.assetId.empty()) {
      const auto url = resolver(node.assetId);
      if (url && !url->empty()) return "<p><img src=\"" + escapeHTML(*url) + "\" alt=\"" + alt + "\"/></p>";
    }
    return "<p><em>[image: " + escapeHTML(node.assetId) + "]</em></p>";
  }
  // Unknown types render their children if they have any, and otherwise their escaped text.
  if (!node.children.empty()) return children();
  return escapeHTML(node.text);
}

std::string exportNodeRawToHTML(std::string_view raw, const notes::ImageResolver& resolver, const Ctx& ctx) {
  const auto node = notes::decodeExportNode(raw);
  // An undecodable node renders as nothing, so a bad child is dropped while its siblings remain.
  if (!node) return "";
  return lexicalNodeToHTML(node->root, raw, resolver, ctx);
}

std::string lexicalBodyToHTML(std::string_view body, const notes::ImageResolver& resolver) {
  const std::string_view trimmed = text::Trim(body);
  if (trimmed.empty()) return "";
  simdjson::dom::parser parser;
  const auto values = valuesOf(parser, trimmed, "root");
  if (!values || values->empty()) return "";
  // The last "root" key wins, and rendering starts with an empty context.
  return exportNodeRawToHTML(simdjson::to_string(values->back()), resolver, Ctx{});
}

// ---- Markdown on strings

std::string lexicalToMarkdown(const exportNode& node, int depth);

std::string renderChildrenMD(std::span<const exportNode> children, int depth) {
  std::string out;
  for (const exportNode& child : children) out += lexicalToMarkdown(child, depth);
  return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t done = 0;
  // Search resumes after each replacement, so inserted text is never matched again: "a\n\n\nb"
  // with "\n\n" to "\n" becomes "a\n\nb".
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, done)) {
    out.append(s, done, at - done).append(to);
    done = at + from.size();
  }
  return out.append(s, done);
}

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> pieces;
  for (std::size_t lf; (lf = s.find('\n')) != std::string_view::npos; s.remove_prefix(lf + 1)) {
    pieces.emplace_back(s.substr(0, lf));
  }
  // There is always at least one piece; a trailing line feed adds an empty last piece.
  pieces.emplace_back(s);
  return pieces;
}

std::string renderListMD(const exportNode& list, int depth) {
  // Two spaces per nesting level.
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  std::string out;
  int position = 0;
  for (const exportNode& item : list.children) {
    // Position counts every child, skipped ones too, so [item, paragraph, item] numbers "1. " and
    // "3. ".
    ++position;
    if (item.type != "listitem") continue;
    const std::string marker =
        list.listType == "number" || list.listType == "decimal" ? fmt::format("{}. ", position) : "- ";
    // Children render one level deeper so nested lists indent two more spaces; double line feeds
    // collapse to single ones.
    const std::string itemText =
        replaceAll(std::string(text::Trim(renderChildrenMD(item.children, depth + 1))), "\n\n", "\n");
    const std::vector<std::string> pieces = split(itemText);
    // pieces[0] always exists because split returns at least one piece.
    out += indent + marker + pieces[0] + "\n";
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      // Blank continuation lines are dropped; the rest indent three spaces past the marker's
      // indent.
      if (text::IsBlank(pieces[i])) continue;
      out += indent + "   " + pieces[i] + "\n";
    }
  }
  return out + "\n";
}

std::string lexicalToMarkdown(const exportNode& node, int depth) {
  const std::string_view type = node.type;
  const auto children = [&] { return renderChildrenMD(node.children, depth); };
  // A list item outside a list renders as its plain children.
  if (type == "root" || type == "listitem") return children();
  if (type == "text") return notes::formatMarkdownText(node.text, node.format);
  if (type == "paragraph" || type == "quillmere-paragraph") {
    const std::string inner = children();
    // A blank paragraph leaves a single line feed; others end with a blank line.
    return text::IsBlank(inner) ? "\n" : inner + "\n\n";
  }
  if (type == "heading") {
    return std::string(static_cast<std::size_t>(notes::headingLevel(node.tag)), '#') + " " +
           std::string(text::Trim(children())) + "\n\n";
  }
  if (type == "quote") return notes::indentLines(text::Trim(children()), "> ") + "\n\n";
  if (type == "list") return renderListMD(node, depth);
  if (type == "link") {
    const std::string label(text::Trim(children()));
    const std::string_view url = text::Trim(node.url);
    if (url.empty()) return label;
    return fmt::format("[{}]({})", notes::escapeMarkdownLabel(label), url);
  }
  if (type == "code") {
    // An empty code block still gives an empty fence.
    if (node.children.empty()) return "```\n```\n\n";
    return "```\n" + std::string(text::Trim(notes::collectRawText(node))) + "\n```\n\n";
  }
  // Two trailing spaces make a Markdown hard break.
  if (type == "linebreak") return "  \n";
  if (type == "horizontalrule") return "\n---\n\n";
  if (type == "quillmere-image") {
    const std::string_view alt = text::Trim(node.altText);
    // A blank alt text becomes "image"; the address is built from the asset id.
    return fmt::format("![{}](embedded-image-{})\n\n", alt.empty() ? "image" : notes::escapeMarkdownLabel(alt),
                       node.assetId);
  }
  if (!node.children.empty()) return children();
  return std::string(node.text);
}

}  // namespace

std::optional<std::string> LiteralBodyHTML(std::string_view body, const notes::ImageResolver& resolver) {
  std::string html = lexicalBodyToHTML(body, resolver);
  if (!html.empty()) return html;
  // Empty HTML is still a result when the body parses as an export document; only an unparsable
  // body gives nothing.
  if (notes::parseExportDoc(body)) return std::string();
  return std::nullopt;
}

std::optional<std::string> LiteralBodyMarkdown(std::string_view body) {
  const auto doc = notes::parseExportDoc(body);
  if (!doc) return std::nullopt;
  return lexicalToMarkdown(doc->root, 0);
}

}  // namespace quillmere::testing
