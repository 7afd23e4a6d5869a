#include "plaintext.hpp"

#include <algorithm>

#include "../base/json.hpp"
#include "../base/text.hpp"
#include "lexical_node.hpp"

namespace quillmere::notes {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// One parser per thread: its buffers grow to the largest body read and are
// then reused for every later one.
simdjson::dom::parser& threadParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

bool endsLine(std::string_view type) {
  return type == "paragraph" || type == "quillmere-paragraph" || type == "heading" || type == "quote";
}

// Appends the text of one node of the body document to out, or with a null
// out only checks it. The node is decoded by the backend's JSON rule ("type"
// and "text" texts, "children" a list of nodes, keys in any letter case,
// other keys ignored, null as absent; a later key of the same name wins).
// Returns false when a value has the wrong JSON type, which fails the whole
// document.
bool collectText(json::Element node, std::string* out) {
  static const json::FieldNames nodeFields{"type", "text", "children"};
  if (node.is_null()) return true;  // an empty node
  simdjson::dom::object object;
  if (node.get_object().get(object)) return false;
  std::string_view type;
  std::string_view text;
  simdjson::dom::array children;
  bool hasChildren = false;
  for (auto [key, value] : object) {
    switch (nodeFields.Find(key)) {
      case 0:
        if (!value.is_null() && value.get_string().get(type)) return false;
        break;
      case 1:
        if (!value.is_null() && value.get_string().get(text)) return false;
        break;
      case 2:
        if (value.is_null()) break;
        if (value.get_array().get(children)) return false;
        hasChildren = true;
        break;
      default:
        break;
    }
  }
  if (type == "linebreak") {
    // Its own text and children add nothing, but must still decode.
    if (out != nullptr) out->push_back('\n');
    out = nullptr;
  } else if (out != nullptr) {
    out->append(text);
  }
  if (hasChildren) {
    for (json::Element child : children) {
      if (!collectText(child, out)) return false;
    }
  }
  if (out != nullptr && endsLine(type)) out->push_back('\n');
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

// The byte offset just past count characters from pos, or the end of s.
std::size_t advance(std::string_view s, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos < s.size(); --count) text::DecodeAt(s, pos);
  return pos;
}

}  // namespace

std::string BodyPlainText(std::string_view body) {
  const BodyDocument doc = readBodyDocument(body, threadParser());
  switch (doc.shape) {
    case BodyShape::kBlank:
    case BodyShape::kEmpty:
      return std::string();
    case BodyShape::kNotDocument:
      return fallbackPlain(doc.trimmed);
    case BodyShape::kRoot:
      break;
  }
  std::string out;
  out.reserve(doc.trimmed.size() / 4);
  if (!collectText(doc.root, &out)) return fallbackPlain(doc.trimmed);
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
  const std::size_t cut = advance(text, 0, max);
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
  const std::size_t begin = advance(trimmed, 0, first);
  const std::size_t end = advance(trimmed, begin, match->end - first + 2 * context);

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
