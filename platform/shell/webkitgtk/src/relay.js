(function () {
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
