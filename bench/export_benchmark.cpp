// Times the plain-text, Markdown and HTML export documents of generated
// editor documents of 100 KB, 1 MB and 10 MB, flat and with every list
// nested 50 deep, each against BodyPlainText of the same body in the same
// run. Prints the figures and the ratios with their targets; exits with
// status 1 when a target is missed. On the two smaller sizes it also times
// the HTML body rendered the literal way, every node decoded again from its
// own JSON text, for comparison.
//
//   export_benchmark [--skip-literal]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/timing.hpp"
#include "notes/export_body.hpp"
#include "notes/export_html_context.hpp"
#include "notes/plaintext.hpp"
#include "testing/editor_documents.hpp"
#include "testing/literal_export.hpp"

namespace quillmere::bench {
namespace {

// Every image resolves to the same small picture: the benchmark times the
// document, not the reading of files.
Result<std::string> images(std::string_view) { return std::string("data:image/png;base64,iVBORw0KGgoAAAANSUhEUg=="); }

struct Case {
  std::string label;
  std::size_t size;
  int listDepth;
};

struct Figures {
  Case c;
  std::size_t bodyBytes = 0;
  std::size_t txtBytes = 0, mdBytes = 0, htmlBytes = 0;
  double plain = 0, txt = 0, md = 0, html = 0;
  double literal = 0;  // 0 when not measured
};

Figures measure(const Case& c, bool withLiteral) {
  std::mt19937_64 rng(c.size + static_cast<std::size_t>(c.listDepth));
  testing::DocumentShape shape;
  shape.targetBytes = c.size;
  shape.listDepth = c.listDepth;
  notes::Note note;
  note.id = "n";
  note.title = "Quarterly planning & notes";
  note.noteDate = "2026-12-11T09:30:00Z";
  note.participants = {"Anna Kovács", "Ben Smith"};
  note.body = testing::GeneratedDocument(rng, shape);

  Figures f;
  f.c = c;
  f.bodyBytes = note.body.size();
  const int reps = c.size >= 10'000'000 ? 5 : c.size >= 1'000'000 ? 11 : 31;
  std::vector<double> plain, txt, md, html;
  std::uint64_t sink = 0;
  // One warm-up round, then the four interleaved, so each sees the same
  // state of the caches.
  for (int rep = -1; rep < reps; ++rep) {
    const double p = millisecondsOf([&] { sink += notes::BodyPlainText(note.body).size(); });
    const double t = millisecondsOf([&] { f.txtBytes = notes::buildExportTXT(note).size(); });
    const double m = millisecondsOf([&] { f.mdBytes = notes::buildExportMD(note).size(); });
    const double h = millisecondsOf([&] { f.htmlBytes = notes::buildExportHTML(note, images).size(); });
    if (rep < 0) continue;
    plain.push_back(p);
    txt.push_back(t);
    md.push_back(m);
    html.push_back(h);
  }
  if (sink == 0) std::fputs("no plain text\n", stderr);
  f.plain = median(plain);
  f.txt = median(txt);
  f.md = median(md);
  f.html = median(html);
  if (withLiteral && c.size < 10'000'000) {
    f.literal = millisecondsOf([&] { sink += testing::LiteralBodyHTML(note.body, images)->size(); });
  }
  return f;
}

struct Target {
  std::string name;
  double ratio;
  double limit;
  bool pass() const { return ratio <= limit; }
};

}  // namespace
}  // namespace quillmere::bench

int main(int argc, char** argv) {
  using namespace quillmere::bench;
  const bool literal = !(argc > 1 && std::string_view(argv[1]) == "--skip-literal");

  const std::vector<Case> cases = {
      {"flat", 100'000, 0},      {"flat", 1'000'000, 0},      {"flat", 10'000'000, 0},
      {"nested 50", 100'000, 50}, {"nested 50", 1'000'000, 50}, {"nested 50", 10'000'000, 50},
  };
  std::vector<Figures> all;
  fmt::print("{:<10} {:>9} | {:>9} {:>9} {:>9} {:>9} | {:>6} {:>6} {:>6} | {:>8} {:>8} {:>8}{}\n", "body", "MB",
             "plain ms", "TXT ms", "MD ms", "HTML ms", "TXT/p", "MD/p", "HTML/p", "TXT MB", "MD MB", "HTML MB",
             literal ? " | literal HTML ms (x one decode)" : "");
  for (const Case& c : cases) {
    const Figures f = measure(c, literal);
    all.push_back(f);
    fmt::print("{:<10} {:>9.2f} | {:>9.2f} {:>9.2f} {:>9.2f} {:>9.2f} | {:>6.2f} {:>6.2f} {:>6.2f} | {:>8.2f} {:>8.2f} {:>8.2f}",
               f.c.label, f.bodyBytes / 1e6, f.plain, f.txt, f.md, f.html, f.txt / f.plain, f.md / f.plain,
               f.html / f.plain, f.txtBytes / 1e6, f.mdBytes / 1e6, f.htmlBytes / 1e6);
    if (f.literal > 0) fmt::print(" | {:.1f} (x{:.0f})", f.literal, f.literal / f.html);
    fmt::print("\n");
    std::fflush(stdout);
  }

  std::vector<Target> targets;
  for (const Figures& f : all) {
    const std::string body = fmt::format("{} {} MB", f.c.label, f.c.size / 1e6);
    targets.push_back({fmt::format("TXT / plain text, {}", body), f.txt / f.plain, 3});
    targets.push_back({fmt::format("MD / plain text, {}", body), f.md / f.plain, 3});
    targets.push_back({fmt::format("HTML / plain text, {}", body), f.html / f.plain, 3});
  }
  for (const std::string_view label : {"flat", "nested 50"}) {
    const Figures* one = nullptr;
    const Figures* ten = nullptr;
    for (const Figures& f : all) {
      if (f.c.label != label) continue;
      if (f.c.size == 1'000'000) one = &f;
      if (f.c.size == 10'000'000) ten = &f;
    }
    targets.push_back({fmt::format("TXT 10 MB / 1 MB, {}", label), ten->txt / one->txt, 12});
    targets.push_back({fmt::format("MD 10 MB / 1 MB, {}", label), ten->md / one->md, 12});
    targets.push_back({fmt::format("HTML 10 MB / 1 MB, {}", label), ten->html / one->html, 12});
  }

  fmt::print("\n{:<40} {:>7} {:>7}  {}\n", "target", "ratio", "limit", "result");
  bool pass = true;
  for (const Target& t : targets) {
    fmt::print("{:<40} {:>7.2f} {:>7}  {}\n", t.name, t.ratio, fmt::format("<= {}", t.limit), t.pass() ? "PASS" : "FAIL");
    pass = pass && t.pass();
  }
  return pass ? 0 : 1;
}
