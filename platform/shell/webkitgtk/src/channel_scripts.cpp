#include "channel_scripts.h"

#include "shell/backend/page_channel_script.h"

namespace shell::webkitgtk {

// The page world gets the core's channel (shell/page_channel_script.h), which serialises
// the arguments, packs long byte arrays beside the text, refuses what JSON cannot carry and
// settles the promises. What is this engine's own is wrapped around it here: which documents
// get it, and DOM events as the way to the relay and back. The wrapper keeps its own
// references to the built-ins it uses, taken before any page script runs, so a page that
// replaces dispatchEvent or JSON breaks only itself.
//
// A frame crosses between the worlds as the one string the channel made (an object would
// be copied): "#" + a JSON header + "\n" + the argument text + the packed texts in order.
// Its header says "document": null, since the page's world must never hold the token: the
// relay signs instead. A reply that cannot be read still settles its promise, with the
// channel's sentence for a malformed reply.
//
// The relay posts {command, args, packed: [name, count, base64, ...], document, address} to
// the native end: `document` is the token the native end handed this document when it
// committed (adopt_document_script), `address` the document's address as the relay's own
// world reads it. Requests that come before the token wait for it. The page cannot read
// either world's variables of the other, so it can neither forge the token nor learn the
// one of a document that replaces it.
// A message of megabytes holds the UI thread while the engine delivers it, so when the
// packed texts are long the relay sends them ahead in pieces, {chunk: call, index, text,
// command, document, address}, each answered before the next goes, and the final message
// carries {..., packed: [name, count, length, ...], chunks: call} instead of the texts.
// Messages still leave in the order the requests came: a request that arrives while pieces
// are on their way waits. Above the native end's bound for pieces, the texts go in the one
// message as before.

std::string page_shim_script(bool local_pages_granted) {
  std::string script = R"JS((function (channelFor, localPagesGranted) {
  'use strict';
  // Only a document loaded from the network gets the internals object, or a program page
  // of the local origin where a grant names local pages: never an about: or data: document
  // (the engine's error pages are such documents) nor one of the shell's own pages.
  const scheme = location.protocol;
  if (scheme !== 'https:' && scheme !== 'http:' &&
      !(localPagesGranted && scheme === 'hublot:' && !location.pathname.startsWith('/.hublot/'))) {
    return;
  }
  const apply = Reflect.apply;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const doc = document;
  const channel = channelFor(function (frame) {
    apply(dispatch, doc, [new Custom('__hublot_request__', { detail: frame })]);
  }, null);
  const settle = channel.settle;
  apply(listen, doc, ['__hublot_reply__', function (event) {
    let message;
    try { message = parse(event.detail); } catch (e) { return; }
    if (message === null || typeof message !== 'object') return;
    let reply;
    try { reply = parse(message.reply); } catch (e) { reply = undefined; }
    settle(message.id, reply);
  }]);
  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: channel.invoke }),
    configurable: true, enumerable: false, writable: true
  });
})()JS";
  script += shell::page_channel_script();
  script += local_pages_granted ? ", true);\n" : ", false);\n";
  return script;
}

std::string_view relay_script() {
  return R"JS((function () {
  'use strict';
  const handler = window.webkit.messageHandlers.hublot;
  const doc = document;
  const loc = location;
  let documentToken = null;
  let tokenArrived;
  const arrival = new Promise(function (resolve) { tokenArrived = resolve; });
  function adopt(token) {
    documentToken = typeof token === 'string' ? token : '';
    tokenArrived();
  }
  Object.defineProperty(globalThis, '__hublot_adopt_document__', { value: adopt });
  // The native end may have been quicker than this script.
  if (typeof globalThis.__hublot_next_document__ === 'string') adopt(globalThis.__hublot_next_document__);
  // Names the sending document in a message about to leave.
  function sign(message) {
    message.document = documentToken;
    message.address = loc.href;
    return message;
  }
  function answer(id, reply) {
    doc.dispatchEvent(new CustomEvent('__hublot_reply__', {
      detail: JSON.stringify({ id: id, reply: reply })
    }));
  }
  function malformed(id) {
    answer(id, JSON.stringify({ ok: false, error: 'The invocation is malformed' }));
  }
  function isCount(value) {
    return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
  }
  // The message for a framed request, or null when its header and body disagree.
  function unframe(request, detail, start) {
    const packed = request.packed;
    if (!isCount(request.args) || !Array.isArray(packed) || packed.length % 3 !== 0) return null;
    let at = start + request.args;
    const message = { command: request.command, args: detail.slice(start, at), packed: [] };
    for (let i = 0; i < packed.length; i += 3) {
      const name = packed[i], count = packed[i + 1], size = packed[i + 2];
      if (typeof name !== 'string' || !isCount(count) || !isCount(size)) return null;
      message.packed.push(name, count, detail.slice(at, at + size));
      at += size;
    }
    return at === detail.length ? message : null;
  }
  // Pieces go ahead of the final message when the packed texts are longer than one piece,
  // up to the native end's bound on one call.
  const PIECE = 0x40000;
  const PIECES_AT_MOST = 0x400000;
  let lastUpload = 0;
  let queue = null;  // settles once the messages of earlier requests have all been posted
  function post(id, message) {
    handler.postMessage(sign(message)).then(
      function (reply) {
        answer(id, typeof reply === 'string' ? reply
                   : JSON.stringify({ ok: false, error: 'The shell gave no reply' }));
      },
      function (error) {
        answer(id, JSON.stringify({ ok: false, error: String(error && error.message || error) }));
      });
  }
  // Sends the packed texts (`detail` from `from` on) in pieces, then the final message.
  // Settles once everything is posted or the native end refused a piece.
  function upload(id, message, detail, from) {
    const call = ++lastUpload;
    const sizes = [];
    for (let i = 0; i < message.packed.length; i += 3) {
      sizes.push(message.packed[i], message.packed[i + 1], message.packed[i + 2].length);
    }
    const closing = { command: message.command, args: message.args, packed: sizes, chunks: call };
    let index = 0;
    let at = from;
    return new Promise(function (done) {
      function fail(reply) {
        answer(id, reply);
        done();
      }
      function next() {
        if (at >= detail.length) {
          post(id, closing);
          done();
          return;
        }
        const text = detail.slice(at, at + PIECE);
        at += text.length;
        handler.postMessage(sign({ chunk: call, index: index++, text: text,
                                   command: message.command })).then(
          function (reply) {
            let parsed = null;
            try { parsed = typeof reply === 'string' ? JSON.parse(reply) : null; } catch (e) {}
            if (parsed !== null && typeof parsed === 'object' && parsed.ok === true) next();
            else fail(typeof reply === 'string' ? reply
                      : JSON.stringify({ ok: false, error: 'The shell gave no reply' }));
          },
          function (error) {
            fail(JSON.stringify({ ok: false, error: String(error && error.message || error) }));
          });
      }
      next();
    });
  }
  function send(id, message, detail, from) {
    const total = detail.length - from;
    const step = total > PIECE && total <= PIECES_AT_MOST
                     ? function () { return upload(id, message, detail, from); }
                     : function () { post(id, message); };
    if (queue === null && documentToken !== null) {
      const pending = step();
      if (pending === undefined) return;
      queue = pending;
    } else {
      // A step that threw must not hold back the requests behind it.
      queue = (queue === null ? arrival : queue).then(step, step);
    }
    const mine = queue;
    function release() { if (queue === mine) queue = null; }
    mine.then(release, release);
  }
  doc.addEventListener('__hublot_request__', function (event) {
    const detail = event.detail;
    if (typeof detail !== 'string' || detail.charCodeAt(0) !== 35) return;  // '#'
    const end = detail.indexOf('\n');
    if (end < 0) return;
    let request;
    try { request = JSON.parse(detail.slice(1, end)); } catch (e) { return; }
    if (request === null || typeof request !== 'object' || typeof request.id !== 'number') return;
    const id = request.id;
    const message = typeof request.command === 'string' ? unframe(request, detail, end + 1) : null;
    if (message === null) {
      malformed(id);
      return;
    }
    send(id, message, detail, end + 1 + request.args);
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
