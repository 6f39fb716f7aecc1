#include "page_object.h"

#include "shell/backend/page_channel_script.h"

namespace webview2 {

// A document keeps one page object for its whole life: a later hand-over (a token the
// shell gives it anew) reaches that object, so that the bridge a page built on it keeps
// working. The hand-over goes through a property the page cannot replace; a page script
// that calls it can only break its own document's channel.
std::string page_object_script(std::string_view token) {
  std::string script = "// document ";
  script += token;
  script += R"JS(
(function (channelFor, token) {
  'use strict';
  if (window.top !== window) return;
  const adoptNamed = '__hublot_adopt_document__';
  if (typeof window[adoptNamed] === 'function') {
    window[adoptNamed](token);
    return;
  }
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const apply = Reflect.apply;
  const post = webview.postMessage;
  const listen = webview.addEventListener;
  const channel = channelFor(function (message) { apply(post, webview, [message]); }, token, 0);
  const receive = channel.receive;
  apply(listen, webview, ['message', function (event) { receive(event.data); }]);
  Object.defineProperty(window, adoptNamed, { value: channel.adopt });
  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: channel.invoke }),
    configurable: true, enumerable: false, writable: true
  });
})()JS";
  script += shell::page_channel_script();
  // The token is lower-case hexadecimal: it needs no escaping inside the quotes.
  script += ", '";
  script += token;
  script += "');\n";
  return script;
}

}  // namespace webview2
