#include "page_object.h"

#include "shell/backend/page_channel_script.h"
#include "shell/backend/page_template.h"

namespace shell::webview2 {
namespace embedded {
extern const std::string_view page_object_js;  // page_object.js
}

// A document keeps one page object for its whole life: a later hand-over (a token the
// shell gives it anew) reaches that object, so that the bridge a page built on it keeps
// working. The hand-over goes through a property the page cannot replace; a page script
// that calls it can only break its own document's channel.
base::Result<std::string, std::string> page_object_script(std::string_view token) {
  auto channel = shell::page_channel_script();
  if (!channel) return base::Err{std::move(channel).error()};
  return shell::fill_template(embedded::page_object_js,
                              {{"TOKEN", shell::TemplateValue::word(token)},
                               {"CHANNEL", shell::TemplateValue::script(*channel)}});
}

}  // namespace shell::webview2
