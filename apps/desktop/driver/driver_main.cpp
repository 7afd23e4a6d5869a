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
// PDF export looks for; "driver.concurrently" (args: one list of requests)
// runs every request of the list on a thread of its own, all at once, as the
// window's workers do, and answers {"result": [the answers, in the list's
// order]}.
//
// At the end of input it runs the shut-down hook and exits.
//
// The close handshake's wait and the scheduled quit's delay are the
// application's unless given, in milliseconds:
//
//   quillmere-driver [--save-flush-wait MS] [--scheduled-quit-delay MS]

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "driver/scripted_shell.hpp"

namespace {

using quillmere::Result;

struct Request {
  std::string method;
  std::string argsJson = "[]";
};

Result<Request> readRequest(simdjson::dom::element root) {
  simdjson::dom::object object;
  if (root.get_object().get(object)) return quillmere::Fail("request must be an object");
  Request request;
  std::string_view method;
  if (object["method"].get_string().get(method)) return quillmere::Fail("request needs a \"method\" text");
  request.method = method;
  simdjson::dom::element args;
  if (!object["args"].get(args) && !args.is_null()) request.argsJson = simdjson::minify(args);
  return request;
}

Result<Request> parseRequest(const std::string& line) {
  simdjson::dom::parser parser;
  auto root = quillmere::json::Parse(parser, line);
  if (!root) return std::unexpected(root.error());
  return readRequest(*root);
}

// Writes the answer line of a result to out; a result's text goes out as it
// is, not copied into the line (a list's is tens of megabytes).
void writeAnswer(std::ostream& out, const Result<std::string>& result) {
  if (result) {
    // JSON has no "no value"; a method without result answers null.
    out << R"({"result":)" << (result->empty() ? std::string_view("null") : std::string_view(*result)) << '}';
    return;
  }
  std::string error;
  quillmere::json::Writer(error).BeginObject().Key("error").String(result.error().text()).EndObject();
  out << error;
}

class Driver {
 public:
  Driver(quillmere::App& app, quillmere::driver::ScriptedShell& shell) : app_(app), methods_(app), shell_(shell) {}

  // The result of a request: a bound method's, or the driver's own. The
  // request is taken whole so that its argument text moves into the call.
  Result<std::string> Answer(Result<Request> request) {
    if (!request) return std::unexpected(request.error());
    if (request->method == "driver.answerDialogs") return answerDialogs(*request);
    if (request->method == "driver.pdfBrowsers") return pdfBrowsers(*request);
    if (request->method == "driver.shellLog") return shell_.LogJson();
    if (request->method == "driver.concurrently") return concurrently(request->argsJson);
    return methods_.Invoke(request->method, std::move(request->argsJson));
  }

 private:
  // The one argument of a driver request that takes a list of texts.
  static Result<std::vector<std::string>> textList(const Request& request) {
    simdjson::dom::parser parser;
    std::vector<std::string> texts;
    auto args = quillmere::json::Parse(parser, request.argsJson);
    simdjson::dom::element first;
    if (args && !(*args).at(0).get(first) && quillmere::json::ReadValue(first, texts)) return texts;
    return quillmere::Fail(request.method + " takes one list of texts");
  }

  Result<std::string> answerDialogs(const Request& request) {
    auto answers = textList(request);
    if (!answers) return std::unexpected(answers.error());
    shell_.QueueDialogAnswers(std::move(*answers));
    return std::string("null");
  }

  Result<std::string> pdfBrowsers(const Request& request) {
    auto browsers = textList(request);
    if (!browsers) return std::unexpected(browsers.error());
    quillmere::notes::PdfConversionOptions pdf;
    pdf.browsers = std::move(*browsers);
    app_.SetPdfConversion(std::move(pdf));
    return std::string("null");
  }

  Result<std::string> concurrently(const std::string& argsJson) {
    simdjson::dom::parser parser;
    auto args = quillmere::json::Parse(parser, argsJson);
    simdjson::dom::element first;
    simdjson::dom::array list;
    if (!args || (*args).at(0).get(first) || first.get_array().get(list)) {
      return quillmere::Fail("driver.concurrently takes one list of requests");
    }
    std::vector<Result<Request>> requests;
    for (simdjson::dom::element item : list) requests.push_back(readRequest(item));
    std::vector<std::ostringstream> answers(requests.size());
    std::latch start(static_cast<std::ptrdiff_t>(requests.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        writeAnswer(answers[i], Answer(std::move(requests[i])));
      });
    }
    for (auto& t : threads) t.join();
    std::string out = "[";
    for (std::size_t i = 0; i < answers.size(); ++i) out.append(i > 0 ? "," : "").append(answers[i].view());
    return out + "]";
  }

  quillmere::App& app_;
  quillmere::BoundMethods methods_;
  quillmere::driver::ScriptedShell& shell_;
};

}  // namespace

int main(int argc, char** argv) {
  quillmere::AppTimings timings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::chrono::milliseconds value(std::strtoll(argv[i + 1], nullptr, 10));
    if (flag == "--save-flush-wait") {
      timings.saveFlushWait = value;
    } else if (flag == "--scheduled-quit-delay") {
      timings.scheduledQuitDelay = value;
    } else {
      std::cerr << "unknown option " << flag << '\n';
      return 2;
    }
  }
  quillmere::app::SaveFlushGate gate;
  quillmere::App app(gate, timings);

  quillmere::shell::Options options;
  options.beforeClose = [&app](quillmere::shell::Context& ctx) { return app.beforeClose(ctx); };
  quillmere::driver::ScriptedShell shell(options);

  app.startup(shell);

  Driver driver(app, shell);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    writeAnswer(std::cout, driver.Answer(parseRequest(line)));
    std::cout << '\n' << std::flush;
  }

  // After the shut-down hook no scheduled quit reaches the shell, so the
  // quits it has started are all there is to wait for.
  app.shutdown(shell);
  shell.JoinQuits();
  return 0;
}
