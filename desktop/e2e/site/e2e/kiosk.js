// The kiosk step: nothing of the engine's own browser reaches the cashier. The page and
// the driver (run_e2e.py, kiosk_run) take turns: the page says it is ready, with where its
// targets are on the page; the driver clicks, right-clicks and types there as a person
// would and watches the screen for any window but the till's; then it clicks "next", and
// the page reports what reached it.
// Loaded before suite.js, whose helpers (record, equal, settle, stays...) it uses.
"use strict";

const KIOSK_MARKER = "kiosk";

function kioskElement(tag, id, text, attributes = {}) {
  const element = document.createElement(tag);
  element.id = id;
  element.textContent = text;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  element.className = "kiosk-target";
  document.body.prepend(element);
  return element;
}

// The middle of each target, in the page's own pixels (the page fills the window).
function centres(targets) {
  const out = {};
  for (const [name, element] of Object.entries(targets)) {
    const box = element.getBoundingClientRect();
    out[name] = { x: Math.round(box.left + box.width / 2),
                  y: Math.round(box.top + box.height / 2) };
  }
  return out;
}

async function postReport(report) {
  await fetch("/report", { method: "POST", headers: { "Content-Type": "application/json" },
                           body: JSON.stringify(report) });
}

// Tells the driver the phase can begin and waits for its click on "next".
async function kioskPhase(phase, next, targets) {
  const clicked = new Promise((resolve) => next.addEventListener("click", resolve, { once: true }));
  await postReport({ step: "kiosk-ready", phase, targets: centres({ ...targets, next }),
                     partial: true });
  const outcome = await Promise.race([clicked.then(() => "clicked"),
                                      pause(90000).then(() => "no click within 90 s")]);
  record(`${phase}: the driver went through the phase`, outcome === "clicked", outcome);
}

// What the phase found, on its own: a program that dies later keeps these.
async function kioskReport(phase) {
  await postReport({ step: `kiosk-${phase}`, url: location.href, checks: checks.splice(0) });
}

async function windowsPhase(bridge, next) {
  const opened = [];
  const open = kioskElement("button", "kiosk-open", "window.open");
  open.addEventListener("click", () => {
    const popup = window.open(`${APP}/app/?step=never&popup=1`, "_blank");
    opened.push(popup === null ? null : typeof popup);
  });
  const blank = kioskElement("a", "kiosk-blank", "lien target=_blank",
                             { href: `${APP}/app/?step=never&blank=1`, target: "_blank" });
  const plain = kioskElement("a", "kiosk-plain", "lien ordinaire",
                             { href: `${APP}/app/?step=never&plain=1` });
  const address = location.href;
  await kioskPhase("windows", next, { open, blank, plain });
  await pause(1000);
  equal("window.open from a click returns null", opened, [null]);
  stays("after window.open, a target=_blank link, Shift+, Ctrl+ and middle clicks the page stays",
        KIOSK_MARKER);
  equal("and its address too", location.href, address);
  await resolves("the page prints after the requests for new windows",
                 () => bridge.printRaw("Ticket_Caisse", textTicket("apres fenetres")), true);
  for (const element of [open, blank, plain]) element.remove();
  await kioskReport("windows");
}

async function menuPhase(next) {
  const para = kioskElement("p", "kiosk-para", "Un paragraphe de la page, sans lien ni champ.");
  const link = kioskElement("a", "kiosk-link", "un lien de la page",
                            { href: `${APP}/app/?step=never&menu=1` });
  const field = kioskElement("input", "kiosk-field", "", { value: "champ de saisie" });
  const chosen = kioskElement("p", "kiosk-chosen", "Texte choisi par la page.");
  // Nothing focused: a right click that takes the focus from a button (the "next" one)
  // also takes the selection away.
  if (document.activeElement) document.activeElement.blur();
  getSelection().selectAllChildren(chosen);
  // A page may show a menu of its own: each right click reaches it.
  const asked = [];
  const listener = (event) => {
    const selected = getSelection().toString().length;
    asked.push(`${event.target.id || event.target.nodeName} (${selected} selected)`);
  };
  document.addEventListener("contextmenu", listener, true);
  await kioskPhase("menu", next, { chosen, para, link, field });
  document.removeEventListener("contextmenu", listener, true);
  equal("each right click reached the page's contextmenu listener",
        asked.map((a) => a.split(" ")[0]),
        ["kiosk-chosen", "kiosk-para", "kiosk-link", "kiosk-field"]);
  record("the selected text was still selected when it was right-clicked",
         asked.length > 0 && !asked[0].includes("(0 selected)"), show(asked));
  stays("after the right clicks the page stays", KIOSK_MARKER);
  for (const element of [para, link, field, chosen]) element.remove();
  await kioskReport("menu");
}

// Each request settles by itself, denied, or the check fails after 10 s: a prompt would
// wait for someone to answer it.
function permissionOutcomes() {
  const position = new Promise((resolve) => {
    navigator.geolocation.getCurrentPosition(() => resolve("position given"),
                                             (error) => resolve(`error code ${error.code}`));
  });
  const notification = Notification.requestPermission();
  const camera = navigator.mediaDevices.getUserMedia({ video: true })
                   .then(() => "camera given", (error) => error.name);
  const microphone = navigator.mediaDevices.getUserMedia({ audio: true })
                       .then(() => "microphone given", (error) => error.name);
  const clipboard = navigator.clipboard.readText()
                      .then(() => "clipboard read", (error) => error.name);
  return { position, notification, camera, microphone, clipboard };
}

async function permissionsPhase(next) {
  let asked = null;
  const ask = kioskElement("button", "kiosk-ask", "demander");
  ask.addEventListener("click", () => { asked = permissionOutcomes(); });
  await kioskPhase("permissions", next, { ask });
  if (!asked) {
    record("permissions: the page was asked", false, "no click on the button");
  } else {
    const outcome = async (what) => {
      const settled = await settle(asked[what], 10000);
      return settled.state === "resolved" ? settled.value : settled.state;
    };
    equal("geolocation is refused (PERMISSION_DENIED)", await outcome("position"), "error code 1");
    equal("notifications are refused", await outcome("notification"), "denied");
    equal("and stay refused", Notification.permission, "denied");
    // This machine has no capture device: the engine refuses before any permission is asked
    // (OverconstrainedError); on a till with a camera the shell's refusal is NotAllowedError.
    const refused = ["NotAllowedError", "NotFoundError", "OverconstrainedError"];
    for (const device of ["camera", "microphone"]) {
      const ended = await outcome(device);
      record(`the ${device} is not given`, refused.includes(ended), ended);
    }
    equal("reading the clipboard is refused", await outcome("clipboard"), "NotAllowedError");
  }
  stays("after the permission requests the page stays", KIOSK_MARKER);
  ask.remove();
  await kioskReport("permissions");
}

// The keys the driver types, as the page's keydown names them.
const KIOSK_FUNCTION_KEYS = ["F1", "F2", "F3", "F4", "F6", "F7", "F8", "F9", "F10", "F11", "F12"];
const KIOSK_CHORDS = ["Alt+ArrowLeft", "Control+p", "Control+s", "Control+f", "Control+.",
                      "Control+;", "Shift+F10", "ContextMenu"];

async function keysPhase(bridge, next) {
  const seen = [];
  const listener = (event) => {
    if (["Alt", "Control", "Shift"].includes(event.key)) return;  // a chord's first key
    seen.push((event.altKey ? "Alt+" : "") + (event.ctrlKey ? "Control+" : "") +
              (event.shiftKey ? "Shift+" : "") + event.key);
  };
  document.addEventListener("keydown", listener, true);
  if (document.activeElement) document.activeElement.blur();
  const address = location.href;
  await kioskPhase("keys", next, {});
  await pause(500);
  document.removeEventListener("keydown", listener, true);
  equal("F1 to F12 (F5 aside) each reached the page's keydown",
        seen.filter((key) => /^F\d+$/.test(key)), KIOSK_FUNCTION_KEYS);
  equal("Alt+Left, Ctrl+P, Ctrl+S, Ctrl+F, Ctrl+., Ctrl+;, Shift+F10 and the Menu key reached " +
        "the page's keydown",
        seen.filter((key) => !/^F\d+$/.test(key)), KIOSK_CHORDS);
  stays("after the keys the page stays", KIOSK_MARKER);
  equal("and its address too", location.href, address);
  await resolves("the page prints after the keys",
                 () => bridge.printRaw("Ticket_Caisse", textTicket("apres touches")), true);
  await kioskReport("keys");
}

// The phases, one per start of the program (the driver names it): a behaviour that breaks
// the page cannot hide the others.
const KIOSK_PHASES = {
  windows: windowsPhase,
  menu: (bridge, next) => menuPhase(next),
  permissions: (bridge, next) => permissionsPhase(next),
  keys: keysPhase,
};

const KIOSK_STEPS = [
  {
    id: "kiosk",
    url: "/app/?step=kiosk&phase=windows",
    async run() {
      const params = new URLSearchParams(location.search);
      const phase = KIOSK_PHASES[params.get("phase")];
      if (!phase) {
        record(`known kiosk phase ${params.get("phase")}`, false, "no such phase");
        return;
      }
      // One page in the history before this one: Alt+Left would have somewhere to go.
      if (params.get("here") !== "1") {
        params.set("here", "1");
        location.assign(`${APP}/app/?${params}`);
        await new Promise(() => {});
      }
      window.e2eStayed = KIOSK_MARKER;
      const bridge = await bridgeArrives("/app/ (kiosk)");
      if (!bridge) return;
      await phase(bridge, kioskElement("button", "kiosk-next", "suite"));
    },
  },
];
