#pragma once

// The note body document as the backend reads it. Every reader of bodies
// (the plain text and the export's typed decode) goes through one reading of
// a stored body (its trim, its JSON value, its "root") and of a node's keys,
// with the checking token reader: no tree of the JSON is built, and the
// reading does not recurse per level of the document. Below that, the export's typed model
// of the nodes and its decode, which is all or nothing over a whole subtree.
// Plain functions without state; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"
#include "base/json_reader.hpp"

namespace quillmere::notes {

// ---- Reading a stored body

enum class BodyShape {
  kBlank,        // nothing but white space
  kNotDocument,  // not one JSON value; or neither an object nor null; or a
                 // "root" that is neither an object nor null, or that its
                 // reader refused
  kEmpty,        // the JSON null, or an object without "root" or with a null one
  kRoot,         // an object whose "root" is an object
};

struct BodyDocument {
  BodyShape shape = BodyShape::kBlank;
  std::string_view trimmed;  // the body without its surrounding white space
};

// Reads the node whose "{" the reader has just read, up to its "}"; false
// when the node does not decode.
using RootReader = std::function<bool(json::Reader&)>;

// Trims the body and reads its JSON value: an object, whose keys are matched
// in any letter case, or null. Every "root" that is an object goes to
// readRoot; of several, the last that is not null counts, and the reader
// must let it take the place of the ones before.
BodyDocument readBodyDocument(std::string_view body, const RootReader& readRoot);

// The keys of a node object that some reader knows, matched in any letter
// case (json::SameKey).
enum class NodeKey {
  kNone = -1,
  kType,
  kText,
  kChildren,
  kFormat,
  kTag,
  kListType,
  kUrl,
  kAssetId,
  kAltText,
  kValue,
  kChecked,
  kTextFormat,
  kTextStyle,
  kStyle,
};

// The names in the order of NodeKey.
extern const json::FieldNames kNodeKeyNames;

inline NodeKey nodeKeyOf(std::string_view key) { return static_cast<NodeKey>(kNodeKeyNames.Find(key)); }

// The same for the keys that the plain text reads, the first three of
// NodeKey, in a table of their own: the list looks every key of every node
// up in it, and a short table answers faster.
inline NodeKey textNodeKeyOf(std::string_view key) {
  static const json::FieldNames names{"type", "text", "children"};
  return static_cast<NodeKey>(names.Find(key));
}

// How deep the nodes of a document may nest for the export's typed decode
// (the root is 1 deep): a document nested deeper does not decode, and the
// export writes its plain text instead. The renderers walk the decoded tree
// by recursion on the stack of the thread that runs the export, which has
// the process's stack size limit (8 MiB by default) or 2 MiB when there is
// none. A level takes at most about 300 bytes there, so 1000 levels stay
// under a sixth of the smaller one (1.4 KB a level in a debug build with
// address sanitizing, run with 8 MiB). The editor writes far less: lists
// indented 128 times, the most its reading keeps, nest about 260 deep.
inline constexpr std::size_t kExportDepthLimit = 1000;

// ---- The export's typed model

// Text format bits that the export documents draw.
inline constexpr std::int64_t kFormatBold = 1;
inline constexpr std::int64_t kFormatItalic = 2;
inline constexpr std::int64_t kFormatStrikethrough = 4;
inline constexpr std::int64_t kFormatUnderline = 8;
inline constexpr std::int64_t kFormatCode = 16;

// A paragraph's highlight colours as they stand in the document, neither
// trimmed nor checked.
struct BlockHighlight {
  std::string backgroundColor;
  std::string color;

  bool operator==(const BlockHighlight&) const = default;
};

// One node of the body document. A field whose key is absent or null is
// empty, 0 or (checked) absent. Texts point into the text that was decoded
// or into the exportDoc that holds the node; children into the exportDoc.
struct exportNode {
  std::string_view type;
  std::string_view text;
  std::int64_t format = 0;  // text format bits; an alignment word reads as 0
  std::string_view tag;
  std::string_view listType;
  std::string_view url;
  std::string_view assetId;
  std::string_view altText;
  std::int64_t value = 0;
  std::optional<bool> checked;
  std::span<const exportNode> children;

  // What the HTML document reads from a node's JSON text besides the fields
  // above, taken in the same pass; none of it fails the decode.
  //
  // "textFormat" (an integer) and "textStyle" (a string): both read when
  // neither has another JSON type.
  bool elementTextRead = true;
  std::int64_t textFormat = 0;
  std::string_view textStyle;
  // "style", untrimmed: read when it is a string, absent or null.
  bool styleRead = true;
  std::string_view style;
  // blockHighlightFromNode of the node's JSON text; both empty for none.
  std::string_view highlightBackgroundColor;
  std::string_view highlightColor;

  bool hasHighlight() const { return !highlightBackgroundColor.empty(); }
};

// A decoded body document (or node). Its texts are views into the decoded
// text where they had no escapes, so that text must outlive the document:
// a large body is not copied again. Copies share the rest that the nodes
// point into: the texts that had escapes, and the nodes themselves.
struct exportDoc {
  exportNode root;
  std::shared_ptr<const void> storage;
};

// The decoded root of a body's document; nothing when the body is blank or
// does not decode, or nests deeper than kExportDepthLimit. "{}", "null" and
// a null "root" give an empty root.
std::optional<exportDoc> parseExportDoc(std::string_view body);

// The same decode of one node's JSON text; nothing when it does not decode.
std::optional<exportDoc> decodeExportNode(std::string_view json);

// Not for a string about to go, which the nodes would point into.
template <typename Text>
  requires std::is_same_v<Text, std::string>
std::optional<exportDoc> parseExportDoc(Text&& body) = delete;
template <typename Text>
  requires std::is_same_v<Text, std::string>
std::optional<exportDoc> decodeExportNode(Text&& json) = delete;

// The bits of the JSON text of a "format" value: an integer as it is, another
// number truncated toward zero (saturated at the ends of the range), a string
// by its format names, anything else (and no text at all) 0.
std::int64_t parseLexicalFormat(std::string_view json);

// The bits of the format names ("bold", "italic", "strikethrough",
// "underline", "code", "highlight") among the white-space-separated words of
// the text, in any letter case; other words add nothing.
std::int64_t lexicalFormatNameToBitmask(std::string_view names);

struct TextFields {
  std::string text;  // untrimmed
  std::int64_t format = 0;
  std::string style;  // trimmed

  bool operator==(const TextFields&) const = default;
};

// A text node's run, format bits and style from its JSON text; empty values
// when it is not an object or its "text" or "style" is not a string.
TextFields parseTextFields(std::string_view json);

// The highlight of a node's JSON text, when the node decodes.
std::optional<BlockHighlight> blockHighlightFromRaw(std::string_view json);

// The highlight in the top-level keys of the node's JSON text whose names
// hold "quillmereBlockHighlight" (letter case counts): the first whose value
// is an object with a non-empty "backgroundColor" and "color" text. The
// decoded node is not consulted.
std::optional<BlockHighlight> blockHighlightFromNode(const exportNode& node, std::string_view json);

}  // namespace quillmere::notes
