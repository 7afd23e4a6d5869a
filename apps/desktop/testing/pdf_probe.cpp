/*
 * Test probes for PDFs, a loopback socket and processes. The PDF helpers write the bytes to in.pdf
 * in a fresh TempDir, run pdftotext or pdfimages through the shell with output sent to a file, and
 * read that file back. LoopbackListener accepts and counts connections on a background thread
 * until destruction. The process queries walk /proc, reading stat for state and parent and cmdline
 * for arguments; a zombie counts as not running.
 */
#include "testing/pdf_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "testing/temp_dir.hpp"

namespace quillmere::testing {
namespace {

// Runs the command with the PDF at $pdf and returns what it printed.
std::string withPdf(const std::string& pdf, const std::string& command, bool& ok) {
  TempDir dir;
  WriteFile(dir / "in.pdf", pdf);
  // The path is single-quoted for the shell, and stderr is discarded.
  const std::string run = "pdf='" + dir / "in.pdf" + "'; " + command + " > '" + dir / "out" + "' 2>/dev/null";
  // ok needs a zero exit status; the output file is read either way.
  ok = std::system(run.c_str()) == 0;
  return ReadFile(dir / "out");
}

// The fields of /proc/<pid>/stat after the command name: state, parent.
bool statOf(pid_t pid, char& state, pid_t& parent) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' ends the command name, which may itself hold spaces or parentheses: in "123 (a b)
  // S 1", the state 'S' is two past it and the parent 1 starts four past it.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return false;
  state = stat[close + 2];
  parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
  return true;
}

std::vector<pid_t> allProcesses() {
  std::vector<pid_t> pids;
  std::error_code ec;
  // With ec, an unreadable /proc yields an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Only all-digit names are process directories.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return pids;
}

}  // namespace

std::string PdfText(const std::string& pdf) {
  bool ok = false;
  std::string text = withPdf(pdf, "pdftotext -enc UTF-8 \"$pdf\" -", ok);
  return ok ? text : "";
}

std::vector<std::string> PdfPictureSizes(const std::string& pdf) {
  bool ok = false;
  const std::string list = withPdf(pdf, "pdfimages -list \"$pdf\"", ok);
  // A failed run gives one "unreadable" entry, so it differs from a PDF without pictures.
  if (!ok) return {"unreadable"};
  // After two header lines, one line a picture: page, number, type, width,
  // height and more.
  std::vector<std::string> sizes;
  std::istringstream lines(list);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    std::istringstream fields(line);
    std::string page, number, type, width, height;
    // Rows whose type column is not "image" are skipped.
    if (n >= 2 && fields >> page >> number >> type >> width >> height && type == "image") {
      sizes.push_back(width + "x" + height);
    }
  }
  return sizes;
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // Port 0 from the zeroed address lets the system choose; getsockname reads the chosen port back.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    throw std::runtime_error("cannot listen on the loopback address");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms poll timeout bounds how long the destructor waits for the thread to notice
      // stop_.
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      connections_.fetch_add(1);
      // Connections are only counted and closed at once; nothing is read.
      close(client);
    }
  });
}

LoopbackListener::~LoopbackListener() {
  // The thread is joined before the socket closes, so it never polls a closed descriptor.
  stop_.store(true);
  thread_.join();
  close(fd_);
}

std::string LoopbackListener::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<pid_t> ProcessesWithArgument(std::string_view argument) {
  std::vector<pid_t> found;
  for (const pid_t pid : allProcesses()) {
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', '\n');
    // Wrapping both sides in line feeds matches whole arguments only, so "--x" does not match
    // "--xy".
    if (("\n" + cmdline).find("\n" + std::string(argument) + "\n") != std::string::npos && IsRunning(pid)) {
      found.push_back(pid);
    }
  }
  return found;
}

std::vector<pid_t> Descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const pid_t pid : allProcesses()) {
    char state = 0;
    pid_t parent = 0;
    // Zombies are left out of the parent-to-children map.
    if (statOf(pid, state, parent) && state != 'Z') children.emplace(parent, pid);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> open = {root};
  // Depth-first walk from root over the map; root itself is not in the result.
  while (!open.empty()) {
    const pid_t pid = open.back();
    open.pop_back();
    for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
      found.push_back(it->second);
      open.push_back(it->second);
    }
  }
  return found;
}

bool IsRunning(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return statOf(pid, state, parent) && state != 'Z';
}

}  // namespace quillmere::testing
