// Publishes window.electron, the hosted page's way to the native printing commands.
// Evaluated by the native side after each finished load of a trusted page in the main
// window; it may therefore run more than once in the same document and must be inert
// the second time. Wrapped in one function so that it leaves no global behind but the
// bridge itself.
(function () {
  "use strict";

  var internals = window.__hublot__;
  if (!internals) {
    return;
  }
  if (typeof internals.invoke !== "function") {
    return;
  }
  // A true value is either our bridge from an earlier run or the page's own object:
  // both are kept as they are.
  if (window.electron) {
    return;
  }

  // Read once: a page that later swaps the member on the internals object cannot
  // redirect an installed bridge.
  var invoke = internals.invoke;

  var bridge = Object.freeze({
    platform: "@KORVALIS_BRIDGE_PLATFORM@",
    listPrinters: function () {
      return invoke("list_printers");
    },
    printerDiagnostic: function (printerName) {
      return invoke("printer_diagnostic", { printerName: printerName });
    },
    clearPrintQueue: function (printerName) {
      return invoke("clear_print_queue", { printerName: printerName });
    },
    printRaw: function (printerName, bytes) {
      // Typed arrays do not survive the trip as JSON arrays; a plain array does.
      return invoke("print_raw", { printerName: printerName, bytes: Array.from(bytes || []) });
    },
  });

  Object.defineProperty(window, "electron", {
    value: bridge,
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
