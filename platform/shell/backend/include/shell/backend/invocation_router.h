#pragma once

// The native end of the page command channel, independent of the engine: one page
// invocation goes through the sender check and the permission layer, then the command
// handler, and comes back as one reply for the page's promise. Every refusal the shell
// itself makes is an English sentence; the handler's own replies pass through untouched.

#include <functional>
#include <string>
#include <string_view>

#include "shell/arguments.h"
#include "shell/backend/committed_document.h"
#include "shell/backend/local_site.h"
#include "shell/backend/permission_layer.h"
#include "shell/invocation.h"
#include "shell/json_text.h"
#include "shell/web_view.h"

namespace shell {

// The answer to one invocation: the resolved value or the rejection reason.
struct Reply {
  bool ok = false;
  JsonText json = JsonText::null();

  static Reply refused(std::string_view reason) { return {false, JsonText::string(reason)}; }
};

// The document an invocation came from: the token the channel's own part in that document
// presents with every request, and the document's address as the page scripts cannot alter
// it (signed in WebKitGTK's script world, where that part lives out of their reach; reported
// by the engine on WebView2, whose page object lives in the page's own world).
struct Sender {
  std::string_view document;  // the token the backend handed to that document at its commit
  std::string_view address;   // the document's address, read where page scripts cannot alter it
};

// Reads one invocation's arguments out of the engine's message. Called only once the
// invocation has been admitted: taking a large argument text out of the engine costs time
// on the UI thread that a refused invocation must not make it pay.
using ArgumentsReader = std::function<base::Result<InvokeArguments, std::string>()>;

class InvocationRouter {
 public:
  // `local_origin` tells the permission layer which callers are pages of the local origin.
  InvocationRouter(PermissionLayer permissions, CommandHandler handler, LocalOrigin local_origin)
      : permissions_(std::move(permissions)),
        handler_(handler),
        local_origin_(std::move(local_origin)) {}

  // Whether any grant names pages of the local origin.
  bool grants_local_pages() const { return permissions_.grants_local_pages(); }

  // Whether `sender`, in `web_view` of `window`, may invoke `command`: only when the sending
  // document is the one `committed` names now, and both its own address and the address
  // the web view shows now pass the permission layer. On a navigation the view names the
  // next document before the previous one has stopped sending. The error is the refusal.
  base::Result<void, std::string> admit(const Sender& sender, const CommittedDocument& committed,
                                        std::string_view command, Window& window,
                                        WebView& web_view) const;

  // Admits (as above), decodes and dispatches one invocation, and runs the handler to
  // completion before it returns.
  Reply route(const Sender& sender, const CommittedDocument& committed, std::string command,
              const ArgumentsReader& read_arguments, Window& window, WebView& web_view) const;

 private:
  PermissionLayer permissions_;
  CommandHandler handler_;
  LocalOrigin local_origin_;
};

// The text handed back to the page for one reply: a JSON object with "ok" and either
// "value" or "error".
std::string reply_envelope(const Reply& reply);

}  // namespace shell
