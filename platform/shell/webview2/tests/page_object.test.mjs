// The WebView2 page object, run in a fresh JavaScript context that stands in for a page:
// its global object is the window, and `chrome.webview` records what the page object posts
// and lets the test deliver the runtime's messages back.
//
// Run by CTest with HUBLOT_PRINT_PAGE_OBJECT naming the tool that prints the script.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import vm from "node:vm";

const TOKEN = "0123456789abcdef0123456789abcdef";
const tool = process.env.HUBLOT_PRINT_PAGE_OBJECT;
const script = (token) => execFileSync(tool, [token], { encoding: "utf8" });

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
  return { run, posted, deliver, context };
}

// The page object's frame, read back as the native end reads it (shell/page_request.h).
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

test("a 2 MiB ticket is one message of base64, not a message per byte", () => {
  const { run, posted } = page();
  run(`window.__hublot__.invoke("print_raw",
         { printerName: "Caisse", bytes: Array.from({ length: 2097152 }, (_, i) => (i * 7) & 255) });`);
  assert.equal(posted.length, 1);
  const { packed } = unframe(posted[0]);
  assert.equal(packed[0][1], 2097152);
  assert.ok(posted[0].length < 2097152 * 1.34 + 200, `${posted[0].length} characters`);
});

test("lengths count the page's own string units", () => {
  const { run, posted } = page();
  run(`window.__hublot__.invoke("c", { n: "é😀" });`);
  const { args } = unframe(posted[0]);
  assert.deepEqual(JSON.parse(args), { n: "é😀" });
});

test("functions, Symbols, BigInts and non-string commands reject at once, with no frame", async () => {
  const { run, posted } = page();
  const cases = [
    ['window.__hublot__.invoke("c", { f: function () {} })', /function value \(key "f"\)/],
    ['window.__hublot__.invoke("c", { s: Symbol("x") })', /symbol value \(key "s"\)/],
    ['window.__hublot__.invoke("c", { b: 10n })', /BigInt|bigint/],
    ['window.__hublot__.invoke("c", function () {})', /function value cannot be sent/],
    ["window.__hublot__.invoke(42, {})", /The command name must be a string/],
  ];
  for (const [code, message] of cases) {
    const error = await run(code).then(
      () => assert.fail(`${code} resolved`),
      (reason) => reason,
    );
    assert.equal(typeof error, "string", code);
    assert.match(error, message, code);
  }
  assert.equal(posted.length, 0);
});

test("replies settle their own promise, with the bare message on rejection", async () => {
  const { run, deliver } = page();
  run(`window.results = [];
       for (const n of [1, 2, 3]) {
         window.__hublot__.invoke("c" + n, {}).then(
           (v) => window.results.push(["resolved", n, v]),
           (e) => window.results.push(["rejected", n, e]));
       }`);
  deliver({ hublot: { document: TOKEN, id: 2 }, reply: { ok: false, error: "Refusé" } });
  deliver({ hublot: { document: TOKEN, id: 3 }, reply: { ok: true, value: [1, 2] } });
  deliver({ hublot: { document: TOKEN, id: 1 }, reply: "not an envelope" });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(JSON.parse(run("JSON.stringify(window.results)")), [
    ["rejected", 2, "Refusé"],
    ["resolved", 3, [1, 2]],
    ["rejected", 1, "The reply of c1 is malformed"],
  ]);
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

test("a page that replaces JSON later does not change what is sent", () => {
  const { run, posted } = page();
  run(`JSON.stringify = () => '"forged"'; window.__hublot__.invoke("c", { a: 1 });`);
  assert.deepEqual(JSON.parse(unframe(posted[0]).args), { a: 1 });
});
