#include "channel_scripts.h"

#include "shell/backend/page_channel_script.h"

namespace shell::webkitgtk {

// The page world gets the core's channel (shell/backend/page_channel_script.h). What is this
// engine's own is wrapped around it here: which documents get it (the core's rule, written
// out as script), and DOM events as the way to the relay and back. The wrapper keeps its
// own references to the built-ins it uses, taken before any page script runs, so a page
// that replaces dispatchEvent or JSON breaks only itself. Its messages say "document": null:
// the page's world must never hold the token.
std::string page_shim_script(const LocalOrigin& local_origin, bool local_pages_granted) {
  std::string script = R"JS((function (channelFor, mayInvoke, pieceSize) {
  'use strict';
  if (!mayInvoke(location)) return;
  const apply = Reflect.apply;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const doc = document;
  const channel = channelFor(function (message) {
    apply(dispatch, doc, [new Custom('__hublot_request__', { detail: message })]);
  }, null, pieceSize);
  const receive = channel.receive;
  apply(listen, doc, ['__hublot_reply__', function (event) {
    let message;
    try { message = parse(event.detail); } catch (e) { return; }
    receive(message);
  }]);
  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: channel.invoke }),
    configurable: true, enumerable: false, writable: true
  });
})()JS";
  script += page_channel_script();
  script += ",\n";
  script += document_may_invoke_script(local_origin, local_pages_granted);
  script += ", " + std::to_string(kPieceSize) + ");\n";
  return script;
}

// The relay signs every message with the token the native end handed this document when it
// committed (adopt_document_script) and the document's address as this world reads it. The
// page cannot read this world's variables, so it can neither forge the token nor learn the
// one of a document that replaces it. Messages that come before the token wait for it, in
// order. Every message with a number gets an answer: the native end's reply, or a
// refusal when the native end gave none.
std::string_view relay_script() {
  return R"JS((function () {
  'use strict';
  const handler = window.webkit.messageHandlers.hublot;
  const doc = document;
  const loc = location;
  let documentToken = null;
  let waiting = [];
  function adopt(token) {
    documentToken = typeof token === 'string' ? token : '';
    const held = waiting;
    waiting = null;
    if (held !== null) for (const message of held) post(message);
  }
  Object.defineProperty(globalThis, '__hublot_adopt_document__', { value: adopt });
  // The native end may have been quicker than this script.
  if (typeof globalThis.__hublot_next_document__ === 'string') adopt(globalThis.__hublot_next_document__);
  function answer(text) {
    doc.dispatchEvent(new CustomEvent('__hublot_reply__', { detail: text }));
  }
  function refusal(id, why) {
    return JSON.stringify({ hublot: { document: documentToken, id: id },
                            reply: { ok: false, error: why } });
  }
  function post(message) {
    const end = message.indexOf('\n');
    let header;
    try { header = JSON.parse(message.slice(1, end)); } catch (e) { return; }
    if (header === null || typeof header !== 'object' || typeof header.id !== 'number') return;
    const id = header.id;
    header.document = documentToken;
    header.address = loc.href;
    handler.postMessage('#' + JSON.stringify(header) + message.slice(end)).then(
      function (reply) {
        answer(typeof reply === 'string' ? reply : refusal(id, 'The invocation is malformed'));
      },
      function (error) { answer(refusal(id, String(error && error.message || error))); });
  }
  doc.addEventListener('__hublot_request__', function (event) {
    const message = event.detail;
    if (typeof message !== 'string' || message.charCodeAt(0) !== 35) return;  // '#'
    if (message.indexOf('\n') < 0) return;
    if (waiting !== null) waiting.push(message);
    else post(message);
  });
})();
)JS";
}

std::string adopt_document_script(std::string_view token) {
  // The token is lower-case hexadecimal: it needs no escaping inside the quotes.
  std::string script = "(function (token) {\n  'use strict';\n";
  script += "  const adopt = globalThis.__hublot_adopt_document__;\n";
  script += "  if (typeof adopt === 'function') adopt(token);\n";
  script +=
      "  else Object.defineProperty(globalThis, '__hublot_next_document__', { value: token });\n";
  script += "})('";
  script += token;
  script += "');";
  return script;
}

}  // namespace shell::webkitgtk
