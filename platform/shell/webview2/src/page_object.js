// document {{TOKEN}}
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
})({{CHANNEL}}, '{{TOKEN}}');
