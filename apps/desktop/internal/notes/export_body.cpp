#include "notes/export_body.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "notes/export.hpp"
#include "notes/plaintext.hpp"

namespace quillmere::notes {
namespace {

std::string_view trimStart(std::string_view s) {
  const std::string_view trimmed = text::Trim(s);
  return trimmed.empty() ? std::string_view() : s.substr(static_cast<std::size_t>(trimmed.data() - s.data()));
}

std::string_view trimEnd(std::string_view s) {
  const std::string_view trimmed = text::Trim(s);
  return trimmed.empty() ? std::string_view() : s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

// Trims out from position start on, in place.
void trimFrom(std::string& out, std::size_t start) {
  const std::string_view tail = std::string_view(out).substr(start);
  const std::string_view trimmed = text::Trim(tail);
  const std::size_t lead = static_cast<std::size_t>(trimmed.data() - tail.data());
  out.resize(start + lead + trimmed.size());
  out.erase(start, lead);
}

// Copies text with a backslash before each character that Escaped says so
// of, in runs.
template <typename Escaped>
void appendWithBackslashes(std::string& out, std::string_view text, Escaped escaped) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!escaped(text[i])) continue;
    out.append(text.substr(run, i - run));
    out += '\\';
    run = i;
  }
  out.append(text.substr(run));
}

void appendEscapedMarkdown(std::string& out, std::string_view text) {
  appendWithBackslashes(out, text, [](char c) { return c == '\\' || c == '`' || c == '*' || c == '_' || c == '['; });
}

void appendEscapedLabel(std::string& out, std::string_view label) {
  appendWithBackslashes(out, label, [](char c) { return c == ']'; });
}

constexpr FormatMark kMarkdownMarks[] = {
    {kFormatStrikethrough, "~~", "~~"},
    {kFormatItalic, "*", "*"},
    {kFormatBold, "**", "**"},
    {kFormatCode, "`", "`"},
};

void appendFormattedMarkdown(std::string& out, std::string_view text, std::int64_t format) {
  if (text.empty()) return;
  appendMarked(out, format, kMarkdownMarks, [&] { appendEscapedMarkdown(out, text); });
}

void appendRawText(const exportNode& node, std::string& out) {
  if (node.type == "linebreak") {
    out += '\n';
  } else if (!node.text.empty()) {
    out += node.text;
  } else {
    for (const exportNode& child : node.children) appendRawText(child, out);
  }
}

// ---- Lists
//
// An item's text is trimmed, stripped of its blank lines and indented once
// more by every list around it. Done on strings, a line nested n lists deep
// would be copied n times. Here the lines of a list and of the lists nested
// in it stay in one vector: an item only marks lines dropped and adds to
// their count of leading blanks, and the text is written out once.

struct MdLine {
  std::size_t spaces = 0;
  std::string head;  // list markers; starts with a marker, never with white space
  std::string text;
  bool dropped = false;
  bool kept = false;  // a line of an item, which is not blank

  bool empty() const { return spaces == 0 && head.empty() && text.empty(); }
  bool blank() const { return !kept && text::IsBlank(head) && text::IsBlank(text); }

  void trimStart() {
    spaces = 0;
    if (head.empty()) text.erase(0, text.size() - notes::trimStart(text).size());
  }

  void trimEnd() {
    text.resize(notes::trimEnd(text).size());
    if (!text.empty()) return;
    head.resize(notes::trimEnd(head).size());
    if (head.empty()) spaces = 0;
  }

  void appendTo(std::string& out) const {
    out.append(spaces, ' ');
    out += head;
    out += text;
  }
};

class ListLines {
 public:
  // Appends the list's Markdown at the given depth.
  void list(const exportNode& list, int depth);

  // The lines that are not dropped, joined by LF.
  void writeTo(std::string& out) const;

 private:
  // Appends to the last line, which is open, and opens one line per LF.
  void text(std::string_view s);
  // The item's text from the last line (a fresh one) on, made into the
  // item's lines.
  void item(const exportNode& item, int depth, std::string_view marker);

  std::vector<MdLine> lines_ = std::vector<MdLine>(1);
};

void ListLines::text(std::string_view s) {
  std::size_t lf = s.find('\n');
  lines_.back().text.append(s.substr(0, lf));
  while (lf != std::string_view::npos) {
    s.remove_prefix(lf + 1);
    lf = s.find('\n');
    lines_.emplace_back().text.assign(s.substr(0, lf));
  }
}

void ListLines::list(const exportNode& list, int depth) {
  // The list's text goes on from the line it starts in. On an empty line
  // (an item that holds only the list, the editor's nesting) it is written
  // there; else on lines of its own, its first one joined afterwards.
  const std::size_t base = lines_.size() - 1;
  const bool join = !lines_[base].empty();
  if (join) lines_.emplace_back();
  const bool numbered = list.listType == "number" || list.listType == "decimal";
  int position = 0;
  for (const exportNode& child : list.children) {
    ++position;  // also for a child that is not an item
    if (child.type != "listitem") continue;
    item(child, depth, numbered ? fmt::format("{}. ", position) : std::string("- "));
    lines_.emplace_back();  // the LF after the item
  }
  lines_.emplace_back();  // the LF that closes the list
  if (join) {
    std::size_t first = base + 1;
    while (lines_[first].dropped) ++first;
    lines_[first].appendTo(lines_[base].text);
    lines_[first].dropped = true;
  }
}

void ListLines::item(const exportNode& item, int depth, std::string_view marker) {
  const std::size_t start = lines_.size() - 1;
  std::string inlineText;
  for (const exportNode& child : item.children) {
    if (child.type == "list") {
      text(inlineText);
      inlineText.clear();
      list(child, depth + 1);
    } else {
      lexicalToMarkdown(child, depth + 1, inlineText);
    }
  }
  text(inlineText);

  // The text trimmed, split at LF, its blank lines dropped (which is what
  // turning "\n\n" into "\n" and skipping blank pieces leaves).
  const std::size_t end = lines_.size();
  const auto skipped = [&](std::size_t i) { return lines_[i].dropped || lines_[i].blank(); };
  const std::size_t indent = 2 * static_cast<std::size_t>(depth);
  std::size_t first = start;
  while (first < end && skipped(first)) ++first;
  if (first == end) {
    lines_.resize(start + 1);
    lines_[start] = MdLine{indent, std::string(marker), std::string(), false, true};
    return;
  }
  for (std::size_t i = start; i < first; ++i) lines_[i].dropped = true;
  std::size_t last = end - 1;
  while (skipped(last)) --last;
  lines_.resize(last + 1);
  lines_[last].trimEnd();
  lines_[first].trimStart();
  lines_[first].spaces = indent;
  lines_[first].head.insert(0, marker);
  lines_[first].kept = true;
  for (std::size_t i = first + 1; i <= last; ++i) {
    MdLine& line = lines_[i];
    if (line.dropped) continue;
    if (line.blank()) {
      line.dropped = true;
    } else {
      line.spaces += indent + 3;
      line.kept = true;
    }
  }
}

void ListLines::writeTo(std::string& out) const {
  bool first = true;
  for (const MdLine& line : lines_) {
    if (line.dropped) continue;
    if (!first) out += '\n';
    first = false;
    line.appendTo(out);
  }
}

std::vector<std::string> headerLines(const Note& note, std::string title, bool markdown) {
  std::vector<std::string> lines;
  lines.push_back(std::move(title));
  lines.emplace_back();
  if (const std::string_view date = text::Trim(note.noteDate); !date.empty()) {
    lines.push_back(fmt::format("{}{}", markdown ? "**Date:** " : "Date: ", date));
  }
  if (!note.participants.empty()) {
    lines.push_back(fmt::format("{}{}", markdown ? "**Participants:** " : "Participants: ",
                                fmt::join(note.participants, ", ")));
  }
  lines.emplace_back();
  return lines;
}

void endWithLineFeed(std::string& out) {
  if (out.empty() || out.back() != '\n') out += '\n';
}

}  // namespace

std::vector<std::string> exportHeaderLines(const Note& note, bool markdown) {
  return headerLines(note, noteExportTitle(note), markdown);
}

std::string buildExportTXT(const Note& note) {
  const std::string plain = BodyPlainText(note.body);
  std::string out;
  for (const std::string& line : headerLines(note, noteExportTitle(note, plain), false)) {
    out += line;
    out += '\n';
  }
  out += plain;
  endWithLineFeed(out);
  return out;
}

std::string buildExportMD(const Note& note) {
  const std::vector<std::string> header = exportHeaderLines(note, true);
  std::string out = "# " + header[0] + "\n";
  for (std::size_t i = 2; i < header.size(); ++i) {
    out += header[i];
    out += '\n';
  }
  if (const auto doc = parseExportDoc(note.body)) {
    lexicalToMarkdown(doc->root, 0, out);
  } else {
    out += BodyPlainText(note.body);
  }
  endWithLineFeed(out);
  return out;
}

void lexicalToMarkdown(const exportNode& node, int depth, std::string& out) {
  const std::string_view type = node.type;
  if (type == "text") {
    appendFormattedMarkdown(out, node.text, node.format);
  } else if (type == "paragraph" || type == "quillmere-paragraph") {
    const std::size_t start = out.size();
    renderChildrenMD(node.children, depth, out);
    if (text::IsBlank(std::string_view(out).substr(start))) {
      out.resize(start);
      out += '\n';
    } else {
      out += "\n\n";
    }
  } else if (type == "root" || type == "listitem") {
    renderChildrenMD(node.children, depth, out);
  } else if (type == "heading") {
    out.append(static_cast<std::size_t>(headingLevel(node.tag)), '#');
    out += ' ';
    const std::size_t start = out.size();
    renderChildrenMD(node.children, depth, out);
    trimFrom(out, start);
    out += "\n\n";
  } else if (type == "quote") {
    std::string inner;
    renderChildrenMD(node.children, depth, inner);
    out += indentLines(text::Trim(inner), "> ");
    out += "\n\n";
  } else if (type == "list") {
    renderListMD(node, depth, out);
  } else if (type == "link") {
    std::string inner;
    renderChildrenMD(node.children, depth, inner);
    const std::string_view label = text::Trim(inner);
    const std::string_view url = text::Trim(node.url);
    if (url.empty()) {
      out += label;
    } else {
      out += '[';
      appendEscapedLabel(out, label);
      out += "](";
      out += url;
      out += ')';
    }
  } else if (type == "code") {
    if (node.children.empty()) {
      out += "```\n```\n\n";
    } else {
      out += "```\n";
      out += text::Trim(collectRawText(node));
      out += "\n```\n\n";
    }
  } else if (type == "linebreak") {
    out += "  \n";
  } else if (type == "horizontalrule") {
    out += "\n---\n\n";
  } else if (type == "quillmere-image") {
    const std::string_view alt = text::Trim(node.altText);
    out += "![";
    if (alt.empty()) {
      out += "image";
    } else {
      appendEscapedLabel(out, alt);
    }
    out += "](embedded-image-";
    out += node.assetId;
    out += ")\n\n";
  } else if (!node.children.empty()) {
    renderChildrenMD(node.children, depth, out);
  } else {
    out += node.text;
  }
}

void renderChildrenMD(std::span<const exportNode> children, int depth, std::string& out) {
  for (const exportNode& child : children) lexicalToMarkdown(child, depth, out);
}

void renderListMD(const exportNode& list, int depth, std::string& out) {
  ListLines lines;
  lines.list(list, depth);
  lines.writeTo(out);
}

std::string formatMarkdownText(std::string_view text, std::int64_t format) {
  std::string out;
  appendFormattedMarkdown(out, text, format);
  return out;
}

std::string escapeMarkdownText(std::string_view text) {
  std::string out;
  appendEscapedMarkdown(out, text);
  return out;
}

std::string escapeMarkdownLabel(std::string_view text) {
  std::string out;
  appendEscapedLabel(out, text);
  return out;
}

int headingLevel(std::string_view tag) {
  const std::string lower = text::SimpleLower(text::Trim(tag));
  if (lower.size() == 2 && lower[0] == 'h' && lower[1] >= '1' && lower[1] <= '6') return lower[1] - '0';
  return 2;
}

std::string collectRawText(const exportNode& node) {
  std::string out;
  appendRawText(node, out);
  return out;
}

std::string indentLines(std::string_view text, std::string_view prefix) {
  std::string out;
  out.reserve(text.size());
  for (bool first = true;; first = false) {
    const std::size_t lf = text.find('\n');
    const std::string_view piece = text.substr(0, lf);
    if (!first) out += '\n';
    if (!text::IsBlank(piece)) out += prefix;
    out += piece;
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

}  // namespace quillmere::notes
