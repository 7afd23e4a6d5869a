// quillmere: the note-taking application in its window.

#include <cstdio>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "app/save_flush.hpp"
#include "shell/gtk_shell.hpp"

// Wires the application to the GTK shell and runs it until the window closes.
int main() {
  // The gate is passed into App and must outlive it, which holds here because both are locals of
  // main.
  quillmere::app::SaveFlushGate gate;
  quillmere::App app(gate);
  quillmere::BoundMethods methods(app);

  quillmere::shell::Options options;
  options.title = "quillmere";
  options.width = 1024;
  options.height = 768;
  options.backgroundRed = 255;
  options.backgroundGreen = 255;
  options.backgroundBlue = 255;
  // These callbacks capture app and methods by reference, which is valid because shell::Run
  // returns before main's locals are destroyed.
  options.startup = [&app](quillmere::shell::Context& ctx) { app.startup(ctx); };
  options.beforeClose = [&app](quillmere::shell::Context& ctx) { return app.beforeClose(ctx); };
  options.shutdown = [&app](quillmere::shell::Context& ctx) { app.shutdown(ctx); };
  options.methodNames = quillmere::BoundMethods::Names();
  options.invoke = [&methods](std::string_view method, std::string argsJson) {
    return methods.Invoke(method, std::move(argsJson));
  };
  options.isRead = &quillmere::BoundMethods::IsRead;

  if (auto ran = quillmere::shell::Run(options); !ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().text().c_str());
  }
  // Returns 0 even when Run failed; the error appears only on stderr.
  return 0;
}
