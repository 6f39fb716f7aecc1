// Runs inside a frame of a test page (same-origin or cross-origin, said by ?kind=) and
// tells the parent, by postMessage, what the frame could reach of the command channel.
"use strict";

(async () => {
  const kind = new URLSearchParams(location.search).get("kind") || "?";
  const checks = [];
  const check = (name, ok, detail) => checks.push({ name: kind + " frame: " + name, ok: !!ok,
                                                    detail: detail === undefined ? "" : String(detail) });

  // Give the shell every chance to install something here before looking.
  await new Promise((resolve) => {
    if (document.readyState === "complete") resolve();
    else addEventListener("load", resolve);
  });
  await new Promise((resolve) => setTimeout(resolve, 1000));

  check("has no window.electron", window.electron === undefined, typeof window.electron);
  check("has no shell internals object", window.__hublot__ === undefined, typeof window.__hublot__);
  const handlers = window.webkit && window.webkit.messageHandlers;
  check("sees no native message handler", !(handlers && handlers.hublot), typeof handlers);

  // The shell's relay listens for request events in the top document only; one sent here
  // must go unanswered.
  const answered = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), 1500);
    document.addEventListener("__hublot_reply__", () => { clearTimeout(timer); resolve(true); });
    const header = { id: 1, command: "list_printers", document: null, args: 2, packed: [] };
    document.dispatchEvent(new CustomEvent("__hublot_request__", {
      detail: "#" + JSON.stringify(header) + "\n{}",
    }));
  });
  check("gets no answer to a hand-made request event", !answered);

  if (kind === "cross") {
    let reached = "nothing";
    try {
      reached = typeof parent.electron;
    } catch (e) {
      reached = e.name;
    }
    check("cannot reach the parent's bridge", reached === "SecurityError", reached);
    try {
      reached = typeof parent.document;
    } catch (e) {
      reached = e.name;
    }
    check("cannot reach the parent's document", reached === "SecurityError", reached);
  }

  parent.postMessage({ frameReport: kind, checks }, "*");
})();
