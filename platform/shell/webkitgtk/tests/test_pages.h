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

// A request the shim would never send: argument text that is not JSON.
function rawRequest(args) {
  return new Promise((resolve) => {
    document.addEventListener('__hublot_reply__', function listener(event) {
      const message = JSON.parse(event.detail);
      if (message.id !== -7) return;
      document.removeEventListener('__hublot_reply__', listener);
      resolve(JSON.parse(message.reply));
    });
    document.dispatchEvent(new CustomEvent('__hublot_request__', {
      detail: JSON.stringify({ id: -7, command: 'echo', args: args }),
    }));
  });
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
  await report('malformed', await settle(rawRequest('{"text":')));
  await report('order', await settle(Promise.all(
      ['1', '2', '3', '4', '5'].map((n) => invoke('order', { text: n })))));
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
    "document.dispatchEvent(new CustomEvent('__hublot_request__',{detail:JSON.stringify("
    "{id:1,command:'from_iframe',args:'{}'})}));"
    "setTimeout(()=>parent.postMessage({where:where,shim:shim,handler:handler,posted:posted,"
    "replied:replied},'*'),1500);"
    "})();";

inline constexpr const char* kFramePageHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>";
inline constexpr const char* kFramePageTail = "</script></body></html>";

}  // namespace shell::webkitgtk::testing
