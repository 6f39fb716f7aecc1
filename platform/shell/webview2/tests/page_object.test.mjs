// The WebView2 page object, run in a fresh JavaScript context that stands in for a page:
// its global object is the window, and `chrome.webview` records what the page object posts
// and lets the test deliver the runtime's messages back.
//
// The channel itself (messages, pieces, replies) is the core's, tested in
// tests/page_channel.test.mjs; this is what WebView2's wrapper adds.
//
// The script is the file (webview2/src/page_object.js, with the core's channel), filled in
// here as the backend fills it.

import assert from "node:assert/strict";
import { test } from "node:test";
import vm from "node:vm";

import { fill, pageChannel, shellFile } from "../../tests/page_template.mjs";

const TOKEN = "0123456789abcdef0123456789abcdef";
const pageObject = shellFile("webview2/src/page_object.js");
const script = (token) => fill(pageObject, { TOKEN: token, CHANNEL: pageChannel() });

// A page whose `chrome.webview` records posts; `deliver(data)` raises the runtime's message
// event with `data` as the page would receive it. `framed` makes it an iframe's window.
function page({ framed = false, token = TOKEN } = {}) {
  const posted = [];
  const listeners = [];
  // A page has btoa; a bare context of the engine does not.
  const context = vm.createContext({ btoa });
  const run = (code) => vm.runInContext(code, context);
  run("var window = globalThis;");
  context.__post = (frame) => posted.push(frame);
  context.__listen = (type, listener) => listeners.push({ type, listener });
  run(`window.chrome = { webview: {
         postMessage: function (frame) { __post(frame); },
         addEventListener: function (type, listener) { __listen(type, listener); } } };`);
  if (framed) run("window.top = {};");
  else run("window.top = window;");
  run(script(token));
  const deliver = (data) => {
    for (const { type, listener } of listeners) {
      if (type === "message") listener({ data: JSON.parse(JSON.stringify(data)) });
    }
  };
  return { run, posted, deliver, context, handOver: (next) => run(script(next)) };
}

// The page object's message, read back as the native end reads it (page_frame.h).
function unframe(frame) {
  assert.equal(frame[0], "#");
  const end = frame.indexOf("\n");
  const header = JSON.parse(frame.slice(1, end));
  let at = end + 1;
  const args = frame.slice(at, at + header.args);
  at += header.args;
  const packed = [];
  for (let i = 0; i < header.packed.length; i += 3) {
    const size = header.packed[i + 2];
    packed.push([header.packed[i], header.packed[i + 1], frame.slice(at, at + size)]);
    at += size;
  }
  assert.equal(at, frame.length, "nothing follows the last packed text");
  return { header, args, packed };
}

test("publishes a frozen, non-enumerable internals object in the top-level document", () => {
  const { run } = page();
  assert.equal(run("typeof window.__hublot__.invoke"), "function");
  assert.equal(run("Object.isFrozen(window.__hublot__)"), true);
  assert.equal(run("Object.keys(window).includes('__hublot__')"), false);
});

test("a frame gets no internals object", () => {
  const { run, posted } = page({ framed: true });
  assert.equal(run("typeof window.__hublot__"), "undefined");
  assert.equal(posted.length, 0);
});

test("a request is one frame naming its document, with long byte arrays as base64", () => {
  const { run, posted } = page();
  run(`window.bytes = Array.from({ length: 2048 }, (_, i) => i & 255);
       window.__hublot__.invoke("print_raw", { printerName: "Caisse", bytes: window.bytes,
                                               small: [1, 2, 3] });`);
  assert.equal(posted.length, 1);
  const { header, args, packed } = unframe(posted[0]);
  assert.deepEqual(
    { id: header.id, command: header.command, document: header.document },
    { id: 1, command: "print_raw", document: TOKEN },
  );
  assert.deepEqual(JSON.parse(args), { printerName: "Caisse", bytes: [], small: [1, 2, 3] });
  assert.equal(packed.length, 1);
  assert.equal(packed[0][0], "bytes");
  assert.equal(packed[0][1], 2048);
  const expected = Buffer.from(Array.from({ length: 2048 }, (_, i) => i & 255));
  assert.deepEqual(Buffer.from(packed[0][2], "base64"), expected);
});

test("a reply addressed to another document settles nothing", async () => {
  const { run, deliver } = page();
  run(`window.settled = false;
       window.__hublot__.invoke("c", {}).then(() => { window.settled = true; },
                                              () => { window.settled = true; });`);
  deliver({ hublot: { document: "f".repeat(32), id: 1 }, reply: { ok: true, value: 1 } });
  deliver({ hublot: { id: 1 }, reply: { ok: true, value: 1 } });
  deliver({ reply: { ok: true, value: 1 } });
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(run("window.settled"), false);
});

test("a document handed a new token keeps its one page object, which names the new token", async () => {
  const { run, posted, deliver, handOver } = page();
  run(`window.invoke = window.__hublot__.invoke;
       window.results = [];
       window.invoke("a", {}).then((v) => window.results.push(v));`);
  handOver("f".repeat(32));
  assert.equal(run("window.__hublot__.invoke === window.invoke"), true,
               "a bridge built on the first object keeps working");
  run(`window.invoke("b", {}).then((v) => window.results.push(v));`);
  assert.deepEqual(posted.map((m) => unframe(m).header.document), [TOKEN, "f".repeat(32)]);
  deliver({ hublot: { document: TOKEN, id: 1 }, reply: { ok: true, value: "a" } });
  deliver({ hublot: { document: "f".repeat(32), id: 2 }, reply: { ok: true, value: "b" } });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(JSON.parse(run("JSON.stringify(window.results)")), ["a", "b"]);
  assert.equal(run("Object.keys(window).some((k) => k.startsWith('__hublot'))"), false);
});

test("a large ticket is one message: WebView2 takes no pieces", () => {
  const { run, posted } = page();
  run(`window.__hublot__.invoke("print_raw",
         { printerName: "Caisse", bytes: Array.from({ length: 2097152 }, (_, i) => (i * 7) & 255) });`);
  assert.equal(posted.length, 1);
  const { header, args, packed } = unframe(posted[0]);
  assert.ok(!("pieces" in header));
  assert.deepEqual(JSON.parse(args), { printerName: "Caisse", bytes: [] });
  assert.equal(packed[0][1], 2097152);
  const expected = Buffer.from(Array.from({ length: 2097152 }, (_, i) => (i * 7) & 255));
  assert.deepEqual(Buffer.from(packed[0][2], "base64"), expected);
});

test("the script's first line names the document it was written for", () => {
  assert.equal(script(TOKEN).split("\n")[0], `// document ${TOKEN}`);
  assert.equal(script("f".repeat(32)).split("\n")[0], `// document ${"f".repeat(32)}`);
});
