#pragma once

// The page's side of the bridge, as script text. The window injects
// BridgeScript at document start; it defines
//
//   window.quillmere.App.<Method>(...args)  -> Promise of the JSON result
//   window.quillmere.request(name, ...args)  -> Promise of the answer, whose
//       text() hands over its JSON text, read(onSlice) the same text in
//       slices as they come (either once), and discard() drops it unread
//   window.quillmere.events.on(name, cb)    -> function that unsubscribes
//   window.quillmere.clipboard.readImage()  -> Promise of the clipboard's
//                                              picture, base64 PNG
//   window.quillmere.clipboard.readHtml()   -> Promise of the clipboard's
//                                              HTML as offered
//
// and catches the window's marker keys (see gtk_input.cpp): a keyup of a
// character from kInputMarkerBase on, which goes no further in the page; its
// number, the character less kInputMarkerBase, is posted to kInputHandler.
//
// A call posts the text "<name> <arguments as a JSON array>" to the script
// message handler kMessageHandler and waits for its reply: the result's JSON
// text, which the page parses; undefined for a method without result, which
// the promise resolves with; or an error message, which becomes the message
// of the Error that the promise rejects with. A long answer waits in the
// shell: the reply is then "@" and the answer's name, and the page fetches
// its text from kAppOrigin + kAnswersPath + name, or drops it by fetching
// kAppOrigin + kAnswersPath + "drop/" + name.
//
// readImage posts to kClipboardHandler; its reply is the base64 text of the
// picture's PNG bytes, undefined when the clipboard holds text or no
// picture, or an error message when it names a picture that does not come.
// readHtml posts "html" there; its reply is the HTML's text, or undefined
// when the clipboard holds none.

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::shell {

inline constexpr std::string_view kMessageHandler = "quillmere";
inline constexpr std::string_view kAnswersPath = "/__answers/";
inline constexpr std::string_view kClipboardHandler = "quillmereClipboard";
inline constexpr std::string_view kInputHandler = "quillmereInput";
// Characters of the supplementary private use area, which no keyboard types.
inline constexpr char32_t kInputMarkerBase = 0xF0000;
inline constexpr char32_t kInputMarkerCount = 0xFFFE;

// The bridge for these bound method names. Names are written into the script
// as JSON string literals, never as code. A name outside the list still gets
// a function, whose call the backend refuses as an unknown method.
std::string BridgeScript(const std::vector<std::string>& methodNames);

// Script that calls every page listener of the event without arguments.
std::string EmitEventScript(std::string_view name);

}  // namespace quillmere::shell
