// The page bridge script, run in a fresh JavaScript context that stands in for a page:
// its global object is the window, and a stand-in internals object records every call.
//
// Run by CTest with KORVALIS_BRIDGE_SCRIPT pointing at the script exactly as the program
// embeds it; without it, the source file is used with the Linux platform name filled in.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const here = dirname(fileURLToPath(import.meta.url));
const expectedPlatform = process.env.KORVALIS_BRIDGE_PLATFORM ?? "hublot-linux";
const script = process.env.KORVALIS_BRIDGE_SCRIPT
  ? readFileSync(process.env.KORVALIS_BRIDGE_SCRIPT, "utf8")
  : readFileSync(join(here, "..", "src", "print_bridge.js"), "utf8").replace(
      "@KORVALIS_BRIDGE_PLATFORM@",
      expectedPlatform,
    );

// A page: `window` is its global object. `setup` runs inside it before the bridge does,
// as the page's own code would. Returns the context, the recorded calls and a way to run
// more code in the page.
function page({ internals = true, setup = "" } = {}) {
  const context = vm.createContext({});
  const run = (code) => vm.runInContext(code, context);
  run("var window = globalThis;");
  const calls = [];
  if (internals) {
    // The recorder lives outside the page; the internals object is the page's own.
    context.__record = (command, args, argumentCount, self) => {
      calls.push({ command, args, argumentCount, self });
    };
    run(`
      window.__hublot__ = {
        invoke: function (command, args) {
          __record(command, args, arguments.length, this);
          return Promise.resolve({ command: command });
        },
      };
    `);
  }
  if (setup) run(setup);
  return { context, run, calls };
}

// Own property names of the page's global object, minus the test's own helpers.
function globals(run) {
  return run("Object.getOwnPropertyNames(globalThis)").filter((name) => name !== "__record");
}

// Values that crossed from the page, compared as the JSON they travel as.
const asJson = (value) => JSON.parse(JSON.stringify(value));

test("publishes a frozen bridge with its five members in order", () => {
  const { run } = page();
  run(script);
  assert.deepEqual(asJson(run("Object.keys(window.electron)")), [
    "platform",
    "listPrinters",
    "printerDiagnostic",
    "clearPrintQueue",
    "printRaw",
  ]);
  assert.equal(run("window.electron.platform"), expectedPlatform);
  assert.match(run("window.electron.platform"), /^hublot-(linux|windows)$/);
  assert.equal(run("Object.isFrozen(window.electron)"), true);
  for (const name of ["listPrinters", "printerDiagnostic", "clearPrintQueue", "printRaw"]) {
    assert.equal(run(`typeof window.electron.${name}`), "function", name);
  }
});

test("window.electron cannot be deleted, redefined, overwritten or enumerated", () => {
  const { run } = page();
  run(script);
  const descriptor = run(
    "(function (d) { return { configurable: d.configurable, enumerable: d.enumerable," +
      " writable: d.writable }; })(Object.getOwnPropertyDescriptor(window, 'electron'))",
  );
  assert.deepEqual(asJson(descriptor), { configurable: false, enumerable: false, writable: false });
  assert.equal(run("Object.keys(window).includes('electron')"), false);

  const original = run("window.electron");
  // Page code in strict mode is told so.
  for (const attempt of [
    "window.electron = {}",
    "window.electron.printRaw = function () {}",
    "window.electron.extra = 1",
    "delete window.electron.platform",
  ]) {
    assert.throws(() => run(`"use strict"; ${attempt};`), (error) => error.name === "TypeError", attempt);
  }
  assert.throws(
    () => run("Object.defineProperty(window, 'electron', { value: 1 })"),
    (error) => error.name === "TypeError",
  );
  // Deleting fails. (A page's strict code gets a TypeError for it too; the global object
  // of a node:vm context reports the failure only through the result.)
  assert.equal(run("Reflect.deleteProperty(window, 'electron')"), false);
  assert.equal(run("delete window.electron"), false);
  // Sloppy code is ignored silently.
  run("window.electron = 1; window.electron.platform = 'other';");
  assert.equal(run("window.electron"), original);
  assert.equal(run("window.electron.platform"), expectedPlatform);
});

test("creates no global other than electron", () => {
  const { run } = page();
  const before = globals(run);
  run(script);
  const after = globals(run);
  assert.deepEqual(asJson(after.filter((name) => !before.includes(name))), ["electron"]);
  assert.equal(after.length, before.length + 1);
});

test("stops without a trace where it cannot or must not install", async (t) => {
  const cases = [
    { name: "no internals object", internals: false, setup: "" },
    { name: "internals object is null", internals: false, setup: "window.__hublot__ = null;" },
    { name: "internals object is 0", internals: false, setup: "window.__hublot__ = 0;" },
    { name: "invoke missing", internals: true, setup: "window.__hublot__ = {};" },
    { name: "invoke not a function", internals: true, setup: "window.__hublot__.invoke = 'x';" },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const { run } = page({ internals: c.internals, setup: c.setup });
      const before = globals(run);
      assert.doesNotThrow(() => run(script));
      assert.equal(run("typeof window.electron"), "undefined");
      assert.deepEqual(globals(run), before);
    });
  }
});

test("a true window.electron of the page's own is kept", async (t) => {
  for (const value of ["{ mine: true }", "1", "'text'", "[]", "function () {}"]) {
    await t.test(value, () => {
      const { run, calls } = page({ setup: `window.electron = ${value};` });
      const before = run("window.electron");
      run(script);
      assert.equal(run("window.electron"), before);
      assert.equal(run("Object.getOwnPropertyDescriptor(window, 'electron').writable"), true);
      assert.equal(calls.length, 0);
    });
  }
});

test("a false window.electron is replaced by the bridge", async (t) => {
  for (const value of ["null", "undefined", "0", "''", "false"]) {
    await t.test(value, () => {
      const { run } = page({ setup: `window.electron = ${value};` });
      run(script);
      assert.equal(run("window.electron.platform"), expectedPlatform);
      assert.equal(run("Object.isFrozen(window.electron)"), true);
    });
  }
});

test("running the script again changes nothing", () => {
  const { run } = page();
  run(script);
  const first = run("window.electron");
  assert.doesNotThrow(() => run(script));
  assert.equal(run("window.electron"), first);
});

test("each method invokes its command with its argument object", async (t) => {
  const cases = [
    { call: "listPrinters()", command: "list_printers", argumentCount: 1, args: undefined },
    {
      call: "printerDiagnostic('Caisse 1')",
      command: "printer_diagnostic",
      argumentCount: 2,
      args: { printerName: "Caisse 1" },
    },
    {
      call: "clearPrintQueue('Caisse 1')",
      command: "clear_print_queue",
      argumentCount: 2,
      args: { printerName: "Caisse 1" },
    },
    {
      call: "printRaw('Caisse 1', new Uint8Array([27, 64]))",
      command: "print_raw",
      argumentCount: 2,
      args: { printerName: "Caisse 1", bytes: [27, 64] },
    },
    // The name is passed through untouched: no trimming, no check, no default.
    {
      call: "printerDiagnostic('  Caisse « 2 »  ')",
      command: "printer_diagnostic",
      argumentCount: 2,
      args: { printerName: "  Caisse « 2 »  " },
    },
    {
      call: "clearPrintQueue(42)",
      command: "clear_print_queue",
      argumentCount: 2,
      args: { printerName: 42 },
    },
  ];
  for (const c of cases) {
    await t.test(c.call, () => {
      const { run, calls } = page();
      run(script);
      run(`window.electron.${c.call}`);
      assert.equal(calls.length, 1);
      assert.equal(calls[0].command, c.command);
      assert.equal(calls[0].argumentCount, c.argumentCount);
      if (c.args === undefined) {
        assert.equal(calls[0].args, undefined);
      } else {
        assert.deepEqual(Object.keys(calls[0].args), Object.keys(c.args));
        assert.deepEqual(asJson(calls[0].args), c.args);
      }
    });
  }
});

test("an undefined printer name travels as a missing key", () => {
  const { run, calls } = page();
  run(script);
  run("window.electron.printerDiagnostic()");
  assert.deepEqual(Object.keys(calls[0].args), ["printerName"]);
  assert.equal(JSON.stringify(calls[0].args), "{}");
});

test("printRaw sends bytes as a plain array", async (t) => {
  const cases = [
    { bytes: "new Uint8Array([27, 64])", expected: [27, 64] },
    { bytes: "[0, 255, 10]", expected: [0, 255, 10] },
    { bytes: "new Uint8Array([])", expected: [] },
    { bytes: "{ length: 2, 0: 1, 1: 2 }", expected: [1, 2] },
    { bytes: "new Set([5, 6])", expected: [5, 6] },
    // Not examined here: the native side refuses what is not a byte.
    { bytes: "[300, -1, 'a']", expected: [300, -1, "a"] },
    { bytes: "'AB'", expected: ["A", "B"] },
    { bytes: "undefined", expected: [] },
    { bytes: "null", expected: [] },
    { bytes: "0", expected: [] },
    { bytes: "''", expected: [] },
    { bytes: "false", expected: [] },
  ];
  for (const c of cases) {
    await t.test(c.bytes, () => {
      const { run, calls } = page();
      run(script);
      run(`window.electron.printRaw('P', ${c.bytes})`);
      const sent = calls[0].args.bytes;
      assert.equal(run("Array").isArray(sent), true);
      assert.deepEqual(asJson(sent), c.expected);
      assert.deepEqual(Object.keys(calls[0].args), ["printerName", "bytes"]);
    });
  }
  await t.test("no bytes argument at all", () => {
    const { run, calls } = page();
    run(script);
    run("window.electron.printRaw('P')");
    assert.deepEqual(asJson(calls[0].args), { printerName: "P", bytes: [] });
  });
});

test("the promise from invoke is handed back unchanged", async () => {
  const { run } = page({
    setup: `
      window.__promises = [];
      window.__hublot__.invoke = function () {
        var p = new Promise(function () {});
        window.__promises.push(p);
        return p;
      };
    `,
  });
  run(script);
  for (const call of [
    "listPrinters()",
    "printerDiagnostic('P')",
    "clearPrintQueue('P')",
    "printRaw('P', [1])",
  ]) {
    const returned = run(`window.electron.${call}`);
    assert.equal(returned, run("window.__promises[window.__promises.length - 1]"), call);
  }
  // A rejection reaches the page with the message string itself as the reason.
  const { run: run2 } = page({
    setup: "window.__hublot__.invoke = function () { return Promise.reject('Imprimante introuvable.'); };",
  });
  run2(script);
  await assert.rejects(run2("window.electron.listPrinters()"), (reason) => reason === "Imprimante introuvable.");
});

test("the invoke function is read once, at installation", () => {
  const { run, calls } = page();
  run(script);
  run("window.__hublot__.invoke = function () { throw new Error('replaced'); };");
  assert.doesNotThrow(() => run("window.electron.listPrinters()"));
  run("window.__hublot__ = null;");
  assert.doesNotThrow(() => run("window.electron.printRaw('P', [1])"));
  assert.deepEqual(
    calls.map((call) => call.command),
    ["list_printers", "print_raw"],
  );
});

test("invoke is called as a plain function, not as a method of the internals object", () => {
  const { run, calls } = page();
  run(script);
  run("window.electron.listPrinters()");
  const internals = run("window.__hublot__");
  assert.notEqual(calls[0].self, internals);
  assert.notEqual(calls[0].self, run("window.electron"));
});
