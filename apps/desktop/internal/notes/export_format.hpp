#pragma once

// The four export formats, the file name that the save dialog proposes and
// the writing of the chosen export file.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "notes/note.hpp"

namespace quillmere::notes {

// "txt" is the fallback: every text that names no other format reads as it.
enum class ExportFormat { kTxt, kMd, kHtml, kPdf };

// Trimmed and lower-cased; "md", "html" and "pdf" are themselves, anything
// else is "txt". No aliases ("markdown" and "htm" are "txt").
ExportFormat NormalizeExportFormat(std::string_view format);

// ".txt", ".md", ".html" or ".pdf".
std::string_view FileExtension(ExportFormat format);

// The save dialog's filter name, "Plain text (*.txt)" and so on.
std::string_view ExportFilterDescription(ExportFormat format);

// "note id is required" for a note without id (a zero Note).
Result<void> ValidateExportNote(const Note& note);

// The text as a file-name base: the characters that file systems or shells
// treat specially and the control characters become "-", the rest stays; a
// blank result is "note"; at most 80 characters, cut without a second trim.
std::string sanitizeFilenameBase(std::string_view text);

// The sanitized export title followed by the format's extension, the title
// cut further at a character boundary where the name would pass 255 bytes.
std::string SuggestedExportFilename(const Note& note, ExportFormat format);

// Writes the whole export at path, exactly as given: a new file gets mode
// 0600, an existing one is truncated and keeps its mode. Nothing else is
// written beside it. Fails with "write export file: <cause>".
Result<void> WriteExportFile(const std::string& path, std::string_view bytes);

}  // namespace quillmere::notes
