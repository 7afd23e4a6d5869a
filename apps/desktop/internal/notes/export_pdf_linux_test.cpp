/*
 * Tests the HTML-to-PDF conversion end to end: the browser search, the file URL encoding, the
 * exact browser command line, the retry with the second headless switch, every failure's message
 * and the removal of conversion folders. Most tests run a shell script as the browser; it logs
 * each call's arguments in a .calls file beside itself, and options() lets the sandbox write
 * there. Each test then checks the logged calls, the number of runs, the error text, and that the
 * temp root holds no conversion folder afterwards. The last two tests need a Chromium-family
 * browser installed and fail without one.
 */
#include "notes/export_pdf_linux.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "base/base64.hpp"
#include "testing/pdf_probe.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using namespace std::chrono_literals;
using testing::ErrorText;

// For browsers that end on their own: a loaded machine must not reach it.
constexpr auto kPatient = std::chrono::milliseconds(20s);

// A shell script standing in for the browser. Before its body runs, $out
// holds the --print-to-pdf path and $mode the headless switch; every run
// appends its arguments as one line to <script>.calls.
class FakeBrowser {
 public:
  // bin_ is declared before path_, so it is built first and path_ can be made from it.
  explicit FakeBrowser(const std::string& body, mode_t mode = 0700) : path_(bin_ / "browser") {
    // Each run appends its arguments, each followed by "|", then a newline, so one run makes one
    // line of .calls. mode is the first argument, the headless switch, and out is taken from
    // whichever argument starts with --print-to-pdf=.
    testing::WriteFile(path_,
                       "#!/bin/sh\n"
                       "mode=$1\n"
                       "for a; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
                       "printf '%s|' \"$@\" >> \"$0.calls\"; echo >> \"$0.calls\"\n" +
                           body);
    // A mode without execute bits, such as 0600, lets the sandbox find the file but not run it, as
    // in the "not executable" case.
    chmod(path_.c_str(), mode);
  }

  const std::string& path() const { return path_; }
  // The conversion's options for this browser; it may write beside itself.
  PdfConversionOptions options(const std::string& root, std::chrono::milliseconds limit = kPatient) const {
    // alsoWritable opens the script's own folder to the sandbox so the .calls log can be written;
    // the sandbox program stays the default.
    return {.browsers = {path_}, .timeLimit = limit, .tempRoot = root, .alsoWritable = {bin_.path()}};
  }
  // Empty when the script never ran, which the set-up failures check.
  std::string calls() const { return testing::Exists(path_ + ".calls") ? testing::ReadFile(path_ + ".calls") : ""; }
  // Counts newlines, one per run as long as no argument holds a newline.
  int runs() const {
    const std::string c = calls();
    return static_cast<int>(std::count(c.begin(), c.end(), '\n'));
  }

 private:
  testing::TempDir bin_;
  std::string path_;
};

// Writes a file big enough for a PDF: a line with the modes of the folder
// and the page, the page, and a line of 64 zeros.
constexpr std::string_view kWritesPdf =
    "dir=$(dirname \"$out\")\n"
    "{ echo \"%PDF-fake $(stat -c %a \"$dir\") $(stat -c %a \"$dir/note.html\")\"; cat \"$dir/note.html\";"
    " printf '%064d\\n' 0; } > \"$out\"\n";
// The padding line that kWritesPdf ends with: 65 bytes alone, so the output never falls under
// kMinPdfBytes.
const std::string kPdfPadding = std::string(64, '0') + "\n";

// The conversion's own folders left in root.
std::vector<std::string> leftovers(const std::string& root) {
  // Every entry of root is listed, not only conversion folders, so stray names show up too.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root)) names.push_back(entry.path().filename());
  return names;
}

// A missing path, a folder and a dangling link are skipped, a link to a file is taken as itself,
// and an empty list or a list of only skipped entries gives kNoPdfBrowser.
TEST(PdfBrowserSearchTest, TakesTheFirstFileThatExists) {
  testing::TempDir dir;
  testing::WriteFile(dir / "chrome", "");
  testing::WriteFile(dir / "brave", "");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "brave", dir / "link");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  const struct {
    std::vector<std::string> list;
    std::string found;
  } cases[] = {
      {{dir / "chrome", dir / "brave"}, dir / "chrome"},
      {{dir / "missing", dir / "folder", dir / "brave"}, dir / "brave"},
      {{dir / "dangling", dir / "link"}, dir / "link"},
      {{dir / "missing", dir / "folder", dir / "dangling"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    auto found = findChromiumBrowserForPDF(c.list);
    if (c.found.empty()) {
      EXPECT_EQ(kNoPdfBrowser, ErrorText(found)) << c.list.size();
    } else {
      EXPECT_EQ(c.found, found.value_or("")) << c.found;
    }
  }
  // The default list has eight entries, from the stable Chrome in /usr/bin to the Chromium snap.
  EXPECT_EQ(8u, DefaultPdfBrowsers().size());
  EXPECT_EQ("/usr/bin/google-chrome-stable", DefaultPdfBrowsers().front());
  EXPECT_EQ("/snap/bin/chromium", DefaultPdfBrowsers().back());
}

TEST(PdfFileUrlTest, EncodesEveryByteButTheSafeOnes) {
  // The space becomes %20, each é its two UTF-8 bytes %C3%A9, and #, ? and % are encoded, while
  // the listed safe bytes and "/" stay as they are.
  EXPECT_EQ("file:///tmp/a%20b/%C3%A9t%C3%A9%23%3F%25/x-_.~$&+,:;=@.html",
            fileURLFromPath("/tmp/a b/été#?%/x-_.~$&+,:;=@.html").value_or(""));
  // A relative path is made absolute against the current folder and "." and ".." are removed, so
  // ./sub/../note.html gives <cwd>/note.html even though sub does not exist.
  EXPECT_EQ("file://" + std::filesystem::current_path().string() + "/note.html",
            fileURLFromPath("./sub/../note.html").value_or(""));
}

TEST(PdfConversionTest, PrintsThePageWithTheFirstModeAndCleansUp) {
  testing::TempDir tmp;
  const std::string root = tmp / "temp dir é";  // the URL encodes it, the output path does not
  std::filesystem::create_directory(root);
  // Standard input is empty, and standard output blocks as a program expects.
  FakeBrowser browser{"[ -z \"$(cat)\" ] || exit 8\n"
                      "flags=$(awk '/^flags/ {print $2}' /proc/$$/fdinfo/1)\n"
                      "[ $((0$flags & 04000)) -eq 0 ] || exit 9\n" +
                      std::string(kWritesPdf)};
  const std::string html = "<!doctype html><p>Árvíztűrő Καλημέρα</p>\n";

  PdfConversionOptions options = browser.options(root);
  // The missing first entry is skipped and the script is found second.
  options.browsers.insert(options.browsers.begin(), "/nonexistent/chrome");
  auto pdf = ConvertHTMLBytesToPDF(html, options);
  ASSERT_TRUE(pdf) << pdf.error().text();
  // The folder shows mode 700 and the page 600 inside the sandbox, and the bytes are returned as
  // the script wrote them: header line, page, padding.
  EXPECT_EQ("%PDF-fake 700 600\n" + html + kPdfPadding, *pdf);
  EXPECT_TRUE(leftovers(root).empty());

  // Captures the conversion folder's name from the --print-to-pdf argument so the whole expected
  // command line can be rebuilt.
  const std::regex line(R"(([^|]*/)(quillmere-export-\d+)/note\.pdf\|)");
  std::smatch m;
  const std::string calls = browser.calls();
  ASSERT_TRUE(std::regex_search(calls, m, line)) << calls;
  const std::string folder = root + "/" + std::string(m[2]);
  std::string expected = "--headless=new|--disable-gpu|--no-first-run|--no-default-browser-check|"
                         "--no-pdf-header-footer|--print-to-pdf=" + folder + "/note.pdf|--user-data-dir=" +
                         folder + "/profile|";
  // Matches the header's rule: only a root process adds --no-sandbox, just before the URL.
  if (geteuid() == 0) expected += "--no-sandbox|";
  expected += fileURLFromPath(folder + "/note.html").value() + "|\n";
  EXPECT_EQ(expected, calls);
  // The URL encodes the root's space and é, while the print and profile paths above stay raw.
  EXPECT_NE(std::string::npos, expected.find("temp%20dir%20%C3%A9/quillmere-export-")) << expected;
}

// Each case sets the script's body, the expected error as a regular expression (empty for
// success), how many runs happen, and the file mode and time limit.
TEST(PdfConversionTest, EveryFailureIsReportedAndLeavesNothingBehind) {
  const struct {
    std::string name;
    std::string body;
    std::string error;  // a regular expression
    int runs;
    mode_t mode = 0700;
    std::chrono::milliseconds limit = kPatient;
  } cases[] = {
      {"first mode fails, second prints",
       "if [ \"$mode\" = --headless=new ]; then echo partial > \"$out\"; exit 1; fi\n"
       "[ -e \"$out\" ] && exit 7\n" + std::string(kWritesPdf),
       "", 2},
      {"fails in both modes", "echo \"  failed in $mode\" >&2; echo out; exit 3\n",
       R"(browser pdf: exit status 3 \(failed in --headless\nout\))", 2},
      {"silent failure", "exit 1\n", R"(browser pdf: exit status 1 \(\))", 2},
      {"ten bytes", "printf 0123456789 > \"$out\"\n", "browser pdf: output file is empty", 1},
      {"writes nothing", "",
       R"(read pdf: stat .*/quillmere-export-\d+/note\.pdf: no such file or directory)", 1},
      // The sandbox tells a signal as a status.
      {"killed by a signal", "kill -TERM $$\n", R"(browser pdf: exit status 143 \(\))", 2},
      // The helper sleeps for a time that marks it among the processes.
      {"hangs with a helper", "sleep 30.4375 & echo waiting; sleep 30\n",
       R"(browser pdf: killed after the time limit of 1500ms \((waiting)?\))", 2, 0700, 1500ms},
      {"not executable", "", R"(browser pdf: exit status 1 \(bwrap: execvp .*/browser: Permission denied\))", 0,
       0600},
  };
  // The first case proves partial output of a failed first attempt is removed: the second run
  // exits 7 if the file still exists. In "fails in both modes" the message comes from the second
  // attempt, whose $mode is --headless, and shows stderr and stdout with the leading spaces gone.
  // An output that is too short or missing fails after one run with no retry. The signal case
  // expects 143, which is 128 plus SIGTERM's 15. With 0600 the script never runs, and the error is
  // bwrap's own execvp message with status 1.
  for (const auto& c : cases) {
    testing::TempDir root;
    FakeBrowser browser(c.body, c.mode);
    // A fresh root and script per case keep runs and leftovers from mixing between cases.
    auto pdf = ConvertHTMLBytesToPDF("<p>x</p>", browser.options(root.path(), c.limit));
    const std::string error = ErrorText(pdf);
    EXPECT_TRUE(std::regex_match(error, std::regex(c.error))) << c.name << ": " << error;
    EXPECT_EQ(c.runs, browser.runs()) << c.name;
    EXPECT_TRUE(leftovers(root.path()).empty()) << c.name;
    // The helper would sleep on for 30 s.
    EXPECT_EQ(std::vector<pid_t>{}, testing::ProcessesWithArgument("30.4375")) << c.name;
  }
}

// Three set-up failures, each before the browser starts: an empty list, a sandbox path that does
// not exist, and a temp root that does not exist, reported with mkdir's cause.
TEST(PdfConversionTest, FailsBeforeStartingWhenNothingCanBeSetUp) {
  testing::TempDir root;
  FakeBrowser browser{std::string(kWritesPdf)};
  const PdfConversionOptions noBrowser{.browsers = {}, .timeLimit = kPatient, .tempRoot = root.path(), .alsoWritable = {}};
  EXPECT_EQ(kNoPdfBrowser, ErrorText(ConvertHTMLBytesToPDF("<p>x</p>", noBrowser)));
  PdfConversionOptions noSandbox = browser.options(root.path());
  noSandbox.sandbox = root / "bwrap";
  EXPECT_EQ(kNoPdfSandbox, ErrorText(ConvertHTMLBytesToPDF("<p>x</p>", noSandbox)));
  const std::string error = ErrorText(ConvertHTMLBytesToPDF("<p>x</p>", browser.options(root / "missing")));
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(create temp dir: mkdir .*/missing/quillmere-export-\d+: )"
                                                  R"(no such file or directory)")))
      << error;
  EXPECT_EQ(0, browser.runs());
  EXPECT_TRUE(leftovers(root.path()).empty());
}

// Only quillmere-export-1 should go, with its files: -2 is locked, -3 is a file, -4 is a link
// whose target must keep its file, and "other" lacks the prefix.
TEST(PdfConversionTest, FoldersOfConversionsWhoseProcessDiedAreRemovedByTheNext) {
  testing::TempDir root;
  testing::TempDir elsewhere;
  testing::WriteFile(elsewhere / "kept", "x");
  const std::string dead = root / "quillmere-export-1";
  const std::string live = root / "quillmere-export-2";
  std::filesystem::create_directories(dead + "/profile");
  testing::WriteFile(dead + "/note.html", "<p>private</p>");
  std::filesystem::create_directory(live);
  const int lock = open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, flock(lock, LOCK_EX));  // as a running conversion holds it
  testing::WriteFile(root / "quillmere-export-3", "a file");
  std::filesystem::create_directory_symlink(elsewhere.path(), root / "quillmere-export-4");
  testing::WriteFile(root / "other", "");

  FakeBrowser browser{std::string(kWritesPdf)};
  // The cleanup happens as part of an ordinary conversion; nothing else is called.
  ASSERT_TRUE(ConvertHTMLBytesToPDF("<p>x</p>", browser.options(root.path())));
  std::vector<std::string> left = leftovers(root.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"other", "quillmere-export-2", "quillmere-export-3", "quillmere-export-4"}),
            left);
  EXPECT_TRUE(testing::Exists(elsewhere / "kept"));
  close(lock);
}

// With an empty tempRoot the conversion folder must be made under TMPDIR; the script saves its
// output path to show where.
TEST(PdfConversionTest, DefaultRootIsTmpdir) {
  FakeBrowser browser("echo \"$out\" > \"$0.out\"\n" + std::string(kWritesPdf));
  testing::TempDir root;
  testing::ScopedEnv tmpdir("TMPDIR", root.path());
  ASSERT_TRUE(ConvertHTMLBytesToPDF("<p>x</p>", browser.options("")));
  // find returning 0 means the output path starts with the TMPDIR folder's conversion prefix.
  EXPECT_EQ(0u, testing::ReadFile(browser.path() + ".out").find(root.path() + "/quillmere-export-"));
  EXPECT_TRUE(leftovers(root.path()).empty());
}

// The installed browser on a page with accented Latin and Greek text and an
// embedded picture.
TEST(PdfConversionTest, RealBrowserPrintsTextAndPicture) {
  // Fails, with a hint at the install script, when no default browser exists.
  auto browser = findChromiumBrowserForPDF(DefaultPdfBrowsers());
  ASSERT_TRUE(browser) << "scripts/install-deps.sh installs chromium";
  testing::TempDir root;
  const std::string html =
      "<!doctype html><html lang=\"hu\"><head><meta charset=\"utf-8\"><title>t</title></head><body>"
      "<h1>Árvíztűrő tükörfúrógép</h1><p>Καλημέρα κόσμε</p>"
      "<img alt=\"dot\" width=\"40\" height=\"40\" src=\"data:image/png;base64," + std::string(testing::kSmallPngBase64) + "\">"
      "</body></html>\n";
  auto pdf = ConvertHTMLBytesToPDF(html, {.browsers = DefaultPdfBrowsers(), .timeLimit = kPdfAttemptTimeLimit, .tempRoot = root.path(), .alsoWritable = {}});
  ASSERT_TRUE(pdf) << pdf.error().text();
  EXPECT_TRUE(pdf->starts_with("%PDF-"));
  EXPECT_TRUE(leftovers(root.path()).empty());

  const std::string text = testing::PdfText(*pdf);
  EXPECT_NE(std::string::npos, text.find("Árvíztűrő tükörfúrógép")) << text;
  EXPECT_NE(std::string::npos, text.find("Καλημέρα κόσμε")) << text;
  // Exactly one picture, reported as 4x4 whatever its 40 by 40 display size.
  EXPECT_EQ(std::vector<std::string>{"4x4"}, testing::PdfPictureSizes(*pdf));
}

// The installed browser on a page that tries everything a page can: its
// text and its own picture print, and nothing else happens.
TEST(PdfConversionTest, RealBrowserRunsNoScriptReachesNoAddressAndReadsNoOtherFile) {
  // The page tries stylesheets, an import, background images, a script, fetch, pictures over IPv4
  // and IPv6 loopback, local files and /proc/self/environ; only VISIBLE-TEXT and the data picture
  // may reach the PDF.
  testing::TempDir root;
  testing::TempDir files;
  testing::WriteFile(files / "secret.txt", "SENTINEL-FILE-TEXT");
  testing::WriteFile(files / "secret.png", base64::Decode(testing::kOddPngBase64).value());
  // Would show up only if the browser read this process's environment, which the sandbox does not
  // pass on.
  const testing::ScopedEnv env("QUILLMERE_TEST_SENTINEL", "SENTINEL-ENVIRONMENT");
  const testing::LoopbackListener listener;
  const std::string dot = "data:image/png;base64," + std::string(testing::kSmallPngBase64);
  const std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<link rel=\"stylesheet\" href=\"" + listener.url("/sheet.css") + "\">"
      "<style>@import url(" + listener.url("/import.css") + "); h1 { background: url(" + listener.url("/h1") + ") }"
      "</style></head><body onload=\"document.body.append('SENTINEL-ONLOAD')\">"
      "<h1>VISIBLE-TEXT</h1>"
      "<script>document.write('SENTINEL-SCRIPT'); fetch('" + listener.url("/fetch") + "');</script>"
      "<p style=\"background-image:url(" + listener.url("/style") + ")\">styled</p>"
      "<img width=\"40\" height=\"40\" src=\"" + listener.url("/picture.png") + "\">"
      "<img width=\"40\" height=\"40\" src=\"http://[::1]:" + std::to_string(listener.port()) + "/v6.png\">"
      "<iframe src=\"file://" + files / "secret.txt" + "\"></iframe>"
      "<img src=\"file://" + files / "secret.png" + "\">"
      "<iframe src=\"file:///proc/self/environ\"></iframe>"
      "<img width=\"40\" height=\"40\" src=\"" + dot + "\">"
      "</body></html>\n";
  auto pdf = ConvertHTMLBytesToPDF(html, {.browsers = DefaultPdfBrowsers(), .timeLimit = kPdfAttemptTimeLimit, .tempRoot = root.path(), .alsoWritable = {}});
  ASSERT_TRUE(pdf) << pdf.error().text();
  const std::string text = testing::PdfText(*pdf);
  EXPECT_NE(std::string::npos, text.find("VISIBLE-TEXT")) << text;
  // No sentinel of any source may appear: script, onload, file or environment.
  EXPECT_EQ(std::string::npos, text.find("SENTINEL")) << text;
  // The page's own picture, and no other but the icons of what failed.
  const std::vector<std::string> pictures = testing::PdfPictureSizes(*pdf);
  // Only the data picture prints once; none of the loopback or file pictures is loaded.
  EXPECT_EQ(1, std::ranges::count(pictures, "4x4"));
  EXPECT_EQ(0, std::ranges::count(pictures, "23x17"));
  // No request of the page, on any of its URLs, reached the loopback listener.
  EXPECT_EQ(0, listener.connections());
  EXPECT_TRUE(leftovers(root.path()).empty());
}

}  // namespace
}  // namespace quillmere::notes
