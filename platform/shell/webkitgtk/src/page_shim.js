(function (channelFor, mayInvoke, pieceSize) {
  'use strict';
  if (!mayInvoke(location)) return;
  const apply = Reflect.apply;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const doc = document;
  const channel = channelFor(function (message) {
    apply(dispatch, doc, [new Custom('__hublot_request__', { detail: message })]);
  }, null, pieceSize);
  const receive = channel.receive;
  apply(listen, doc, ['__hublot_reply__', function (event) {
    let message;
    try { message = parse(event.detail); } catch (e) { return; }
    receive(message);
  }]);
  Object.defineProperty(window, '__hublot__', {
    value: Object.freeze({ invoke: channel.invoke }),
    configurable: true, enumerable: false, writable: true
  });
})({{CHANNEL}},
{{MAY_INVOKE}}, {{PIECE_SIZE}});
