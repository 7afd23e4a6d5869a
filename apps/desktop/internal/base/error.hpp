#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillmere {

// The kinds of failure that a caller tells apart by more than the text.
enum class ErrorCode {
  kFailed,
  // What was looked for does not exist: no row, no such note.
  kNotFound,
};

// An error is its text, which is the product's text: it reaches the page as
// the rejection message of a bound call. Its code is for the callers.
class Error {
 public:
  explicit Error(std::string text, ErrorCode code = ErrorCode::kFailed) : text_(std::move(text)), code_(code) {}

  const std::string& text() const { return text_; }
  ErrorCode code() const { return code_; }

  bool operator==(const Error&) const = default;

 private:
  std::string text_;
  ErrorCode code_;
};

// A value or an error. Dropping one unread does not compile (the build
// turns the warning into an error); `(void)` says it is meant.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};

// Shorthand for returning an error from a function that returns a Result.
inline std::unexpected<Error> Fail(std::string text, ErrorCode code = ErrorCode::kFailed) {
  return std::unexpected(Error(std::move(text), code));
}

// "step: cause", the way a step names itself in front of a lower error; the
// cause's code stays.
inline std::unexpected<Error> Wrap(std::string_view step, const Error& cause) {
  std::string text;
  text.reserve(step.size() + 2 + cause.text().size());
  text.append(step).append(": ").append(cause.text());
  return std::unexpected(Error(std::move(text), cause.code()));
}

// The error of errno after a failed call on a path, worded as "op path: cause"
// with a lower-case cause ("open /x/settings.json: permission denied").
Error ErrnoError(std::string_view op, std::string_view path, int err);

// The lower-case description of an errno value ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace quillmere
