// What the page sees of its calls in pieces: for each "bytes" call the native end answered,
// how many pieces it took (answered ok) ahead of it. The listeners capture, so that a
// reply is counted before the channel, hearing it, sends what comes next.
(function () {
  const pieces = new Set();
  const bytesCalls = new Set();
  const perCall = [];
  let taken = 0;
  Object.defineProperty(window, '__piecesPerBytesCall', { value: perCall });
  const header = (message) => {
    try { return JSON.parse(message.slice(1, message.indexOf('\n'))); } catch (e) { return null; }
  };
  document.addEventListener('__hublot_request__', (event) => {
    const sent = typeof event.detail === 'string' ? header(event.detail) : null;
    if (sent === null || typeof sent !== 'object') return;
    if ('piece' in sent) pieces.add(sent.id);
    else if (sent.command === 'bytes') bytesCalls.add(sent.id);
  }, true);
  window.addEventListener('__hublot_reply__', (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch (e) { return; }
    if (message === null || typeof message !== 'object' || !message.hublot) return;
    const id = message.hublot.id;
    const ok = !!message.reply && message.reply.ok === true;
    if (pieces.delete(id)) {
      if (ok) taken += 1;
    } else if (bytesCalls.delete(id) && ok) {
      perCall.push(taken);
      taken = 0;
    }
  }, true);
})();
