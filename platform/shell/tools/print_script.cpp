// Prints one of the shell's page scripts, so that a JavaScript engine can run it against a
// stand-in page (tests/page_channel.test.mjs, webview2/tests/page_object.test.mjs). The
// scripts are plain text, the same on every build machine.
//
//   print_script channel                         the core's page channel
//   print_script may-invoke SCHEME HOST GRANTED  the rule for which documents may invoke
//   print_script page-object TOKEN               WebView2's page object for a document

#include <cstdio>
#include <string>
#include <string_view>

#include "page_object.h"
#include "shell/backend/local_site.h"
#include "shell/backend/page_channel_script.h"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  std::string script;
  if (what == "channel" && argc == 2) {
    script = shell::page_channel_script();
  } else if (what == "may-invoke" && argc == 5) {
    script = shell::document_may_invoke_script(shell::LocalOrigin{argv[2], argv[3]},
                                               std::string_view(argv[4]) == "true");
  } else if (what == "page-object" && argc == 3) {
    script = webview2::page_object_script(argv[2]);
  } else {
    std::fprintf(stderr,
                 "usage: %s channel | may-invoke SCHEME HOST true|false | page-object TOKEN\n",
                 argv[0]);
    return 2;
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return 0;
}
