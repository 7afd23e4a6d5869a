#include "notes/export_pdf_linux.hpp"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/file.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

extern char** environ;

namespace quillmere::notes {
namespace {

using Clock = std::chrono::steady_clock;

using file::Fd;

// The conversion's folder, removed with everything in it when it goes.
class TempFolder {
 public:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::uint32_t randomNumber() {
  std::uint32_t n = 0;
  if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    n = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
  }
  return n;
}

// A new folder "quillmere-export-<random>" with mode 0700; a name that is
// taken is drawn again.
Result<std::string> makeTempFolder(std::string root) {
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string dir;
  int err = 0;
  for (int tries = 0; tries < 10000; ++tries) {
    dir = path::Join(root, fmt::format("{}{}", kPdfTempPrefix, randomNumber()));
    if (mkdir(dir.c_str(), 0700) == 0) return dir;
    err = errno;
    if (err != EEXIST) break;
  }
  return std::unexpected(ErrnoError("mkdir", dir, err));
}

// How one browser process ended: no failure, or the text of the start
// failure, the exit status or the kill; and all it wrote.
struct ProcessRun {
  std::optional<std::string> failure;
  std::string output;
};

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool hasExited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Appends what the pipe holds now; false at its end or on an error.
bool readAvailable(int fd, std::string& out) {
  char buf[16384];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Runs argv (no shell) with empty standard input and its standard output
// and error into one buffer, in a process group of its own, for at most
// limit. Whatever of the group is still running at the end is killed, so
// no helper process outlives the run.
ProcessRun runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProcessRun run;
  const auto deadline = Clock::now() + limit;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    run.failure = "pipe: " + ErrnoText(errno);
    return run;
  }
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  // Only our end waits on nothing: the browser's writes must block as usual.
  fcntl(readEnd.get(), F_SETFL, fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // The group lets the time limit reach the browser's helpers too; the
  // signal settings undo whatever this process blocks or ignores.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.reset();
  if (spawned != 0) {
    run.failure = ErrnoError("start", argv[0], spawned).text();
    return run;
  }

  // Without pidfd (kernels before 5.3) the exit is looked for between
  // short waits on the pipe.
  Fd exitFd(pidfdOpen(pid));
  bool pipeOpen = true;
  bool exited = false;
  bool timedOut = false;
  while (!exited) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    std::array<pollfd, 2> polled{{{pipeOpen ? readEnd.get() : -1, POLLIN, 0}, {exitFd.get(), POLLIN, 0}}};
    const int wait = static_cast<int>(exitFd.get() >= 0 ? left.count() : std::min<long long>(left.count(), 10));
    if (poll(polled.data(), polled.size(), wait) < 0 && errno != EINTR) break;
    if (pipeOpen && polled[0].revents != 0) pipeOpen = readAvailable(readEnd.get(), run.output);
    exited = hasExited(pid);
  }
  killpg(pid, SIGKILL);  // the leader is not reaped yet, so the group id is still its own
  while (pipeOpen && readAvailable(readEnd.get(), run.output)) {
    pollfd more{readEnd.get(), POLLIN, 0};
    if (poll(&more, 1, 0) <= 0) break;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    run.failure = fmt::format("killed after the time limit of {}", limit);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    run.failure = fmt::format("exit status {}", WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    run.failure = fmt::format("signal: {}", text::SimpleLower(strsignal(WTERMSIG(status))));
  }
  return run;
}

}  // namespace

const std::vector<std::string>& DefaultPdfBrowsers() {
  static const std::vector<std::string> browsers = {
      "/usr/bin/google-chrome-stable", "/usr/bin/google-chrome",        "/usr/bin/chromium",
      "/usr/bin/chromium-browser",     "/usr/bin/microsoft-edge-stable", "/usr/bin/microsoft-edge",
      "/usr/bin/brave-browser",        "/snap/bin/chromium",
  };
  return browsers;
}

Result<std::string> findChromiumBrowserForPDF(const std::vector<std::string>& browsers) {
  for (const std::string& browser : browsers) {
    struct stat st {};
    if (stat(browser.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return browser;
  }
  return Fail(std::string(kNoPdfBrowser));
}

Result<std::string> fileURLFromPath(std::string_view filePath) {
  auto absolute = path::Absolute(filePath);
  if (!absolute) return Wrap("absolute html path", absolute.error());
  static constexpr std::string_view kKept = "-_.~$&+,/:;=@";
  std::string url = "file://";
  for (const char ch : *absolute) {
    const auto b = static_cast<unsigned char>(ch);
    const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    if (alnum || kKept.find(ch) != std::string_view::npos) {
      url.push_back(ch);
    } else {
      url += fmt::format("%{:02X}", b);
    }
  }
  return url;
}

std::vector<std::string> BrowserPdfCommand(const std::string& browser, std::string_view headlessSwitch,
                                           const std::string& outputPath, const std::string& profileDir,
                                           const std::string& pageUrl) {
  std::vector<std::string> argv = {
      browser,
      std::string(headlessSwitch),
      "--disable-gpu",
      "--no-first-run",
      "--no-default-browser-check",
      "--no-pdf-header-footer",
      "--print-to-pdf=" + outputPath,
      "--user-data-dir=" + profileDir,
  };
  if (geteuid() == 0) argv.emplace_back("--no-sandbox");
  argv.push_back(pageUrl);
  return argv;
}

Result<std::string> ConvertHTMLBytesToPDF(std::string_view html, const PdfConversionOptions& options) {
  auto browser = findChromiumBrowserForPDF(options.browsers);
  if (!browser) return std::unexpected(browser.error());

  auto dir = makeTempFolder(options.tempRoot);
  if (!dir) return Wrap("create temp dir", dir.error());
  const TempFolder folder(std::move(*dir));

  const std::string page = folder.path() + "/note.html";
  if (auto written = file::WriteAll(page, html, 0600); !written) return Wrap("write temp html", written.error());
  auto url = fileURLFromPath(page);
  if (!url) return std::unexpected(url.error());

  const std::string output = folder.path() + "/note.pdf";
  const std::string profile = folder.path() + "/profile";
  std::optional<Error> failed;
  for (std::string_view headless : {"--headless=new", "--headless"}) {
    ProcessRun run = runProcess(BrowserPdfCommand(*browser, headless, output, profile, *url), options.timeLimit);
    if (!run.failure) {
      failed.reset();
      break;
    }
    failed = Error(fmt::format("browser pdf: {} ({})", *run.failure, text::Trim(run.output)));
    unlink(output.c_str());
  }
  if (failed) return std::unexpected(*failed);

  struct stat st {};
  if (stat(output.c_str(), &st) != 0) return Wrap("read pdf", ErrnoError("stat", output, errno));
  if (static_cast<std::size_t>(st.st_size) < kMinPdfBytes) return Fail("browser pdf: output file is empty");
  auto bytes = file::ReadAll(output);
  if (!bytes) return Wrap("read pdf", bytes.error());
  return bytes;
}

}  // namespace quillmere::notes
