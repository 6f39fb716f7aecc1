#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "commands.h"
#include "config.h"
#include "page_bridge.h"
#include "shell/app.h"

namespace korvalis {
namespace {

// A fatal start-up error: there is no console and no window to show it in, so standard
// error is the only trace.
[[noreturn]] void fail_start(const char* sentence, const std::string* detail) {
  if (detail != nullptr) {
    std::fprintf(stderr, "%s: %s\n", sentence, detail->c_str());
  } else {
    std::fprintf(stderr, "%s\n", sentence);
  }
  std::exit(101);
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.on_page_load(install_print_bridge);
  builder.invoke_handler(dispatch_command);

  auto context = build_context();
  if (!context) {
    fail_start("error while creating the generated application context", &context.error());
  }

  auto app = std::move(builder).build(std::move(*context));
  if (!app) fail_start("error while running the application", &app.error());

  auto ran = std::move(*app).run(shell::ignore_run_event);
  if (!ran) fail_start("Failed to setup app", &ran.error());
}

}  // namespace korvalis
