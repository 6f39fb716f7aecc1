// Sends `message`, a request of the page channel without its signature, the way the page's
// own channel sends one: through the relay, which signs it with the token its document was
// handed. Settles with the reply the page then receives, as its text.
(function (message) {
  return new Promise((resolve) => {
    const id = JSON.parse(message.slice(1, message.indexOf('\n'))).id;
    document.addEventListener('__hublot_reply__', function listen(event) {
      let reply;
      try { reply = JSON.parse(event.detail); } catch (e) { return; }
      if (reply === null || typeof reply !== 'object' || !reply.hublot || reply.hublot.id !== id) {
        return;
      }
      document.removeEventListener('__hublot_reply__', listen);
      resolve(event.detail);
    });
    document.dispatchEvent(new CustomEvent('__hublot_request__', { detail: message }));
  });
})
