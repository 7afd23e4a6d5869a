#include "notes/export_pdf_linux.hpp"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

#include "base/file.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quillmere::notes {
namespace {

using Clock = std::chrono::steady_clock;

using file::Fd;

// The conversion's folder, removed with everything in it when it goes. Its
// lock, held on a descriptor that no child inherits, tells a later
// conversion whether the process that made it still runs.
class TempFolder {
 public:
  TempFolder(std::string path, Fd lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Fd lock_;
};

std::uint32_t randomNumber() {
  std::uint32_t n = 0;
  if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    n = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
  }
  return n;
}

std::string tempRootOf(std::string root) {
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  return root;
}

int openFolder(const std::string& dir) { return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Removes the folders of conversions whose process has died (killed, say)
// before it could: this user's folders of the prefix whose lock is free.
void sweepAbandonedFolders(const std::string& root) {
  auto entries = file::ListDirectory(root);
  if (!entries) return;
  for (const file::Entry& entry : *entries) {
    if (!entry.name.starts_with(kPdfTempPrefix)) continue;
    const std::string dir = path::Join(root, entry.name);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    const Fd lock(openFolder(dir));
    if (lock.get() < 0 || flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

// A new folder "quillmere-export-<random>" with mode 0700, locked; a name
// that is taken is drawn again, and so is one that a sweep removed before
// the lock was taken.
Result<std::unique_ptr<TempFolder>> makeTempFolder(const std::string& root) {
  std::string dir;
  int err = 0;
  for (int tries = 0; tries < 10000; ++tries) {
    dir = path::Join(root, fmt::format("{}{}", kPdfTempPrefix, randomNumber()));
    if (mkdir(dir.c_str(), 0700) != 0) {
      err = errno;
      if (err != EEXIST) break;
      continue;
    }
    Fd lock(openFolder(dir));
    if (lock.get() < 0) {
      err = errno;
      if (err == ENOENT) continue;
      rmdir(dir.c_str());
      return std::unexpected(ErrnoError("open", dir, err));
    }
    while (flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (fstat(lock.get(), &st) == 0 && st.st_nlink == 0) continue;
    return std::make_unique<TempFolder>(dir, std::move(lock));
  }
  return std::unexpected(ErrnoError("mkdir", dir, err));
}

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// How one browser process ended: no failure, or the text of the start
// failure, the exit status or the kill; and all it wrote.
struct ProcessRun {
  std::optional<std::string> failure;
  std::string output;
};

// Where the sandbox writes its information: the descriptor after the
// standard ones.
constexpr int kSandboxInfoFd = 3;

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

// The process id, outside, of the first process inside the sandbox, from
// the information the sandbox wrote at its start; 0 when there is none.
pid_t sandboxedPid(int infoFd) {
  std::string info;
  while (readAvailable(infoFd, info)) {
  }
  static constexpr std::string_view kKey = "\"child-pid\":";
  const std::size_t at = info.find(kKey);
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::strtol(info.c_str() + at + kKey.size(), nullptr, 10));
}

// Runs the sandbox's argv (no shell) with the environment env alone, with
// empty standard input, its standard output and error into one buffer and
// its information (its --info-fd) on descriptor 3, in a process group of its
// own, for at most limit. Whatever of the group is still running at the end is killed, and
// then the sandbox's first process is waited for, which goes only once
// everything inside has gone, so no helper process outlives the run.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::chrono::milliseconds limit) {
  ProcessRun run;
  const auto deadline = Clock::now() + limit;
  int fds[2];
  int infoFds[2];
  if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(infoFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    run.failure = "pipe: " + ErrnoText(errno);
    return run;
  }
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  Fd infoRead(infoFds[0]);
  Fd infoWrite(infoFds[1]);
  // Only our end waits on nothing: the browser's writes must block as usual.
  fcntl(readEnd.get(), F_SETFL, fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, infoWrite.get(), kSandboxInfoFd);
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
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.reset();
  infoWrite.reset();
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
  // Read before the kill, as long as the first process inside is still
  // there to be found by its id.
  const pid_t inside = sandboxedPid(infoRead.get());
  Fd insideExit(inside > 0 ? pidfdOpen(inside) : -1);
  killpg(pid, SIGKILL);  // the leader is not reaped yet, so the group id is still its own
  if (insideExit.get() >= 0) {
    // The kill reaches it through the sandbox's death signal.
    pollfd gone{insideExit.get(), POLLIN, 0};
    while (poll(&gone, 1, 5000) < 0 && errno == EINTR) {
    }
  }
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
    if (isFile(browser)) return browser;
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

std::vector<std::string> PdfSandboxEnvironment(const std::string& folder) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + folder, "TMPDIR=" + folder};
  if (const char* lang = std::getenv("LANG"); lang != nullptr) env.push_back(std::string("LANG=") + lang);
  return env;
}

std::vector<std::string> PdfSandboxCommand(const PdfConversionOptions& options, const std::string& browser,
                                           const std::string& folder) {
  std::vector<std::string> argv = {options.sandbox, "--unshare-all", "--die-with-parent", "--new-session",
                                   "--cap-drop", "ALL"};
  const auto add = [&argv](std::initializer_list<std::string_view> args) { argv.insert(argv.end(), args.begin(), args.end()); };
  add({"--ro-bind", "/usr", "/usr"});
  // The merged folders are links into /usr; elsewhere they are folders.
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    struct stat st {};
    if (lstat(top, &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(top, ec);
      if (!ec) add({"--symlink", target, top});
    } else if (S_ISDIR(st.st_mode)) {
      add({"--ro-bind", top, top});
    }
  }
  for (const char* system : {"/etc/fonts", "/etc/ld.so.cache", "/etc/alternatives", "/etc/chromium.d",
                             "/var/cache/fontconfig"}) {
    add({"--ro-bind-try", system, system});
  }
  const std::string policy = path::Join(folder, kPdfPolicyFile);
  for (const char* policies : {"/etc/chromium/policies/managed", "/etc/opt/chrome/policies/managed",
                               "/etc/opt/edge/policies/managed", "/etc/brave/policies/managed"}) {
    add({"--ro-bind", policy, path::Join(policies, "quillmere.json")});
  }
  add({"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
  // The browser's own folder, when it is not under /usr (Chrome, Edge and
  // Brave live in /opt); after the empty /tmp, which would hide it there.
  std::error_code ec;
  const std::string real = std::filesystem::canonical(browser, ec);
  if (!ec && !real.starts_with("/usr/")) {
    const std::string own = path::Dir(real);
    add({"--ro-bind", own, own});
  }
  for (const std::string& writable : options.alsoWritable) add({"--bind", writable, writable});
  add({"--bind", folder, folder, "--chdir", folder, "--info-fd", std::to_string(kSandboxInfoFd), "--"});
  return argv;
}

Result<std::string> ConvertHTMLBytesToPDF(std::string_view html, const PdfConversionOptions& options) {
  auto browser = findChromiumBrowserForPDF(options.browsers);
  if (!browser) return std::unexpected(browser.error());

  if (!isFile(options.sandbox)) return Fail(std::string(kNoPdfSandbox));

  const std::string root = tempRootOf(options.tempRoot);
  sweepAbandonedFolders(root);
  auto made = makeTempFolder(root);
  if (!made) return Wrap("create temp dir", made.error());
  const TempFolder& folder = **made;

  const std::string page = folder.path() + "/note.html";
  if (auto written = file::WriteAll(page, html, 0600); !written) return Wrap("write temp html", written.error());
  const std::string policy = path::Join(folder.path(), kPdfPolicyFile);
  if (auto written = file::WriteAll(policy, kPdfBrowserPolicy, 0600); !written) {
    return Wrap("write browser policy", written.error());
  }
  auto url = fileURLFromPath(page);
  if (!url) return std::unexpected(url.error());

  const std::string output = folder.path() + "/note.pdf";
  const std::string profile = folder.path() + "/profile";
  const std::vector<std::string> sandbox = PdfSandboxCommand(options, *browser, folder.path());
  const std::vector<std::string> env = PdfSandboxEnvironment(folder.path());
  std::optional<Error> failed;
  for (std::string_view headless : {"--headless=new", "--headless"}) {
    std::vector<std::string> argv = sandbox;
    std::ranges::move(BrowserPdfCommand(*browser, headless, output, profile, *url), std::back_inserter(argv));
    ProcessRun run = runProcess(argv, env, options.timeLimit);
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
