#include "channel_scripts.h"

namespace shell::webkitgtk {

// Both scripts keep their own references to the built-ins they use, taken before any page
// script runs, so a page that replaces JSON or dispatchEvent breaks only itself.
//
// Arguments are sent as JSON text. JSON.stringify silently drops functions and Symbols
// (or yields undefined for them), which would send a different object than the caller
// wrote; the replacer turns them, and BigInts, into a rejection instead. Every promise
// settles: a reply that cannot be read rejects with a sentence rather than hanging.

std::string_view page_shim_script() {
  return R"JS((function () {
  'use strict';
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const Prom = Promise;
  const doc = document;
  const pending = Object.create(null);
  let last = 0;

  function replacer(key, value) {
    const kind = typeof value;
    if (kind === 'function' || kind === 'symbol' || kind === 'bigint') {
      throw new TypeError('a ' + kind + ' value' + (key === '' ? '' : ' (key "' + key + '")') +
                          ' cannot be sent as JSON');
    }
    return value;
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
      let text;
      try {
        text = args === undefined ? '{}' : stringify(args, replacer);
      } catch (e) {
        reject('The arguments of ' + command + ' cannot be sent: ' + (e && e.message));
        return;
      }
      if (typeof text !== 'string') {
        reject('The arguments of ' + command + ' cannot be sent as JSON');
        return;
      }
      const id = ++last;
      pending[id] = { command: command, resolve: resolve, reject: reject };
      dispatch.call(doc, new Custom('__hublot_request__', {
        detail: stringify({ id: id, command: command, args: text })
      }));
    });
  }

  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: invoke }),
    configurable: true, enumerable: false, writable: true
  });
})();
)JS";
}

std::string_view relay_script() {
  return R"JS((function () {
  'use strict';
  const handler = window.webkit.messageHandlers.hublot;
  const doc = document;
  function answer(id, reply) {
    doc.dispatchEvent(new CustomEvent('__hublot_reply__', {
      detail: JSON.stringify({ id: id, reply: reply })
    }));
  }
  doc.addEventListener('__hublot_request__', function (event) {
    if (typeof event.detail !== 'string') return;
    let request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (request === null || typeof request !== 'object' || typeof request.id !== 'number') return;
    const id = request.id;
    if (typeof request.command !== 'string' || typeof request.args !== 'string') {
      answer(id, JSON.stringify({ ok: false, error: 'The invocation is malformed' }));
      return;
    }
    handler.postMessage({ command: request.command, args: request.args }).then(
      function (reply) {
        answer(id, typeof reply === 'string' ? reply
                   : JSON.stringify({ ok: false, error: 'The shell gave no reply' }));
      },
      function (error) {
        answer(id, JSON.stringify({ ok: false, error: String(error && error.message || error) }));
      });
  });
})();
)JS";
}

}  // namespace shell::webkitgtk
