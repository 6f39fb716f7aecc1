#include "shell/backend/page_channel_script.h"

namespace shell {

// The script keeps its own references to the built-ins it uses, taken when it runs, so a
// page that later replaces JSON or Promise breaks only itself.
//
// Arguments are serialised once, as JSON text. JSON.stringify silently drops functions and
// Symbols (or yields undefined for them), which would send another object than the caller
// wrote; the replacer turns them, and BigInts, into a rejection instead.
//
// A ticket is a top-level array of millions of small integers: as JSON text about 3.6
// characters a byte, and an engine's message path grows dear with the text's length. So
// each top-level member that is a long array of integers 0..255 travels beside the text
// as base64 (1.33 characters a byte), leaving [] in its place; the native end puts it back
// and reads the arguments exactly as the full text. An array with anything else in it
// stays in the text, where the native decoder refuses it. -0 passes as 0, as
// JSON.stringify writes it.
std::string_view page_channel_script() {
  return R"JS((function (send, documentToken) {
  'use strict';
  const stringify = JSON.stringify;
  const Prom = Promise;
  const apply = Reflect.apply;
  const isArray = Array.isArray;
  const fromCharCode = String.fromCharCode;
  const base64 = globalThis.btoa;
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
    return apply(base64, globalThis, [binary]);
  }

  // A replacer for one serialisation: refuses what JSON cannot carry and moves the long
  // byte arrays of the top-level object into `packed` (name, count, base64, ...).
  function replacerFor(packed) {
    let started = false;
    let top = null;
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
      let header = '#{"id":' + id + ',"command":' + stringify(command) + ',"document":' +
                   stringify(documentToken) + ',"args":' + text.length + ',"packed":[';
      let body = text;
      for (let i = 0; i < packed.length; i += 3) {
        header += (i === 0 ? '' : ',') + stringify(packed[i]) + ',' + packed[i + 1] + ',' +
                  packed[i + 2].length;
        body += packed[i + 2];
      }
      pending[id] = { command: command, resolve: resolve, reject: reject };
      try {
        send(header + ']}\n' + body);
      } catch (e) {
        delete pending[id];
        reject('The invocation of ' + command + ' cannot be sent: ' + (e && e.message));
      }
    });
  }

  // Every reply settles its promise: one that cannot be read rejects with a sentence.
  function settle(id, reply) {
    const entry = pending[id];
    if (entry === undefined) return;
    delete pending[id];
    if (reply !== null && typeof reply === 'object' && reply.ok === true) entry.resolve(reply.value);
    else if (reply !== null && typeof reply === 'object' && 'error' in reply) entry.reject(reply.error);
    else entry.reject('The reply of ' + entry.command + ' is malformed');
  }

  return { invoke: invoke, settle: settle };
}))JS";
}

}  // namespace shell
