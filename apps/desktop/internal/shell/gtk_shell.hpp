#pragma once

// The desktop shell over GTK 3 and WebKitGTK 4.1: one window that shows the
// embedded front end under a private origin, the bridge from the page to the
// bound methods, backend events, file dialogs and the quit sequence.

#include "base/error.hpp"
#include "shell/shell.hpp"

namespace quillmere::shell {

// Shows the window and runs the main loop until the application quits, then
// runs the shut-down hook and returns. Call it once, on the process's main
// thread. Returns an error, having shown nothing, when GTK cannot start (no
// display).
//
// The start-up hook, the before-close hook and every bound call run on
// worker threads. When the main loop has ended, Run waits for the ones still
// running up to options.callWaitAtExit, then runs the shut-down hook. It
// returns only when all of them have finished, so the objects they use may
// be destroyed once it has returned: when some are still running after the
// wait, Run ends the process itself after the shut-down hook, with exit
// status 0 and the standard streams flushed.
// The Context that the hooks receive stays valid for the rest of the
// process; once the main loop has ended its services do nothing and its
// dialogs answer as cancelled.
Result<void> Run(const Options& options);

}  // namespace quillmere::shell
