// quillmere-driver: the application without its window, for tests. It builds
// the App as the executable does, with a scripted shell, runs the start-up
// hook, then answers one JSON request per line on standard input with one
// JSON line on standard output:
//
//   {"method": "GetStorageInfo", "args": []}  ->  {"result": ...} or {"error": "..."}
//
// "driver.answerDialogs" (args: one list of texts) queues the answers of the
// next dialogs; "driver.shellLog" returns what the shell was asked so far;
// "driver.pdfBrowsers" (args: one list of paths) replaces the browsers that
// PDF export looks for.
// At the end of input it runs the shut-down hook and exits.

#include <iostream>
#include <string>

#include "../app.hpp"
#include "../bound_methods.hpp"
#include "../internal/base/json.hpp"
#include "scripted_shell.hpp"

namespace {

using quillmere::Result;

struct Request {
  std::string method;
  std::string argsJson = "[]";
};

Result<Request> parseRequest(const std::string& line) {
  simdjson::dom::parser parser;
  auto root = quillmere::json::Parse(parser, line);
  if (!root) return std::unexpected(root.error());
  simdjson::dom::object object;
  if (root->get_object().get(object)) return quillmere::Fail("request must be an object");
  Request request;
  std::string_view method;
  if (object["method"].get_string().get(method)) return quillmere::Fail("request needs a \"method\" text");
  request.method = method;
  simdjson::dom::element args;
  if (!object["args"].get(args) && !args.is_null()) request.argsJson = simdjson::minify(args);
  return request;
}

// The one argument of a driver request that takes a list of texts.
Result<std::vector<std::string>> textList(const Request& request) {
  simdjson::dom::parser parser;
  std::vector<std::string> texts;
  auto args = quillmere::json::Parse(parser, request.argsJson);
  simdjson::dom::element first;
  if (args && !(*args).at(0).get(first) && quillmere::json::ReadValue(first, texts)) return texts;
  return quillmere::Fail(request.method + " takes one list of texts");
}

std::string answer(const Result<std::string>& result) {
  std::string out;
  quillmere::json::Writer w(out);
  w.BeginObject();
  if (result) {
    // JSON has no "no value"; a method without result answers null.
    w.Key("result").Raw(result->empty() ? "null" : *result);
  } else {
    w.Key("error").String(result.error().text());
  }
  w.EndObject();
  return out;
}

}  // namespace

int main() {
  quillmere::app::SaveFlushGate gate;
  quillmere::App app(gate);
  quillmere::BoundMethods methods(app);

  quillmere::shell::Options options;
  options.beforeClose = [&app](quillmere::shell::Context& ctx) { return app.beforeClose(ctx); };
  quillmere::driver::ScriptedShell shell(options);

  app.startup(shell);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = parseRequest(line);
    Result<std::string> result = std::unexpected(quillmere::Error(""));
    if (!request) {
      result = std::unexpected(request.error());
    } else if (request->method == "driver.answerDialogs") {
      auto answers = textList(*request);
      if (answers) shell.QueueDialogAnswers(std::move(*answers));
      result = answers ? Result<std::string>("null") : std::unexpected(answers.error());
    } else if (request->method == "driver.pdfBrowsers") {
      auto browsers = textList(*request);
      if (browsers) {
        quillmere::notes::PdfConversionOptions pdf;
        pdf.browsers = std::move(*browsers);
        app.SetPdfConversion(std::move(pdf));
      }
      result = browsers ? Result<std::string>("null") : std::unexpected(browsers.error());
    } else if (request->method == "driver.shellLog") {
      result = shell.LogJson();
    } else {
      result = methods.Invoke(request->method, std::move(request->argsJson));
    }
    std::cout << answer(result) << '\n' << std::flush;
  }

  // After the shut-down hook no scheduled quit reaches the shell, so the
  // quits it has started are all there is to wait for.
  app.shutdown(shell);
  shell.JoinQuits();
  return 0;
}
