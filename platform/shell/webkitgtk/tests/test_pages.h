#pragma once

// The pages the shell test opens: a top page that runs every scenario once the shell's
// page-load hook starts it, and a same-origin iframe page. Each scenario's outcome is
// reported back through the channel itself ("report"), as JSON text.

namespace shell::webkitgtk::testing {

inline constexpr const char* kIndexPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>shell test</title></head>
<body>
<iframe id="same" src="/frame.html"></iframe>
<iframe id="cross" src="data:text/html;charset=utf-8,%3Cscript%3E__FRAME_SCRIPT__%3C%2Fscript%3E"></iframe>
<script>
'use strict';
const frameReports = [];
window.addEventListener('message', (event) => { frameReports.push(event.data); });

function settle(promise, ms) {
  return Promise.race([
    promise.then((value) => ({ resolved: value }), (reason) => ({ rejected: reason })),
    new Promise((done) => setTimeout(() => done({ timeout: true }), ms || 5000)),
  ]);
}

function report(name, value) {
  return __hublot__.invoke('report', { name: name, value: JSON.stringify(value) });
}

// A request written by hand as the page channel writes it: the argument text whole, nothing
// packed. Resolves with the reply object.
let handId = -100;
function handRequest(command, argsText) {
  const id = --handId;
  return new Promise((resolve) => {
    document.addEventListener('__hublot_reply__', function listener(event) {
      const message = JSON.parse(event.detail);
      if (message.hublot.id !== id) return;
      document.removeEventListener('__hublot_reply__', listener);
      resolve(message.reply);
    });
    const header = { id: id, command: command, document: null, args: argsText.length, packed: [] };
    document.dispatchEvent(new CustomEvent('__hublot_request__', {
      detail: '#' + JSON.stringify(header) + '\n' + argsText,
    }));
  });
}

// The same arguments as plain JSON text. Resolves like settle() does.
function plainRequest(command, args) {
  return handRequest(command, JSON.stringify(args))
      .then((reply) => (reply.ok ? { resolved: reply.value } : { rejected: reply.error }));
}

// Replies the page makes up for its own call, ahead of the real one: each settles the call
// as the channel reads it, and none leaves it hanging; one that is not JSON at all is not a
// reply, and the real one settles the call.
async function forgedReplies() {
  const replies = {
    not_json: (id) => '{"hublot":{"id":' + id + '},"reply":',
    not_an_object: (id) => JSON.stringify({ hublot: { document: null, id: id }, reply: 42 }),
    neither_ok_nor_error: (id) => JSON.stringify({ hublot: { document: null, id: id }, reply: { value: 1 } }),
    an_error: (id) => JSON.stringify({ hublot: { document: null, id: id }, reply: { ok: false, error: 'made up' } }),
    a_value: (id) => JSON.stringify({ hublot: { document: null, id: id }, reply: { ok: true, value: 'made up' } }),
  };
  const out = {};
  for (const name of Object.keys(replies)) {
    let id = null;
    const sent = (event) => {
      id = JSON.parse(event.detail.slice(1, event.detail.indexOf('\n'))).id;
    };
    document.addEventListener('__hublot_request__', sent);
    const call = __hublot__.invoke('echo', { text: 'forged' });
    document.removeEventListener('__hublot_request__', sent);
    document.dispatchEvent(new CustomEvent('__hublot_reply__', { detail: replies[name](id) }));
    out[name] = await settle(call);
  }
  return out;
}

// The packed members the shim put in its last request: [name, count, size, ...].
let lastPacked = null;
document.addEventListener('__hublot_request__', (event) => {
  const detail = event.detail;
  if (typeof detail !== 'string' || detail[0] !== '#') return;
  lastPacked = JSON.parse(detail.slice(1, detail.indexOf('\n'))).packed;
});

function ramp(length, value) {
  const out = new Array(length);
  for (let i = 0; i < length; i++) out[i] = value(i);
  return out;
}

function ticket(size) {
  const out = new Array(size);
  let x = 0x2545F491;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 255;
  }
  return out;
}

// Each case goes through the shim and, as plain JSON text, by hand: the native readings
// must be the same.
function packingCases() {
  const holed = ramp(1500, (i) => i & 255);
  delete holed[700];
  const withGetter = {};
  Object.defineProperty(withGetter, 'bytes', { enumerable: true, get: () => ramp(1024, (i) => 255 - (i & 255)) });
  const many = {};
  for (let i = 0; i < 70; i++) many['k' + i] = ramp(1024, (j) => (i + j) & 255);
  many.bytes = ramp(1024, (j) => (j * 9) & 255);
  return {
    many_members: many,
    below_threshold: { printerName: 'P', bytes: ramp(1023, (i) => (i * 7) & 255) },
    at_threshold: { printerName: 'P', bytes: ramp(1024, (i) => i & 255) },
    above_threshold: { bytes: ramp(5000, (i) => (i * 31 + 7) & 255), printerName: 'Q' },
    ticket_2mib: { printerName: 'Caisse', bytes: ticket(2097152) },
    negative_zero: { bytes: ramp(1024, (i) => (i === 5 ? -0 : 1)) },
    one_fraction: { bytes: ramp(1024, (i) => (i === 1023 ? 1.5 : 0)) },
    one_string: { bytes: ramp(1024, (i) => (i === 0 ? '1' : 0)) },
    one_256: { bytes: ramp(2048, (i) => (i === 1500 ? 256 : 9)) },
    one_negative: { bytes: ramp(1024, (i) => (i === 3 ? -1 : 9)) },
    one_nan: { bytes: ramp(1024, (i) => (i === 3 ? NaN : 9)) },
    one_infinity: { bytes: ramp(1024, (i) => (i === 3 ? Infinity : 9)) },
    one_null: { bytes: ramp(1024, (i) => (i === 1000 ? null : 9)) },
    one_boolean: { bytes: ramp(1024, (i) => (i === 10 ? true : 9)) },
    hole: { bytes: holed },
    number_objects: { bytes: ramp(1024, (i) => new Number(i & 255)) },
    array_of_arrays: { bytes: [ramp(1024, () => 1)] },
    nested_member: { inner: { bytes: ramp(2000, () => 2) }, bytes: [1, 2] },
    top_level_array: [ramp(2000, () => 3)],
    typed_array: { bytes: new Uint8Array(2000) },
    string_member: { bytes: 'AQID', printerName: ramp(1024, () => 4) },
    two_members: { a: ramp(1500, (i) => i & 255), bytes: ramp(1100, (i) => (i * 3) & 255), printerName: 'R' },
    to_json: { toJSON() { return { bytes: ramp(1024, (i) => (i * 5) & 255) }; } },
    getter: withGetter,
    escaped_name: { 'by"tes\u00e9': ramp(1024, () => 6), bytes: ramp(1024, () => 7) },
  };
}

async function packing() {
  const out = {};
  const cases = packingCases();
  for (const name of Object.keys(cases)) {
    const args = cases[name];
    lastPacked = null;
    const shim = await settle(__hublot__.invoke('bytes', args), 20000);
    const packed = lastPacked;
    const plain = await plainRequest('bytes', args);
    out[name] = { shim: shim, plain: plain, packed: packed };
  }
  return out;
}

window.__runScenarios = async function () {
  if (window.__scenariosStarted) return;
  window.__scenariosStarted = true;
  const invoke = __hublot__.invoke;
  await report('echo', await settle(invoke('echo', { text: 'é "quoted" \\ « fin »' })));
  await report('object', await settle(invoke('object')));
  await report('fail', await settle(invoke('fail', {})));
  await report('secret', await settle(invoke('secret', {})));
  await report('ghost', await settle(invoke('ghost', {})));
  await report('function_arg', await settle(invoke('echo', { text: () => 1 })));
  await report('symbol_arg', await settle(invoke('echo', { text: Symbol('s') })));
  await report('bigint_arg', await settle(invoke('echo', { text: 10n })));
  const cyclic = {};
  cyclic.self = cyclic;
  await report('cyclic_arg', await settle(invoke('echo', cyclic)));
  await report('top_function', await settle(invoke('echo', function () {})));
  await report('malformed', await settle(handRequest('echo', '{"text":')));
  await report('forged_replies', await forgedReplies());
  await report('order', await settle(Promise.all(
      ['1', '2', '3', '4', '5'].map((n) => invoke('order', { text: n })))));
  await report('packing', await packing());
  await report('inner', { width: window.innerWidth, height: window.innerHeight });
  await new Promise((done) => setTimeout(done, 2500));  // let both frames try
  await report('frames', frameReports);
  await invoke('done');
};
</script>
</body></html>
)HTML";

// Runs in both iframes: every way a frame could try to reach the handler.
inline constexpr const char* kFrameScript =
    "(function(){"
    "const where=location.protocol;"
    "const shim=typeof window.__hublot__;"
    "const handlers=window.webkit&&window.webkit.messageHandlers;"
    "const handler=handlers?typeof handlers.hublot:'none';"
    "let posted='no handler';"
    "if(handlers&&handlers.hublot){try{handlers.hublot.postMessage({command:'from_iframe',"
    "args:'{}'});posted='posted';}catch(e){posted='threw';}}"
    "let replied=false;"
    "document.addEventListener('__hublot_reply__',()=>{replied=true;});"
    "document.dispatchEvent(new CustomEvent('__hublot_request__',{detail:'#'+JSON.stringify("
    "{id:1,command:'from_iframe',document:null,args:2,packed:[]})+'\\n{}'}));"
    "setTimeout(()=>parent.postMessage({where:where,shim:shim,handler:handler,posted:posted,"
    "replied:replied},'*'),1500);"
    "})();";

inline constexpr const char* kFramePageHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>";
inline constexpr const char* kFramePageTail = "</script></body></html>";

}  // namespace shell::webkitgtk::testing
