#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillmere {

// An error is its text, which is the product's text: it reaches the page as
// the rejection message of a bound call.
class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  bool operator==(const Error&) const = default;

 private:
  std::string text_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns a Result.
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected(Error(std::move(text)));
}

// "step: cause", the way a step names itself in front of a lower error.
inline std::unexpected<Error> Wrap(std::string_view step, const Error& cause) {
  std::string text;
  text.reserve(step.size() + 2 + cause.text().size());
  text.append(step).append(": ").append(cause.text());
  return std::unexpected(Error(std::move(text)));
}

// The error of errno after a failed call on a path, worded as "op path: cause"
// with a lower-case cause ("open /x/settings.json: permission denied").
Error ErrnoError(std::string_view op, std::string_view path, int err);

// The lower-case description of an errno value ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace quillmere
