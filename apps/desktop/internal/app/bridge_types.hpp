#pragma once

// How the values of the bound methods cross the bridge: the records' keys,
// the writer of results and the names of the types as the page sees them.
// For the method table only.

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/json_writer.hpp"

namespace quillmere::app {

// The records met while types are named, by name.
using Records = std::map<std::string, std::vector<BridgeShape::Field>>;

// A field of a record: its key on the bridge and the member that holds it.
template <typename R, typename M>
struct FieldOf {
  using Member = M;
  std::string_view key;
  M R::*member;
  bool mayBeLeftOut = false;  // by the page, in an argument
};

template <typename R, typename M>
constexpr FieldOf<R, M> field(std::string_view key, M R::*member, bool mayBeLeftOut = false) {
  return {key, member, mayBeLeftOut};
}

// The records that cross the bridge, with lower-camel-case keys in the order
// written. Their writers, the readers of record arguments and the shape of
// the bridge all come from these lists.
template <typename T>
struct WireRecord;

template <>
struct WireRecord<notes::Note> {
  static constexpr std::string_view kName = "Note";
  static constexpr auto kFields = std::tuple{
      field("id", &notes::Note::id),
      field("title", &notes::Note::title),
      field("noteDate", &notes::Note::noteDate),
      field("createdAt", &notes::Note::createdAt),
      field("updatedAt", &notes::Note::updatedAt),
      field("body", &notes::Note::body),
      field("isPinned", &notes::Note::isPinned),
      field("participants", &notes::Note::participants),
  };
};

// The page finds where one row ends by the key "id" coming first.
template <>
struct WireRecord<notes::ListItem> {
  static constexpr std::string_view kName = "ListItem";
  static constexpr auto kFields = std::tuple{
      field("id", &notes::ListItem::id),
      field("title", &notes::ListItem::title),
      field("noteDate", &notes::ListItem::noteDate),
      field("preview", &notes::ListItem::preview),
      field("lineCount", &notes::ListItem::lineCount),
      field("isPinned", &notes::ListItem::isPinned),
      field("isTrashed", &notes::ListItem::isTrashed),
      field("participants", &notes::ListItem::participants),
  };
};

template <>
struct WireRecord<notes::NavCounts> {
  static constexpr std::string_view kName = "NavCounts";
  static constexpr auto kFields = std::tuple{
      field("notes", &notes::NavCounts::notes),
      field("pinned", &notes::NavCounts::pinned),
      field("trash", &notes::NavCounts::trash),
  };
};

template <>
struct WireRecord<notes::BlockHighlightColor> {
  static constexpr std::string_view kName = "BlockHighlightColor";
  static constexpr auto kFields = std::tuple{
      field("id", &notes::BlockHighlightColor::id),
      field("name", &notes::BlockHighlightColor::name),
      field("backgroundColor", &notes::BlockHighlightColor::backgroundColor),
      field("color", &notes::BlockHighlightColor::color),
      field("sortOrder", &notes::BlockHighlightColor::sortOrder),
  };
};

template <>
struct WireRecord<notes::BlockHighlightColorInput> {
  static constexpr std::string_view kName = "BlockHighlightColorInput";
  static constexpr auto kFields = std::tuple{
      field("id", &notes::BlockHighlightColorInput::id, true),
      field("name", &notes::BlockHighlightColorInput::name),
      field("backgroundColor", &notes::BlockHighlightColorInput::backgroundColor),
      field("color", &notes::BlockHighlightColorInput::color),
  };
};

template <>
struct WireRecord<notes::WelcomeContent> {
  static constexpr std::string_view kName = "WelcomeContent";
  static constexpr auto kFields = std::tuple{
      field("locale", &notes::WelcomeContent::locale),
      field("title", &notes::WelcomeContent::title),
      field("lead", &notes::WelcomeContent::lead),
      field("body", &notes::WelcomeContent::body),
      field("nextHint", &notes::WelcomeContent::nextHint),
  };
};

template <>
struct WireRecord<notes::StorageInfo> {
  static constexpr std::string_view kName = "StorageInfo";
  static constexpr auto kFields = std::tuple{
      field("dataDirectory", &notes::StorageInfo::dataDirectory),
      field("databasePath", &notes::StorageInfo::databasePath),
      field("defaultDataDirectory", &notes::StorageInfo::defaultDataDirectory),
      field("settingsPath", &notes::StorageInfo::settingsPath),
      field("isCustom", &notes::StorageInfo::isCustom),
  };
};

template <>
struct WireRecord<notes::AppPreferencesState> {
  static constexpr std::string_view kName = "AppPreferencesState";
  static constexpr auto kFields = std::tuple{field("language", &notes::AppPreferencesState::language)};
};

template <typename T>
concept WireRecordType = requires { WireRecord<T>::kFields; };

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};

// The name of a parameter's or a result's type on the bridge. A type without
// one does not compile, so nothing crosses that the shape leaves out.
template <typename T>
std::string typeName(Records& records) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<V>) {
    return "none";
  } else if constexpr (IsResult<V>::value) {
    return typeName<typename V::value_type>(records);
  } else if constexpr (IsList<V>::value) {
    return typeName<typename V::value_type>(records) + "[]";
  } else if constexpr (WireRecordType<V>) {
    const std::string name(WireRecord<V>::kName);
    if (!records.contains(name)) {
      std::vector<BridgeShape::Field> fields;
      std::apply(
          [&](const auto&... f) {
            (fields.push_back({std::string(f.key),
                               typeName<typename std::remove_cvref_t<decltype(f)>::Member>(records) +
                                   (f.mayBeLeftOut ? "?" : "")}),
             ...);
          },
          WireRecord<V>::kFields);
      records.emplace(name, std::move(fields));
    }
    return name;
  } else if constexpr (std::is_same_v<V, bool>) {
    return "flag";
  } else if constexpr (std::is_integral_v<V>) {
    return "count";
  } else if constexpr (std::is_convertible_v<V, std::string_view> || std::is_same_v<V, QuotedDataUrl>) {
    return "text";
  } else {
    static_assert(sizeof(V) == 0, "a type without a name on the bridge");
  }
}

// Writes one value of a result: a record as an object with its keys in
// order, a list of texts as an array (empty is [], never null).
template <typename T>
void write(json::Writer& w, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    w.Bool(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.Int(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    w.StringArray(value);
  } else if constexpr (WireRecordType<T>) {
    w.BeginObject();
    std::apply([&](const auto&... f) { ((w.Key(f.key), write(w, value.*f.member)), ...); }, WireRecord<T>::kFields);
    w.EndObject();
  } else {
    w.String(value);
  }
}

}  // namespace quillmere::app
