#include "lexical_node.hpp"

#include <cmath>
#include <limits>

#include "../base/text.hpp"

namespace quillmere::notes {
namespace {

using simdjson::dom::element_type;

// One parser per thread for bodies and one for single nodes, so reading a
// node never ends the life of a body's elements. Their buffers grow to the
// largest text read and are then reused.
simdjson::dom::parser& bodyParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

simdjson::dom::parser& nodeParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

constexpr std::string_view kHighlightKey = "quillmereBlockHighlight";

// Null leaves the target as it is; another type than a string fails.
bool readString(json::Element value, std::string& target) {
  if (value.is_null()) return true;
  std::string_view s;
  if (value.get_string().get(s)) return false;
  target.assign(s);
  return true;
}

bool readInt(json::Element value, std::int64_t& target) {
  return value.is_null() || !value.get_int64().get(target);
}

std::int64_t saturatingTruncate(double d) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(d)) return 0;
  if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::int64_t formatBits(json::Element value) {
  switch (value.type()) {
    case element_type::INT64:
      return value.get_int64().value_unsafe();
    case element_type::UINT64:  // above the signed range
      return std::numeric_limits<std::int64_t>::max();
    case element_type::DOUBLE:
      return saturatingTruncate(value.get_double().value_unsafe());
    case element_type::STRING:
      return lexicalFormatNameToBitmask(value.get_string().value_unsafe());
    default:
      return 0;
  }
}

// A value that qualifies as a highlight: an object whose "backgroundColor"
// and "color" are non-empty texts.
std::optional<BlockHighlight> readHighlight(json::Element value) {
  BlockHighlight highlight;
  if (!json::ReadObject(value, {{"backgroundColor", &highlight.backgroundColor}, {"color", &highlight.color}})) {
    return std::nullopt;
  }
  if (highlight.backgroundColor.empty() || highlight.color.empty()) return std::nullopt;
  return highlight;
}

bool isHighlightKey(std::string_view key) { return key.find(kHighlightKey) != std::string_view::npos; }

// The node decode. On failure node holds a partial result, which no caller
// uses.
bool decodeNode(json::Element element, exportNode& node) {
  if (element.is_null()) return true;
  simdjson::dom::object object;
  if (element.get_object().get(object)) return false;
  for (auto [key, value] : object) {
    switch (nodeKeyOf(key)) {
      case NodeKey::kType:
        if (!readString(value, node.type)) return false;
        break;
      case NodeKey::kText:
        if (!readString(value, node.text)) return false;
        break;
      case NodeKey::kFormat:
        node.format = formatBits(value);
        break;
      case NodeKey::kTag:
        if (!readString(value, node.tag)) return false;
        break;
      case NodeKey::kListType:
        if (!readString(value, node.listType)) return false;
        break;
      case NodeKey::kUrl:
        if (!readString(value, node.url)) return false;
        break;
      case NodeKey::kAssetId:
        if (!readString(value, node.assetId)) return false;
        break;
      case NodeKey::kAltText:
        if (!readString(value, node.altText)) return false;
        break;
      case NodeKey::kValue:
        if (!readInt(value, node.value)) return false;
        break;
      case NodeKey::kChecked: {
        if (value.is_null()) break;
        bool checked;
        if (value.get_bool().get(checked)) return false;
        node.checked = checked;
        break;
      }
      case NodeKey::kChildren: {
        if (value.is_null()) break;
        simdjson::dom::array children;
        if (value.get_array().get(children)) return false;
        node.children.clear();
        node.children.reserve(children.size());
        for (json::Element child : children) {
          if (!decodeNode(child, node.children.emplace_back())) return false;
        }
        break;
      }
      case NodeKey::kTextFormat:
        node.elementTextRead = node.elementTextRead && readInt(value, node.textFormat);
        break;
      case NodeKey::kTextStyle:
        node.elementTextRead = node.elementTextRead && readString(value, node.textStyle);
        break;
      case NodeKey::kStyle:
        node.styleRead = node.styleRead && readString(value, node.style);
        break;
      case NodeKey::kNone:
        if (!node.highlight && isHighlightKey(key)) node.highlight = readHighlight(value);
        break;
    }
  }
  return true;
}

}  // namespace

BodyDocument readBodyDocument(std::string_view body) {
  BodyDocument doc;
  doc.trimmed = text::Trim(body);
  if (doc.trimmed.empty()) return doc;
  doc.shape = BodyShape::kNotDocument;
  auto value = json::Parse(bodyParser(), doc.trimmed);
  if (!value) return doc;
  if (value->is_null()) {
    doc.shape = BodyShape::kEmpty;
    return doc;
  }
  simdjson::dom::object object;
  if (value->get_object().get(object)) return doc;

  static const json::FieldNames documentFields{"root"};
  bool hasRoot = false;
  for (auto [key, root] : object) {
    if (documentFields.Find(key) != 0 || root.is_null()) continue;
    if (!root.is_object()) return doc;
    doc.root = root;
    hasRoot = true;
  }
  doc.shape = hasRoot ? BodyShape::kRoot : BodyShape::kEmpty;
  return doc;
}

NodeKey nodeKeyOf(std::string_view key) {
  // In the order of NodeKey.
  static const json::FieldNames names{"type",  "text",    "children", "format",  "tag",        "listType",  "url",
                                      "assetId", "altText", "value",    "checked", "textFormat", "textStyle", "style"};
  return static_cast<NodeKey>(names.Find(key));
}

std::optional<exportNode> parseExportDoc(std::string_view body) {
  const BodyDocument doc = readBodyDocument(body);
  switch (doc.shape) {
    case BodyShape::kBlank:
    case BodyShape::kNotDocument:
      return std::nullopt;
    case BodyShape::kEmpty:
      return exportNode{};
    case BodyShape::kRoot:
      break;
  }
  exportNode root;
  if (!decodeNode(doc.root, root)) return std::nullopt;
  return root;
}

std::optional<exportNode> decodeExportNode(std::string_view json) {
  auto element = json::Parse(nodeParser(), json);
  if (!element) return std::nullopt;
  exportNode node;
  if (!decodeNode(*element, node)) return std::nullopt;
  return node;
}

std::int64_t parseLexicalFormat(std::string_view json) {
  if (text::Trim(json).empty()) return 0;
  auto element = json::Parse(nodeParser(), json);
  return element ? formatBits(*element) : 0;
}

std::int64_t lexicalFormatNameToBitmask(std::string_view names) {
  const std::string lower = text::SimpleLower(names);
  std::string_view rest = text::Trim(lower);
  std::int64_t bits = 0;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size()) {
      std::size_t next = end;
      if (text::IsWhiteSpace(text::DecodeAt(rest, next))) break;
      end = next;
    }
    const std::string_view word = rest.substr(0, end);
    if (word == "bold") {
      bits |= kFormatBold;
    } else if (word == "italic") {
      bits |= kFormatItalic;
    } else if (word == "strikethrough") {
      bits |= kFormatStrikethrough;
    } else if (word == "underline") {
      bits |= kFormatUnderline;
    } else if (word == "code") {
      bits |= kFormatCode;
    }
    rest = text::Trim(rest.substr(end));
  }
  return bits;
}

TextFields parseTextFields(std::string_view json) {
  auto element = json::Parse(nodeParser(), json);
  if (!element) return {};
  if (element->is_null()) return {};
  simdjson::dom::object object;
  if (element->get_object().get(object)) return {};
  TextFields fields;
  for (auto [key, value] : object) {
    switch (nodeKeyOf(key)) {
      case NodeKey::kText:
        if (!readString(value, fields.text)) return {};
        break;
      case NodeKey::kFormat:
        fields.format = formatBits(value);
        break;
      case NodeKey::kStyle:
        if (!readString(value, fields.style)) return {};
        break;
      default:
        break;
    }
  }
  fields.style = std::string(text::Trim(fields.style));
  return fields;
}

std::optional<BlockHighlight> blockHighlightFromRaw(std::string_view json) {
  const auto node = decodeExportNode(json);
  if (!node) return std::nullopt;
  return blockHighlightFromNode(*node, json);
}

std::optional<BlockHighlight> blockHighlightFromNode(const exportNode&, std::string_view json) {
  if (json.empty()) return std::nullopt;
  auto element = json::Parse(nodeParser(), json);
  if (!element) return std::nullopt;
  simdjson::dom::object object;
  if (element->get_object().get(object)) return std::nullopt;
  for (auto [key, value] : object) {
    if (!isHighlightKey(key)) continue;
    if (auto highlight = readHighlight(value)) return highlight;
  }
  return std::nullopt;
}

}  // namespace quillmere::notes
