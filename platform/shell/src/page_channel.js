(function (send, documentToken, pieceSize) {
  'use strict';
  const stringify = JSON.stringify;
  const Prom = Promise;
  const then = Promise.prototype.then;
  const apply = Reflect.apply;
  const isArray = Array.isArray;
  const fromCharCode = String.fromCharCode;
  const slice = String.prototype.slice;
  const base64 = globalThis.btoa;
  const Bytes = Uint8Array;
  const bytesToBase64 = Uint8Array.prototype.toBase64;
  const push = Array.prototype.push;
  const pending = Object.create(null);
  const held = Object.create(null);
  if (typeof documentToken === 'string') held[documentToken] = true;
  let last = 0;
  let lastUpload = 0;
  let queue = null;  // settles once the messages of earlier requests have all left

  // Shorter arrays cost little as text; the packed form is for tickets. The native end
  // takes at most 64 packed members; any further ones stay in the text.
  const PACK_FROM = 1024;
  const PACK_AT_MOST = 64;
  const STRIDE = 0x8000;
  const PIECES_AT_MOST = {{PIECES_AT_MOST}};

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
  // read again, by JSON.stringify (which only a getter or a proxy could tell). Where the
  // engine encodes byte arrays itself (Uint8Array's toBase64), the checked bytes go
  // straight into one: a fifth of the time of building a binary string for btoa.
  function packBytes(array) {
    const length = array.length;
    if (typeof bytesToBase64 === 'function') {
      const packed = new Bytes(length);
      for (let i = 0; i < length; i++) {
        const value = array[i];
        if (typeof value !== 'number' || (value & 255) !== value) return null;
        packed[i] = value;
      }
      return apply(bytesToBase64, packed, []);
    }
    let binary = '';
    let stretch = [];
    for (let start = 0; start < length; start += STRIDE) {
      const size = length - start < STRIDE ? length - start : STRIDE;
      if (stretch.length !== size) stretch = new Array(size);
      for (let i = 0; i < size; i++) {
        const value = array[start + i];
        if (typeof value !== 'number' || (value & 255) !== value) return null;
        stretch[i] = value;
      }
      binary += apply(fromCharCode, null, stretch);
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

  function chain(promise, step) { return apply(then, promise, [step, step]); }

  function enqueue(step) {
    let current;
    if (queue === null) {
      current = step();
      if (current === undefined) return;
    } else {
      current = chain(queue, step);
    }
    queue = current;
    chain(current, function () { if (queue === current) queue = null; });
  }

  // Settles the call `id` with a rejection, if it is still waiting.
  function fail(id, reason) {
    const entry = pending[id];
    if (entry === undefined) return;
    delete pending[id];
    entry.reject(reason);
  }

  function transmit(id, message) {
    try {
      send(message);
    } catch (e) {
      const entry = pending[id];
      if (entry !== undefined) {
        fail(id, 'The invocation of ' + entry.command + ' cannot be sent: ' + (e && e.message));
      }
    }
  }

  // Headers are written by hand, so that no toJSON a page adds to the prototypes comes
  // into them; the token is the document's when the message leaves.
  function request(id, command, text, packed, call) {
    let head = '#{"id":' + id + ',"command":' + stringify(command) + ',"document":' +
               stringify(documentToken) + ',"args":' + text.length + ',"packed":[';
    let body = text;
    for (let i = 0; i < packed.length; i += 3) {
      head += (i === 0 ? '' : ',') + stringify(packed[i]) + ',' + packed[i + 1] + ',' +
              packed[i + 2].length;
      if (call === 0) body += packed[i + 2];
    }
    return head + ']' + (call === 0 ? '' : ',"pieces":' + call) + '}\n' + body;
  }

  // Sends the packed texts in pieces, then the request. Settles once everything has left
  // or a piece was refused (which settles the call).
  function upload(id, command, text, packed) {
    const call = ++lastUpload;
    let all = '';
    for (let i = 2; i < packed.length; i += 3) all += packed[i];
    let index = 0;
    let at = 0;
    return new Prom(function (done) {
      function next() {
        if (pending[id] === undefined) {
          done();
          return;
        }
        if (at >= all.length) {
          transmit(id, request(id, command, text, packed, call));
          done();
          return;
        }
        const piece = apply(slice, all, [at, at + pieceSize]);
        at += piece.length;
        const pieceId = ++last;
        pending[pieceId] = {
          command: command,
          resolve: next,
          reject: function (reason) {
            fail(id, reason);
            done();
          }
        };
        transmit(pieceId, '#{"id":' + pieceId + ',"piece":' + call + ',"index":' + (index++) +
                          ',"command":' + stringify(command) + ',"document":' +
                          stringify(documentToken) + '}\n' + piece);
      }
      next();
    });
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
      pending[id] = { command: command, resolve: resolve, reject: reject };
      let total = 0;
      for (let i = 2; i < packed.length; i += 3) total += packed[i].length;
      if (pieceSize > 0 && total > pieceSize && total <= PIECES_AT_MOST) {
        enqueue(function () { return upload(id, command, text, packed); });
      } else {
        enqueue(function () { transmit(id, request(id, command, text, packed, 0)); });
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

  function receive(message) {
    if (message === null || typeof message !== 'object') return;
    const to = message.hublot;
    if (to === null || typeof to !== 'object') return;
    if (documentToken !== null && held[to.document] !== true) return;
    settle(to.id, message.reply);
  }

  function adopt(token) {
    if (typeof token !== 'string') return;
    documentToken = token;
    held[token] = true;
  }

  return { invoke: invoke, receive: receive, adopt: adopt };
})