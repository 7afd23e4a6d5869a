/*
 * Checks the export-format helpers with tables of inputs and wanted outputs: format-name parsing,
 * extensions and dialog filters, the id check, file-name cleaning and the suggested name. A
 * StoreTest fixture with a temporary home and folder checks that WriteExportFile refuses the
 * program's own files.
 */
#include "notes/export_format.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// Only exact names match after trimming and lower-casing. Unicode blanks and line feeds at the
// ends are trimmed too, while "p df" and aliases fall back to txt.
TEST(ExportFormatTest, NormalizesTrimmedLowerCaseNamesAndFallsBackToText) {
  const struct {
    std::string_view in;
    ExportFormat format;
  } cases[] = {
      {" PDF ", ExportFormat::kPdf}, {"Md", ExportFormat::kMd},     {"HTML", ExportFormat::kHtml},
      {"\u3000html\n", ExportFormat::kHtml}, {"txt", ExportFormat::kTxt}, {"markdown", ExportFormat::kTxt},
      {"htm", ExportFormat::kTxt},   {"text", ExportFormat::kTxt},  {"", ExportFormat::kTxt},
      {"doc", ExportFormat::kTxt},   {"p df", ExportFormat::kTxt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format, NormalizeExportFormat(c.in)) << "input: " << c.in;
}

TEST(ExportFormatTest, ExtensionsAndDialogFilters) {
  const struct {
    ExportFormat format;
    std::string_view extension, filter;
  } cases[] = {
      {ExportFormat::kTxt, ".txt", "Plain text (*.txt)"},
      {ExportFormat::kMd, ".md", "Markdown (*.md)"},
      {ExportFormat::kHtml, ".html", "HTML (*.html)"},
      {ExportFormat::kPdf, ".pdf", "PDF (*.pdf)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.extension, FileExtension(c.format));
    EXPECT_EQ(c.filter, ExportFilterDescription(c.format));
  }
}

// Only an empty id fails. A blank id " " passes, so the check does not trim.
TEST(ExportFormatTest, ANoteNeedsAnId) {
  EXPECT_EQ("note id is required", ErrorText(ValidateExportNote(Note{})));
  Note blankId;
  blankId.id = " ";
  EXPECT_TRUE(ValidateExportNote(blankId));
}

// Tab, CR, LF and the other control characters become "-", but DEL (0x7F) stays. Both odd byte
// sequences in the "bad byte" case become one "-" each. Trimming runs before and after
// replacement, so non-breaking blanks around a control character leave just "-". The 80-character
// cut counts characters, not bytes, and is not followed by a trim, so a blank kept at the end
// survives.
TEST(ExportFormatTest, SanitizedFilenameBase) {
  const std::string eighty(80, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"Q3: plan / draft?", "Q3- plan - draft-"},
      {"a/b\\c", "a-b-c"},
      {"???", "---"},
      {"  \t ", "note"},
      {"<>|*\"", "-----"},
      {"line\nbreak\ttab\rcr", "line-break-tab-cr"},
      {"bell\x07 del\x7F", "bell- del\x7F"},
      {"bad\xFF byte \xEF\xBF\xBD", "bad- byte -"},
      {"Café .mp3 ", "Café .mp3"},
      {"\n", "note"},
      {"\x01 x \x02", "- x -"},
      {"\u00A0\x01\u00A0", "-"},
      {eighty, eighty},
      {eighty + "bcd", eighty},
      {std::string(79, 'a') + " tail", std::string(79, 'a') + " "},
      {std::string(79, 'a') + "éé", std::string(79, 'a') + "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, sanitizeFilenameBase(c.in)) << "input: " << c.in;
}

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A blank title takes the body's first line, trimmed, giving "Shopping list". 80 four-byte
// characters would be 320 bytes. So the base is cut to the room left after the extension. With
// ".html" that is 250 bytes, holding 62 characters (248 bytes). With ".md" it is 252, holding 63.
// With ".txt" it is 251, which holds "x" and 62 characters (249 bytes). Two-byte characters stop
// at the 80-character cut, 160 bytes.
TEST(ExportFormatTest, SuggestedNameIsTheCleanedExportTitleAndTheExtension) {
  const std::string shopping =
      R"({"root":{"type":"root","children":[{"type":"paragraph","children":[{"type":"text","text":" Shopping list "}]},)"
      R"({"type":"paragraph","children":[{"type":"text","text":"milk"}]}]}})";
  const std::string hundred(100, 'x');
  const struct {
    std::string title, body;
    ExportFormat format;
    std::string name;
  } cases[] = {
      {"Q3: plan / draft?", shopping, ExportFormat::kMd, "Q3- plan - draft-.md"},
      {"a/b\\c", "", ExportFormat::kTxt, "a-b-c.txt"},
      {"???", "", ExportFormat::kTxt, "---.txt"},
      {" \t", shopping, ExportFormat::kPdf, "Shopping list.pdf"},
      {"", "", ExportFormat::kTxt, "note.txt"},
      {"two\nlines", "", ExportFormat::kHtml, "two-lines.html"},
      {hundred, "", ExportFormat::kHtml, std::string(80, 'x') + ".html"},
      // 80 characters of four bytes would pass the 255 bytes a file name may have.
      {repeat("😀", 90), "", ExportFormat::kHtml, repeat("😀", 62) + ".html"},
      {repeat("😀", 90), "", ExportFormat::kMd, repeat("😀", 63) + ".md"},
      {"x" + repeat("😀", 90), "", ExportFormat::kTxt, "x" + repeat("😀", 62) + ".txt"},
      {repeat("é", 90), "", ExportFormat::kPdf, repeat("é", 80) + ".pdf"},
  };
  for (const auto& c : cases) {
    Note note;
    note.id = "n";
    note.title = c.title;
    note.body = c.body;
    EXPECT_EQ(c.name, SuggestedExportFilename(note, c.format)) << "title: " << c.title;
  }
}

using WriteExportFileTest = testing::StoreTest;

// WriteExportFile itself refuses a hard link to the database and the settings path, which does not
// exist yet, with no prior CheckExportTarget. Afterwards the database still passes its integrity
// check, no settings file has appeared, and an ordinary target is written.
TEST_F(WriteExportFileTest, RefusesTheProgramsOwnFilesItself) {
  const testing::TempHome home;
  testing::TempDir out;
  ASSERT_EQ(0, link(store->DatabasePath().c_str(), (out / "db.txt").c_str()));
  for (const std::string& target : {out / "db.txt", home.settingsPath()}) {
    EXPECT_EQ("write export file: " + target + ": is one of the program's own files",
              ErrorText(WriteExportFile(*store, target, "x")));
  }
  EXPECT_EQ("ok", scalar("PRAGMA integrity_check"));
  EXPECT_FALSE(testing::Exists(home.settingsPath()));

  EXPECT_TRUE(WriteExportFile(*store, out / "n.txt", "x"));
  EXPECT_EQ("x", testing::ReadFile(out / "n.txt"));
}

}  // namespace
}  // namespace quillmere::notes

