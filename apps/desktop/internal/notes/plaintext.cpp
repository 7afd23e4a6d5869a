#include "notes/plaintext.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/json_reader.hpp"
#include "base/text.hpp"
#include "notes/lexical_node.hpp"

namespace quillmere::notes {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

bool endsLine(std::string_view type) {
  return type == "paragraph" || type == "quillmere-paragraph" || type == "heading" || type == "quote";
}

enum class LineKind : std::uint8_t { kNone, kBreak, kEnds };

// One open node. Its part of out begins at start: its own text (textLength
// bytes), then its children's.
struct OpenNode {
  std::size_t start;
  std::size_t textLength = 0;
  LineKind kind = LineKind::kNone;
  bool inChildren = false;
  bool hasChildren = false;
};

// Appends the text of the node whose "{" the reader has just read, and of
// every node below it: its own text, then its children's, then LF for the
// types that end a line; a "linebreak" gives LF alone, though what it holds
// must still decode. The nodes are read as the text goes, with a stack of
// open nodes instead of recursion, so a document costs little more memory
// than its plain text however large or deep it is. Of a node's keys only
// "type", "text" and "children" are read: texts, and a list of nodes; null
// counts as absent and a later key of the same name wins. Returns false when
// the text is not JSON or a value has the wrong type.
bool collectText(json::Reader& reader, std::string& out) {
  std::vector<OpenNode> open;
  open.reserve(16);
  open.push_back({out.size()});
  while (!open.empty()) {
    auto token = reader.Next();
    if (!token) return false;
    OpenNode& node = open.back();
    if (node.inChildren) {
      if (*token == json::Reader::Token::kEndArray) {
        node.inChildren = false;
      } else if (*token == json::Reader::Token::kBeginObject) {
        open.push_back({out.size()});
      } else if (*token != json::Reader::Token::kNull) {  // a null child is an empty node
        return false;
      }
      continue;
    }
    if (*token == json::Reader::Token::kEndObject) {
      if (node.kind == LineKind::kBreak) {
        out.resize(node.start);
        out.push_back('\n');
      } else if (node.kind == LineKind::kEnds) {
        out.push_back('\n');
      }
      open.pop_back();
      continue;
    }
    // A key; its value follows.
    const NodeKey field = textNodeKeyOf(reader.Text());
    if (field == NodeKey::kNone) {
      if (!reader.Skip()) return false;
      continue;
    }
    auto value = reader.Next();
    if (!value) return false;
    if (*value == json::Reader::Token::kNull) continue;
    switch (field) {
      case NodeKey::kType: {
        if (*value != json::Reader::Token::kString) return false;
        const std::string_view type = reader.Text();
        node.kind = type == "linebreak" ? LineKind::kBreak : endsLine(type) ? LineKind::kEnds : LineKind::kNone;
        break;
      }
      case NodeKey::kText: {  // in place of any earlier one, before the children's
        if (*value != json::Reader::Token::kString) return false;
        if (out.size() == node.start + node.textLength) {
          out.resize(node.start);
          reader.AppendText(out);
          node.textLength = out.size() - node.start;
        } else {
          std::string text;
          reader.AppendText(text);
          out.replace(node.start, node.textLength, text);
          node.textLength = text.size();
        }
        break;
      }
      default: {  // "children", in place of any earlier ones
        if (*value != json::Reader::Token::kBeginArray) return false;
        if (node.hasChildren) out.resize(node.start + node.textLength);
        node.hasChildren = true;
        node.inChildren = true;
        break;
      }
    }
  }
  return true;
}

// The plain text of a body that is not a document.
std::string fallbackPlain(std::string_view trimmedBody) { return std::string(trimmedBody); }

void trimInPlace(std::string& s) {
  const std::string_view trimmed = text::Trim(s);
  const std::size_t begin = static_cast<std::size_t>(trimmed.data() - s.data());
  s.resize(begin + trimmed.size());
  s.erase(0, begin);
}

}  // namespace

std::string BodyPlainText(std::string_view body) {
  std::string out;
  const BodyDocument doc = readBodyDocument(body, [&](json::Reader& reader) {
    out.clear();  // a later "root" wins
    // Room only reserved costs no memory until it is written.
    out.reserve(body.size() / 2);
    return collectText(reader, out);
  });
  switch (doc.shape) {
    case BodyShape::kBlank:
    case BodyShape::kEmpty:
      return std::string();
    case BodyShape::kNotDocument:
      return fallbackPlain(doc.trimmed);
    case BodyShape::kRoot:
      break;
  }
  trimInPlace(out);
  return out;
}

PlainTextSummary PlainTextFromBody(std::string_view body) {
  const std::string plain = BodyPlainText(body);
  if (plain.empty()) return {};
  return {truncateRunes(plain, kPreviewLength), countLines(plain)};
}

int countLines(std::string_view text) {
  const std::string_view trimmed = text::Trim(text);
  if (trimmed.empty()) return 0;
  return static_cast<int>(std::count(trimmed.begin(), trimmed.end(), '\n')) + 1;
}

std::string truncateRunes(std::string_view text, std::size_t max) {
  const std::size_t cut = text::Advance(text, 0, max);
  if (cut == text.size()) return std::string(text);
  std::string out(text::Trim(text.substr(0, cut)));
  out.append(kEllipsis);
  return out;
}

std::string firstNonEmptyLine(std::string_view text) {
  while (true) {
    const std::size_t lf = text.find('\n');
    const std::string_view line = text::Trim(text.substr(0, lf));
    if (!line.empty()) return std::string(line);
    if (lf == std::string_view::npos) return std::string();
    text.remove_prefix(lf + 1);
  }
}

std::string displayListTitle(std::string_view title, std::string_view plainText) {
  const std::string_view trimmed = text::Trim(title);
  if (!trimmed.empty()) return std::string(trimmed);
  return firstNonEmptyLine(text::Trim(plainText));
}

std::string snippetAroundMatch(std::string_view text, const SearchQuery& query, std::size_t max) {
  const std::string_view trimmed = text::Trim(text);
  if (trimmed.empty()) return std::string();
  if (query.blank()) return truncateRunes(trimmed, max);
  const auto match = indexFoldRunes(trimmed, query);
  if (!match) return truncateRunes(trimmed, max);

  const std::size_t context = std::max<std::size_t>(max / 3, 20);
  const std::size_t first = match->start > context ? match->start - context : 0;
  const std::size_t begin = text::Advance(trimmed, 0, first);
  const std::size_t end = text::Advance(trimmed, begin, match->end - first + 2 * context);

  std::string out;
  if (first > 0) out.append(kEllipsis);
  out.append(text::Trim(trimmed.substr(begin, end - begin)));
  if (end < trimmed.size()) out.append(kEllipsis);
  return out;
}

std::string previewForList(std::string_view title, std::string_view plainText, const SearchQuery& query) {
  const std::string_view plain = text::Trim(plainText);
  const std::string_view trimmedTitle = text::Trim(title);
  const std::string shownTitle = trimmedTitle.empty() ? firstNonEmptyLine(plain) : std::string(trimmedTitle);
  if (query.blank()) return truncateRunes(plain, kPreviewLength);
  if (indexFoldRunes(shownTitle, query)) return snippetAroundMatch(shownTitle, query, kPreviewLength);
  if (!plain.empty()) return snippetAroundMatch(plain, query, kPreviewLength);
  return std::string();
}

}  // namespace quillmere::notes
