#pragma once

// HTML to PDF through a Chromium-family browser installed on the machine,
// run headless with its print-to-PDF switch. The browser runs inside a
// bubblewrap sandbox, so that whatever the document holds it runs no script,
// reaches no network address, loopback included, reads no file but the
// system's own (its programs, libraries and fonts) and the conversion's, and
// ends when the calling process ends, however that ends. Every conversion
// works in a temporary folder of its own, which is deleted whatever happens
// and, should the process die meanwhile, by the next conversion; it leaves
// no browser process behind. Safe to call from several threads at once;
// blocks the caller while the browser runs.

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
inline constexpr std::string_view kPdfSandbox = "/usr/bin/bwrap";
inline constexpr std::string_view kNoPdfSandbox =
    "pdf export needs bubblewrap (/usr/bin/bwrap) to keep the browser away from the network and the files";

// The browser policy that the sandbox shows at the policy folders of every
// browser of the list: no script runs in the page. (The blink-settings
// switch that would do the same also stops the printing.)
inline constexpr std::string_view kPdfBrowserPolicy = "{\"DefaultJavaScriptSetting\": 2}\n";
inline constexpr std::string_view kPdfPolicyFile = "policy.json";

// The browsers looked for, in order of preference.
const std::vector<std::string>& DefaultPdfBrowsers();

struct PdfConversionOptions {
  std::vector<std::string> browsers = DefaultPdfBrowsers();
  // Per attempt; there are two.
  std::chrono::milliseconds timeLimit = kPdfAttemptTimeLimit;
  // Where the conversion's own folder goes; empty means TMPDIR, else /tmp.
  std::string tempRoot;
  std::string sandbox = std::string(kPdfSandbox);
  // Folders the browser may write besides the conversion's own: for the
  // tests' stand-in browsers, which keep their logs beside themselves.
  std::vector<std::string> alsoWritable;
};

// The PDF file's bytes. Fails with kNoPdfBrowser when no browser is found,
// kNoPdfSandbox when the sandbox program is missing,
// "create temp dir: <cause>", "write temp html: <cause>", "write browser
// policy: <cause>", "absolute html path: <cause>", "browser pdf: <process
// failure> (<output>)" when both attempts fail, "browser pdf: output file is
// empty" for fewer than kMinPdfBytes, or "read pdf: <cause>".
Result<std::string> ConvertHTMLBytesToPDF(std::string_view html, const PdfConversionOptions& options = {});

// The first path of the list that exists, links followed, and is not a
// folder; kNoPdfBrowser otherwise.
Result<std::string> findChromiumBrowserForPDF(const std::vector<std::string>& browsers);

// "file://" and the absolute path, every byte outside the letters, digits
// and -_.~$&+,/:;=@ percent-encoded.
Result<std::string> fileURLFromPath(std::string_view path);

// The browser's command line of one attempt: the browser, the headless
// switch, the print switches, the private profile folder, "--no-sandbox"
// when the process runs as root (the browser refuses to start as root
// otherwise), and the page URL last.
std::vector<std::string> BrowserPdfCommand(const std::string& browser, std::string_view headlessSwitch,
                                           const std::string& outputPath, const std::string& profileDir,
                                           const std::string& pageUrl);

// The sandbox's command line up to its "--", for a browser run that may
// write in folder alone (and options.alsoWritable): new user, process, IPC,
// network, host name and control group name spaces; killed with the thread
// that starts it; a session of its own; no capabilities. It sees /usr and the
// system's links into it, the font configuration and caches, the linker's
// cache, the browser's own folder, and kPdfPolicyFile of folder at the
// browser policy folders, all read-only; an empty /tmp; its own /proc and
// /dev; and folder, read-write. It writes its information (the first
// process inside) on descriptor 3.
std::vector<std::string> PdfSandboxCommand(const PdfConversionOptions& options, const std::string& browser,
                                           const std::string& folder);

// The whole environment ("NAME=value") that the sandbox is started with, and
// so all that exists of one in it, its own first process included: PATH,
// HOME and TMPDIR (folder), and LANG when this process has it, the one
// value taken from this process's environment.
std::vector<std::string> PdfSandboxEnvironment(const std::string& folder);

}  // namespace quillmere::notes
