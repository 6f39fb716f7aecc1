#include "channel_scripts.h"

namespace shell::webkitgtk {

// Both scripts keep their own references to the built-ins they use, taken before any page
// script runs, so a page that replaces JSON or dispatchEvent breaks only itself.
//
// Arguments are sent as JSON text, serialised once. JSON.stringify silently drops
// functions and Symbols (or yields undefined for them), which would send a different
// object than the caller wrote; the replacer turns them, and BigInts, into a rejection
// instead. Every promise settles: a reply that cannot be read rejects with a sentence
// rather than hanging.
//
// A ticket is a top-level array of millions of small integers: as JSON text it is about
// 3.6 characters a byte, and the engine's message path grows dear with the text's length.
// So the replacer takes out each top-level member that is a long array of integers 0..255
// and sends it beside the text as base64 (1.33 characters a byte), leaving [] in its place;
// the native end puts it back and reads the arguments exactly as the full JSON text. An
// array with anything else in it (1.5, "1", null, a hole) stays in the text, where the
// native decoder refuses it as before. -0 passes as 0, as JSON.stringify writes it.
//
// The shim hands the relay one string, which crosses between the worlds as it is (an
// object would be copied): "#" + a JSON header + "\n" + the argument text + the packed
// texts in order. The header is {"id", "command", "args": the text's length, "packed":
// [name, count, base64 length, ...]}. The relay still takes the older form, a JSON text
// {"id", "command", "args": the argument text}, for requests without packed members.
//
// The relay posts {command, args, packed: [name, count, base64, ...], document, address} to
// the native end: `document` is the token the native end handed this document when it
// committed (adopt_document_script), `address` the document's address as the relay's own
// world reads it. Requests that come before the token wait for it. The page cannot read
// either world's variables of the other, so it can neither forge the token nor learn the
// one of a document that replaces it.
// A message of megabytes holds the UI thread while the engine delivers it, so when the
// packed texts are long the relay sends them ahead in pieces, {chunk: call, index, text,
// command, document, address},
// each answered before the next goes, and the final message carries {..., packed: [name,
// count, length, ...], chunks: call} instead of the texts. Messages still leave in the
// order the requests came: a request that arrives while pieces are on their way waits.
// Above the native end's bound for pieces, the texts go in the one message as before.

std::string page_shim_script(bool local_pages_granted) {
  std::string script = R"JS((function () {
  'use strict';
  // Only a document loaded from the network gets the internals object, or a program page
  // of the local origin where a grant names local pages: never an about: or data: document
  // (the engine's error pages are such documents) nor one of the shell's own pages.
  const LOCAL_PAGES_GRANTED = @LOCAL_PAGES_GRANTED@;
  const scheme = location.protocol;
  if (scheme !== 'https:' && scheme !== 'http:' &&
      !(LOCAL_PAGES_GRANTED && scheme === 'hublot:' && !location.pathname.startsWith('/.hublot/'))) {
    return;
  }
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const Prom = Promise;
  const doc = document;
  const win = window;
  const apply = Reflect.apply;
  const isArray = Array.isArray;
  const fromCharCode = String.fromCharCode;
  const base64 = win.btoa;
  const push = Array.prototype.push;
  const pending = Object.create(null);
  let last = 0;

  // Shorter arrays cost little as text; the packed form is for tickets. The native end
  // takes at most 64 packed members; any further ones stay in the text.
  const PACK_FROM = 1024;
  const PACK_AT_MOST = 64;
  const PIECE = 0x8000;

  // A name that is not well-formed text would not reach the native end as the same name.
  function hasSurrogate(name) {
    for (let i = 0; i < name.length; i++) {
      const unit = name.charCodeAt(i);
      if (unit >= 0xD800 && unit <= 0xDFFF) return true;
    }
    return false;
  }

  // The base64 of `array` when every element is an integer 0..255, or null. Each element
  // is read once, as JSON.stringify would read it; only an array that fails the check is
  // read again, by JSON.stringify (which only a getter or a proxy could tell).
  function packBytes(array) {
    const length = array.length;
    let binary = '';
    let piece = [];
    for (let start = 0; start < length; start += PIECE) {
      const size = length - start < PIECE ? length - start : PIECE;
      if (piece.length !== size) piece = new Array(size);
      for (let i = 0; i < size; i++) {
        const value = array[start + i];
        if (typeof value !== 'number' || (value & 255) !== value) return null;
        piece[i] = value;
      }
      binary += apply(fromCharCode, null, piece);
    }
    return apply(base64, win, [binary]);
  }

  // A replacer for one serialisation: refuses what JSON cannot carry and moves the long
  // byte arrays of the top-level object into `packed` (name, count, base64, ...).
  function replacerFor(packed) {
    let started = false;
    let top = null;  // the top-level object, once JSON.stringify has given it
    return function (key, value) {
      const kind = typeof value;
      if (kind === 'function' || kind === 'symbol' || kind === 'bigint') {
        throw new TypeError('a ' + kind + ' value' + (key === '' ? '' : ' (key "' + key + '")') +
                            ' cannot be sent as JSON');
      }
      if (!started) {
        started = true;
        if (value !== null && kind === 'object' && !isArray(value)) top = value;
        return value;
      }
      if (this === top && top !== null && isArray(value) && value.length >= PACK_FROM &&
          packed.length < 3 * PACK_AT_MOST && !hasSurrogate(key)) {
        const text = packBytes(value);
        if (text !== null) {
          apply(push, packed, [key, value.length, text]);
          return [];
        }
      }
      return value;
    };
  }

  listen.call(doc, '__hublot_reply__', function (event) {
    let message;
    try { message = parse(event.detail); } catch (e) { return; }
    if (message === null || typeof message !== 'object') return;
    const entry = pending[message.id];
    if (entry === undefined) return;
    delete pending[message.id];
    let reply;
    try { reply = parse(message.reply); } catch (e) {
      entry.reject('The reply of ' + entry.command + ' is not valid JSON');
      return;
    }
    if (reply !== null && typeof reply === 'object' && reply.ok === true) entry.resolve(reply.value);
    else if (reply !== null && typeof reply === 'object' && 'error' in reply) entry.reject(reply.error);
    else entry.reject('The reply of ' + entry.command + ' is malformed');
  });

  function invoke(command, args) {
    return new Prom(function (resolve, reject) {
      if (typeof command !== 'string') {
        reject('The command name must be a string');
        return;
      }
      const packed = [];
      let text;
      try {
        text = args === undefined ? '{}' : stringify(args, replacerFor(packed));
      } catch (e) {
        reject('The arguments of ' + command + ' cannot be sent: ' + (e && e.message));
        return;
      }
      if (typeof text !== 'string') {
        reject('The arguments of ' + command + ' cannot be sent as JSON');
        return;
      }
      const id = ++last;
      // Written by hand, so that no toJSON a page adds to the prototypes comes into it.
      let header = '#{"id":' + id + ',"command":' + stringify(command) + ',"args":' +
                   text.length + ',"packed":[';
      let body = text;
      for (let i = 0; i < packed.length; i += 3) {
        header += (i === 0 ? '' : ',') + stringify(packed[i]) + ',' + packed[i + 1] + ',' +
                  packed[i + 2].length;
        body += packed[i + 2];
      }
      pending[id] = { command: command, resolve: resolve, reject: reject };
      dispatch.call(doc, new Custom('__hublot_request__', { detail: header + ']}\n' + body }));
    });
  }

  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: invoke }),
    configurable: true, enumerable: false, writable: true
  });
})();
)JS";
  constexpr std::string_view marker = "@LOCAL_PAGES_GRANTED@";
  script.replace(script.find(marker), marker.size(), local_pages_granted ? "true" : "false");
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
    const total = message.packed === undefined ? 0 : detail.length - from;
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
    if (typeof detail !== 'string') return;
    const framed = detail.charCodeAt(0) === 35;  // '#'
    const end = framed ? detail.indexOf('\n') : detail.length;
    if (end < 0) return;
    let request;
    try { request = JSON.parse(framed ? detail.slice(1, end) : detail); } catch (e) { return; }
    if (request === null || typeof request !== 'object' || typeof request.id !== 'number') return;
    const id = request.id;
    if (typeof request.command !== 'string') {
      malformed(id);
      return;
    }
    let message = null;
    if (framed) message = unframe(request, detail, end + 1);
    else if (typeof request.args === 'string') message = { command: request.command, args: request.args };
    if (message === null) {
      malformed(id);
      return;
    }
    send(id, message, detail, framed ? end + 1 + request.args : detail.length);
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
