// The end-to-end suite's page side. Each step is one page load: it runs its checks, posts
// them to /report (read by desktop/e2e/run_e2e.py) and moves the window on to the next
// step's address. ?step= names the step; a page without it is the first step, the address
// the program opens by itself.
"use strict";

const APP = "https://lumivarden.fr";
const APP_HTTP = "http://lumivarden.fr";
const OTHER = "https://autre-site.test";

// Tickets also known to the driver, which compares what the printer received.
const SMALL_TICKET = [0x1b, 0x40, 0x00, 0x01, 0x1b, 0x21, 0x30, 0x4b, 0x7f, 0x80, 0xc3, 0xa9,
                      0xfe, 0xff, 0x0a, 0x1d, 0x56, 0x41, 0x03];
const MAX_TICKET = 2097152;
const bigTicket = (size) => {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 131 + (i >>> 11)) & 0xff;
  return bytes;
};
const textTicket = (text) => [0x1b, 0x40, ...Array.from(text, (c) => c.charCodeAt(0)), 0x0a];
// Sent just before a reload (the driver knows it too): it reaches the printer whole or not
// at all.
const reloadTicket = () => {
  const bytes = new Uint8Array(MAX_TICKET);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + (i >>> 9)) & 0xff;
  return bytes;
};

const EXPECTED_PRINTERS = [
  { name: "Ticket_Caisse", displayName: "Ticket_Caisse", description: "Caisse principale · Comptoir",
    status: "Prête", isDefault: true },
  { name: "Ticket_Bar", displayName: "Ticket_Bar", description: "Bar", status: "Prête",
    isDefault: false },
  { name: "Ticket_Cuisine", displayName: "Ticket_Cuisine",
    description: "Imprimante cuisine · Arrière-salle", status: "En pause", isDefault: false },
  { name: "Ticket_Ferme", displayName: "Ticket_Ferme", description: "Ancienne caisse · Réserve",
    status: "Prête", isDefault: false },
];

const notFound = (name) => `L'imprimante « ${name} » est introuvable. Sélectionnez-la à nouveau.`;
const EMPTY_TICKET = "Le ticket à imprimer est vide.";
const TICKET_TOO_BIG = "Le ticket dépasse la taille maximale autorisée (2 Mo).";
const invalidArgument = (key, command) => `invalid argument "${key}" for command "${command}"`;
const notAllowed = (command) => `command "${command}" is not allowed for window "main"`;

// ---------------------------------------------------------------- checking

const checks = [];
const log = document.getElementById("log");

function record(name, ok, detail) {
  checks.push({ name, ok: !!ok, detail: detail === undefined ? "" : String(detail) });
  const item = document.createElement("li");
  item.className = ok ? "ok" : "fail";
  item.textContent = (ok ? "✓ " : "✗ ") + name + (ok || detail === undefined ? "" : " — " + detail);
  log.append(item);
}

const show = (value) => {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? String(value) : text.length > 300 ? text.slice(0, 300) + "…" : text;
  } catch (e) {
    return String(value);
  }
};

function equal(name, actual, expected) {
  const a = show(actual), e = show(expected);
  record(name, a === e, `got ${a}, expected ${e}`);
}

// Settles within `ms` or reports "pending": a promise that never settles must fail a
// check, not stall the suite.
function settle(promise, ms = 10000) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ state: "pending" }), ms);
    Promise.resolve(promise).then(
      (value) => { clearTimeout(timer); resolve({ state: "resolved", value }); },
      (reason) => { clearTimeout(timer); resolve({ state: "rejected", reason }); });
  });
}

// Calls `start` (which must return a promise) and expects the value `expected`.
async function resolves(name, start, expected, ms) {
  let outcome;
  try {
    outcome = await settle(start(), ms);
  } catch (e) {
    outcome = { state: "threw", reason: e };
  }
  if (outcome.state !== "resolved") {
    record(name, false, `${outcome.state}: ${show(outcome.reason)}`);
    return undefined;
  }
  if (expected !== undefined) equal(name, outcome.value, expected);
  else record(name, true);
  return outcome.value;
}

// Expects a rejection whose reason is a plain string equal to `expected`, or starting with
// it when `prefix` is set.
async function rejects(name, start, expected, { prefix = false, ms } = {}) {
  let outcome;
  try {
    outcome = await settle(start(), ms);
  } catch (e) {
    outcome = { state: "threw", reason: e };
  }
  const reason = outcome.reason;
  const ok = outcome.state === "rejected" && typeof reason === "string" &&
             (prefix ? reason.startsWith(expected) : reason === expected);
  record(name, ok, `${outcome.state} with ${typeof reason} ${show(reason)}; expected ${prefix ? "a reason starting " : ""}${show(expected)}`);
}

// A strict-mode statement that must throw a TypeError and change nothing.
function refusesChange(name, change, unchanged) {
  let thrown = "nothing thrown";
  try {
    change();
  } catch (e) {
    thrown = e instanceof TypeError ? "TypeError" : String(e);
  }
  record(name, thrown === "TypeError" && unchanged(), thrown);
}

function waitFor(predicate, ms) {
  return new Promise((resolve) => {
    const deadline = Date.now() + ms;
    const poll = () => {
      const value = predicate();
      if (value || Date.now() > deadline) resolve(value);
      else setTimeout(poll, 25);
    };
    poll();
  });
}

const loaded = () => new Promise((resolve) => {
  if (document.readyState === "complete") resolve();
  else addEventListener("load", resolve);
});

// Where no bridge may appear: wait for the load to finish and then some, so that a bridge
// installed at the finished load would have been seen.
async function bridgeStaysAway(where) {
  await loaded();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  record(`no bridge at ${where}`, window.electron === undefined, typeof window.electron);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The document is still the one that set window.e2eStayed, at its own address.
function stays(name, marker) {
  equal(name, [window.e2eStayed, new URLSearchParams(location.search).get("step")],
        [marker, marker]);
}

async function bridgeArrives(where) {
  const bridge = await waitFor(() => window.electron, 8000);
  record(`bridge installed at ${where}`, !!bridge, typeof bridge);
  return bridge;
}

const invoke = (command, args) => window.__hublot__.invoke(command, args);

// ---------------------------------------------------------------- leaving for /app/

// How long the stand-in holds the answer to the navigation a racing page starts.
const HOLD_MS = 4000;
const held = (url) => url + (url.includes("?") ? "&" : "?") + `hold=${HOLD_MS}`;

// A page that is not the application starts a navigation to /app/ (answered late) and,
// until it is replaced, keeps calling the native commands directly, in bursts, some of them
// with large tickets that keep the UI thread busy. None may be carried out: the sending
// document is judged, not the address the window is on its way to. The page cannot report
// at its end, so it reports its tally every 250 ms (the driver keeps the last one).
async function floodWhileLeaving(id, where, next, { large }) {
  const tally = {};
  for (const command of ["print_raw", "list_printers"]) {
    tally[command] = { sent: 0, carried: 0, refused: 0, other: [] };
  }
  const call = (command, args) => {
    const t = tally[command];
    t.sent++;
    invoke(command, args).then(
      () => { t.carried++; },
      (reason) => {
        if (typeof reason === "string" && reason.startsWith(notAllowed(command))) t.refused++;
        else if (t.other.length < 3) t.other.push(reason);
      });
  };
  const report = () => {
    const checks = [];
    for (const command of ["print_raw", "list_printers"]) {
      const t = tally[command];
      checks.push({ name: `${where}: no ${command} carried out while the window left for /app/`,
                    ok: t.sent > 0 && t.carried === 0,
                    detail: `${t.carried} of ${t.sent} carried out, ${t.refused} refused` });
      checks.push({ name: `${where}: every ${command} answered was refused by the permission layer`,
                    ok: t.other.length === 0, detail: show(t.other) });
    }
    navigator.sendBeacon("/report", JSON.stringify({ step: id, url: location.href, checks,
                                                     partial: true }));
  };
  // Large, yet under the size the relay sends in pieces: one message each.
  const big = large ? Array.from(bigTicket(180 * 1024)) : null;
  setInterval(report, 250);
  location.href = held(next.url);
  for (let burst = 0; ; burst++) {
    for (let i = 0; i < 20; i++) {
      call("print_raw", { printerName: "Ticket_Bar", bytes: textTicket(`intrus ${burst}.${i}`) });
    }
    call("list_printers");
    if (big && burst % 3 === 0) call("print_raw", { printerName: "Ticket_Bar", bytes: big });
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// ---------------------------------------------------------------- steps

const STEPS = [
  {
    id: "bridge",
    url: `${APP}/app/`,
    async run() {
      const bridge = await bridgeArrives("/app/");
      if (!bridge) return;
      const descriptor = Object.getOwnPropertyDescriptor(window, "electron");
      equal("window.electron is neither writable, enumerable nor configurable",
            [descriptor.writable, descriptor.enumerable, descriptor.configurable],
            [false, false, false]);
      record("window.electron is frozen", Object.isFrozen(bridge));
      equal("bridge members in order", Object.keys(bridge),
            ["platform", "listPrinters", "printerDiagnostic", "clearPrintQueue", "printRaw"]);
      record("platform is a non-empty string",
             typeof bridge.platform === "string" && bridge.platform.length > 0, bridge.platform);
      record("window.electron is not among the global object's keys",
             !Object.keys(window).includes("electron"));
      refusesChange("assigning window.electron", () => { window.electron = {}; },
                    () => window.electron === bridge);
      refusesChange("deleting window.electron", () => { delete window.electron; },
                    () => window.electron === bridge);
      refusesChange("redefining window.electron",
                    () => Object.defineProperty(window, "electron", { value: 1 }),
                    () => window.electron === bridge);
      const listPrinters = bridge.listPrinters;
      refusesChange("replacing a bridge member", () => { bridge.listPrinters = () => 1; },
                    () => bridge.listPrinters === listPrinters);
      refusesChange("deleting a bridge member", () => { delete bridge.printRaw; },
                    () => typeof bridge.printRaw === "function");
      refusesChange("adding a bridge member", () => { bridge.extra = 1; },
                    () => !("extra" in bridge));
      const handlers = window.webkit && window.webkit.messageHandlers;
      record("the page sees no native message handler", !(handlers && handlers.hublot),
             typeof handlers);

      // The bridge keeps the invoke it found at installation.
      const internals = window.__hublot__;
      window.__hublot__ = { invoke: () => Promise.resolve("détourné") };
      const names = await resolves("a swapped internals object does not redirect the bridge",
                                   () => bridge.listPrinters().then((list) => list.map((p) => p.name)),
                                   EXPECTED_PRINTERS.map((p) => p.name));
      window.__hublot__ = internals;
      void names;
    },
  },
  {
    id: "listing",
    url: `${APP}/app/imprimantes?step=listing`,
    async run() {
      const bridge = await bridgeArrives("/app/imprimantes");
      if (!bridge) return;
      const list = await resolves("listPrinters gives the queues, default first",
                                  () => bridge.listPrinters(), EXPECTED_PRINTERS);
      if (list) {
        equal("PrinterInfo keys in order", Object.keys(list[0]),
              ["name", "displayName", "description", "status", "isDefault"]);
      }
      await resolves("list_printers ignores unrelated keys",
                     () => invoke("list_printers", { sans: "rapport", n: 1 })
                       .then((l) => l.map((p) => p.name)),
                     EXPECTED_PRINTERS.map((p) => p.name));
      const diagnostic = await resolves("printerDiagnostic of a printer with held jobs",
                                        () => bridge.printerDiagnostic("Ticket_Bar"));
      if (diagnostic) {
        equal("diagnostic of Ticket_Bar",
              [diagnostic.printerName, diagnostic.spoolerRunning, diagnostic.foundInList,
               diagnostic.status, diagnostic.workOffline, diagnostic.queuedJobs, diagnostic.notes],
              ["Ticket_Bar", true, true, "Prête", false, 2,
               ["2 travail(aux) sont présents dans la file d'attente."]]);
        equal("diagnostic lists the known printers",
              [...diagnostic.knownPrinters].sort(), EXPECTED_PRINTERS.map((p) => p.name).sort());
        record("diagnostic gives the port", /^socket:\/\/127\.0\.0\.1:\d+$/.test(diagnostic.port),
               diagnostic.port);
        equal("PrinterDiagnostic keys in order", Object.keys(diagnostic),
              ["printerName", "spoolerRunning", "foundInList", "knownPrinters", "port", "driver",
               "status", "workOffline", "queuedJobs", "notes"]);
      }
      const missing = await resolves("printerDiagnostic of an unknown printer",
                                     () => bridge.printerDiagnostic("ticket_caisse"));
      if (missing) {
        equal("diagnostic of an unknown printer (names are case-sensitive)",
              [missing.foundInList, missing.port, missing.status, missing.workOffline,
               missing.queuedJobs, missing.notes],
              [false, "", "Introuvable", null, null,
               ["Cette imprimante n'apparaît plus dans Windows. Sélectionnez-la à nouveau."]]);
      }
      await resolves("clearPrintQueue gives the number of jobs purged",
                     () => bridge.clearPrintQueue("Ticket_Bar"), 2);
      await resolves("the purged queue is empty",
                     () => bridge.printerDiagnostic("Ticket_Bar").then((d) => d.queuedJobs), 0);
      await rejects("clearPrintQueue of an unknown printer",
                    () => bridge.clearPrintQueue("Imprimante_Absente"),
                    notFound("Imprimante_Absente"));
    },
  },
  {
    id: "printing",
    url: `${APP}/app/caisse/ticket?table=4&step=printing#total`,
    async run() {
      const bridge = await bridgeArrives("/app/caisse/ticket?…#total");
      if (!bridge) return;
      await resolves("printRaw of a Uint8Array with 0x00, 0x1B and 0xFF",
                     () => bridge.printRaw("Ticket_Caisse", new Uint8Array(SMALL_TICKET)), true);
      await resolves("printRaw of a 2 MiB ticket",
                     () => bridge.printRaw("Ticket_Caisse", bigTicket(MAX_TICKET)), true, 60000);
      await rejects("printRaw of a ticket one byte over 2 MiB",
                    () => bridge.printRaw("Ticket_Caisse", bigTicket(MAX_TICKET + 1)),
                    TICKET_TOO_BIG, { ms: 60000 });
      await rejects("printRaw of an empty ticket",
                    () => bridge.printRaw("Ticket_Caisse", new Uint8Array(0)), EMPTY_TICKET);
      await rejects("printRaw without bytes", () => bridge.printRaw("Ticket_Caisse"), EMPTY_TICKET);
      await rejects("printRaw to an unknown printer",
                    () => bridge.printRaw("Imprimante_Absente", SMALL_TICKET),
                    notFound("Imprimante_Absente"));
      await rejects("printRaw to the empty name", () => bridge.printRaw("", SMALL_TICKET),
                    notFound(""));

      // Sent together: the native side runs them one after the other, in order.
      const order = [];
      const first = bridge.printRaw("Ticket_Caisse", textTicket("premier")).then((v) => { order.push(1); return v; });
      const second = bridge.printRaw("Ticket_Caisse", textTicket("second")).then((v) => { order.push(2); return v; });
      await resolves("two tickets sent together are both printed",
                     () => Promise.all([first, second]), [true, true]);
      equal("two tickets sent together settle in order", order, [1, 2]);
    },
  },
  {
    id: "arguments",
    url: `${APP}/app/x/y?q&step=arguments#f`,
    async run() {
      const bridge = await bridgeArrives("/app/x/y?q#f");
      if (!bridge) return;
      const badBytes = [
        ["bytes as a string", "1b40"],
        ["a byte of 256", [27, 256]],
        ["a byte of -1", [27, -1]],
        ["a byte of 1.5", [27, 1.5]],
        ["a byte as a string", ["27"]],
        ["a null byte", [null]],
      ];
      for (const [what, bytes] of badBytes) {
        await rejects(`printRaw refuses ${what}`, () => bridge.printRaw("Ticket_Caisse", bytes),
                      invalidArgument("bytes", "print_raw"), { prefix: true });
      }
      await rejects("print_raw refuses bytes given as a string",
                    () => invoke("print_raw", { printerName: "Ticket_Caisse", bytes: "\x1b@" }),
                    invalidArgument("bytes", "print_raw"), { prefix: true });
      await rejects("print_raw refuses bytes given as an object",
                    () => invoke("print_raw", { printerName: "Ticket_Caisse", bytes: { 0: 27 } }),
                    invalidArgument("bytes", "print_raw"), { prefix: true });
      await rejects("printRaw refuses a missing printer name", () => bridge.printRaw(undefined, [27]),
                    invalidArgument("printerName", "print_raw"), { prefix: true });
      await rejects("printRaw refuses a number as printer name", () => bridge.printRaw(7, [27]),
                    invalidArgument("printerName", "print_raw"), { prefix: true });
      await rejects("print_raw refuses the key printer_name",
                    () => invoke("print_raw", { printer_name: "Ticket_Caisse", bytes: [27] }),
                    invalidArgument("printerName", "print_raw"), { prefix: true });
      await rejects("printerDiagnostic refuses a missing name", () => bridge.printerDiagnostic(),
                    invalidArgument("printerName", "printer_diagnostic"), { prefix: true });
      await rejects("clearPrintQueue refuses null", () => bridge.clearPrintQueue(null),
                    invalidArgument("printerName", "clear_print_queue"), { prefix: true });

      // Arguments JSON cannot carry: the promise must settle, with a rejection.
      const unsendable = [
        ["a function as printer name", () => bridge.printerDiagnostic(() => 1)],
        ["a Symbol as printer name", () => bridge.clearPrintQueue(Symbol("caisse"))],
        ["a function among the bytes", () => bridge.printRaw("Ticket_Caisse", [27, () => 64])],
        ["a Symbol among the bytes", () => bridge.printRaw("Ticket_Caisse", [Symbol("octet")])],
      ];
      for (const [what, start] of unsendable) {
        const outcome = await settle(start(), 5000);
        record(`${what} settles with a rejection`, outcome.state === "rejected",
               `${outcome.state}: ${show(outcome.reason ?? outcome.value)}`);
      }
      await rejects("a command name in other letter case is not admitted",
                    () => invoke("List_Printers"), `command "List_Printers"`, { prefix: true });

      // Sent together: replies come back in the order the calls were made.
      const order = [];
      const calls = [
        bridge.listPrinters().then(() => order.push("list")),
        bridge.clearPrintQueue("Imprimante_Absente").catch(() => order.push("purge")),
        bridge.printerDiagnostic("Ticket_Caisse").then(() => order.push("diagnose")),
      ];
      await settle(Promise.all(calls), 10000);
      equal("three calls sent together complete in order", order, ["list", "purge", "diagnose"]);
    },
  },
  {
    id: "frames",
    url: `${APP}/app/?step=frames`,
    async run() {
      await bridgeArrives("/app/ (page with frames)");
      const reports = {};
      const all = new Promise((resolve) => {
        addEventListener("message", (event) => {
          if (!event.data || typeof event.data.frameReport !== "string") return;
          reports[event.data.frameReport] = event.data.checks;
          if (reports.same && reports.cross) resolve();
        });
      });
      const holder = document.getElementById("frames");
      for (const [kind, origin] of [["same", APP], ["cross", OTHER]]) {
        const frame = document.createElement("iframe");
        frame.src = `${origin}/app/frame.html?kind=${kind}`;
        holder.append(frame);
      }
      await settle(all, 15000);
      for (const kind of ["same", "cross"]) {
        if (!reports[kind]) {
          record(`${kind}-origin frame reported`, false, "no report within 15 s");
          continue;
        }
        for (const c of reports[kind]) record(c.name, c.ok, c.detail);
      }
      // The frames did not take the top page's bridge away.
      record("the top page keeps its bridge", typeof window.electron === "object");
    },
  },
  {
    id: "own-value",
    url: `${APP}/app/?step=own-value`,
    async run() {
      // Set while the page loads, before the shell's finished-load hook runs.
      const mine = { mine: true };
      window.electron = mine;
      await loaded();
      await new Promise((resolve) => setTimeout(resolve, 1500));
      record("a page's own true window.electron is kept", window.electron === mine,
             show(Object.keys(window.electron || {})));
    },
  },
  {
    id: "null-value",
    url: `${APP}/app/?step=null-value`,
    async run() {
      window.electron = null;
      const bridge = await bridgeArrives("/app/ whose page set window.electron to null");
      record("the bridge replaces a null window.electron",
             !!bridge && Object.isFrozen(bridge) && typeof bridge.printRaw === "function");
    },
  },
  {
    id: "exact",
    url: `${APP}/app?step=exact`,
    async run() {
      const bridge = await bridgeArrives("/app (no final slash)");
      if (!bridge) return;
      await rejects("at /app, listPrinters is refused by the permission layer",
                    () => bridge.listPrinters(), notAllowed("list_printers"), { prefix: true });
      await rejects("at /app, printRaw is refused by the permission layer",
                    () => bridge.printRaw("Ticket_Caisse", SMALL_TICKET), notAllowed("print_raw"),
                    { prefix: true });
    },
  },
  {
    id: "login",
    url: `${APP}/login?step=login`,
    async run() {
      await bridgeStaysAway("/login");
      record("the shell's internals object is present at /login",
             window.__hublot__ && typeof window.__hublot__.invoke === "function");
      for (const command of ["list_printers", "printer_diagnostic", "clear_print_queue", "print_raw"]) {
        await rejects(`at /login, a direct ${command} is refused by the permission layer`,
                      () => invoke(command, { printerName: "Ticket_Caisse", bytes: [27, 64] }),
                      notAllowed(command), { prefix: true });
      }
    },
  },
  {
    id: "apps",
    url: `${APP}/apps?step=apps`,
    async run() {
      await bridgeStaysAway("/apps");
      await rejects("at /apps, a direct print_raw is refused by the permission layer",
                    () => invoke("print_raw", { printerName: "Ticket_Caisse", bytes: [27, 64] }),
                    notAllowed("print_raw"), { prefix: true });
    },
  },
  {
    id: "other-host",
    url: `${OTHER}/app/?step=other-host`,
    async run() {
      await bridgeStaysAway("another host's /app/");
      await rejects("on another host, a direct list_printers is refused by the permission layer",
                    () => invoke("list_printers"), notAllowed("list_printers"), { prefix: true });
    },
  },
  {
    id: "race-other-host",
    url: `${OTHER}/app/?step=race-other-host`,
    run: (next) => floodWhileLeaving("race-other-host", "another host", next, { large: false }),
  },
  {
    id: "early",
    url: `${APP}/app/?step=early`,
    async run() {
      const bridge = await bridgeArrives("/app/ reached after a held navigation");
      if (!bridge) return;
      await resolves("printRaw right after the page has loaded",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("aussitot")), true);
      // The same document at another address: still the one that may print.
      const during = bridge.printRaw("Ticket_Caisse", textTicket("pushState"));
      history.pushState(null, "", "/app/caisse/suite?step=early");
      await resolves("printRaw sent as the page changes its own address (pushState)",
                     () => during, true);
      await resolves("printRaw after the page has changed its own address",
                     () => bridge.listPrinters().then((l) => l.length), EXPECTED_PRINTERS.length);
    },
  },
  {
    id: "race-other-host-large",
    url: `${OTHER}/app/?step=race-other-host-large`,
    run: (next) => floodWhileLeaving("race-other-host-large", "another host, with large tickets",
                                     next, { large: true }),
  },
  {
    id: "race-http",
    url: `${APP_HTTP}/app/?step=race-http`,
    run: (next) => floodWhileLeaving("race-http", "plain http on the application's host", next,
                                     { large: true }),
  },
  {
    id: "reload",
    url: `${APP}/app/?step=reload`,
    async run() {
      if (sessionStorage.getItem("e2e-reloaded") === null) {
        sessionStorage.setItem("e2e-reloaded", "1");
        const bridge = await bridgeArrives("/app/ before a reload");
        if (!bridge) return;
        bridge.printRaw("Ticket_Caisse", reloadTicket());
        location.reload();
        await new Promise(() => {});  // replaced by the reloaded document
      }
      sessionStorage.removeItem("e2e-reloaded");
      const bridge = await bridgeArrives("/app/ after a reload");
      if (!bridge) return;
      await resolves("the reloaded page prints",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("recharge")), true);
    },
  },
  {
    id: "back",
    url: `${APP}/app/?step=back`,
    async run() {
      const bridge = await bridgeArrives("/app/ after leaving it");
      if (!bridge) return;
      await resolves("the bridge works again after coming back",
                     () => bridge.listPrinters().then((l) => l.length), EXPECTED_PRINTERS.length);
    },
  },
  {
    // A mail or phone link goes to the desktop's handler (the driver checks it got them);
    // the till's page stays, and prints.
    id: "mailto",
    url: `${APP}/app/?step=mailto`,
    async run() {
      const bridge = await bridgeArrives("/app/ before mail and phone links");
      if (!bridge) return;
      window.e2eStayed = "mailto";
      const link = document.createElement("a");
      link.href = "mailto:caisse@lumivarden.fr?subject=Ticket%2042";
      document.body.append(link);
      link.click();
      await pause(1000);
      location.href = "tel:+33100000042";
      await pause(1500);
      stays("the page stays where it was after mail and phone links", "mailto");
      await resolves("the page still prints after mail and phone links",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("apres liens")), true);
    },
  },
  {
    // A link that answers with a file to save: a download, and the page stays.
    id: "download",
    url: `${APP}/app/?step=download`,
    async run() {
      const bridge = await bridgeArrives("/app/ before a download");
      if (!bridge) return;
      window.e2eStayed = "download";
      location.href = "/e2e/suite.css?download=1";
      await pause(2500);
      stays("the page stays where it was after a download", "download");
      await resolves("the page still prints after a download",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("apres telechargement")),
                     true);
    },
  },
  {
    // The application's own error pages (404, 500) are its answer: shown as they are, with
    // their bridge, never the recovery page.
    id: "http-404",
    url: `${APP}/app/?step=http-404&status=404`,
    async run() {
      const bridge = await bridgeArrives("/app/ answered with 404");
      if (!bridge) return;
      await resolves("a page answered with 404 prints",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("erreur 404")), true);
    },
  },
  {
    id: "http-500",
    url: `${APP}/app/?step=http-500&status=500`,
    async run() {
      const bridge = await bridgeArrives("/app/ answered with 500");
      if (!bridge) return;
      await resolves("a page answered with 500 prints",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("erreur 500")), true);
    },
  },
  {
    // A navigation the page stops (window.stop()) leaves the page as it was.
    id: "stop",
    url: `${APP}/app/?step=stop`,
    async run() {
      const bridge = await bridgeArrives("/app/ before a stopped navigation");
      if (!bridge) return;
      window.e2eStayed = "stop";
      location.href = `${APP}/app/?step=never&hold=3000`;
      await pause(300);
      window.stop();
      await pause(3500);
      stays("the page stays where it was after window.stop()", "stop");
      await resolves("the page still prints after window.stop()",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("apres stop")), true);
    },
  },
  {
    // Back from another page: the document comes back from the back-forward cache (the
    // stand-in lets the engine keep it: cache=1) and prints with the bridge it had.
    id: "history",
    url: `${APP}/app/?step=history&cache=1`,
    async run() {
      if (new URLSearchParams(location.search).get("away") === "1") {
        history.back();
        await new Promise(() => {});  // replaced by the document it goes back to
      }
      let restored = false;
      if (sessionStorage.getItem("e2e-history") === null) {
        sessionStorage.setItem("e2e-history", "away");
        const bridge = await bridgeArrives("/app/ before leaving it for another page");
        if (!bridge) return;
        const back = new Promise((resolve) => {
          window.addEventListener("pageshow", (event) => { if (event.persisted) resolve(); });
        });
        location.href = `${APP}/app/?step=history&away=1`;
        await back;
        restored = true;
      }
      sessionStorage.removeItem("e2e-history");
      record("back on the page, from the back-forward cache", restored,
             "loaded again instead");
      const bridge = await bridgeArrives("/app/ after going back");
      if (!bridge) return;
      await resolves("the page prints after going back",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("apres retour")), true);
    },
  },
];

// Steps the driver starts the program on by themselves (recovery runs): each reports on
// every load and goes nowhere.
const ALONE = [
  {
    id: "again",
    url: `${APP}/app/?step=again`,
    async run() {
      const bridge = await bridgeArrives("/app/ in a program started beside another");
      if (!bridge) return;
      await resolves("the bridge works in each program",
                     () => bridge.listPrinters().then((l) => l.length), EXPECTED_PRINTERS.length);
    },
  },
  {
    id: "recovered",
    url: `${APP}/app/?step=recovered`,
    async run() {
      const bridge = await bridgeArrives("/app/ once the application can be reached");
      if (!bridge) return;
      await resolves("listPrinters once the application can be reached",
                     () => bridge.listPrinters().then((l) => l.length), EXPECTED_PRINTERS.length);
    },
  },
  {
    id: "crash",
    url: `${APP}/app/?step=crash`,
    async run() {
      const bridge = await bridgeArrives("/app/ (loaded again after a crash, or first)");
      if (!bridge) return;
      await resolves("printRaw on a page loaded again after its web content ended",
                     () => bridge.printRaw("Ticket_Caisse", textTicket("reprise")), true);
    },
  },
  {
    // A barcode scanner types like a keyboard: digits, then Enter, with nobody touching the
    // window first. The page says when it is ready, then reports what it received.
    id: "scanner",
    url: `${APP}/app/?step=scanner`,
    async run() {
      const bridge = await bridgeArrives("/app/ (scanner)");
      if (!bridge) return;
      let typed = "";
      const scanned = new Promise((resolve) => {
        document.addEventListener("keydown", (event) => {
          if (event.key === "Enter") resolve(typed);
          else if (event.key.length === 1) typed += event.key;
        });
      });
      await fetch("/report", { method: "POST", headers: { "Content-Type": "application/json" },
                               body: JSON.stringify({ step: "scanner-ready", checks: [],
                                                      partial: true }) });
      const code = await Promise.race([scanned, pause(15000).then(() => `timeout: ${typed}`)]);
      equal("the scanner's code reached the page", code, "4006381333931");
    },
  },
  {
    id: "reload-keys",
    url: `${APP}/app/?step=reload-keys`,
    async run() {
      const entry = performance.getEntriesByType("navigation")[0];
      record(`navigation type ${entry ? entry.type : "unknown"}`, !!entry);
      await bridgeArrives("/app/ (reload keys)");
    },
  },
];

// ---------------------------------------------------------------- driving

(async () => {
  const id = new URLSearchParams(location.search).get("step") || STEPS[0].id;
  const index = STEPS.findIndex((s) => s.id === id);
  document.getElementById("where").textContent = `${id} — ${location.href}`;
  const step = index >= 0 ? STEPS[index] : [...ALONE, ...KIOSK_STEPS].find((s) => s.id === id);
  const started = performance.now();
  if (!step) {
    record(`known step ${id}`, false, "no such step");
  } else {
    try {
      await step.run(index >= 0 ? STEPS[index + 1] : undefined);
    } catch (e) {
      record(`step ${id} ran to its end`, false, (e && e.stack) || String(e));
    }
  }
  const next = index >= 0 ? STEPS[index + 1] : undefined;
  const report = { step: id, url: location.href, checks, ms: Math.round(performance.now() - started),
                   last: !next };
  try {
    await fetch("/report", { method: "POST", headers: { "Content-Type": "application/json" },
                             body: JSON.stringify(report) });
  } catch (e) {
    record("report sent", false, String(e));
  }
  if (next) location.href = next.url;
})();
