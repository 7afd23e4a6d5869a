#include "app/bound_methods.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "app/bridge_types.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace quillmere {
namespace {

// The positional arguments of one call, read by the JSON rule of the
// backend: null reads as the empty value.
class Args {
 public:
  Args(std::string_view method, simdjson::dom::array array) : method_(method), array_(array) {}

  // A text argument without a copy; valid for the call.
  Result<std::string_view> View(std::size_t i) const {
    json::Element element;
    if (array_.at(i).get(element) != simdjson::SUCCESS) return missing(i);
    if (element.is_null()) return std::string_view();
    std::string_view value;
    if (element.get_string().get(value) != simdjson::SUCCESS) {
      return Fail(fmt::format("{}: argument {}: cannot read {} as text", method_, i + 1, json::TypeName(element)));
    }
    return value;
  }

  // An object argument, read into fields by the JSON rule.
  Result<void> Record(std::size_t i, std::initializer_list<json::Field> fields) const {
    json::Element element;
    if (array_.at(i).get(element) != simdjson::SUCCESS) return missing(i);
    if (element.is_null()) return {};
    if (auto ok = json::ReadObject(element, fields); !ok) {
      return Fail(fmt::format("{}: argument {}: {}", method_, i + 1, ok.error().text()));
    }
    return {};
  }

  template <typename T>
  Result<T> Value(std::size_t i) const {
    T value{};
    json::Element element;
    if (array_.at(i).get(element) != simdjson::SUCCESS) return missing(i);
    if (auto ok = json::ReadValue(element, value); !ok) {
      return Fail(fmt::format("{}: argument {}: {}", method_, i + 1, ok.error().text()));
    }
    return value;
  }

 private:
  std::unexpected<Error> missing(std::size_t i) const {
    return Fail(fmt::format("{}: argument {} is missing", method_, i + 1));
  }

  std::string_view method_;
  simdjson::dom::array array_;
};

using app::Records;
using app::typeName;
using app::write;
using app::WireRecord;
using app::WireRecordType;
using Call = std::function<Result<std::string>(App&, const Args&)>;

struct Method {
  std::string_view name;
  std::size_t arity;
  Call call;
  // The types as the page sees them; records met on the way are added.
  std::vector<std::string> (*argTypes)(Records&);
  std::string (*resultType)(Records&);
};

// The JSON text written once, into a buffer of its final size: a counting
// pass over the value first gives the size.
template <typename T>
std::string encode(const T& value) {
  json::Writer counter;
  write(counter, value);
  std::string out;
  out.reserve(counter.Counted());
  json::Writer w(out);
  write(w, value);
  return out;
}

// A list's text, tens of megabytes for many notes, is counted and written
// in slices on several threads.
template <typename T>
std::string encode(const std::vector<T>& values) {
  return json::ArrayText(values, [](json::Writer& w, const T& value) { write(w, value); });
}

// A data URL holds only characters that JSON and HTML take as they are, so
// its quoted text is its JSON text; a media type with another character in
// it is escaped like any text. Only the part before the base64 data needs a
// look: base64 is letters, digits, "+", "/" and "=".
std::string encode(QuotedDataUrl url) {
  const std::string_view inside = std::string_view(url.text).substr(1, url.text.size() - 2);
  const std::string_view head = inside.substr(0, inside.rfind(','));
  const bool plain = std::all_of(head.begin(), head.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  });
  if (!plain) return encode<std::string_view>(inside);
  return std::move(url.text);
}

// Turns a method's Result into the JSON of its result.
template <typename T>
Result<std::string> reply(Result<T>&& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_void_v<T>) {
    return std::string();
  } else {
    return encode(std::move(*result));
  }
}

// How a parameter of a bound method is read from its JSON argument. Texts
// are views into the parsed arguments, valid for the call.
template <typename P>
struct Param;

template <>
struct Param<std::string_view> {
  static Result<std::string_view> Read(const Args& args, std::size_t i) { return args.View(i); }
};

template <>
struct Param<bool> {
  static Result<bool> Read(const Args& args, std::size_t i) { return args.Value<bool>(i); }
};

template <>
struct Param<const std::vector<std::string>&> {
  static Result<std::vector<std::string>> Read(const Args& args, std::size_t i) {
    return args.Value<std::vector<std::string>>(i);
  }
};

// A record argument, read field by field.
template <WireRecordType R>
struct Param<const R&> {
  static Result<R> Read(const Args& args, std::size_t i) {
    R record;
    auto read = std::apply(
        [&](const auto&... f) { return args.Record(i, {json::Field{f.key, &(record.*f.member)}...}); },
        WireRecord<R>::kFields);
    if (!read) return std::unexpected(read.error());
    return record;
  }
};

// Reads every argument in order, stopping at the first that fails, then
// calls the method and encodes its result.
template <typename R, typename... P, std::size_t... I>
Result<std::string> callWith(App& app, R (App::*fn)(P...), const Args& args, std::index_sequence<I...>) {
  std::tuple<std::optional<std::remove_cvref_t<decltype(*Param<P>::Read(args, 0))>>...> values;
  std::optional<Error> failed;
  [[maybe_unused]] auto readOne = [&](auto index, auto reader) {
    if (failed) return;
    auto value = reader(args, index);
    if (value) {
      std::get<decltype(index)::value>(values).emplace(std::move(*value));
    } else {
      failed = value.error();
    }
  };
  (readOne(std::integral_constant<std::size_t, I>{}, &Param<P>::Read), ...);
  if (failed) return std::unexpected(*failed);
  if constexpr (std::is_void_v<R>) {
    (app.*fn)(*std::get<I>(values)...);
    return std::string();
  } else {
    return reply((app.*fn)(*std::get<I>(values)...));
  }
}

template <typename R, typename... P>
Method method(std::string_view name, R (App::*fn)(P...)) {
  return {name, sizeof...(P),
          [fn](App& app, const Args& args) { return callWith(app, fn, args, std::index_sequence_for<P...>{}); },
          []([[maybe_unused]] Records& records) { return std::vector<std::string>{typeName<P>(records)...}; },
          [](Records& records) { return typeName<R>(records); }};
}

const std::vector<Method>& table() {
  static const std::vector<Method> methods = {
      method("CreateNote", &App::CreateNote),
      method("GetNote", &App::GetNote),
      method("ListNotes", &App::ListNotes),
      method("GetNavCounts", &App::GetNavCounts),
      method("SaveNoteBody", &App::SaveNoteBody),
      method("SaveNoteTitle", &App::SaveNoteTitle),
      method("SaveNoteDate", &App::SaveNoteDate),
      method("SetNotePinned", &App::SetNotePinned),
      method("TrashNote", &App::TrashNote),
      method("RestoreNote", &App::RestoreNote),
      method("ListParticipantNames", &App::ListParticipantNames),
      method("SetNoteParticipants", &App::SetNoteParticipants),
      method("SaveNoteImage", &App::SaveNoteImage),
      method("ImportNoteImageFromPath", &App::ImportNoteImageFromPath),
      method("GetNoteImageDataURL", &App::GetNoteImageDataURL),
      method("ListBlockHighlightColors", &App::ListBlockHighlightColors),
      method("CreateBlockHighlightColor", &App::CreateBlockHighlightColor),
      method("UpdateBlockHighlightColor", &App::UpdateBlockHighlightColor),
      method("DeleteBlockHighlightColor", &App::DeleteBlockHighlightColor),
      method("GetWelcomeContent", &App::GetWelcomeContent),
      method("GetStorageInfo", &App::GetStorageInfo),
      method("PickDataDirectory", &App::PickDataDirectory),
      method("SetDataDirectory", &App::SetDataDirectory),
      method("ClearDataDirectory", &App::ClearDataDirectory),
      method("RevealDatabaseInFinder", &App::RevealDatabaseInFinder),
      method("OpenDataDirectoryInFinder", &App::OpenDataDirectoryInFinder),
      method("GetLanguage", &App::GetLanguage),
      method("SetLanguage", &App::SetLanguage),
      method("GetSettingsWizardCompleted", &App::GetSettingsWizardCompleted),
      method("CompleteSettingsWizard", &App::CompleteSettingsWizard),
      method("ResetPreferences", &App::ResetPreferences),
      method("ExportNote", &App::ExportNote),
      method("SaveNoteExport", &App::SaveNoteExport),
      method("NotifySaveFlushDone", &App::NotifySaveFlushDone),
  };
  return methods;
}

}  // namespace

std::vector<std::string> BoundMethods::Names() {
  std::vector<std::string> names;
  for (const Method& m : table()) names.emplace_back(m.name);
  return names;
}

BridgeShape BoundMethods::Shape() {
  BridgeShape shape;
  for (const Method& m : table()) {
    std::vector<std::string> args = m.argTypes(shape.records);
    shape.methods.push_back({std::string(m.name), std::move(args), m.resultType(shape.records)});
  }
  return shape;
}

bool BoundMethods::IsRead(std::string_view method) {
  static constexpr std::string_view reads[] = {
      "GetNote",           "ListNotes",       "GetNavCounts",          "ListParticipantNames",
      "GetNoteImageDataURL", "ListBlockHighlightColors", "GetWelcomeContent", "GetStorageInfo",
      "GetLanguage",       "GetSettingsWizardCompleted",
  };
  return std::ranges::find(reads, method) != std::end(reads);
}

Result<std::string> BoundMethods::Invoke(std::string_view method, std::string argsJson) const {
  const Method* found = nullptr;
  for (const Method& m : table()) {
    if (m.name == method) {
      found = &m;
      break;
    }
  }
  if (found == nullptr) return Fail(fmt::format("unknown method {}", method));

  simdjson::dom::parser parser;
  auto root = json::ParseInPlace(parser, argsJson);
  if (!root) return Fail(fmt::format("{}: arguments: {}", method, root.error().text()));
  // The parsed arguments hold their own copy of every text; a large body
  // is then not held twice while it is saved.
  std::string().swap(argsJson);
  simdjson::dom::array array;
  if (root->get_array().get(array)) return Fail(fmt::format("{}: arguments must be a list", method));
  if (array.size() != found->arity) {
    return Fail(fmt::format("{}: expected {} argument{}, got {}", method, found->arity,
                            found->arity == 1 ? "" : "s", array.size()));
  }
  return found->call(app_, Args(method, array));
}

}  // namespace quillmere
