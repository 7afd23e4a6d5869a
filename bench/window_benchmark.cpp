// Times the real window under a virtual X display of its own, as a person
// uses it: keys and clicks go in through XTest, and the screen is read every
// few milliseconds to see when they show. On generated stores (made once per
// run) it measures, side by side in one run:
//
// - start to the first row: the process started until the first row of the
//   list shows, over the empty store's first paint, against the bare read of
//   the same rows;
// - key to paint while typing at a person's pace (keys 120 ms apart, a
//   700 ms pause after every ten) in a 3 KB note, with 1,000 and with
//   100,000 notes in the store;
// - Ctrl+Q right after a key, to the process's exit;
// - in a note of 5 MB: single keys, against the same page with the body's
//   saver detached, and the 20th of 20 keys 50 ms apart;
// - the web process's resident memory with the list of 100,000 notes shown,
//   over the empty store's, against the size of the list's answer;
// - with --candidate, the other builds of the answers' transport on the
//   large store: first row, typing and memory.
//
//   window_benchmark --app PATH [--detached PATH] [--candidate NAME=PATH ...]
//                    [--rounds N] [--shots DIR] [--smoke] [--big-note] [--memory]
//   window_benchmark --make-home DIR N KB   (only makes a home folder: N notes and one of KB)
//
// --smoke makes small stores and a few keys, checks only that everything
// runs, and sets no targets. --big-note runs only the 5 MB note, with the
// saver and detached. --memory measures only the memory of the list (the
// empty and the large store, started and left alone). Exits with status 1
// when a target is missed.

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "bench/generated_store.hpp"
#include "bench/timing.hpp"
#include "driver/scripted_shell.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"
#include "testing/editor_documents.hpp"
#include "testing/temp_dir.hpp"
#include "testing/virtual_display.hpp"

// Last: Xlib's macros (Bool, None, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

extern char** environ;

namespace quillmere::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Thrown to give up; the stack unwinds, so the application and the display
// started here are ended.
struct Failure {
  std::string what;
};

[[noreturn]] void die(std::string_view what) { throw Failure{std::string(what)}; }

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// ---- Stores ----

constexpr std::string_view kBenchTitle = "Bench note";

// A data folder as the application finds it under HOME, filled with n
// generated notes and, newest of all so that it is the first row, one note
// with a body of about bodyBytes.
struct Home {
  fs::path home;
  std::size_t notes = 0;
  double bareReadMs = 0;
  std::size_t answerBytes = 0;
  std::size_t bodyBytes = 0;  // of the note on top
};

Home makeHome(const fs::path& root, std::string_view name, std::size_t n, std::size_t bodyBytes) {
  Home h;
  h.home = root / name;
  const fs::path data = h.home / ".config" / "quillmere";
  fs::create_directories(data);
  fs::create_directories(h.home / ".config" / "gtk-3.0");
  // A blinking caret would change the screen with no key.
  std::ofstream(h.home / ".config" / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
  if (n == 0 && bodyBytes == 0) return h;

  auto store = notes::Store::Open(data.string());
  if (!store) die("open store: " + store.error().text());
  sqlite::Pool db((*store)->DatabasePath());
  auto stats = fill(db, n);
  if (!stats) die("fill: " + stats.error().text());
  h.notes = stats->listed;
  if (bodyBytes > 0) {
    std::mt19937_64 rng(0xBE7C4);
    const std::string body =
        testing::GeneratedDocument(rng, {.targetBytes = bodyBytes, .language = &testing::Languages()[0]});
    h.bodyBytes = body.size();
    auto added = db.Write([&](sqlite::Connection& conn) {
      return conn.Run("insert note",
                      "INSERT INTO notes (id, created_at, updated_at, title, body, note_date) VALUES (?, ?, ?, ?, ?, ?)",
                      std::string("b0000000-0000-4000-8000-000000000001"), std::string("2030-01-01T00:00:00Z"),
                      std::string("2030-01-01T00:00:00Z"), std::string(kBenchTitle), body,
                      std::string("2030-01-01T00:00:00Z"));
    });
    if (!added) die("insert the bench note: " + added.error().text());
    h.notes += 1;
  }
  std::vector<double> bare;
  for (int i = 0; i < 3; ++i) {
    std::uint64_t checksum = 0;
    bare.push_back(millisecondsOf([&] {
      if (auto rows = bareListRead(db, checksum); !rows) die("bare read: " + rows.error().text());
    }));
  }
  h.bareReadMs = median(bare);

  // The list's answer as the window gets it.
  app::SaveFlushGate gate;
  App app(gate);
  driver::ScriptedShell shell{shell::Options{}};
  app.startup(shell);
  if (auto opened = app.SetDataDirectory(data.string()); !opened) die("open: " + opened.error().text());
  BoundMethods methods(app);
  auto answer = methods.Invoke("ListNotes", R"(["all",""])");
  if (!answer) die("ListNotes: " + answer.error().text());
  h.answerBytes = answer->size();
  return h;
}

// ---- The display ----

class VirtualScreen {
 public:
  VirtualScreen() {
    if (display_.name().empty()) die("cannot start Xvfb");
    x_ = XOpenDisplay(display_.name().c_str());
    if (x_ == nullptr) die("cannot open the display " + display_.name());
    root_ = DefaultRootWindow(x_);
    // Windows come and go while the tree is walked; such errors are expected.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~VirtualScreen() {
    for (auto& [size, shared] : images_) {
      XShmDetach(x_, &shared.info);
      XDestroyImage(shared.image);
      shmdt(shared.info.shmaddr);
    }
    XCloseDisplay(x_);
  }

  const std::string& name() const { return display_.name(); }

  // The screen's pixels in a rectangle, as the X server holds them. Read
  // through shared memory, so a read every millisecond or two costs the
  // server little.
  std::vector<std::uint32_t> Grab(int x, int y, int w, int h) {
    XImage* image = shmImage(w, h);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!XShmGetImage(x_, root_, image, x, y, AllPlanes)) return {};
    for (int row = 0; row < h; ++row) {
      std::memcpy(pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w),
                  image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line, static_cast<std::size_t>(w) * 4);
    }
    return pixels;
  }

  void SaveShot(const fs::path& file) {
    auto pixels = Grab(0, 0, 1280, 1024);
    std::ofstream out(file, std::ios::binary);
    out << "P6\n1280 1024\n255\n";
    for (std::uint32_t p : pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }

  void Click(int x, int y) {
    XTestFakeMotionEvent(x_, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
  }

  void Key(KeySym sym, bool ctrl = false) {
    const KeyCode control = XKeysymToKeycode(x_, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(x_, sym);
    if (ctrl) XTestFakeKeyEvent(x_, control, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(x_, control, False, CurrentTime);
    XFlush(x_);
  }

  // The top-left corner of the visible top-level window of that name.
  std::optional<std::pair<int, int>> FindWindow(std::string_view title) { return find(root_, title); }

 private:
  std::optional<std::pair<int, int>> find(Window w, std::string_view title) {
    char* name = nullptr;
    if (XFetchName(x_, w, &name) != 0 && name != nullptr) {
      const bool match = title == name;
      XFree(name);
      XWindowAttributes attributes;
      if (match && XGetWindowAttributes(x_, w, &attributes) != 0 && attributes.map_state == IsViewable) {
        int x = 0;
        int y = 0;
        Window child;
        XTranslateCoordinates(x_, w, root_, 0, 0, &x, &y, &child);
        return std::pair{x, y};
      }
    }
    Window rootReturn;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x_, w, &rootReturn, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (unsigned i = 0; i < count && !found; ++i) found = find(children[i], title);
    if (children != nullptr) XFree(children);
    return found;
  }

  // One shared image per size asked for.
  XImage* shmImage(int w, int h) {
    auto& slot = images_[{w, h}];
    if (slot.image != nullptr) return slot.image;
    const int screen = DefaultScreen(x_);
    slot.image = XShmCreateImage(x_, DefaultVisual(x_, screen), static_cast<unsigned>(DefaultDepth(x_, screen)), ZPixmap,
                                 nullptr, &slot.info, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (slot.image == nullptr) die("XShmCreateImage failed");
    slot.info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(slot.image->bytes_per_line) * static_cast<std::size_t>(h),
                             IPC_CREAT | 0600);
    slot.info.shmaddr = slot.image->data = static_cast<char*>(shmat(slot.info.shmid, nullptr, 0));
    slot.info.readOnly = False;
    if (!XShmAttach(x_, &slot.info)) die("XShmAttach failed");
    XSync(x_, False);
    shmctl(slot.info.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    return slot.image;
  }

  struct Shared {
    XImage* image = nullptr;
    XShmSegmentInfo info{};
  };
  std::map<std::pair<int, int>, Shared> images_;
  testing::VirtualDisplay display_;
  ::Display* x_ = nullptr;
  Window root_ = 0;
};

bool uniform(const std::vector<std::uint32_t>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return (p & 0xFFFFFF) == (pixels[0] & 0xFFFFFF); });
}

// ---- The application ----

// Where things are on the page, in its own coordinates (1024 x 743, below
// the window's menu bar).
constexpr int kPageTop = 25;
struct Rect {
  int x, y, w, h;
};
constexpr Rect kPage{0, 40, 1024, 700};
constexpr Rect kFirstRow{20, 225, 280, 40};
constexpr Rect kNoteColumn{330, 60, 680, 670};

class Session {
 public:
  Session(VirtualScreen& display, const std::string& app, const Home& home) : display_(display) {
    const std::string homeVar = "HOME=" + home.home.string();
    const std::string displayVar = "DISPLAY=" + display.name();
    std::vector<std::string> env = {homeVar, "XDG_CONFIG_HOME=", displayVar, "NO_AT_BRIDGE=1"};
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view v(*e);
      if (!v.starts_with("HOME=") && !v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("DISPLAY=")) env.emplace_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = app;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    started_ = Clock::now();
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) die("cannot start " + app);
    posix_spawn_file_actions_destroy(&actions);
  }

  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Milliseconds from the start until the rectangle of the page is no
  // longer of one colour.
  double WaitUntilShown(Rect r, std::chrono::milliseconds limit = 60s) {
    while (msSince(started_) < static_cast<double>(limit.count())) {
      if (!origin_) origin_ = display_.FindWindow("quillmere");
      if (origin_) {
        auto pixels = grab(r);
        if (!pixels.empty() && !uniform(pixels)) return msSince(started_);
      }
      std::this_thread::sleep_for(2ms);
    }
    die("the window did not show what was waited for");
  }

  std::vector<std::uint32_t> grab(Rect r) {
    return display_.Grab(origin_->first + r.x, origin_->second + kPageTop + r.y, r.w, r.h);
  }

  void Click(int x, int y) { display_.Click(origin_->first + x, origin_->second + kPageTop + y); }

  // Waits until the rectangle changes, at most limit.
  void WaitForChange(Rect r, std::chrono::milliseconds limit = 120s) {
    const auto began = Clock::now();
    const auto before = grab(r);
    while (Clock::now() - began < limit) {
      std::this_thread::sleep_for(5ms);
      if (grab(r) != before) return;
    }
    die("the window did not change where it was waited for");
  }

  // Waits until the rectangle has not changed for quiet, at most limit.
  void WaitForStill(Rect r, std::chrono::milliseconds quiet, std::chrono::milliseconds limit = 120s) {
    const auto began = Clock::now();
    auto last = grab(r);
    auto stillSince = Clock::now();
    while (Clock::now() - began < limit) {
      std::this_thread::sleep_for(20ms);
      auto now = grab(r);
      if (now != last) {
        last = std::move(now);
        stillSince = Clock::now();
      } else if (Clock::now() - stillSince >= quiet) {
        return;
      }
    }
  }

  // Opens the first row's note in the edit view with the caret at the end of
  // its body.
  void EditFirstNote(const fs::path& shots, std::string_view name) {
    Click(160, 245);
    WaitForChange(kNoteColumn);
    WaitForStill(kNoteColumn, 1000ms);
    Click(372, 26);  // Edit
    WaitForChange(kNoteColumn);
    WaitForStill(kNoteColumn, 1500ms);
    Click(670, 330);  // into the body
    std::this_thread::sleep_for(200ms);
    display_.Key(XK_End, true);
    WaitForStill(kNoteColumn, 1500ms);
    if (!shots.empty()) display_.SaveShot(shots / fmt::format("{}-editing.ppm", name));
  }

  // Sends the keys at the given moments (ms from now) and returns, for each,
  // the milliseconds until the note column next changed. A change counts
  // for every key sent before it; a key that shows nothing within limit
  // counts as limit.
  // finalPaint, when given, receives the milliseconds from the last key to
  // the last change of the column, once it has been still for a second and
  // the web process has stopped working: a page busy for over a second
  // (keys still queued behind the write of the body) would else end the
  // watch before the last key shows.
  std::vector<double> TypeAndWatch(const std::vector<double>& at, double limit = 5000, double* finalPaint = nullptr) {
    std::vector<double> latency(at.size(), -1);
    std::vector<Clock::time_point> sent(at.size());
    const auto began = Clock::now();
    std::size_t next = 0;
    std::size_t unresolved = 0;
    auto last = grab(kNoteColumn);
    while (unresolved < at.size()) {
      if (next < at.size() && msSince(began) >= at[next]) {
        sent[next] = Clock::now();
        display_.Key(next % 7 == 6 ? XK_space : XK_x);
        ++next;
        continue;
      }
      const auto grabbed = Clock::now();
      auto now = grab(kNoteColumn);
      if (now != last) {
        last = std::move(now);
        for (std::size_t k = unresolved; k < next; ++k) {
          if (sent[k] <= grabbed) latency[k] = std::chrono::duration<double, std::milli>(Clock::now() - sent[k]).count();
        }
      }
      while (unresolved < next && latency[unresolved] >= 0) ++unresolved;
      if (unresolved < next && std::chrono::duration<double, std::milli>(Clock::now() - sent[unresolved]).count() > limit) {
        latency[unresolved++] = limit;
      }
      std::this_thread::sleep_for(1ms);
    }
    if (finalPaint != nullptr) {
      auto lastChange = Clock::now();
      double cpu = WebProcessCpuMs();
      auto cpuAt = Clock::now();
      bool working = true;
      while ((msSince(lastChange) < 1000 || working) && msSince(sent.back()) < limit) {
        auto now = grab(kNoteColumn);
        if (now != last) {
          last = std::move(now);
          lastChange = Clock::now();
        }
        // Working: over a tenth of a processor in the last quarter second.
        if (msSince(cpuAt) >= 250) {
          const double used = WebProcessCpuMs();
          working = used - cpu > 0.1 * msSince(cpuAt);
          cpu = used;
          cpuAt = Clock::now();
        }
        std::this_thread::sleep_for(1ms);
      }
      *finalPaint = std::max(latency.back(), std::chrono::duration<double, std::milli>(lastChange - sent.back()).count());
    }
    return latency;
  }

  // Ctrl+Q: milliseconds until the process has exited, at most limit.
  double QuitMs(double limit = 20000) {
    const auto sent = Clock::now();
    display_.Key(XK_q, true);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (msSince(sent) > limit) die("the application did not exit after Ctrl+Q");
      std::this_thread::sleep_for(1ms);
    }
    pid_ = 0;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  }

  // Processor time the web process of this application has used, in milliseconds.
  double WebProcessCpuMs() const {
    double total = 0;
    forEachWebProcess([&](const fs::path& proc) {
      std::ifstream stat(proc / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      unsigned long user = 0;
      unsigned long system = 0;
      if (close != std::string::npos &&
          std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) == 2) {
        total += static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
      }
    });
    return total;
  }

  // Resident memory of the web process that belongs to this application, in bytes.
  std::size_t WebProcessRss() const {
    std::size_t total = 0;
    forEachWebProcess([&](const fs::path& proc) {
      std::ifstream status(proc / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) total += std::stoull(line.substr(6)) * 1024;
      }
    });
    return total;
  }

 private:
  template <typename F>
  void forEachWebProcess(F&& f) const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream comm(entry.path() / "comm");
      std::string command;
      std::getline(comm, command);
      if (command.rfind("WebKitWebProces", 0) != 0 || !descendsFromUs(std::stoi(name))) continue;
      f(entry.path());
    }
  }

  bool descendsFromUs(int pid) const {
    for (int hops = 0; hops < 8 && pid > 1; ++hops) {
      if (pid == pid_) return true;
      std::ifstream stat(fmt::format("/proc/{}/stat", pid));
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      if (close == std::string::npos) return false;
      int parent = 0;
      if (std::sscanf(text.c_str() + close + 2, "%*c %d", &parent) != 1) return false;
      pid = parent;
    }
    return false;
  }

  VirtualScreen& display_;
  pid_t pid_ = 0;
  Clock::time_point started_;
  std::optional<std::pair<int, int>> origin_;
};

// Keys 120 ms apart, a 700 ms pause after every ten.
std::vector<double> personsPace(int keys) {
  std::vector<double> at;
  double t = 0;
  for (int i = 0; i < keys; ++i) {
    at.push_back(t);
    t += (i % 10 == 9) ? 700 : 120;
  }
  return at;
}

std::vector<double> evenly(int keys, double apart) {
  std::vector<double> at;
  for (int i = 0; i < keys; ++i) at.push_back(i * apart);
  return at;
}

// ---- Runs ----

struct Typing {
  std::vector<double> keys;  // key to paint, ms
  std::vector<double> quits;
  std::vector<double> firstRows;
  std::vector<std::size_t> rss;
};

double medianRss(const Typing& t) {
  std::vector<double> rss;
  for (auto r : t.rss) rss.push_back(static_cast<double>(r));
  return median(rss);
}

// Start, first row, typing at a person's pace, one key and Ctrl+Q; rounds
// times. With no keys, only the start.
Typing typingRuns(VirtualScreen& display, const std::string& app, const Home& home, int rounds, int keys,
                  const fs::path& shots, std::string_view name) {
  Typing t;
  for (int round = 0; round < rounds; ++round) {
    Session s(display, app, home);
    t.firstRows.push_back(s.WaitUntilShown(home.notes == 0 ? kPage : kFirstRow));
    // The start's own loads settle first, and the memory they no longer
    // use has had a few seconds to go back.
    s.WaitForStill(kPage, 1500ms);
    std::this_thread::sleep_for(5s);
    t.rss.push_back(s.WebProcessRss());
    if (!shots.empty() && round == 0) display.SaveShot(shots / fmt::format("{}-started.ppm", name));
    if (home.notes == 0 || keys == 0) {
      t.quits.push_back(s.QuitMs());
      continue;
    }
    s.EditFirstNote(round == 0 ? shots : fs::path(), name);
    auto latencies = s.TypeAndWatch(personsPace(keys));
    t.keys.insert(t.keys.end(), latencies.begin(), latencies.end());
    s.WaitForStill(kNoteColumn, 1500ms);
    if (!shots.empty() && round == 0) display.SaveShot(shots / fmt::format("{}-typed.ppm", name));
    // One key, and Ctrl+Q right after it.
    s.TypeAndWatch({0});
    t.quits.push_back(s.QuitMs());
  }
  return t;
}

struct BigNote {
  std::vector<double> single;  // key to paint, keys 1.5 s apart
  std::vector<double> quick;   // the 20th of 20 keys 50 ms apart to the last paint, per round
};

// One start of the application: single keys, then 20 quick keys.
BigNote bigNoteRound(VirtualScreen& display, const std::string& app, const Home& home, int singles, const fs::path& shots,
                     std::string_view name) {
  BigNote b;
  Session s(display, app, home);
  s.WaitUntilShown(kFirstRow);
  s.WaitForStill(kPage, 1500ms);
  s.EditFirstNote(shots, name);
  for (int i = 0; i < singles; ++i) {
    auto one = s.TypeAndWatch({0});
    b.single.push_back(one[0]);
    std::this_thread::sleep_for(1500ms);
  }
  s.WaitForStill(kNoteColumn, 1000ms);
  double finalPaint = 0;
  (void)s.TypeAndWatch(evenly(20, 50), 60000, &finalPaint);
  b.quick.push_back(finalPaint);
  s.WaitForStill(kNoteColumn, 1000ms);
  // Not measured: the close writes the 5 MB body after the keys still queued.
  (void)s.QuitMs(120000);
  return b;
}

std::string figures(const std::vector<double>& v) {
  if (v.empty()) return "—";
  return fmt::format("{:.0f} / {:.0f} / {:.0f}", percentile(v, 0.5), percentile(v, 0.9), *std::max_element(v.begin(), v.end()));
}

int failures = 0;

void target(std::string_view what, double value, double limit, bool smoke) {
  const bool pass = value <= limit;
  if (!pass && !smoke) ++failures;
  fmt::print("| {} | {:.2f} | ≤ {:.2f} | {} |\n", what, value, limit, smoke ? "(smoke)" : pass ? "PASS" : "FAIL");
}

// The 5 MB note with the saver and, when given, detached; its figures and targets.
struct BigNoteFigures {
  BigNote big;
  std::optional<BigNote> detached;

  void Print() const {
    fmt::print("\n5 MB note: single keys {} ; the 20th of 20 quick keys: {}\n", figures(big.single), figures(big.quick));
    if (detached) {
      fmt::print("5 MB note, saver detached: single keys {} ; the 20th of 20 quick keys: {}\n", figures(detached->single),
                 figures(detached->quick));
    }
  }
  void Targets(bool smoke) const {
    if (detached) target("5 MB note, a key / saver detached", median(big.single) / median(detached->single), 1.2, smoke);
    target("5 MB note, the 20th of 20 quick keys / 1 s", median(big.quick) / 1000, 1, smoke);
  }
};

BigNoteFigures bigNoteFigures(VirtualScreen& display, const std::string& app, const std::string& detached, const Home& home,
                              int rounds, bool smoke, const fs::path& shots) {
  fmt::print("the 5 MB note, with the saver and detached...\n");
  std::fflush(stdout);
  const int singles = smoke ? 2 : 8;
  // The two builds take turns, so that a change in the machine's load falls on both.
  BigNoteFigures f;
  if (!detached.empty()) f.detached.emplace();
  auto add = [](BigNote& to, const BigNote& from) {
    to.single.insert(to.single.end(), from.single.begin(), from.single.end());
    to.quick.insert(to.quick.end(), from.quick.begin(), from.quick.end());
  };
  for (int round = 0; round < rounds; ++round) {
    const fs::path roundShots = round == 0 ? shots : fs::path();
    add(f.big, bigNoteRound(display, app, home, singles, roundShots, "big"));
    if (f.detached) add(*f.detached, bigNoteRound(display, detached, home, singles, roundShots, "big-detached"));
  }
  return f;
}

}  // namespace
}  // namespace quillmere::bench

int run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const quillmere::bench::Failure& failure) {
    fmt::print(stderr, "window_benchmark: {}\n", failure.what);
    return 2;
  }
}

int run(int argc, char** argv) {
  using namespace quillmere::bench;
  std::string app;
  std::string detached;
  std::vector<std::pair<std::string, std::string>> candidates;
  int rounds = 3;
  bool smoke = false;
  bool bigNoteOnly = false;
  bool memoryOnly = false;
  fs::path shots;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) die(fmt::format("{} takes a value", a));
      return std::string(argv[++i]);
    };
    if (a == "--app") app = value();
    else if (a == "--detached") detached = value();
    else if (a == "--rounds") rounds = std::stoi(value());
    else if (a == "--shots") shots = value();
    else if (a == "--smoke") smoke = true;
    else if (a == "--big-note") bigNoteOnly = true;
    else if (a == "--memory") memoryOnly = true;
    else if (a == "--make-home") {
      // Only the home folder of a store of n notes, kept, for a look by hand.
      const fs::path dir = value();
      const std::size_t n = std::stoul(value());
      const std::size_t kb = std::stoul(value());
      const Home h = makeHome(dir, "home", n, kb * 1024);
      fmt::print("{}: {} notes, the top one {} bytes; run with HOME={} XDG_CONFIG_HOME=\n", h.home.string(), h.notes,
                 h.bodyBytes, h.home.string());
      return 0;
    }
    else if (a == "--candidate") {
      const std::string c = value();
      const auto eq = c.find('=');
      if (eq == std::string::npos) die("--candidate takes NAME=PATH");
      candidates.emplace_back(c.substr(0, eq), c.substr(eq + 1));
    } else {
      die(fmt::format("unknown argument {}", a));
    }
  }
  if (app.empty()) die("--app is needed");
  if (smoke) rounds = 1;
  if (!shots.empty()) fs::create_directories(shots);

  quillmere::testing::TempDir root;
  const std::size_t small = smoke ? 20 : 1000;
  const std::size_t bigNoteBytes = smoke ? 64 * 1024 : 5 * 1024 * 1024;
  if (bigNoteOnly) {
    const Home bigHome = makeHome(root.path(), "big", small, bigNoteBytes);
    fmt::print("the large note: {:.1f} MB\n", static_cast<double>(bigHome.bodyBytes) / 1e6);
    VirtualScreen display;
    const BigNoteFigures big = bigNoteFigures(display, app, detached, bigHome, rounds, smoke, shots);
    fmt::print("\nmilliseconds, median of {} rounds (median / p90 / max)\n", rounds);
    big.Print();
    fmt::print("\n| target | ratio | limit | result |\n|---|---:|---:|---|\n");
    big.Targets(smoke);
    return failures == 0 ? 0 : 1;
  }
  const std::size_t large = smoke ? 200 : 100000;
  fmt::print("generating the stores ({} and {} notes)...\n", small, large);
  std::fflush(stdout);
  const Home empty = makeHome(root.path(), "empty", 0, 0);
  const Home largeHome = makeHome(root.path(), "large", large, 3 * 1024);
  fmt::print("bare read of the rows: {:.0f} ms for {} notes; the list's answer: {:.1f} MB\n", largeHome.bareReadMs,
             largeHome.notes, static_cast<double>(largeHome.answerBytes) / 1e6);
  // The web process's memory with the large store's list shown, over the
  // empty store's, per byte of the list's answer.
  auto listMemory = [&](const Typing& withList, const Typing& without) {
    return (medianRss(withList) - medianRss(without)) / static_cast<double>(largeHome.answerBytes);
  };
  if (memoryOnly) {
    VirtualScreen display;
    fmt::print("starting with the empty and the large store...\n");
    std::fflush(stdout);
    const Typing e = typingRuns(display, app, empty, rounds, 0, shots, "empty");
    const Typing l = typingRuns(display, app, largeHome, rounds, 0, shots, "large");
    fmt::print("\nweb process RSS, median of {} rounds: empty {:.0f} MB, {} notes {:.0f} MB (first row {:.0f} ms)\n",
               rounds, medianRss(e) / 1e6, largeHome.notes, medianRss(l) / 1e6, median(l.firstRows));
    for (const auto& [name, path] : candidates) {
      const Typing c = typingRuns(display, path, largeHome, rounds, 0, shots, name);
      fmt::print("{}: {} notes {:.0f} MB, the list / its answer {:.2f} (first row {:.0f} ms)\n", name, largeHome.notes,
                 medianRss(c) / 1e6, listMemory(c, e), median(c.firstRows));
    }
    fmt::print("\n");
    fmt::print("| target | ratio | limit | result |\n|---|---:|---:|---|\n");
    target("web process memory of the list / its answer", listMemory(l, e), 1.5, smoke);
    return failures == 0 ? 0 : 1;
  }
  const Home smallHome = makeHome(root.path(), "small", small, 3 * 1024);
  const Home bigHome = makeHome(root.path(), "big", small, bigNoteBytes);
  fmt::print("the large note: {:.1f} MB\n", static_cast<double>(bigHome.bodyBytes) / 1e6);

  VirtualScreen display;
  const int keys = smoke ? 10 : 60;
  fmt::print("typing in the empty, the small and the large store...\n");
  std::fflush(stdout);
  const Typing e = typingRuns(display, app, empty, rounds, keys, shots, "empty");
  const Typing s = typingRuns(display, app, smallHome, rounds, keys, shots, "small");
  const Typing l = typingRuns(display, app, largeHome, rounds, keys, shots, "large");
  const BigNoteFigures big = bigNoteFigures(display, app, detached, bigHome, rounds, smoke, shots);

  const double emptyPaint = median(e.firstRows);
  fmt::print("\nmilliseconds, median of {} rounds (key to paint: median / p90 / max over all keys)\n\n", rounds);
  fmt::print("| store | first paint or row | key to paint | Ctrl+Q after a key | web process RSS |\n|---|---:|---:|---:|---:|\n");
  auto row = [&](std::string_view name, const Typing& t) {
    fmt::print("| {} | {:.0f} | {} | {:.0f} | {:.0f} MB |\n", name, median(t.firstRows), t.keys.empty() ? "—" : figures(t.keys),
               median(t.quits), medianRss(t) / 1e6);
  };
  row("empty", e);
  row(fmt::format("{} notes", smallHome.notes), s);
  row(fmt::format("{} notes", largeHome.notes), l);
  big.Print();

  std::map<std::string, Typing> others;
  for (const auto& [name, path] : candidates) {
    fmt::print("candidate {}...\n", name);
    std::fflush(stdout);
    others.emplace(name, typingRuns(display, path, largeHome, rounds, keys, shots, name));
  }
  if (!others.empty()) {
    fmt::print("\nThe answers' transport on the large store:\n\n| build | first row | key to paint | web process RSS over the empty store's / answer |\n|---|---:|---:|---:|\n");
    auto candidateRow = [&](std::string_view name, const Typing& t) {
      fmt::print("| {} | {:.0f} | {} | {:.2f} |\n", name, median(t.firstRows), figures(t.keys), listMemory(t, e));
    };
    candidateRow("kept", l);
    for (const auto& [name, t] : others) candidateRow(name, t);
  }

  fmt::print("\n| target | ratio | limit | result |\n|---|---:|---:|---|\n");
  target("key to paint p90, large store / small store", percentile(l.keys, 0.9) / percentile(s.keys, 0.9), 2, smoke);
  target("slowest key in the large store / 500 ms", *std::max_element(l.keys.begin(), l.keys.end()) / 500, 1, smoke);
  target("first row over the empty store's first paint / bare read", (median(l.firstRows) - emptyPaint) / largeHome.bareReadMs,
         1.5, smoke);
  target("Ctrl+Q after a key, large store / small store", median(l.quits) / median(s.quits), 2, smoke);
  big.Targets(smoke);
  target("web process memory of the list / its answer", listMemory(l, e), 1.5, smoke);
  return failures == 0 ? 0 : 1;
}
