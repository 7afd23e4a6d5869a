/*
 * Tests the picture store on a temporary data folder. It covers extension choice by media type,
 * file names and permissions, data URLs, lookup by id prefix, refusal of bad ids before any file
 * is touched, and import by file extension.
 */
#include "notes/assets.hpp"

#include <gtest/gtest.h>

#include "base/file.hpp"
#include "notes/store.hpp"
#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

class AssetsTest : public testing::StoreTest {
 protected:
  std::string assetsRoot() const { return dir / "assets"; }

  // The one file in a note's picture folder.
  std::string onlyFile(const std::string& noteId) {
    auto entries = file::ListDirectory(assetsRoot() + "/" + noteId);
    EXPECT_TRUE(entries && entries->size() == 1);
    return entries && !entries->empty() ? (*entries)[0].name : "";
  }
};

TEST_F(AssetsTest, ExtensionFollowsTheMediaType) {
  // The svg and tiff expectations come from the platform table. In the last case the parameter is
  // broken, so the table finds no type and ".bin" is used.
  const struct {
    std::string type, ext;
  } cases[] = {
      {"image/JPEG", ".jpg"}, {"  image/jpg  ", ".jpg"}, {"image/png", ".png"},     {"IMAGE/GIF", ".gif"},
      {"image/webp", ".webp"}, {"image/svg+xml", ".svg"}, {"image/tiff", ".tif"},   {"", ".bin"},
      {"image/x-unknown", ".bin"}, {"not a type", ".bin"}, {"image/png; q=\"", ".bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ext, extensionForMIME(c.type)) << "type: " << c.type;
}

TEST_F(AssetsTest, SavedPictureIsServedAsDataUrl) {
  auto id = store->SaveNoteImage("note-1", std::string("\x89PNG\r\n", 6), " image/png ");
  ASSERT_TRUE(id) << id.error().text();
  // 36 characters is the text form of a UUID.
  EXPECT_EQ(36u, id->size());
  EXPECT_EQ(*id + ".png", onlyFile("note-1"));
  // The folders are created for the owner only, and the file with mode 0600.
  EXPECT_EQ(0700, testing::FileMode(assetsRoot()));
  EXPECT_EQ(0700, testing::FileMode(assetsRoot() + "/note-1"));
  EXPECT_EQ(0600, testing::FileMode(assetsRoot() + "/note-1/" + *id + ".png"));
  // The six bytes encode to exactly eight base64 characters with no padding, so "\x89PNG\r\n"
  // gives "iVBORw0K".
  EXPECT_EQ("data:image/png;base64,iVBORw0K", *store->NoteImageDataURL("note-1", *id));
}

TEST_F(AssetsTest, UnknownTypeIsStoredAsBinAndServedAsOctetStream) {
  auto id = store->SaveNoteImage("n", "abc", "");
  ASSERT_TRUE(id);
  EXPECT_EQ(*id + ".bin", onlyFile("n"));
  // "abc" encodes to "YWJj".
  EXPECT_EQ("data:application/octet-stream;base64,YWJj", *store->NoteImageDataURL("n", *id));
}

TEST_F(AssetsTest, SameBytesTwiceGiveTwoPictures) {
  auto a = store->SaveNoteImage("n", "x", "image/gif");
  auto b = store->SaveNoteImage("n", "x", "image/gif");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(2u, file::ListDirectory(assetsRoot() + "/n")->size());
}

// The folder "abc.dir" also starts with "abc" but is skipped. Among the files, "abc.jpg" sorts
// before "abcd.png" because '.' is below 'd', and the expectation assumes the listing reaches it
// first. The longer id "abcd" matches only the PNG.
TEST_F(AssetsTest, DataUrlMatchesTheFirstFileByPrefix) {
  ASSERT_TRUE(file::MakeDirectories(assetsRoot() + "/n/abc.dir"));
  testing::WriteFile(assetsRoot() + "/n/abcd.png", "2");
  testing::WriteFile(assetsRoot() + "/n/abc.jpg", "1");
  EXPECT_EQ("data:image/jpeg;base64,MQ==", *store->NoteImageDataURL("n", "abc"));
  EXPECT_EQ("data:image/png;base64,Mg==", *store->NoteImageDataURL("n", "abcd"));
  EXPECT_EQ("asset not found", ErrorText(store->NoteImageDataURL("n", "zzz")));
}

// Every refusal is checked first; then the assets folder must still not exist, which shows no
// check happened after a folder was created.
TEST_F(AssetsTest, RefusesBadInputBeforeTouchingFiles) {
  const struct {
    std::string noteId, assetId, want;
  } dataUrlCases[] = {
      {"n", "  ", "note id and asset id are required"},
      {" ", "a", "note id and asset id are required"},
      {"n", "../x", "invalid asset id"},
      {"n", "a/b", "invalid asset id"},
      {"n", "a\\b", "invalid asset id"},
      {"../x", "a", "invalid note id"},
      {"a/b", "a", "invalid note id"},
      {"/etc", "passwd", "invalid note id"},
      {"..", "a", "invalid note id"},
      {std::string("a\0b", 3), "a", "invalid note id"},
  };
  for (const auto& c : dataUrlCases) {
    EXPECT_EQ(c.want, ErrorText(store->NoteImageDataURL(c.noteId, c.assetId))) << c.noteId << " " << c.assetId;
  }
  for (std::string_view noteId : {std::string_view("../x"), std::string_view("a/b"), std::string_view("/abs"), std::string_view("."), std::string_view("x\0y", 3)}) {
    EXPECT_EQ("invalid note id", ErrorText(store->SaveNoteImage(noteId, "x", "image/png"))) << noteId;
  }
  EXPECT_EQ("note id is required", ErrorText(store->SaveNoteImage(" \t", "x", "image/png")));
  EXPECT_EQ("image is empty", ErrorText(store->SaveNoteImage("n", "", "image/png")));
  EXPECT_FALSE(testing::Exists(assetsRoot()));
  // With "../x" as the note id, the folder would have landed beside the assets folder as "x".
  EXPECT_FALSE(testing::Exists(dir.path() + "/x"));
}

// The note folder is listed, not created, so a note with no saved pictures gives the listing
// error, with the path in its text.
TEST_F(AssetsTest, NoteWithoutPicturesFailsToListItsFolder) {
  EXPECT_EQ("read assets dir: open " + assetsRoot() + "/nobody: no such file or directory",
            ErrorText(store->NoteImageDataURL("nobody", "a")));
}

TEST_F(AssetsTest, ImportTakesTheTypeFromTheExtension) {
  // The upper-case ".JPG" is accepted because the extension is lowered before matching, and the
  // stored file gets ".jpg".
  testing::WriteFile(dir / "photo.JPG", "jpeg bytes");
  auto id = store->ImportNoteImageFromPath("n", dir / "photo.JPG");
  ASSERT_TRUE(id) << id.error().text();
  EXPECT_EQ(*id + ".jpg", onlyFile("n"));

  // TIFF is refused on import even though the platform table knows it: only the four fixed picture
  // extensions can be imported.
  for (std::string name : {"photo.tiff", "noext", "ends."}) {
    testing::WriteFile(dir / name, "x");
    EXPECT_EQ("unsupported image file", ErrorText(store->ImportNoteImageFromPath("n", dir / name))) << name;
  }
  // A folder with a picture extension passes the type check and fails only when it is read.
  ASSERT_TRUE(file::MakeDirectories(dir / "shot.png"));
  EXPECT_EQ("read image file: read " + (dir / "shot.png") + ": is a directory",
            ErrorText(store->ImportNoteImageFromPath("n", dir / "shot.png")));
  EXPECT_EQ("invalid note id", ErrorText(store->ImportNoteImageFromPath("../n", dir / "photo.JPG")));
  // A blank note id is reported only after the file was read.
  EXPECT_EQ("note id is required", ErrorText(store->ImportNoteImageFromPath(" ", dir / "photo.JPG")));
}

}  // namespace
}  // namespace quillmere::notes
