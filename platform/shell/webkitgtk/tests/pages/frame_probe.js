// Runs in both iframes of channel.html: every way a frame could try to reach the handler.
// What it found goes to the top page after a while.
(function () {
  const where = location.protocol;
  const shim = typeof window.__hublot__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers ? typeof handlers.hublot : 'none';
  let posted = 'no handler';
  if (handlers && handlers.hublot) {
    try {
      handlers.hublot.postMessage({ command: 'from_iframe', args: '{}' });
      posted = 'posted';
    } catch (e) {
      posted = 'threw';
    }
  }
  let replied = false;
  document.addEventListener('__hublot_reply__', () => { replied = true; });
  document.dispatchEvent(new CustomEvent('__hublot_request__', {
    detail: '#' + JSON.stringify({ id: 1, command: 'from_iframe', document: null, args: 2,
                                   packed: [] }) + '\n{}',
  }));
  setTimeout(() => parent.postMessage({ where: where, shim: shim, handler: handler,
                                        posted: posted, replied: replied }, '*'), 1500);
})();
