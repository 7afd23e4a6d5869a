#include "export_body.hpp"

#include <fmt/format.h>

#include <iterator>

#include "../base/text.hpp"
#include "export.hpp"
#include "plaintext.hpp"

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

void appendEscapedMarkdown(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\\' || c == '`' || c == '*' || c == '_' || c == '[') out.push_back('\\');
    out.push_back(c);
  }
}

void appendEscapedLabel(std::string& out, std::string_view label) {
  for (const char c : label) {
    if (c == ']') out.push_back('\\');
    out.push_back(c);
  }
}

void appendFormattedMarkdown(std::string& out, std::string_view text, std::int64_t format) {
  if (text.empty()) return;
  // From the outside in.
  if (format & kFormatStrikethrough) out += "~~";
  if (format & kFormatItalic) out += '*';
  if (format & kFormatBold) out += "**";
  if (format & kFormatCode) out += '`';
  appendEscapedMarkdown(out, text);
  if (format & kFormatCode) out += '`';
  if (format & kFormatBold) out += "**";
  if (format & kFormatItalic) out += '*';
  if (format & kFormatStrikethrough) out += "~~";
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
// An item's text is trimmed, stripped of blank lines and indented again at
// every list around it. Done on strings, a line nested n lists deep would be
// copied n times; here a line travels up as blanks counted, the list markers
// apart and its text untouched, so each list only adds to a count.

struct MdLine {
  std::size_t spaces = 0;
  std::string head;  // list markers
  std::string text;

  bool empty() const { return spaces == 0 && head.empty() && text.empty(); }
  bool blank() const { return text::IsBlank(head) && text::IsBlank(text); }

  // A head starts with a marker, never with white space.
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

// A text as its lines: n line feeds give n + 1 lines, never none.
using MdLines = std::vector<MdLine>;

void appendText(MdLines& lines, std::string_view s) {
  std::size_t lf = s.find('\n');
  lines.back().text.append(s.substr(0, lf));
  while (lf != std::string_view::npos) {
    s.remove_prefix(lf + 1);
    lf = s.find('\n');
    lines.emplace_back().text.assign(s.substr(0, lf));
  }
}

void appendLines(MdLines& lines, MdLines&& more) {
  MdLine& last = lines.back();
  if (last.empty()) {
    last = std::move(more.front());
  } else {
    more.front().appendTo(last.text);
  }
  lines.insert(lines.end(), std::make_move_iterator(more.begin() + 1), std::make_move_iterator(more.end()));
}

MdLines listLines(const exportNode& list, int depth);

// The Markdown of an item's children, at the depth of its list plus one.
MdLines itemLines(const exportNode& item, int depth) {
  MdLines lines(1);
  std::string inline_;
  for (const exportNode& child : item.children) {
    if (child.type == "list") {
      appendText(lines, inline_);
      inline_.clear();
      appendLines(lines, listLines(child, depth));
    } else {
      lexicalToMarkdown(child, depth, inline_);
    }
  }
  appendText(lines, inline_);
  return lines;
}

MdLines listLines(const exportNode& list, int depth) {
  const std::size_t indent = 2 * static_cast<std::size_t>(depth);
  const bool numbered = list.listType == "number" || list.listType == "decimal";
  MdLines out;
  int position = 0;
  for (const exportNode& child : list.children) {
    ++position;  // also for a child that is not an item
    if (child.type != "listitem") continue;
    std::string marker = numbered ? fmt::format("{}. ", position) : std::string("- ");

    // The item's text trimmed, split at LF, its blank lines dropped (which
    // is what turning "\n\n" into "\n" and skipping blank pieces leaves).
    MdLines item = itemLines(child, depth + 1);
    std::size_t first = 0;
    while (first < item.size() && item[first].blank()) ++first;
    if (first == item.size()) {
      out.push_back({indent, std::move(marker), std::string()});
      continue;
    }
    std::size_t last = item.size() - 1;
    while (item[last].blank()) --last;
    item[last].trimEnd();
    item[first].trimStart();

    MdLine& line = item[first];
    line.spaces = indent;
    line.head.insert(0, marker);
    out.push_back(std::move(line));
    for (std::size_t i = first + 1; i <= last; ++i) {
      if (item[i].blank()) continue;
      item[i].spaces += indent + 3;
      out.push_back(std::move(item[i]));
    }
  }
  // Each line ends with LF, and one more LF closes the list.
  out.emplace_back();
  out.emplace_back();
  return out;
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
  if (const auto root = parseExportDoc(note.body)) {
    lexicalToMarkdown(*root, 0, out);
  } else {
    out += BodyPlainText(note.body);
  }
  endWithLineFeed(out);
  return out;
}

void lexicalToMarkdown(const exportNode& node, int depth, std::string& out) {
  const std::string& type = node.type;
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

void renderChildrenMD(const std::vector<exportNode>& children, int depth, std::string& out) {
  for (const exportNode& child : children) lexicalToMarkdown(child, depth, out);
}

void renderListMD(const exportNode& list, int depth, std::string& out) {
  const MdLines lines = listLines(list, depth);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    lines[i].appendTo(out);
  }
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
