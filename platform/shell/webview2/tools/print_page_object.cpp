// Prints the WebView2 page object script for the token given as the only argument, so that
// a JavaScript engine can run it against a stand-in page (tests/page_object.test.mjs). The
// script is plain text, the same on every build machine.

#include <cstdio>
#include <string>

#include "page_object.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TOKEN\n", argv[0]);
    return 2;
  }
  const std::string script = webview2::page_object_script(argv[1]);
  std::fwrite(script.data(), 1, script.size(), stdout);
  return 0;
}
