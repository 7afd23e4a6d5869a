#pragma once

// HTML to PDF through a Chromium-family browser installed on the machine,
// run headless with its print-to-PDF switch. Every conversion works in a
// temporary folder of its own, which is deleted whatever happens, and
// leaves no browser process behind. Safe to call from several threads at
// once; blocks the caller while the browser runs.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quillmere::notes {

inline constexpr std::string_view kNoPdfBrowser =
    "pdf export needs Google Chrome, Chromium, Edge, or Brave (none found in /usr/bin or /snap/bin)";
inline constexpr auto kPdfAttemptTimeLimit = std::chrono::seconds(45);
inline constexpr std::size_t kMinPdfBytes = 64;
inline constexpr std::string_view kPdfTempPrefix = "quillmere-export-";

// The browsers looked for, in order of preference.
const std::vector<std::string>& DefaultPdfBrowsers();

struct PdfConversionOptions {
  std::vector<std::string> browsers = DefaultPdfBrowsers();
  // Per attempt; there are two.
  std::chrono::milliseconds timeLimit = kPdfAttemptTimeLimit;
  // Where the conversion's own folder goes; empty means TMPDIR, else /tmp.
  std::string tempRoot;
};

// The PDF file's bytes. Fails with kNoPdfBrowser when no browser is found,
// "create temp dir: <cause>", "write temp html: <cause>", "absolute html
// path: <cause>", "browser pdf: <process failure> (<output>)" when both
// attempts fail, "browser pdf: output file is empty" for fewer than
// kMinPdfBytes, or "read pdf: <cause>".
Result<std::string> ConvertHTMLBytesToPDF(std::string_view html, const PdfConversionOptions& options = {});

// The first path of the list that exists, links followed, and is not a
// folder; kNoPdfBrowser otherwise.
Result<std::string> findChromiumBrowserForPDF(const std::vector<std::string>& browsers);

// "file://" and the absolute path, every byte outside the letters, digits
// and -_.~$&+,/:;=@ percent-encoded.
Result<std::string> fileURLFromPath(std::string_view path);

// The whole command line of one attempt: the browser, the headless switch,
// the print switches, the private profile folder, "--no-sandbox" when the
// process runs as root (the browser refuses to start as root otherwise),
// and the page URL last.
std::vector<std::string> BrowserPdfCommand(const std::string& browser, std::string_view headlessSwitch,
                                           const std::string& outputPath, const std::string& profileDir,
                                           const std::string& pageUrl);

}  // namespace quillmere::notes
