#include "bound_methods.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "internal/base/json.hpp"

namespace quillmere {
namespace {

// The positional arguments of one call, read by the JSON rule of the
// backend: null reads as the empty value.
class Args {
 public:
  Args(std::string_view method, simdjson::dom::array array) : method_(method), array_(array) {}

  Result<std::string> Text(std::size_t i) const { return read<std::string>(i); }
  Result<bool> Flag(std::size_t i) const { return read<bool>(i); }
  Result<std::vector<std::string>> Texts(std::size_t i) const { return read<std::vector<std::string>>(i); }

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

 private:
  template <typename T>
  Result<T> read(std::size_t i) const {
    T value{};
    json::Element element;
    if (array_.at(i).get(element) != simdjson::SUCCESS) return missing(i);
    if (auto ok = json::ReadValue(element, value); !ok) {
      return Fail(fmt::format("{}: argument {}: {}", method_, i + 1, ok.error().text()));
    }
    return value;
  }

  std::unexpected<Error> missing(std::size_t i) const {
    return Fail(fmt::format("{}: argument {} is missing", method_, i + 1));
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
  w.BeginObject()
      .Key("dataDirectory").String(info.dataDirectory)
      .Key("databasePath").String(info.databasePath)
      .Key("defaultDataDirectory").String(info.defaultDataDirectory)
      .Key("settingsPath").String(info.settingsPath)
      .Key("isCustom").Bool(info.isCustom)
      .EndObject();
  return out;
}

std::string encode(const notes::Note& note) {
  std::string out;
  json::Writer w(out);
  w.BeginObject()
      .Key("id").String(note.id)
      .Key("title").String(note.title)
      .Key("noteDate").String(note.noteDate)
      .Key("createdAt").String(note.createdAt)
      .Key("updatedAt").String(note.updatedAt)
      .Key("body").String(note.body)
      .Key("isPinned").Bool(note.isPinned)
      .Key("participants").StringArray(note.participants)
      .EndObject();
  return out;
}

std::string encode(const notes::NavCounts& counts) {
  std::string out;
  json::Writer w(out);
  w.BeginObject()
      .Key("notes").Int(counts.notes)
      .Key("pinned").Int(counts.pinned)
      .Key("trash").Int(counts.trash)
      .EndObject();
  return out;
}

// A list of texts; empty is [], never null.
std::string encode(const std::vector<std::string>& texts) {
  std::string out;
  json::Writer(out).StringArray(texts);
  return out;
}

std::string encode(std::string_view text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

void write(json::Writer& w, const notes::BlockHighlightColor& c) {
  w.BeginObject()
      .Key("id").String(c.id)
      .Key("name").String(c.name)
      .Key("backgroundColor").String(c.backgroundColor)
      .Key("color").String(c.color)
      .Key("sortOrder").Int(c.sortOrder)
      .EndObject();
}

std::string encode(const notes::BlockHighlightColor& c) {
  std::string out;
  json::Writer w(out);
  write(w, c);
  return out;
}

std::string encode(const std::vector<notes::BlockHighlightColor>& colors) {
  std::string out;
  json::Writer w(out);
  w.BeginArray();
  for (const auto& c : colors) write(w, c);
  w.EndArray();
  return out;
}

// A data URL holds only characters that JSON and HTML take as they are, so
// it is quoted in place instead of copied: pictures may be large.
std::string encode(DataUrl url) {
  std::string& s = url.text;
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  });
  if (!plain) return encode(std::string_view(s));
  s.insert(s.begin(), '"');
  s.push_back('"');
  return std::move(s);
}

// Turns a method's Result into the JSON of its result.
template <typename T>
Result<std::string> reply(Result<T>&& result) {
  if (!result) return std::unexpected(result.error());
  if constexpr (std::is_void_v<T>) {
    return std::string("null");
  } else {
    return encode(std::move(*result));
  }
}

Result<void> readColor(const Args& args, notes::BlockHighlightColor& color) {
  return args.Record(0, {{"id", &color.id},
                         {"name", &color.name},
                         {"backgroundColor", &color.backgroundColor},
                         {"color", &color.color},
                         {"sortOrder", &color.sortOrder}});
}

const std::vector<Method>& table() {
  static const std::vector<Method> methods = {
      {"CreateNote", 0, [](App& app, const Args&) { return reply(app.CreateNote()); }},
      {"GetNote", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         return reply(app.GetNote(*id));
       }},
      {"GetNavCounts", 0, [](App& app, const Args&) { return reply(app.GetNavCounts()); }},
      {"SaveNoteBody", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         auto body = args.Text(1);
         if (!body) return std::unexpected(body.error());
         return reply(app.SaveNoteBody(*id, *body));
       }},
      {"SaveNoteTitle", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         auto title = args.Text(1);
         if (!title) return std::unexpected(title.error());
         return reply(app.SaveNoteTitle(*id, *title));
       }},
      {"SaveNoteDate", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         auto date = args.Text(1);
         if (!date) return std::unexpected(date.error());
         return reply(app.SaveNoteDate(*id, *date));
       }},
      {"SetNotePinned", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         auto pinned = args.Flag(1);
         if (!pinned) return std::unexpected(pinned.error());
         return reply(app.SetNotePinned(*id, *pinned));
       }},
      {"TrashNote", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         return reply(app.TrashNote(*id));
       }},
      {"RestoreNote", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         return reply(app.RestoreNote(*id));
       }},
      {"ListParticipantNames", 0, [](App& app, const Args&) { return reply(app.ListParticipantNames()); }},
      {"SetNoteParticipants", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         auto names = args.Texts(1);
         if (!names) return std::unexpected(names.error());
         return reply(app.SetNoteParticipants(*id, *names));
       }},
      {"GetStorageInfo", 0, [](App& app, const Args&) { return reply(app.GetStorageInfo()); }},
      {"PickDataDirectory", 0, [](App& app, const Args&) { return reply(app.PickDataDirectory()); }},
      {"SetDataDirectory", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto path = args.Text(0);
         if (!path) return std::unexpected(path.error());
         return reply(app.SetDataDirectory(*path));
       }},
      {"ClearDataDirectory", 0, [](App& app, const Args&) { return reply(app.ClearDataDirectory()); }},
      {"CompleteSettingsWizard", 0, [](App& app, const Args&) { return reply(app.CompleteSettingsWizard()); }},
      {"NotifySaveFlushDone", 0,
       [](App& app, const Args&) -> Result<std::string> {
         app.NotifySaveFlushDone();
         return std::string("null");
       }},
      {"ListBlockHighlightColors", 0, [](App& app, const Args&) { return reply(app.ListBlockHighlightColors()); }},
      {"CreateBlockHighlightColor", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         notes::BlockHighlightColorInput input;
         auto read = args.Record(0, {{"id", &input.id},
                                     {"name", &input.name},
                                     {"backgroundColor", &input.backgroundColor},
                                     {"color", &input.color}});
         if (!read) return std::unexpected(read.error());
         return reply(app.CreateBlockHighlightColor(input));
       }},
      {"UpdateBlockHighlightColor", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         notes::BlockHighlightColor color;
         if (auto read = readColor(args, color); !read) return std::unexpected(read.error());
         return reply(app.UpdateBlockHighlightColor(color));
       }},
      {"DeleteBlockHighlightColor", 1,
       [](App& app, const Args& args) -> Result<std::string> {
         auto id = args.Text(0);
         if (!id) return std::unexpected(id.error());
         return reply(app.DeleteBlockHighlightColor(*id));
       }},
      {"SaveNoteImage", 3,
       [](App& app, const Args& args) -> Result<std::string> {
         auto noteId = args.Text(0);
         if (!noteId) return std::unexpected(noteId.error());
         auto data = args.View(1);
         if (!data) return std::unexpected(data.error());
         auto mediaType = args.Text(2);
         if (!mediaType) return std::unexpected(mediaType.error());
         return reply(app.SaveNoteImage(*noteId, *data, *mediaType));
       }},
      {"ImportNoteImageFromPath", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto noteId = args.Text(0);
         if (!noteId) return std::unexpected(noteId.error());
         auto path = args.Text(1);
         if (!path) return std::unexpected(path.error());
         return reply(app.ImportNoteImageFromPath(*noteId, *path));
       }},
      {"GetNoteImageDataURL", 2,
       [](App& app, const Args& args) -> Result<std::string> {
         auto noteId = args.Text(0);
         if (!noteId) return std::unexpected(noteId.error());
         auto assetId = args.Text(1);
         if (!assetId) return std::unexpected(assetId.error());
         return reply(app.GetNoteImageDataURL(*noteId, *assetId));
       }},
  };
  return methods;
}

}  // namespace

std::vector<std::string> BoundMethods::Names() {
  std::vector<std::string> names;
  for (const Method& m : table()) names.emplace_back(m.name);
  return names;
}

Result<std::string> BoundMethods::Invoke(std::string_view method, std::string_view argsJson) const {
  const Method* found = nullptr;
  for (const Method& m : table()) {
    if (m.name == method) {
      found = &m;
      break;
    }
  }
  if (found == nullptr) return Fail(fmt::format("unknown method {}", method));

  simdjson::dom::parser parser;
  auto root = json::Parse(parser, argsJson);
  if (!root) return Fail(fmt::format("{}: arguments: {}", method, root.error().text()));
  simdjson::dom::array array;
  if (root->get_array().get(array)) return Fail(fmt::format("{}: arguments must be a list", method));
  if (array.size() != found->arity) {
    return Fail(fmt::format("{}: expected {} argument{}, got {}", method, found->arity,
                            found->arity == 1 ? "" : "s", array.size()));
  }
  return found->call(app_, Args(method, array));
}

}  // namespace quillmere
