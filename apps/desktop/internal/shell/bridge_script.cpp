#include "shell/bridge_script.hpp"

#include <cstdint>
#include <string>

#include "base/json_writer.hpp"
#include "shell/embedded_files.hpp"

namespace quillmere::shell {
namespace {

// The dispatcher that EmitEventScript calls; a non-enumerable, read-only
// property of the window.
constexpr std::string_view kDispatch = "__quillmereDispatch";

std::string jsonString(std::string_view s) {
  std::string out;
  json::AppendString(out, s);
  return out;
}

// The script, with @NAMES@, @HANDLER@, @CLIPBOARD@, @INPUT@, @MARKER_BASE@,
// @MARKER_COUNT@ and @DISPATCH@ filled in.
constexpr std::string_view kTemplate = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers[@HANDLER@];
  const messageOf = (error) =>
    error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);

  // Every call returns a promise and settles it once: a failure to encode
  // the arguments rejects too. The message is the method's name, a blank and
  // the arguments as a JSON array, so the backend can split it without
  // parsing and read the arguments once, on a worker.
  const post = async (method, args) => {
    const message = `${method} ${JSON.stringify(args)}`;
    try {
      return await handler.postMessage(message);
    } catch (error) {
      throw new Error(messageOf(error));
    }
  };

  // The reply is the answer's JSON text, undefined for a method without
  // result, or, for a long answer that waits in the shell, its name after
  // "#" (taken in slices, one message each) or "@" (fetched from the app's
  // origin); JSON never starts with either. The shell keeps a long answer
  // until it is read or dropped, or the page is gone.
  const fetchAnswer = async (path) => {
    const response = await fetch(`@ANSWERS@${path}`);
    if (!response.ok) throw new Error('the answer is no longer available');
    return response.text();
  };
  // Hands each slice to onSlice as it comes; the page's other work gets its
  // turn between two slices. When onSlice fails, the shell lets go of the
  // rest: it keeps an answer until the page has read or dropped it.
  const sliceAnswer = async (name, onSlice) => {
    for (;;) {
      let slice;
      try {
        slice = await handler.postMessage(`#${name}`);
      } catch (error) {
        throw new Error(messageOf(error));
      }
      if (slice === '') return;
      try {
        onSlice(slice);
      } catch (error) {
        handler.postMessage(`!${name}`).catch(() => {});
        throw error;
      }
    }
  };
  const answerOf = (reply) => {
    const kind = typeof reply === 'string' && reply !== '' ? reply[0] : '';
    const name = kind === '#' || kind === '@' ? reply.slice(1) : null;
    let used = false;
    const read = async (onSlice) => {
      if (used) throw new Error('the answer was already used');
      used = true;
      if (kind === '#') return sliceAnswer(name, onSlice);
      const text = name === null ? reply : await fetchAnswer(name);
      if (text !== undefined) onSlice(text);
    };
    return Object.freeze({
      async text() {
        const slices = [];
        await read((slice) => slices.push(slice));
        return reply === undefined ? undefined : slices.join('');
      },
      read,
      discard() {
        if (used) return;
        used = true;
        if (kind === '#') handler.postMessage(`!${name}`).catch(() => {});
        if (kind === '@') fetchAnswer(`drop/${name}`).catch(() => {});
      },
    });
  };

  const call = async (method, args) => {
    const text = await answerOf(await post(method, args)).text();
    return text === undefined ? undefined : JSON.parse(text);
  };
  const request = async (method, ...args) => answerOf(await post(String(method), args));

  const methods = {};
  for (const name of @NAMES@) {
    methods[name] = (...args) => call(name, args);
  }
  // A name the table lacks still yields a function, so a call to it rejects
  // with the backend's answer instead of throwing in the page. "then" stays
  // undefined so the object is never mistaken for a promise.
  const App = new Proxy(methods, {
    get(target, property, receiver) {
      if (typeof property === 'string' && property !== 'then' && !(property in target)) {
        return (...args) => call(property, args);
      }
      return Reflect.get(target, property, receiver);
    },
  });

  // One entry per subscription, so the same callback subscribed twice is
  // called twice and each unsubscribe removes only its own entry.
  const listeners = new Map();
  const events = Object.freeze({
    on(name, callback) {
      const key = String(name);
      let entries = listeners.get(key);
      if (entries === undefined) {
        entries = new Set();
        listeners.set(key, entries);
      }
      const entry = { callback };
      entries.add(entry);
      return () => {
        entries.delete(entry);
      };
    },
  });

  const dispatch = (name) => {
    const entries = listeners.get(name);
    if (entries === undefined) return;
    for (const entry of [...entries]) {
      try {
        entry.callback();
      } catch (error) {
        // Reported like any uncaught error, without stopping the others.
        setTimeout(() => {
          throw error;
        });
      }
    }
  };

  // The picture a paste asks for, read by the window: the web view gives the
  // page's paste event nothing for a clipboard that holds only a picture.
  const clipboard = Object.freeze({
    async readImage() {
      try {
        return await window.webkit.messageHandlers[@CLIPBOARD@].postMessage('');
      } catch (error) {
        throw new Error(messageOf(error));
      }
    },
    // The HTML a paste asks for, as the other program offered it: the web
    // view rewrites the spaces of the HTML it hands the page's paste event.
    async readHtml() {
      try {
        return await window.webkit.messageHandlers[@CLIPBOARD@].postMessage('html');
      } catch (error) {
        throw new Error(messageOf(error));
      }
    },
  });

  // A marker key of the window: every key before it has reached the page.
  // Registered before any of the page's own listeners, so they never see it.
  window.addEventListener(
    'keyup',
    (event) => {
      const marker = event.key.length === 2 ? event.key.codePointAt(0) - @MARKER_BASE@ : -1;
      if (marker < 0 || marker >= @MARKER_COUNT@) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      window.webkit.messageHandlers[@INPUT@].postMessage(marker).catch(() => {});
    },
    true,
  );

  Object.defineProperty(window, @DISPATCH@, { value: dispatch });
  Object.defineProperty(window, 'quillmere', {
    value: Object.freeze({ App, events, request, clipboard }),
    enumerable: true,
  });
})();
)JS";

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string BridgeScript(const std::vector<std::string>& methodNames) {
  std::string names;
  json::Writer(names).StringArray(methodNames);
  std::string script(kTemplate);
  replace(script, "@HANDLER@", jsonString(kMessageHandler));
  replace(script, "@CLIPBOARD@", jsonString(kClipboardHandler));
  replace(script, "@INPUT@", jsonString(kInputHandler));
  replace(script, "@MARKER_BASE@", std::to_string(static_cast<std::uint32_t>(kInputMarkerBase)));
  replace(script, "@MARKER_COUNT@", std::to_string(static_cast<std::uint32_t>(kInputMarkerCount)));
  replace(script, "@DISPATCH@", jsonString(kDispatch));
  replace(script, "@ANSWERS@", std::string(kAppOrigin) + std::string(kAnswersPath));
  // Last, so no name can be taken for a placeholder.
  replace(script, "@NAMES@", names);
  return script;
}

std::string EmitEventScript(std::string_view name) {
  std::string dispatch = "window[" + jsonString(kDispatch) + "]";
  return "if (typeof " + dispatch + " === 'function') " + dispatch + "(" + jsonString(name) + ");\nundefined;";
}

}  // namespace quillmere::shell
