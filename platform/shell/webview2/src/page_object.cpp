#include "page_object.h"

#include "shell/backend/page_channel_script.h"

namespace webview2 {

// A later run in the same document (a quicker navigation took the earlier token's place)
// publishes a fresh object with the newer token; the earlier object's replies stop
// arriving, as they are addressed to the token it holds.
std::string page_object_script(std::string_view token) {
  std::string script = "// document ";
  script += token;
  script += R"JS(
(function (channelFor, token) {
  'use strict';
  if (window.top !== window) return;
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const apply = Reflect.apply;
  const post = webview.postMessage;
  const listen = webview.addEventListener;
  const channel = channelFor(function (frame) { apply(post, webview, [frame]); }, token);
  const settle = channel.settle;
  apply(listen, webview, ['message', function (event) {
    const data = event.data;
    if (data === null || typeof data !== 'object') return;
    const to = data.hublot;
    if (to === null || typeof to !== 'object' || to.document !== token) return;
    settle(to.id, data.reply);
  }]);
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
