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

class Store;

// Refuses an export target before anything is rendered: a path holding a
// NUL byte; a FIFO, a socket or a device ("<path>: not a regular file");
// and one of the program's own files ("<path>: is one of the program's own
// files"): the store's "notes.db" with its "-wal", "-shm" and "-journal"
// files and the settings file, named by their path (after every link) also
// where they do not exist yet, every file in the store's image folder, and
// any of them named through a symbolic or hard link. Fails with "write
// export file: <cause>".
Result<void> CheckExportTarget(const Store& store, const std::string& path);

// Checks the target as CheckExportTarget does, then writes the whole export
// at path, exactly as given: a new file gets mode 0600, an existing one is
// truncated and keeps its mode. An own file that took the path after the
// check is refused on the opened file, before it is truncated. Nothing else
// is written beside it. Fails with "write export file: <cause>".
Result<void> WriteExportFile(const Store& store, const std::string& path, std::string_view bytes);

}  // namespace quillmere::notes
