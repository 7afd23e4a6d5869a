// Times PDF export of a one-page and a fifty-page note against the bare
// browser run that prints the same HTML file with the same switches in the
// same sandbox, the two taking turns. Prints the figures and the ratios with
// their target, and for comparison the browser's run without the sandbox;
// exits with status 1 when a ratio is above it.
//
//   pdf_benchmark [ROUNDS]     (default: 7)
//
// The store and the bare runs' folders live under TMPDIR (else /tmp) and
// are removed afterwards.

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "bench/timing.hpp"
#include "notes/export.hpp"
#include "notes/export_format.hpp"
#include "notes/export_html_context.hpp"
#include "notes/export_pdf_linux.hpp"
#include "notes/store.hpp"
#include "testing/editor_documents.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace quillmere::bench {
namespace {

constexpr double kLimit = 1.2;

[[noreturn]] void die(std::string_view step, const Error& error) {
  fmt::print(stderr, "{}: {}\n", step, error.text());
  std::exit(2);
}

int pageCount(const std::string& pdf, const std::string& dir) {
  const std::string path = dir + "/count.pdf";
  if (auto written = file::WriteAll(path, pdf, 0600); !written) die("page count", written.error());
  FILE* info = popen(("pdfinfo '" + path + "'").c_str(), "r");
  int pages = 0;
  char line[512];
  while (info != nullptr && std::fgets(line, sizeof line, info) != nullptr) std::sscanf(line, "Pages: %d", &pages);
  if (info != nullptr) pclose(info);
  return pages;
}

// The browser alone, in its sandbox or (for the sandbox's own cost) without
// one: the page and policy files written beforehand, a fresh profile folder,
// the first attempt's switches, output thrown away. Milliseconds.
double bareRun(const std::string& browser, const std::string& html, std::size_t& pdfBytes, bool sandboxed = true) {
  testing::TempDir dir;
  const std::string page = dir / "note.html";
  if (auto written = file::WriteAll(page, html, 0600); !written) die("bare run", written.error());
  if (auto written = file::WriteAll(dir / std::string(notes::kPdfPolicyFile), notes::kPdfBrowserPolicy, 0600);
      !written) {
    die("bare run", written.error());
  }
  std::vector<std::string> argv;
  std::vector<std::string> env;  // the sandbox's; without it, this process's
  if (sandboxed) {
    argv = notes::PdfSandboxCommand({}, browser, dir.path());
    env = notes::PdfSandboxEnvironment(dir.path());
  }
  std::ranges::move(notes::BrowserPdfCommand(browser, "--headless=new", dir / "note.pdf", dir / "profile",
                                             *notes::fileURLFromPath(page)),
                    std::back_inserter(argv));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 3, "/dev/null", O_WRONLY, 0);  // the sandbox's information

  int status = 0;
  const double ms = millisecondsOf([&] {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), sandboxed ? envp.data() : environ) != 0) {
      die("bare run", Error("cannot start " + argv[0]));
    }
    waitpid(pid, &status, 0);
  });
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("bare run", Error("the browser failed"));
  pdfBytes = std::filesystem::file_size(dir / "note.pdf");
  return ms;
}

struct Figures {
  std::string name;
  int pages = 0;
  std::size_t htmlBytes = 0;
  std::size_t pdfBytes = 0;
  double bare = 0;
  double exported = 0;
  double unsandboxed = 0;
};

}  // namespace
}  // namespace quillmere::bench

int main(int argc, char** argv) {
  using namespace quillmere;
  using namespace quillmere::bench;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  auto browser = notes::findChromiumBrowserForPDF(notes::DefaultPdfBrowsers());
  if (!browser) die("browser", browser.error());
  testing::TempDir data;
  auto store = notes::Store::Open(data.path());
  if (!store) die("open store", store.error());

  std::vector<Figures> results;
  std::mt19937_64 rng(13);
  // Body sizes that print on one page and on about fifty.
  const std::pair<const char*, std::size_t> sizes[] = {{"one page", 1500}, {"fifty pages", 440000}};
  for (const auto& [name, bodyBytes] : sizes) {
    auto created = (*store)->Create();
    if (!created) die("create note", created.error());
    if (auto saved = (*store)->SaveTitle(created->id, name); !saved) die("save title", saved.error());
    const std::string body = testing::GeneratedDocument(rng, {.targetBytes = bodyBytes});
    if (auto saved = (*store)->SaveBody(created->id, body); !saved) die("save body", saved.error());
    auto note = (*store)->Get(created->id);
    if (!note) die("get note", note.error());
    const std::string html = notes::buildExportHTML(*note, notes::storeImageResolver(**store, note->id));

    Figures f{name};
    f.htmlBytes = html.size();
    std::vector<double> bare;
    std::vector<double> exported;
    std::vector<double> unsandboxed;
    fmt::print("{}: {} rounds...\n", name, rounds);
    for (int r = -1; r < rounds; ++r) {  // round -1 warms the disk cache
      const double b = bareRun(*browser, html, f.pdfBytes);
      std::size_t ignored = 0;
      const double u = bareRun(*browser, html, ignored, false);
      Result<std::string> pdf = std::string();
      const double e = millisecondsOf([&] { pdf = (*store)->BuildExportBytes(*note, notes::ExportFormat::kPdf, {}); });
      if (!pdf) die("export", pdf.error());
      if (r < 0) {
        f.pages = pageCount(*pdf, data.path());
        continue;
      }
      bare.push_back(b);
      exported.push_back(e);
      unsandboxed.push_back(u);
    }
    f.bare = median(bare);
    f.exported = median(exported);
    f.unsandboxed = median(unsandboxed);
    results.push_back(f);
  }

  fmt::print("\n{:<12} {:>6} {:>10} {:>10} {:>14} {:>14} {:>8} {:>22}\n", "note", "pages", "HTML KB", "PDF KB",
             "bare run ms", "export ms", "ratio", "run without sandbox ms");
  bool pass = true;
  for (const auto& f : results) {
    const double ratio = f.exported / f.bare;
    fmt::print("{:<12} {:>6} {:>10.1f} {:>10.1f} {:>14.0f} {:>14.0f} {:>8.2f} {:>22.0f}\n", f.name, f.pages,
               f.htmlBytes / 1024.0, f.pdfBytes / 1024.0, f.bare, f.exported, ratio, f.unsandboxed);
    pass = pass && ratio <= kLimit;
  }
  fmt::print("\n{:<40} {:>9}  {}\n", "target", "limit", "result");
  for (const auto& f : results) {
    fmt::print("{:<40} {:>9}  {}\n", "PDF export / bare run, " + f.name, fmt::format("<= {}", kLimit),
               f.exported / f.bare <= kLimit ? "PASS" : "FAIL");
  }
  return pass ? 0 : 1;
}
