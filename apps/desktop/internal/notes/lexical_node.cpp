#include "notes/lexical_node.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "base/text.hpp"

namespace quillmere::notes {

const json::FieldNames kNodeKeyNames{"type",  "text",    "children", "format",  "tag",        "listType",  "url",
                                     "assetId", "altText", "value",    "checked", "textFormat", "textStyle", "style"};

namespace {

using simdjson::dom::element_type;

static_assert(std::is_trivially_destructible_v<exportNode>, "nodes are freed with their arena, unvisited");

// The thread keeps one parser to lend to the decoded documents, so the
// buffers it grew for one body serve the next; a document gives it back
// when it is freed (or a second one is dropped).
std::unique_ptr<simdjson::dom::parser>& spareParser() {
  thread_local std::unique_ptr<simdjson::dom::parser> spare;
  return spare;
}

// For the readers of a single node, which keep nothing of the parse.
simdjson::dom::parser& nodeParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

// Nodes in blocks that never move, the children of a node side by side.
class NodeArena {
 public:
  std::span<exportNode> allocate(std::size_t n) {
    if (n == 0) return {};
    if (blocks_.empty() || left_ < n) {
      const std::size_t size = std::max(n, kBlockNodes);
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size * sizeof(exportNode)));
      next_ = reinterpret_cast<exportNode*>(blocks_.back().get());
      left_ = size;
    }
    exportNode* first = next_;
    for (std::size_t i = 0; i < n; ++i) new (first + i) exportNode();
    next_ += n;
    left_ -= n;
    return {first, n};
  }

 private:
  static constexpr std::size_t kBlockNodes = 1024;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  exportNode* next_ = nullptr;
  std::size_t left_ = 0;
};

struct DocStorage {
  DocStorage() : parser(std::move(spareParser())) {
    if (!parser) parser = std::make_unique<simdjson::dom::parser>();
  }
  ~DocStorage() {
    if (auto& spare = spareParser(); !spare) spare = std::move(parser);
  }
  DocStorage(const DocStorage&) = delete;
  DocStorage& operator=(const DocStorage&) = delete;

  std::unique_ptr<simdjson::dom::parser> parser;
  NodeArena nodes;
};

constexpr std::string_view kHighlightKey = "quillmereBlockHighlight";

// Null leaves the target as it is; another type than a string fails.
bool readString(json::Element value, std::string_view& target) {
  return value.is_null() || !value.get_string().get(target);
}

bool readString(json::Element value, std::string& target) {
  std::string_view s;
  if (!readString(value, s)) return false;
  if (!value.is_null()) target.assign(s);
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
// and "color" are non-empty texts. Views into the parsed value.
bool readHighlight(json::Element value, std::string_view& backgroundColor, std::string_view& color) {
  static const json::FieldNames fields{"backgroundColor", "color"};
  simdjson::dom::object object;
  if (value.get_object().get(object)) return false;
  std::string_view read[2];
  for (auto [key, field] : object) {
    const int i = fields.Find(key);
    if (i >= 0 && !readString(field, read[i])) return false;
  }
  if (read[0].empty() || read[1].empty()) return false;
  backgroundColor = read[0];
  color = read[1];
  return true;
}

bool isHighlightKey(std::string_view key) { return key.find(kHighlightKey) != std::string_view::npos; }

// The member of a key that holds a text.
std::string_view exportNode::*textField(NodeKey key) {
  switch (key) {
    case NodeKey::kType: return &exportNode::type;
    case NodeKey::kText: return &exportNode::text;
    case NodeKey::kTag: return &exportNode::tag;
    case NodeKey::kListType: return &exportNode::listType;
    case NodeKey::kUrl: return &exportNode::url;
    case NodeKey::kAssetId: return &exportNode::assetId;
    default: return &exportNode::altText;
  }
}

// The node decode. On failure node holds a partial result, which no caller
// uses.
bool decodeNode(json::Element element, exportNode& node, NodeArena& arena) {
  if (element.is_null()) return true;
  simdjson::dom::object object;
  if (element.get_object().get(object)) return false;
  for (auto [key, value] : object) {
    const NodeKey field = nodeKeyOf(key);
    switch (field) {
      case NodeKey::kType:
      case NodeKey::kText:
      case NodeKey::kTag:
      case NodeKey::kListType:
      case NodeKey::kUrl:
      case NodeKey::kAssetId:
      case NodeKey::kAltText:
        if (!readString(value, node.*textField(field))) return false;
        break;
      case NodeKey::kFormat:
        node.format = formatBits(value);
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
        const std::span<exportNode> slots = arena.allocate(children.size());
        std::size_t i = 0;
        for (json::Element child : children) {
          if (!decodeNode(child, slots[i++], arena)) return false;
        }
        node.children = slots;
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
        if (!node.hasHighlight() && isHighlightKey(key)) {
          readHighlight(value, node.highlightBackgroundColor, node.highlightColor);
        }
        break;
    }
  }
  return true;
}

}  // namespace

BodyDocument readBodyDocument(std::string_view body, simdjson::dom::parser& parser) {
  BodyDocument doc;
  doc.trimmed = text::Trim(body);
  if (doc.trimmed.empty()) return doc;
  doc.shape = BodyShape::kNotDocument;
  auto value = json::Parse(parser, doc.trimmed);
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

std::optional<exportDoc> parseExportDoc(std::string_view body) {
  auto storage = std::make_shared<DocStorage>();
  const BodyDocument doc = readBodyDocument(body, *storage->parser);
  exportDoc decoded;
  switch (doc.shape) {
    case BodyShape::kBlank:
    case BodyShape::kNotDocument:
      return std::nullopt;
    case BodyShape::kEmpty:
      return decoded;
    case BodyShape::kRoot:
      break;
  }
  if (!decodeNode(doc.root, decoded.root, storage->nodes)) return std::nullopt;
  decoded.storage = std::move(storage);
  return decoded;
}

std::optional<exportDoc> decodeExportNode(std::string_view json) {
  auto storage = std::make_shared<DocStorage>();
  auto element = json::Parse(*storage->parser, json);
  if (!element) return std::nullopt;
  exportDoc decoded;
  if (!decodeNode(*element, decoded.root, storage->nodes)) return std::nullopt;
  decoded.storage = std::move(storage);
  return decoded;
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
  return blockHighlightFromNode(node->root, json);
}

std::optional<BlockHighlight> blockHighlightFromNode(const exportNode&, std::string_view json) {
  if (json.empty()) return std::nullopt;
  auto element = json::Parse(nodeParser(), json);
  if (!element) return std::nullopt;
  simdjson::dom::object object;
  if (element->get_object().get(object)) return std::nullopt;
  for (auto [key, value] : object) {
    std::string_view backgroundColor, color;
    if (isHighlightKey(key) && readHighlight(value, backgroundColor, color)) {
      return BlockHighlight{std::string(backgroundColor), std::string(color)};
    }
  }
  return std::nullopt;
}

}  // namespace quillmere::notes
