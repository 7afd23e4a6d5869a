#include "notes/lexical_node.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "base/text.hpp"

namespace quillmere::notes {

const json::FieldNames kNodeKeyNames{"type",  "text",    "children", "format",  "tag",        "listType",  "url",
                                     "assetId", "altText", "value",    "checked", "textFormat", "textStyle", "style"};

namespace {

using Token = json::Reader::Token;

static_assert(std::is_trivially_copyable_v<exportNode> && std::is_trivially_destructible_v<exportNode>,
              "nodes are copied into their arena and freed with it, unvisited");

// Nodes in blocks that never move, the children of a node side by side.
class NodeArena {
 public:
  std::span<const exportNode> copy(std::span<const exportNode> nodes) {
    const std::size_t n = nodes.size();
    if (n == 0) return {};
    if (left_ < n) {
      const std::size_t size = std::max(n, kBlockNodes);
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size * sizeof(exportNode)));
      next_ = reinterpret_cast<exportNode*>(blocks_.back().get());
      left_ = size;
    }
    exportNode* first = std::uninitialized_copy(nodes.begin(), nodes.end(), next_) - n;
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

// Texts that outlive their reading: a text without escapes is a view into
// the text being read; one with escapes is copied into blocks that never
// move.
class TextStore {
 public:
  std::string_view keep(json::Reader& reader) {
    const std::string_view text = reader.Text();
    if (!reader.TextEscaped() || text.empty()) return text;
    if (left_ < text.size()) {
      const std::size_t size = std::max(text.size(), kBlockBytes);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = blocks_.back().get();
      left_ = size;
    }
    char* first = next_;
    std::memcpy(first, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return {first, text.size()};
  }

 private:
  static constexpr std::size_t kBlockBytes = 4096;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// What a decoded document keeps besides the text it was read from.
struct DocStorage {
  NodeArena nodes;
  TextStore texts;
};

constexpr std::string_view kHighlightKey = "quillmereBlockHighlight";

bool isHighlightKey(std::string_view key) { return key.find(kHighlightKey) != std::string_view::npos; }

// An integer literal within the 64-bit signed range: no fraction, no
// exponent.
bool integerOf(std::string_view number, std::int64_t& target) {
  if (number.find_first_of(".eE") != std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), target);
  return ec == std::errc() && end == number.data() + number.size();
}

std::int64_t saturatingTruncate(double d) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(d)) return 0;
  if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// The bits of the "format" value whose first token was just read; the rest
// of an object or an array is read past. False only when the text is not
// JSON.
bool readFormat(json::Reader& reader, Token first, std::int64_t& bits) {
  switch (first) {
    case Token::kNumber: {
      const std::string_view number = reader.NumberText();
      if (!integerOf(number, bits)) bits = saturatingTruncate(json::NumberValue(number));
      return true;
    }
    case Token::kString:
      bits = lexicalFormatNameToBitmask(reader.Text());
      return true;
    default:
      bits = 0;
      return static_cast<bool>(reader.SkipRest(first));
  }
}

// Reads a highlight's value. It qualifies as one when it is an object whose
// "backgroundColor" and "color" are non-empty texts; only then are the two
// set. False only when the text is not JSON.
bool readHighlight(json::Reader& reader, TextStore& texts, std::string_view& backgroundColor,
                   std::string_view& color) {
  static const json::FieldNames fields{"backgroundColor", "color"};
  auto token = reader.Next();
  if (!token) return false;
  if (*token != Token::kBeginObject) return static_cast<bool>(reader.SkipRest(*token));
  std::string_view read[2];
  bool qualifies = true;
  for (;;) {
    token = reader.Next();
    if (!token) return false;
    if (*token == Token::kEndObject) break;
    const int i = fields.Find(reader.Text());
    if (i < 0) {
      if (!reader.Skip()) return false;
      continue;
    }
    auto value = reader.Next();
    if (!value) return false;
    if (*value == Token::kString) {
      read[i] = texts.keep(reader);
    } else if (*value != Token::kNull) {
      qualifies = false;
      if (!reader.SkipRest(*value)) return false;
    }
  }
  if (qualifies && !read[0].empty() && !read[1].empty()) {
    backgroundColor = read[0];
    color = read[1];
  }
  return true;
}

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

// The node decode, done as the text goes with a stack of open nodes instead
// of recursion. The nodes of an open node's "children" wait side by side in
// pending until the array ends, then move to the arena together.
class NodeDecoder {
 public:
  explicit NodeDecoder(DocStorage& storage) : storage_(storage) {}

  // Decodes the node whose "{" the reader has just read, up to its "}".
  bool decode(json::Reader& reader, exportNode& node);

 private:
  struct Open {
    std::size_t node;             // its place in pending
    std::size_t firstChild = 0;   // where its children begin in pending, while inChildren
    bool inChildren = false;
  };

  // Reads the key just read and its value into the open node.
  bool field(json::Reader& reader, Open& open);

  DocStorage& storage_;
  std::vector<exportNode> pending_;
  std::vector<Open> open_;
};

bool NodeDecoder::decode(json::Reader& reader, exportNode& node) {
  pending_.clear();
  open_.clear();
  pending_.reserve(64);
  open_.reserve(16);
  pending_.emplace_back();
  open_.push_back({0});
  while (!open_.empty()) {
    auto token = reader.Next();
    if (!token) return false;
    Open& open = open_.back();
    if (!open.inChildren) {
      if (*token == Token::kEndObject) {
        open_.pop_back();
      } else if (!field(reader, open)) {
        return false;
      }
      continue;
    }
    switch (*token) {
      case Token::kEndArray: {
        const auto children = std::span<const exportNode>(pending_).subspan(open.firstChild);
        pending_[open.node].children = storage_.nodes.copy(children);
        pending_.resize(open.firstChild);
        open.inChildren = false;
        break;
      }
      case Token::kBeginObject:
        if (open_.size() >= kExportDepthLimit) return false;
        pending_.emplace_back();
        open_.push_back({pending_.size() - 1});
        break;
      case Token::kNull:  // an empty node
        pending_.emplace_back();
        break;
      default:
        return false;
    }
  }
  node = pending_.front();
  return true;
}

bool NodeDecoder::field(json::Reader& reader, Open& open) {
  exportNode& node = pending_[open.node];
  const std::string_view key = reader.Text();
  const NodeKey which = nodeKeyOf(key);
  if (which == NodeKey::kNone) {
    if (!node.hasHighlight() && isHighlightKey(key)) {
      return readHighlight(reader, storage_.texts, node.highlightBackgroundColor, node.highlightColor);
    }
    return static_cast<bool>(reader.Skip());
  }
  auto value = reader.Next();
  if (!value) return false;
  if (which == NodeKey::kFormat) return readFormat(reader, *value, node.format);
  // "textFormat", "textStyle" and "style" never fail the decode; a value of
  // another type marks them unread.
  const auto readOptional = [&](bool& read, Token want, auto assign) {
    if (!read || *value == Token::kNull) return static_cast<bool>(reader.SkipRest(*value));
    read = *value == want && assign();
    return static_cast<bool>(reader.SkipRest(*value));
  };
  switch (which) {
    case NodeKey::kTextFormat:
      return readOptional(node.elementTextRead, Token::kNumber,
                          [&] { return integerOf(reader.NumberText(), node.textFormat); });
    case NodeKey::kTextStyle:
      return readOptional(node.elementTextRead, Token::kString, [&] {
        node.textStyle = storage_.texts.keep(reader);
        return true;
      });
    case NodeKey::kStyle:
      return readOptional(node.styleRead, Token::kString, [&] {
        node.style = storage_.texts.keep(reader);
        return true;
      });
    default:
      break;
  }
  // The fields of the model take their own type alone.
  if (*value == Token::kNull) return true;
  switch (which) {
    case NodeKey::kValue:
      return *value == Token::kNumber && integerOf(reader.NumberText(), node.value);
    case NodeKey::kChecked:
      if (*value != Token::kTrue && *value != Token::kFalse) return false;
      node.checked = *value == Token::kTrue;
      return true;
    case NodeKey::kChildren:
      if (*value != Token::kBeginArray) return false;
      open.inChildren = true;
      open.firstChild = pending_.size();
      return true;
    default:  // a text
      if (*value != Token::kString) return false;
      node.*textField(which) = storage_.texts.keep(reader);
      return true;
  }
}

// Reads the text's one value, which must be an object or null: for an
// object, object(reader) is called just past its "{" and reads up to its
// "}". False when the text is not JSON, the value is of another type or
// object refuses.
template <typename Object>
bool readObjectOrNull(std::string_view json, Object object) {
  json::Reader reader(json);
  auto token = reader.Next();
  if (!token) return false;
  if (*token == Token::kBeginObject) {
    if (!object(reader)) return false;
  } else if (*token != Token::kNull) {
    return false;
  }
  token = reader.Next();
  return token && *token == Token::kEnd;
}

// The same, key by key: each key goes to field with the reader just past
// it, and field reads its value. Null reads as an object without keys.
template <typename Field>
bool readFields(std::string_view json, Field field) {
  return readObjectOrNull(json, [&](json::Reader& reader) {
    for (;;) {
      auto token = reader.Next();
      if (!token) return false;
      if (*token == Token::kEndObject) return true;
      if (!field(reader)) return false;
    }
  });
}

}  // namespace

BodyDocument readBodyDocument(std::string_view body, const RootReader& readRoot) {
  static const json::FieldNames documentFields{"root"};
  BodyDocument doc;
  doc.trimmed = text::Trim(body);
  if (doc.trimmed.empty()) return doc;
  doc.shape = BodyShape::kNotDocument;
  bool hasRoot = false;
  const bool read = readFields(doc.trimmed, [&](json::Reader& reader) {
    if (documentFields.Find(reader.Text()) != 0) return static_cast<bool>(reader.Skip());
    auto value = reader.Next();
    if (!value) return false;
    if (*value == Token::kNull) return true;
    if (*value != Token::kBeginObject || !readRoot(reader)) return false;
    hasRoot = true;
    return true;
  });
  if (read) doc.shape = hasRoot ? BodyShape::kRoot : BodyShape::kEmpty;
  return doc;
}

std::optional<exportDoc> parseExportDoc(std::string_view body) {
  auto storage = std::make_shared<DocStorage>();
  NodeDecoder decoder(*storage);
  exportNode root;
  // A later "root" overwrites the whole node.
  const BodyDocument doc = readBodyDocument(body, [&](json::Reader& reader) { return decoder.decode(reader, root); });
  if (doc.shape != BodyShape::kRoot && doc.shape != BodyShape::kEmpty) return std::nullopt;
  return exportDoc{root, std::move(storage)};
}

std::optional<exportDoc> decodeExportNode(std::string_view json) {
  auto storage = std::make_shared<DocStorage>();
  NodeDecoder decoder(*storage);
  exportNode root;
  if (!readObjectOrNull(json, [&](json::Reader& reader) { return decoder.decode(reader, root); })) {
    return std::nullopt;
  }
  return exportDoc{root, std::move(storage)};
}

std::int64_t parseLexicalFormat(std::string_view json) {
  json::Reader reader(json);
  auto token = reader.Next();
  std::int64_t bits = 0;
  if (!token || !readFormat(reader, *token, bits)) return 0;
  token = reader.Next();
  return token && *token == Token::kEnd ? bits : 0;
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
  TextFields fields;
  const bool read = readFields(json, [&](json::Reader& reader) {
    const NodeKey which = nodeKeyOf(reader.Text());
    if (which != NodeKey::kText && which != NodeKey::kFormat && which != NodeKey::kStyle) {
      return static_cast<bool>(reader.Skip());
    }
    auto value = reader.Next();
    if (!value) return false;
    if (which == NodeKey::kFormat) return readFormat(reader, *value, fields.format);
    if (*value == Token::kNull) return true;
    if (*value != Token::kString) return false;
    std::string& target = which == NodeKey::kText ? fields.text : fields.style;
    target.assign(reader.Text());
    return true;
  });
  if (!read) return {};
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
  TextStore texts;
  std::string_view backgroundColor, color;
  const bool read = readFields(json, [&](json::Reader& reader) {
    if (backgroundColor.empty() && isHighlightKey(reader.Text())) {
      return readHighlight(reader, texts, backgroundColor, color);
    }
    return static_cast<bool>(reader.Skip());
  });
  if (!read || backgroundColor.empty()) return std::nullopt;
  return BlockHighlight{std::string(backgroundColor), std::string(color)};
}

}  // namespace quillmere::notes
