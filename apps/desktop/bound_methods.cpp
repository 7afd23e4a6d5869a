/*
 * Dispatches calls that arrive as a method name plus a JSON argument list to the matching App
 * method, and turns the outcome into JSON text. Invoke finds the entry in a fixed table by name,
 * parses the argument text with simdjson, insists that it is an array of exactly the entry's
 * arity, and passes an Args view to the entry's lambda. Args reads each position through
 * json::ReadValue, prefixing any failure with the method name and the 1-based position. Each
 * lambda hands the App's Result to reply, which passes errors through unchanged, answers null for
 * void, and uses an encode overload for values.
 */
#include "bound_methods.hpp"

#include <fmt/format.h>

#include <functional>

#include "internal/base/json.hpp"

namespace quillmere {
namespace {

// The positional arguments of one call, read by the JSON rule of the
// backend: null reads as the empty value.
class Args {
 public:
  // Both members are views, one of the method name and one of an array inside Invoke's parser, so
  // an Args is valid only for the one call it is built for.
  Args(std::string_view method, simdjson::dom::array array) : method_(method), array_(array) {}

  Result<std::string> Text(std::size_t i) const { return read<std::string>(i); }
  Result<bool> Flag(std::size_t i) const { return read<bool>(i); }
  Result<std::vector<std::string>> Texts(std::size_t i) const { return read<std::vector<std::string>>(i); }

 private:
  template <typename T>
  Result<T> read(std::size_t i) const {
    T value{};
    json::Element element;
    // The arity is checked before any argument is read.
    if (array_.at(i).get(element) != simdjson::SUCCESS) return Fail(fmt::format("{}: argument {} is missing", method_, i + 1));
    if (auto ok = json::ReadValue(element, value); !ok) {
      // Positions are reported from 1. For example, SetDataDirectory with [5] fails as
      // "SetDataDirectory: argument 1: cannot read number as text".
      return Fail(fmt::format("{}: argument {}: {}", method_, i + 1, ok.error().text()));
    }
    return value;
  }

  std::string_view method_;
  simdjson::dom::array array_;
};

using Call = std::function<Result<std::string>(App&, const Args&)>;

struct Method {
  std::string_view name;
  std::size_t arity;
  Call call;
};

// Result encoders.

std::string encode(const notes::StorageInfo& info) {
  std::string out;
  json::Writer w(out);
  // The keys are written in this fixed order, which callers comparing whole answers depend on.
  w.BeginObject()
      .Key("dataDirectory").String(info.dataDirectory)
      .Key("databasePath").String(info.databasePath)
      .Key("defaultDataDirectory").String(info.defaultDataDirectory)
      .Key("settingsPath").String(info.settingsPath)
      .Key("isCustom").Bool(info.isCustom)
      .EndObject();
  return out;
}

std::string encode(bool flag) { return flag ? "true" : "false"; }

std::string encode(std::string_view text) {
  std::string out;
  // AppendString writes the text as a quoted, escaped JSON string, not the raw text.
  json::AppendString(out, text);
  return out;
}

// Turns a method's Result into the JSON of its result.
template <typename T>
Result<std::string> reply(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_void_v<T>) {
    // Void results answer the JSON literal null, so a successful call always yields JSON text.
    return std::string("null");
  } else {
    return encode(*result);
  }
}

const std::vector<Method>& table() {
  // The table is a function-local static, built once on first use; C++ makes that first
  // initialisation thread-safe, and later calls only read it.
  static const std::vector<Method> methods = {
      {"GetStorageInfo", 0, [](App& app, const Args&) { return reply(app.GetStorageInfo()); }},
      {"PickDataDirectory", 0, [](App& app, const Args&) { return reply(app.PickDataDirectory()); }},
      {"SetDataDirectory", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto path = args.Text(0);
         if (!path) return std::unexpected(path.error());
         return reply(app.SetDataDirectory(*path));
       }},
      {"ClearDataDirectory", 0, [](App& app, const Args&) { return reply(app.ClearDataDirectory()); }},
      {"RevealDatabaseInFinder", 0, [](App& app, const Args&) { return reply(app.RevealDatabaseInFinder()); }},
      {"OpenDataDirectoryInFinder", 0, [](App& app, const Args&) { return reply(app.OpenDataDirectoryInFinder()); }},
      {"GetLanguage", 0, [](App& app, const Args&) { return reply(app.GetLanguage()); }},
      {"SetLanguage", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto code = args.Text(0);
         if (!code) return std::unexpected(code.error());
         return reply(app.SetLanguage(*code));
       }},
      {"GetSettingsWizardCompleted", 0,
       [](App& app, const Args&) { return reply(app.GetSettingsWizardCompleted()); }},
      {"CompleteSettingsWizard", 0, [](App& app, const Args&) { return reply(app.CompleteSettingsWizard()); }},
      {"NotifySaveFlushDone", 0,
       [](App& app, const Args&) -> Result<std::string> {
         app.NotifySaveFlushDone();
         return std::string("null");
       }},
  };
  return methods;
}

}  // namespace

std::vector<std::string> BoundMethods::Names() {
  std::vector<std::string> names;
  // Names come out in table order.
  for (const Method& m : table()) names.emplace_back(m.name);
  return names;
}

Result<std::string> BoundMethods::Invoke(std::string_view method, std::string_view argsJson) const {
  const Method* found = nullptr;
  for (const Method& m : table()) {
    // The match is exact and case-sensitive, and the first entry with the name wins.
    if (m.name == method) {
      found = &m;
      break;
    }
  }
  if (found == nullptr) return Fail(fmt::format("unknown method {}", method));

  // Each call gets its own parser, so concurrent Invokes share no parser state. The array and the
  // Args point into it, which is why it must outlive the call below.
  simdjson::dom::parser parser;
  auto root = json::Parse(parser, argsJson);
  if (!root) return Fail(fmt::format("{}: arguments: {}", method, root.error().text()));
  simdjson::dom::array array;
  if (root->get_array().get(array)) return Fail(fmt::format("{}: arguments must be a list", method));
  if (array.size() != found->arity) {
    // The arity must match exactly. SetDataDirectory with two arguments gives "SetDataDirectory:
    // expected 1 argument, got 2"; every count other than one takes the plural.
    return Fail(fmt::format("{}: expected {} argument{}, got {}", method, found->arity,
                            found->arity == 1 ? "" : "s", array.size()));
  }
  return found->call(app_, Args(method, array));
}

}  // namespace quillmere
