#include "shell/clipboard_image.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace quillmere::shell {
namespace {

using Done = std::move_only_function<void(Result<std::optional<ClipboardImage>>)>;

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The clipboard named a picture among its targets, so one that does not come
// was lost on its way, not absent.
constexpr std::string_view kNotHandedOver = "read pasted picture: the clipboard did not hand it over";

// The PNG bytes as offered.
void onPng(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<Done> done(static_cast<Done*>(user));
  const guchar* bytes = data != nullptr ? gtk_selection_data_get_data(data) : nullptr;
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (bytes == nullptr || length <= 0) {
    (*done)(Fail(std::string(kNotHandedOver)));
    return;
  }
  (*done)(ClipboardImage(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))));
}

// Any other picture type, which GTK decodes.
void onImage(GtkClipboard*, GdkPixbuf* image, gpointer user) {
  std::unique_ptr<Done> done(static_cast<Done*>(user));
  if (image == nullptr) {
    (*done)(Fail(std::string(kNotHandedOver)));
    return;
  }
  (*done)(ClipboardImage(image));
}

// The picture is asked for only once the transfer of the targets is over:
// GTK deletes their property after onTargets returns. An owner that takes
// any deletion of a property for the go-ahead to send the next part of a
// picture that comes in parts (xclip does) would otherwise send a part
// before the last one was read, and the picture came cut short or not at all.
struct PictureRequest {
  bool png;
  std::unique_ptr<Done> done;
};

gboolean requestPicture(gpointer data) {
  std::unique_ptr<PictureRequest> request(static_cast<PictureRequest*>(data));
  if (request->png) {
    gtk_clipboard_request_contents(clipboard(), gdk_atom_intern_static_string("image/png"), onPng,
                                   request->done.release());
  } else {
    gtk_clipboard_request_image(clipboard(), onImage, request->done.release());
  }
  return G_SOURCE_REMOVE;
}

void onTargets(GtkClipboard*, GdkAtom* targets, gint count, gpointer user) {
  std::unique_ptr<Done> done(static_cast<Done*>(user));
  if (targets == nullptr || gtk_targets_include_text(targets, count) ||
      !gtk_targets_include_image(targets, count, FALSE)) {
    (*done)(std::nullopt);
    return;
  }
  const GdkAtom png = gdk_atom_intern_static_string("image/png");
  const bool offersPng = std::find(targets, targets + count, png) != targets + count;
  g_idle_add(requestPicture, new PictureRequest{offersPng, std::move(done)});
}

}  // namespace

ClipboardImage::ClipboardImage(GdkPixbuf* image) : image_(GDK_PIXBUF(g_object_ref(image))) {}

ClipboardImage::ClipboardImage(ClipboardImage&& other) noexcept
    : png_(std::move(other.png_)), image_(std::exchange(other.image_, nullptr)) {}

ClipboardImage::~ClipboardImage() {
  if (image_ != nullptr) g_object_unref(image_);
}

Result<std::string> ClipboardImage::Png() const {
  if (image_ == nullptr) return png_;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(image_, &buffer, &size, "png", &error, nullptr)) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return Fail("encode pasted picture: " + text);
  }
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

void ReadClipboardImage(Done done) {
  gtk_clipboard_request_targets(clipboard(), onTargets, new Done(std::move(done)));
}

}  // namespace quillmere::shell
