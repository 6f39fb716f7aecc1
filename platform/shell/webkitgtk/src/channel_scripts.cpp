#include "channel_scripts.h"

#include "shell/backend/page_channel_script.h"
#include "shell/backend/page_template.h"

namespace shell::webkitgtk {
namespace embedded {
extern const std::string_view page_shim_js;       // page_shim.js
extern const std::string_view relay_js;           // relay.js
extern const std::string_view adopt_document_js;  // adopt_document.js
}  // namespace embedded

// The page world gets the core's channel (shell/backend/page_channel_script.h). What is this
// engine's own is wrapped around it in page_shim.js: which documents get it (the core's rule,
// written out as script), and DOM events as the way to the relay and back. The wrapper keeps
// its own references to the built-ins it uses, taken before any page script runs, so a page
// that replaces dispatchEvent or JSON breaks only itself. Its messages say "document": null:
// the page's world must never hold the token.
base::Result<std::string, std::string> page_shim_script(const LocalOrigin& local_origin,
                                                        bool local_pages_granted) {
  auto channel = page_channel_script();
  if (!channel) return base::Err{std::move(channel).error()};
  auto may_invoke = document_may_invoke_script(local_origin, local_pages_granted);
  if (!may_invoke) return base::Err{std::move(may_invoke).error()};
  return fill_template(embedded::page_shim_js,
                       {{"CHANNEL", TemplateValue::script(*channel)},
                        {"MAY_INVOKE", TemplateValue::script(*may_invoke)},
                        {"PIECE_SIZE", TemplateValue::js_number(kPieceSize)}});
}

// relay.js signs every message with the token the native end handed this document when it
// committed (adopt_document_script) and the document's address as this world reads it. The
// page cannot read this world's variables, so it can neither forge the token nor learn the
// one of a document that replaces it. Messages that come before the token wait for it, in
// order. Every message with a number gets an answer: the native end's reply, or a
// refusal when the native end gave none.
std::string_view relay_script() { return embedded::relay_js; }

base::Result<std::string, std::string> adopt_document_script(std::string_view token) {
  return fill_template(embedded::adopt_document_js, {{"TOKEN", TemplateValue::word(token)}});
}

}  // namespace shell::webkitgtk
