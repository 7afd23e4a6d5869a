/*
 * Runs the bridge script in node and checks what the page sees. The test joins four parts into one
 * program: the prelude's message handlers and window listeners, the bridge for four method names,
 * three constants (an odd method name, an event name and the script that emits it), and the
 * checks. It writes the program to a temporary file, runs it with node and expects exit status 0
 * with "bridge ok" as the only output. Each call's reply waits in the posted array until the
 * checks settle it by hand. Errors that listeners throw are caught by the uncaughtException hook
 * and gathered in reported, so they do not end the process.
 */
#include "shell/bridge_script.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_writer.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::shell {
namespace {

// Runs the bridge in node against a stand-in for WebKit's message handler,
// whose replies the test settles by hand, in any order.
constexpr std::string_view kPrelude = R"JS(
const assert = require('node:assert/strict');
globalThis.window = globalThis;
const posted = [];
window.webkit = {
  messageHandlers: {
    quillmere: {
      postMessage(text) {
        const blank = text.indexOf(' ');
        const call =
          text[0] === '#' ? { slice: text.slice(1) }
          : text[0] === '!' ? { drop: text.slice(1) }
          : { method: text.slice(0, blank), args: JSON.parse(text.slice(blank + 1)) };
        return new Promise((resolve, reject) => posted.push({ call, resolve, reject }));
      },
    },
    quillmereInput: {
      postMessage(marker) {
        markers.push(marker);
        return Promise.resolve();
      },
    },
  },
};
const markers = [];
const keyupListeners = [];
window.addEventListener = (type, listener, capture) => {
  if (type === 'keyup' && capture === true) keyupListeners.push(listener);
};
const reported = [];
process.on('uncaughtException', (error) => reported.push(error.message));
)JS";

// The checks settle replies by index in posted, so a new call placed before an existing step moves
// every later index. The BigInt step checks that posted.length stays 4, which shows that the
// rejection happens before anything is posted. The long answer takes posts 4 to 6: the reply
// "#n1", the slice request, then the drop.
constexpr std::string_view kChecks = R"JS(
(async () => {
  const { App, events } = window.quillmere;

  // One function per name; a name with quotes is data, not code.
  assert.equal(typeof App.GetNote, 'function');
  assert.equal(typeof App[ODD_NAME], 'function');
  assert.equal(App.then, undefined);

  // Calls carry their name and arguments and may finish in any order.
  const note = App.GetNote('a"b', 2, { k: [true, null] });
  const list = App.ListNotes('all', '');
  assert.deepEqual(posted[0].call, { method: 'GetNote', args: ['a"b', 2, { k: [true, null] }] });
  assert.deepEqual(posted[1].call, { method: 'ListNotes', args: ['all', ''] });
  posted[1].resolve('[{"id":"x"}]');
  posted[0].reject('note not found');
  assert.deepEqual(await list, [{ id: 'x' }]);
  await assert.rejects(note, (e) => e instanceof Error && e.message === 'note not found');

  // No result, and an error that arrives as an Error object.
  const done = App.NotifySaveFlushDone();
  posted[2].resolve(undefined);
  assert.equal(await done, undefined);
  const missing = App.NoSuchMethod(1);
  assert.deepEqual(posted[3].call, { method: 'NoSuchMethod', args: [1] });
  posted[3].reject(new Error('unknown method NoSuchMethod'));
  await assert.rejects(missing, { message: 'unknown method NoSuchMethod' });

  // Arguments that JSON cannot carry reject instead of throwing.
  await assert.rejects(App.GetNote(10n), TypeError);
  assert.equal(posted.length, 4);

  // A long answer comes in slices; one whose reader fails is dropped in the
  // shell rather than left waiting there.
  const longList = window.quillmere.request('ListNotes', 'all', '');
  posted[4].resolve('#n1');
  const answer = await longList;
  const reading = answer.read(() => {
    throw new SyntaxError('bad row');
  });
  assert.deepEqual(posted[5].call, { slice: 'n1' });
  posted[5].resolve('[{"id":');
  await assert.rejects(reading, SyntaxError);
  assert.deepEqual(posted[6].call, { drop: 'n1' });
  posted[6].resolve(undefined);

  // Events: every listener of the name, without arguments, until it unsubscribes.
  const calls = [];
  const offFirst = events.on(EVENT_NAME, (...args) => calls.push(['first', args.length]));
  events.on(EVENT_NAME, () => {
    throw new Error('listener failed');
  });
  events.on(EVENT_NAME, () => calls.push(['last']));
  events.on('other', () => calls.push(['other']));
  (0, eval)(EMIT);
  offFirst();
  offFirst();
  (0, eval)(EMIT);
  assert.deepEqual(calls, [['first', 0], ['last'], ['last']]);
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.deepEqual(reported, ['listener failed', 'listener failed']);

  // The window's marker keys are reported by number and go no further; the
  // page's own keys, astral characters among them, pass.
  const keyup = (key) => {
    const event = { key, stopped: false, prevented: false };
    event.stopImmediatePropagation = () => (event.stopped = true);
    event.preventDefault = () => (event.prevented = true);
    keyupListeners.forEach((listener) => listener(event));
    return [event.stopped, event.prevented];
  };
  assert.deepEqual(keyup(String.fromCodePoint(0xf0000 + 7)), [true, true]);
  assert.deepEqual(keyup(String.fromCodePoint(0xf0000)), [true, true]);
  assert.deepEqual(keyup('a'), [false, false]);
  assert.deepEqual(keyup('\u{1D11E}'), [false, false]);
  assert.deepEqual(keyup(String.fromCodePoint(0x100000)), [false, false]);
  assert.deepEqual(markers, [7, 0]);

  // The page cannot replace the bridge.
  assert.throws(() => {
    'use strict';
    window.quillmere = {};
  }, TypeError);
  console.log('bridge ok');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
)JS";

// A JSON string literal is also a valid JavaScript string literal. Quotes and "</script>" in the
// value therefore reach the program as data.
std::string jsString(std::string_view s) {
  std::string out;
  json::AppendString(out, s);
  return out;
}

TEST(BridgeScriptTest, RunsInAJavaScriptEngine) {
  // The test is skipped, not failed, when the shell cannot find node on the PATH.
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";

  // The name closes a string and the call around it, then throws. If it were ever pasted in as
  // code, loading the program would throw 'injected' and the exit status would fail.
  const std::string oddName = "Odd\"]); throw new Error('injected'); ([\"";
  const std::string eventName = "quillmere:request-save-flush\"</script>";
  std::string program(kPrelude);
  // The prelude comes first, so window.webkit and the capturing addEventListener exist before the
  // bridge script runs.
  program += BridgeScript({"GetNote", "ListNotes", "NotifySaveFlushDone", oddName});
  program += "const ODD_NAME = " + jsString(oddName) + ";\n";
  program += "const EVENT_NAME = " + jsString(eventName) + ";\n";
  // The checks run EMIT with indirect eval, so it runs in global scope, as an injected script
  // would.
  program += "const EMIT = " + jsString(EmitEventScript(eventName)) + ";\n";
  program += kChecks;

  testing::TempDir dir;
  testing::WriteFile(dir / "bridge.js", program);
  // Stderr is merged into the output, so console.error from a failed check shows up with the
  // failed expectation.
  std::string command = "node " + dir / "bridge.js" + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose returns the wait status. It is 0 only when node exits normally with code 0; a failed
  // check calls process.exit(1).
  int status = pclose(pipe);
  EXPECT_EQ(0, status) << output;
  // The output must match exactly, so any extra line fails the test even when node exits with 0.
  EXPECT_EQ("bridge ok\n", output);
}

}  // namespace
}  // namespace quillmere::shell
