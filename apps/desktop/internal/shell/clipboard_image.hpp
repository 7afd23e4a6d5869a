#pragma once

// The picture on the desktop's clipboard, for a paste into the page. For a
// clipboard that holds a picture and no text, the web view hands the page's
// paste event no data at all, so the window reads the picture itself.

#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"

// GdkPixbuf, without GTK's headers.
typedef struct _GdkPixbuf GdkPixbuf;

namespace quillmere::shell {

// A picture read from the clipboard: the PNG bytes as offered, or an image
// of another type that is yet to be encoded. Holds its own reference.
class ClipboardImage {
 public:
  explicit ClipboardImage(std::string png) : png_(std::move(png)) {}
  // Takes a reference of its own.
  explicit ClipboardImage(GdkPixbuf* image);
  ClipboardImage(ClipboardImage&& other) noexcept;
  ClipboardImage& operator=(ClipboardImage&&) = delete;
  ~ClipboardImage();

  // The picture's PNG bytes. Encoding may take a while for a large picture;
  // any thread may call it.
  Result<std::string> Png() const;

 private:
  std::string png_;
  GdkPixbuf* image_ = nullptr;
};

// Main thread only. Reads the clipboard and calls done on the main thread,
// once: with its picture; with nothing when it holds text (a text paste
// stays the web view's own) or no picture; with an error when it names a
// picture that does not come.
void ReadClipboardImage(std::move_only_function<void(Result<std::optional<ClipboardImage>>)> done);

}  // namespace quillmere::shell
