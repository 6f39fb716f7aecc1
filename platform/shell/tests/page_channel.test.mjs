// The core's page channel and the rule for which documents may invoke, each run in a fresh
// JavaScript context standing in for a page. `send` records the messages the channel hands
// to the engine; the test answers them as the native end would (shell/backend/page_frame.h).
// The scripts are the files (src/page_channel.js, src/may_invoke.js), filled in here.

import assert from "node:assert/strict";
import { test } from "node:test";
import vm from "node:vm";

import { mayInvoke, pageChannel, shellFile } from "./page_template.mjs";

const TOKEN = "0123456789abcdef0123456789abcdef";

// A channel in a fresh context: `sent` holds its messages, `reply(id, reply, document)`
// delivers a reply as the engine's wrapper would.
// `engineBase64`: the engine encodes byte arrays itself (Uint8Array's toBase64, which this
// Node lacks: played here by Buffer, counting its calls in `encoded`).
// `piecesAtMost`: the native end's bound on what goes in pieces.
function channel({ token = TOKEN, pieceSize = 0, engineBase64 = false, piecesAtMost } = {}) {
  const sent = [];
  const encoded = [];
  // A page has btoa; a bare context of the engine does not.
  const context = vm.createContext({ btoa, __send: (message) => sent.push(message),
                                     __encode: (bytes) => {
                                       encoded.push(bytes.length);
                                       return Buffer.from(bytes).toString("base64");
                                     } });
  const run = (code) => vm.runInContext(code, context);
  if (engineBase64) {
    run(`Uint8Array.prototype.toBase64 = function () { return __encode(this); };`);
  }
  const script = pageChannel({ piecesAtMost });
  context.channel = run(`(${script})(function (m) { __send(m); }, ${JSON.stringify(token)}, ${pieceSize})`);
  const reply = (id, body, document = token) =>
    context.channel.receive(JSON.parse(JSON.stringify({ hublot: { document, id }, reply: body })));
  return { run, sent, reply, context, encoded };
}

const settled = () => new Promise((resolve) => setImmediate(resolve));

// A message read back as the native end reads it.
function read(message) {
  assert.equal(message[0], "#");
  const end = message.indexOf("\n");
  const header = JSON.parse(message.slice(1, end));
  const body = message.slice(end + 1);
  if ("piece" in header) return { header, text: body };
  let at = header.args;
  const packed = [];
  for (let i = 0; i < header.packed.length; i += 3) {
    const size = header.packed[i + 2];
    packed.push([header.packed[i], header.packed[i + 1], body.slice(at, at + size)]);
    at += size;
  }
  if (!("pieces" in header)) assert.equal(at, body.length, "nothing follows the last packed text");
  else assert.equal(header.args, body.length, "with pieces the body is the argument text alone");
  return { header, args: body.slice(0, header.args), packed };
}

const bytes = (length) => Array.from({ length }, (_, i) => (i * 7) & 255);

test("a request is one message naming its document, with long byte arrays as base64", () => {
  const { run, sent } = channel();
  run(`channel.invoke("print_raw", { printerName: "Caisse", bytes: ${JSON.stringify(bytes(2048))},
                                     small: [1, 2, 3] })`);
  assert.equal(sent.length, 1);
  const { header, args, packed } = read(sent[0]);
  assert.deepEqual(
    { id: header.id, command: header.command, document: header.document },
    { id: 1, command: "print_raw", document: TOKEN },
  );
  assert.deepEqual(JSON.parse(args), { printerName: "Caisse", bytes: [], small: [1, 2, 3] });
  assert.deepEqual(packed.map(([name, count]) => [name, count]), [["bytes", 2048]]);
  assert.deepEqual(Buffer.from(packed[0][2], "base64"), Buffer.from(bytes(2048)));
});

test("with the engine's own base64, the same bytes leave, and an array with a non-byte stays text", () => {
  const { run, sent, encoded } = channel({ engineBase64: true });
  run(`Uint8Array.prototype.toBase64 = () => "forged";  // replaced after the channel started
       channel.invoke("print_raw", { printerName: "Caisse", bytes: ${JSON.stringify(bytes(2048))} });
       channel.invoke("print_raw", { bytes: ${JSON.stringify([...bytes(1500), 256])} });
       channel.invoke("print_raw", { bytes: ${JSON.stringify([...bytes(1500), 1.5])} });
       const withNegativeZero = ${JSON.stringify(bytes(1500))};
       withNegativeZero.push(-0);
       channel.invoke("print_raw", { bytes: withNegativeZero });`);
  assert.deepEqual(encoded, [2048, 1501], "only the byte arrays were encoded, by the engine");
  const [first, large, fraction, negativeZero] = sent.map(read);
  assert.deepEqual(Buffer.from(first.packed[0][2], "base64"), Buffer.from(bytes(2048)));
  assert.deepEqual(JSON.parse(large.args).bytes, [...bytes(1500), 256]);
  assert.deepEqual(JSON.parse(fraction.args).bytes, [...bytes(1500), 1.5]);
  assert.deepEqual(Buffer.from(negativeZero.packed[0][2], "base64"), Buffer.from([...bytes(1500), 0]));
});

test("where the engine wants pieces, long packed texts go ahead, each after the last's answer", async () => {
  const { run, sent, reply } = channel({ token: null, pieceSize: 1000 });
  run(`window_results = [];
       channel.invoke("print_raw", { printerName: "Caisse", bytes: ${JSON.stringify(bytes(3000))} })
         .then((v) => window_results.push(["ticket", v]));
       channel.invoke("list_printers").then((v) => window_results.push(["list", v]));`);
  const texts = [];
  for (let index = 0; index < 4; index++) {
    assert.equal(sent.length, index + 1, "one piece at a time, and nothing after it meanwhile");
    const { header, text } = read(sent[index]);
    assert.deepEqual([header.piece, header.index, header.command, header.document],
                     [1, index, "print_raw", null]);
    texts.push(text);
    reply(header.id, { ok: true, value: null });
    await settled();
  }
  assert.equal(sent.length, 6, "the request, then the request that waited");
  const ticket = read(sent[4]);
  assert.equal(ticket.header.pieces, 1);
  assert.deepEqual(JSON.parse(ticket.args), { printerName: "Caisse", bytes: [] });
  assert.deepEqual(Buffer.from(texts.join(""), "base64"), Buffer.from(bytes(3000)));
  assert.equal(read(sent[5]).header.command, "list_printers");
  reply(ticket.header.id, { ok: true, value: true });
  reply(read(sent[5]).header.id, { ok: true, value: [] });
  await settled();
  assert.deepEqual(JSON.parse(run("JSON.stringify(window_results)")), [["ticket", true], ["list", []]]);
});

test("a refused piece rejects its call with the refusal and lets the next request go", async () => {
  const { run, sent, reply } = channel({ pieceSize: 1000 });
  run(`window_results = [];
       channel.invoke("print_raw", { bytes: ${JSON.stringify(bytes(3000))} })
         .then(() => window_results.push("resolved"), (e) => window_results.push(e));
       channel.invoke("list_printers");`);
  reply(read(sent[0]).header.id, { ok: true, value: null });
  await settled();
  reply(read(sent[1]).header.id, { ok: false, error: "Refusé" });
  await settled();
  assert.deepEqual(JSON.parse(run("JSON.stringify(window_results)")), ["Refusé"]);
  assert.equal(sent.length, 3);
  assert.equal(read(sent[2]).header.command, "list_printers");
});

test("packed texts up to the native end's bound go in pieces, longer ones in one message", async () => {
  // 3000 bytes are 4000 characters of base64: four pieces of 1000.
  for (const [piecesAtMost, pieces] of [[4000, 4], [3999, 0]]) {
    const { run, sent, reply } = channel({ pieceSize: 1000, piecesAtMost });
    run(`channel.invoke("print_raw", { bytes: ${JSON.stringify(bytes(3000))} })`);
    while ("piece" in read(sent.at(-1)).header) {
      reply(read(sent.at(-1)).header.id, { ok: true, value: null });
      await settled();
    }
    const request = read(sent.at(-1));
    assert.equal(sent.length, pieces + 1, `bound ${piecesAtMost}`);
    assert.equal("pieces" in request.header, pieces > 0, `bound ${piecesAtMost}`);
    if (pieces === 0) {
      assert.deepEqual(Buffer.from(request.packed[0][2], "base64"), Buffer.from(bytes(3000)));
    }
  }
});

test("an adopted token names later messages, and replies to either token settle", async () => {
  const { run, sent, reply } = channel();
  run(`window_results = [];
       channel.invoke("a").then((v) => window_results.push(v));
       channel.adopt("f".repeat(32));
       channel.invoke("b").then((v) => window_results.push(v));
       channel.invoke("c").then((v) => window_results.push(v));`);
  assert.deepEqual(sent.map((m) => read(m).header.document), [TOKEN, "f".repeat(32), "f".repeat(32)]);
  reply(1, { ok: true, value: "a" }, TOKEN);
  reply(2, { ok: true, value: "b" }, "f".repeat(32));
  reply(3, { ok: true, value: "c" }, "e".repeat(32));
  await settled();
  assert.deepEqual(JSON.parse(run("JSON.stringify(window_results)")), ["a", "b"],
                   "a reply to a token never held settles nothing");
});

test("replies settle their own promise, with the bare message on rejection", async () => {
  const { run, reply } = channel();
  run(`window_results = [];
       for (const n of [1, 2, 3]) {
         channel.invoke("c" + n, {}).then(
           (v) => window_results.push(["resolved", n, v]),
           (e) => window_results.push(["rejected", n, e]));
       }`);
  reply(2, { ok: false, error: "Refusé" });
  reply(3, { ok: true, value: [1, 2] });
  reply(1, "not an envelope");
  await settled();
  assert.deepEqual(JSON.parse(run("JSON.stringify(window_results)")), [
    ["rejected", 2, "Refusé"],
    ["resolved", 3, [1, 2]],
    ["rejected", 1, "The reply of c1 is malformed"],
  ]);
});

test("functions, Symbols, BigInts and non-string commands reject at once, with no message", async () => {
  const { run, sent } = channel();
  const cases = [
    ['channel.invoke("c", { f: function () {} })', /function value \(key "f"\)/],
    ['channel.invoke("c", { s: Symbol("x") })', /symbol value \(key "s"\)/],
    ['channel.invoke("c", { b: 10n })', /BigInt|bigint/],
    ['channel.invoke("c", function () {})', /function value cannot be sent/],
    ["channel.invoke(42, {})", /The command name must be a string/],
  ];
  for (const [code, message] of cases) {
    const error = await run(code).then(() => assert.fail(`${code} resolved`), (reason) => reason);
    assert.equal(typeof error, "string", code);
    assert.match(error, message, code);
  }
  assert.equal(sent.length, 0);
});

test("a page that replaces JSON, Promise's then or String's slice later changes nothing", async () => {
  const { run, sent, reply } = channel({ pieceSize: 1000 });
  run(`JSON.stringify = () => '"forged"';
       Promise.prototype.then = function () { throw new Error("forged"); };
       String.prototype.slice = () => "forged";
       channel.invoke("c", { a: 1, bytes: ${JSON.stringify(bytes(1500))} });`);
  while ("piece" in read(sent.at(-1)).header) {
    reply(read(sent.at(-1)).header.id, { ok: true, value: null });
    await settled();
  }
  assert.equal(sent.length, 3, "two pieces, then the request");
  assert.deepEqual(JSON.parse(read(sent[2]).args), { a: 1, bytes: [] });
});

test("the may-invoke rule's script agrees with the native rule's table", () => {
  const table = JSON.parse(shellFile("tests/data/may_invoke.json"));
  assert.ok(table.cases.length > 0);
  for (const granted of [false, true]) {
    const rule = vm.runInNewContext(mayInvoke({ ...table.origin, granted }));
    for (const c of table.cases.filter((c) => c.local_pages_granted === granted)) {
      assert.equal(rule(new URL(c.address)), c.may, c.address);
    }
  }
});
