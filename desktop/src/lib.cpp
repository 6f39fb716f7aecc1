#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "commands.h"
#include "config.h"
#include "page_bridge.h"
#include "shell/app.h"
#include "shell/notice.h"
#include "start_failure.h"

namespace korvalis {
namespace {

// Writes "<sentence>: <reason>" on standard error (a technician's logs), shows the person
// the notice, and ends the process with status 101 once it is closed.
[[noreturn]] void fail_start(std::string_view sentence, const shell::StartFailure& failure) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(sentence.size()), sentence.data(),
               failure.reason.c_str());
  std::fflush(stderr);
  shell::show_notice("Korvalis", start_failure_notice(failure.cause, failure.reason));
  std::exit(101);
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.on_page_load(install_print_bridge);
  builder.invoke_handler(dispatch_command);

  auto context = build_context();
  if (!context) {
    fail_start("error while creating the generated application context",
               {shell::StartFailure::Cause::unknown, context.error()});
  }

  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    fail_start("error while running the application",
               {shell::StartFailure::Cause::unknown, app.error()});
  }

  auto ran = std::move(*app).run(shell::ignore_run_event);
  if (!ran) fail_start("Failed to setup app", ran.error());
}

}  // namespace korvalis
