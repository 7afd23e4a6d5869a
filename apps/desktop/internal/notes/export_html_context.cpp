/*
 * Renders a note as a standalone HTML page. lexicalNodeToHTML walks the parsed editor tree
 * recursively, and an htmlExportCtx carries the format bits and text style that elements hand down
 * to their text runs. buildExportHTML wraps the body between the fixed head, the title heading and
 * the date and participant lines. Note text goes through appendEscaped. Link addresses pass
 * htmlLinkHref, inline styles pass loadsResource and safeStyleDeclarations, and paragraph colors
 * pass isPlainColor before reaching an attribute. A body that does not parse becomes one paragraph
 * of its plain text.
 */
#include "notes/export_html_context.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "notes/export_body.hpp"
#include "notes/plaintext.hpp"

namespace quillmere::notes {
namespace {

// Lines 1 to 4 and the start of line 5 of the document.
constexpr std::string_view kHeadStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\"/>\n"
    "<title>";

// The end of line 5 to the start of line 19.
constexpr std::string_view kHeadEnd =
    "</title>\n"
    "<style>\n"
    "body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 720px; margin: 2rem auto; padding: 0 "
    "1rem; color: #111; }\n"
    "h1 { font-size: 1.75rem; margin-bottom: 0.5rem; }\n"
    ".meta { color: #555; font-size: 0.95rem; margin: 0.25rem 0; }\n"
    "p { margin: 0.65em 0; padding: 0.2em 0.35em; border-radius: 4px; }\n"
    "img { max-width: 100%; height: auto; border-radius: 6px; }\n"
    "blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 1rem; color: #333; }\n"
    "pre { background: #f4f4f5; padding: 0.75rem 1rem; border-radius: 6px; overflow-x: auto; }\n"
    "code { background: #f4f4f5; padding: 0.1rem 0.25rem; border-radius: 4px; }\n"
    "hr { border: none; border-top: 1px solid #ddd; margin: 1.5rem 0; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>";

constexpr std::string_view kDocumentEnd = "</body>\n</html>\n";

// Copies the text in runs between special characters and writes an entity for each of & ' < > and
// the double quote, so a text without them is one append. run marks the start of the pending run.
// For example, "a<b" appends "a", then "&lt;", and "b" after the loop.
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view reference;
    switch (text[i]) {
      case '&': reference = "&amp;"; break;
      case '\'': reference = "&#39;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&#34;"; break;
      default: continue;
    }
    out.append(text.substr(run, i - run));
    out += reference;
    run = i + 1;
  }
  out.append(text.substr(run));
}

// What a URL reader skips where it looks for a scheme: C0 controls, DEL and
// white space (as a script's \s has it).
bool ignoredInScheme(char32_t c) {
  switch (c) {
    case 0x7F: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c <= 0x20 || (c >= 0x2000 && c <= 0x200A);
  }
}

// Whether the address names a scheme that may run or open something other
// than a web page, mail or a phone call (javascript:, data:, file:, ...): a
// letter, then letters, digits, "+", "-" or ".", then ":", once the
// characters a browser skips are taken out.
bool hasUnsafeScheme(std::string_view url) {
  // Collects the scheme in lower case while skipping ignored characters, so a tab inside
  // "java<tab>script:" is passed over. The first ":" decides: a non-empty scheme other than http,
  // https, mailto, sms and tel counts. A first character that is not a letter, or a later one that
  // cannot be in a scheme, returns false at once. So "/a:b", "1x:y", ":x" and an address with no
  // ":" all pass.
  std::string scheme;
  for (std::size_t pos = 0; pos < url.size();) {
    const char32_t c = text::DecodeAt(url, pos);
    if (ignoredInScheme(c)) continue;
    if (c == ':') {
      return !scheme.empty() && scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "sms" &&
             scheme != "tel";
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (scheme.empty() || !other)) return false;
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return false;
}

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// Whether a CSS declaration could fetch something (a URL, an image, another
// style sheet, a script of old) or hide such a thing behind an escape.
bool loadsResource(std::string_view declaration) {
  // Any backslash counts, since a CSS escape could spell one of the words below. The words are
  // matched anywhere in an ASCII lower-cased copy, so "Background:URL(x)" counts.
  if (declaration.find('\\') != std::string_view::npos) return true;
  const std::string lower = asciiLower(declaration);
  for (const std::string_view word :
       {"url(", "image(", "image-set(", "cross-fade(", "element(", "expression(", "src(", "@import"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

void appendChildren(const exportNode& node, const ImageResolver& resolver, const htmlExportCtx& ctx,
                    std::string& out) {
  for (const exportNode& child : node.children) lexicalNodeToHTML(child, resolver, ctx, out);
}

// Pairs each format bit with its tags. Unlike the Markdown export, underline gets a tag here.
constexpr FormatMark kHTMLMarks[] = {
    {kFormatStrikethrough, "<s>", "</s>"},
    {kFormatUnderline, "<u>", "</u>"},
    {kFormatItalic, "<em>", "</em>"},
    {kFormatBold, "<strong>", "</strong>"},
    {kFormatCode, "<code>", "</code>"},
};

void appendFormattedHTML(std::string& out, std::string_view text, std::int64_t format) {
  if (text.empty()) return;
  // An empty text writes nothing, not even empty tags. appendMarked puts the tags of each
  // kHTMLMarks entry whose bit is set in format around the escaped text.
  appendMarked(out, format, kHTMLMarks, [&] { appendEscaped(out, text); });
}

void appendFormattedHTMLWithStyle(std::string& out, std::string_view text, std::int64_t format,
                                  std::string_view style) {
  if (text.empty()) return;
  // Most styles hold nothing to leave out, and are written as they are.
  std::string safe;
  // Only a style that could load something is split and filtered. If filtering leaves nothing, the
  // span is left out below.
  if (loadsResource(style)) {
    safe = safeStyleDeclarations(style);
    style = safe;
  }
  if (style.empty()) {
    appendFormattedHTML(out, text, format);
    return;
  }
  // The style sits in a double-quoted attribute, and escaping its quotes and "&" keeps it there.
  out += "<span style=\"";
  appendEscaped(out, style);
  out += "\">";
  appendFormattedHTML(out, text, format);
  out += "</span>";
}

void appendImage(const exportNode& node, const ImageResolver& resolver, std::string& out) {
  // An <img> is written only when there is a resolver and an asset id and the resolver returns a
  // non-empty address. The src is written as returned, and the alt text is trimmed. Every other
  // case, an empty assetId included, writes an italic "[image: id]" placeholder.
  if (resolver && !node.assetId.empty()) {
    const auto url = resolver(node.assetId);
    if (url && !url->empty()) {
      out += "<p><img src=\"";
      appendEscaped(out, *url);
      out += "\" alt=\"";
      appendEscaped(out, text::Trim(node.altText));
      out += "\"/></p>";
      return;
    }
  }
  out += "<p><em>[image: ";
  appendEscaped(out, node.assetId);
  out += "]</em></p>";
}

// The element around the children, with a line feed after it.
void appendElement(std::string_view tag, const exportNode& node, const ImageResolver& resolver,
                   const htmlExportCtx& ctx, std::string& out) {
  out += '<';
  out += tag;
  out += '>';
  // Children render inside the tags with the caller's context, and only the closing tag gets the
  // line feed.
  appendChildren(node, resolver, ctx, out);
  out += "</";
  out += tag;
  out += ">\n";
}

}  // namespace

std::string_view htmlHeadingTag(std::string_view tag) {
  // Keeps only the exact lower-case tags "h1" to "h6", untrimmed, so " h3" and "H3" become "h2".
  // headingLevel in the Markdown export trims and lower-cases instead.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return tag;
  return "h2";
}

// Splits at each ";" outside quotes and parentheses, the ";" staying with its declaration, and
// drops each declaration that loadsResource flags. For example, "color:red;background:url(a;b)"
// splits only at the first ";" and returns "color:red;". When nothing is dropped, the style comes
// back exactly as given, untrimmed.
std::string safeStyleDeclarations(std::string_view style) {
  std::string kept;
  bool dropped = false;
  const auto take = [&](std::string_view declaration) {
    if (loadsResource(declaration)) {
      dropped = true;
    } else {
      kept.append(declaration);
    }
  };
  std::size_t start = 0;
  std::size_t depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < style.size(); ++i) {
    const char c = style[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;  // an escaped character never ends the string
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // An unmatched ")" never takes depth below zero, so a later ";" still splits.
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      take(style.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // The last declaration needs no closing ";".
  if (start < style.size()) take(style.substr(start));
  if (!dropped) return std::string(style);
  return std::string(text::Trim(kept));
}

// Rejects ";", ":" and "\" anywhere, so a color cannot end its declaration or start another. A "("
// is allowed only after rgb, rgba, hsl or hsla in any case, the name read back over letters,
// digits and "-". "#FEF3C7" and "rgb(1, 2, 3)" pass, "var(--x)" fails, and an empty color passes.
bool isPlainColor(std::string_view color) {
  for (std::size_t i = 0; i < color.size(); ++i) {
    const char c = color[i];
    if (c == ';' || c == ':' || c == '\\') return false;
    if (c != '(') continue;
    std::size_t name = i;
    while (name > 0 && (isAsciiAlnum(color[name - 1]) || color[name - 1] == '-')) --name;
    const std::string function = asciiLower(color.substr(name, i - name));
    if (function != "rgb" && function != "rgba" && function != "hsl" && function != "hsla") return false;
  }
  return true;
}

// An unsafe address is replaced whole, so the anchor stays but leads to a blank page. Any other
// address is written as given, after the caller's trim.
std::string_view htmlLinkHref(std::string_view url) { return hasUnsafeScheme(url) ? "about:blank" : url; }

std::string escapeHTML(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

// Only an element whose text fields were read changes the context. It ORs its textFormat bits onto
// those handed down and replaces the style with its own when that is not blank.
htmlExportCtx htmlExportCtx::withElementRaw(const exportNode& node) const {
  htmlExportCtx next = *this;
  if (!node.elementTextRead) return next;
  next.format |= node.textFormat;
  if (const std::string_view style = text::Trim(node.textStyle); !style.empty()) next.style = style;
  return next;
}

// nullopt when parseExportDoc rejects the body. buildExportHTML then writes the body's plain text
// in one paragraph instead.
std::optional<std::string> lexicalBodyToHTML(std::string_view body, const ImageResolver& resolver) {
  const auto doc = parseExportDoc(body);
  if (!doc) return std::nullopt;
  std::string out;
  lexicalNodeToHTML(doc->root, resolver, htmlExportCtx{}, out);
  return out;
}

void lexicalNodeToHTML(const exportNode& node, const ImageResolver& resolver, const htmlExportCtx& ctx,
                       std::string& out) {
  const std::string_view type = node.type;
  if (type == "text") {
    // The run's own style, else the one handed down; a style that is not a
    // string counts as none.
    std::string_view style = node.styleRead ? text::Trim(node.style) : std::string_view();
    if (style.empty()) style = ctx.style;
    // The run's bits are ORed with the inherited ones, so marks from enclosing elements add up.
    appendFormattedHTMLWithStyle(out, node.text, node.format | ctx.format, style);
    return;
  }

  // Each element below renders its children with this context, so format and style build up down
  // the tree.
  const htmlExportCtx element = ctx.withElementRaw(node);
  if (type == "root") {
    appendChildren(node, resolver, element, out);
  } else if (type == "paragraph" || type == "quillmere-paragraph") {
    // The opening tag goes in first. If the children add only blank text, out is cut back to
    // start, so a blank paragraph leaves nothing, not even its tags.
    const std::size_t start = out.size();
    out += "<p";
    out += paragraphBlockStyle(node);
    out += '>';
    const std::size_t children = out.size();
    appendChildren(node, resolver, element, out);
    if (text::IsBlank(std::string_view(out).substr(children))) {
      out.resize(start);
    } else {
      out += "</p>\n";
    }
  } else if (type == "heading") {
    appendElement(htmlHeadingTag(node.tag), node, resolver, element, out);
  } else if (type == "list") {
    // Only the list types "number" and "decimal" give an ordered list.
    appendElement(node.listType == "number" || node.listType == "decimal" ? "ol" : "ul", node, resolver, element,
                  out);
  } else if (type == "listitem") {
    appendElement("li", node, resolver, element, out);
  } else if (type == "quote") {
    appendElement("blockquote", node, resolver, element, out);
  } else if (type == "code") {
    // Code ignores the children's markup. Their raw text, with line breaks as LF, is escaped into
    // one block.
    out += "<pre><code>";
    appendEscaped(out, collectRawText(node));
    out += "</code></pre>\n";
  } else if (type == "link") {
    // A blank address writes the children with no anchor around them.
    const std::string_view url = text::Trim(node.url);
    if (url.empty()) {
      appendChildren(node, resolver, element, out);
    } else {
      out += "<a href=\"";
      appendEscaped(out, htmlLinkHref(url));
      out += "\">";
      appendChildren(node, resolver, element, out);
      out += "</a>";
    }
  } else if (type == "linebreak") {
    out += "<br/>\n";
  } else if (type == "horizontalrule") {
    out += "<hr/>\n";
  } else if (type == "quillmere-image") {
    appendImage(node, resolver, out);
  } else if (!node.children.empty()) {
    appendChildren(node, resolver, element, out);
  } else {
    appendEscaped(out, node.text);
  }
}

// Both colors must pass isPlainColor, or no style is written at all. The leading blank lets the
// result follow "<p" directly, and "" leaves a bare "<p>".
std::string paragraphBlockStyle(const exportNode& paragraph) {
  if (!paragraph.hasHighlight() || !isPlainColor(paragraph.highlightBackgroundColor) ||
      !isPlainColor(paragraph.highlightColor)) {
    return std::string();
  }
  std::string style = " style=\"background-color:";
  appendEscaped(style, paragraph.highlightBackgroundColor);
  style += ";color:";
  appendEscaped(style, paragraph.highlightColor);
  style += '"';
  return style;
}

std::string formatHTMLTextWithStyle(std::string_view text, std::int64_t format, std::string_view style) {
  std::string out;
  appendFormattedHTMLWithStyle(out, text, format, style);
  return out;
}

std::string formatHTMLText(std::string_view text, std::int64_t format) {
  std::string out;
  appendFormattedHTML(out, text, format);
  return out;
}

// The title is escaped once and written twice, in <title> and in <h1>. The date is trimmed and
// left out when blank, and the names are joined by ", " as stored, as in the text header.
std::string buildExportHTML(const Note& note, const ImageResolver& resolver) {
  std::optional<std::string> section = lexicalBodyToHTML(note.body, resolver);
  if (!section) section = "<p>" + escapeHTML(BodyPlainText(note.body)) + "</p>";
  const std::string title = escapeHTML(noteExportTitle(note));

  std::string meta;
  if (const std::string_view date = text::Trim(note.noteDate); !date.empty()) {
    meta += "<p class=\"meta\"><strong>Date:</strong> ";
    appendEscaped(meta, date);
    meta += "</p>";
  }
  if (!note.participants.empty()) {
    meta += "<p class=\"meta\"><strong>Participants:</strong> ";
    appendEscaped(meta, fmt::format("{}", fmt::join(note.participants, ", ")));
    meta += "</p>";
  }

  std::string out;
  // Counts the title twice and adds a margin for the short literals; it only sizes the buffer.
  out.reserve(kHeadStart.size() + kHeadEnd.size() + 2 * title.size() + meta.size() + section->size() + 32);
  out += kHeadStart;
  out += title;
  out += kHeadEnd;
  out += title;
  out += "</h1>\n";
  out += meta;
  out += '\n';
  out += *section;
  out += '\n';
  out += kDocumentEnd;
  return out;
}

}  // namespace quillmere::notes
