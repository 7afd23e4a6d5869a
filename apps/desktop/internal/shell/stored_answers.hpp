#pragma once

// Long answers of bound calls, kept in the shell until the page takes them.
// A list of a large store runs to tens of megabytes: the reply to the page's
// message carries only the answer's name, and the page takes the text in
// slices (keys and paints get their turn between them) or drops it unread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::shell {

// Answers this long or longer are kept; shorter ones go with the reply.
inline constexpr std::size_t kStoredAnswerMinSize = 64 * 1024;

// An answer stays until the page has read it to the end or dropped it, or
// until the page is gone (Clear): the page may ask for many at once, a note's
// pictures among them, and each call is owed its result.
//
// Not thread-safe; the window uses it on its main thread only.
class StoredAnswers {
 public:
  static constexpr std::size_t kSliceSize = 1024 * 1024;

  // The name under which the page takes the text.
  std::string Keep(std::string text);

  // The whole text, which is forgotten here; nothing when the name is unknown.
  std::optional<std::string> Take(std::string_view id);

  // The next slice of at most kSliceSize bytes, ending on a whole UTF-8
  // character; the empty text once all has been taken, and the answer is
  // then forgotten. Nothing when the name is unknown.
  std::optional<std::string> NextSlice(std::string_view id);

  void Drop(std::string_view id);

  // Forgets every answer: the page that asked for them is gone.
  void Clear() { kept_.clear(); }

 private:
  struct Kept {
    std::string id;
    std::string text;
    std::size_t taken = 0;
  };
  std::vector<Kept> kept_;
};

// The JSON text with every character outside ASCII written as a \u escape
// (two for one beyond the Basic Multilingual Plane): the page then holds it
// as one byte per character. Outside strings JSON has no such characters.
// The text must be valid UTF-8, as the JSON writer makes it.
std::string AsciiJson(std::string text);

}  // namespace quillmere::shell
