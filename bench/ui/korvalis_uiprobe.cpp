// The program as shipped (same context, page bridge, commands and window shell), with
// probes around it that only a benchmark wants:
//   - the arrival of each page message in the UI process, by an emission hook on the
//     engine's message signal (it runs before the shell's own handler);
//   - the first finished page load, timed by its own page-load hook that then hands over
//     to the program's hook;
//   - every command, timed on the UI thread, with the spooler calls it makes timed
//     through a decorator of the system spooler;
//   - the UI thread's responsiveness: a 5 ms GLib timeout whose late firings are stalls.
// Everything is kept in memory and printed on standard output when the loop ends, so the
// probes cost nothing but a clock read while the benchmark runs. Times are wall-clock
// microseconds (to be lined up with the page's and the printer listener's clocks).

#include <glib.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"
#include "config.h"
#include "page_bridge.h"
#include "shell/app.h"
#include "spooler/api.h"

namespace {

std::int64_t wall_us() { return g_get_real_time(); }

struct SpoolerCall {
  const char* name;
  std::int64_t begin_us;
  std::int64_t end_us;
};

struct Command {
  std::string name;
  std::int64_t arrived_us;  // the engine delivered the message to the UI process
  std::int64_t begin_us;
  std::int64_t end_us;
  bool handled;
  std::vector<SpoolerCall> spooler_calls;
};

struct Gap {
  std::int64_t at_us;  // when the late firing happened
  double ms;           // time since the previous firing
};

// The probes' record. The shell takes plain function pointers for its hook and handler,
// with no user data, so the record has to be reachable without one.
struct Record {
  std::int64_t first_load_finished_us = 0;
  std::int64_t last_message_us = 0;
  std::vector<std::int64_t> messages;  // every arrival, refused commands' too
  std::vector<Command> commands;
  std::vector<Gap> gaps;
  std::int64_t last_tick_us = 0;
  double max_gap_ms = 0;
  guint tick_source = 0;
};

Record& record() {
  static Record instance;
  return instance;
}

// Times `call` and files it under the running command.
template <class F>
auto timed(const char* name, F call) {
  const std::int64_t begin = wall_us();
  auto outcome = call();
  const std::int64_t end = wall_us();
  auto& commands = record().commands;
  if (!commands.empty()) commands.back().spooler_calls.push_back({name, begin, end});
  return outcome;
}

// Decorators of the system spooler that time every call into it, the endings of a job
// and of an opened printer included.
class TimedJob final : public spooler::Job {
 public:
  explicit TimedJob(std::unique_ptr<spooler::Job> inner) : inner_(std::move(inner)) {}
  ~TimedJob() override {
    timed("end_job", [&] {
      inner_.reset();
      return true;
    });
  }
  spooler::Outcome<void> start_page() override {
    return timed("start_page", [&] { return inner_->start_page(); });
  }
  spooler::Outcome<std::uint32_t> write(std::span<const std::uint8_t> bytes) override {
    return timed("write", [&] { return inner_->write(bytes); });
  }

 private:
  std::unique_ptr<spooler::Job> inner_;
};

class TimedPrinter final : public spooler::OpenPrinter {
 public:
  explicit TimedPrinter(std::unique_ptr<spooler::OpenPrinter> inner) : inner_(std::move(inner)) {}
  ~TimedPrinter() override {
    timed("close_printer", [&] {
      inner_.reset();
      return true;
    });
  }
  spooler::Outcome<void> purge() override {
    return timed("purge", [&] { return inner_->purge(); });
  }
  spooler::Outcome<std::unique_ptr<spooler::Job>> start_job(
      std::string_view document_name) override {
    auto job = timed("start_job", [&] { return inner_->start_job(document_name); });
    if (!job) return base::Err{std::move(job).error()};
    return std::unique_ptr<spooler::Job>(std::make_unique<TimedJob>(std::move(job).value()));
  }

 private:
  std::unique_ptr<spooler::OpenPrinter> inner_;
};

class TimedSpooler final : public spooler::Api {
 public:
  explicit TimedSpooler(spooler::Api& inner) : inner_(inner) {}

  spooler::Outcome<std::vector<spooler::Printer>> printers() override {
    return timed("printers", [&] { return inner_.printers(); });
  }
  std::optional<std::string> default_printer() override {
    return timed("default_printer", [&] { return inner_.default_printer(); });
  }
  spooler::Outcome<std::unique_ptr<spooler::OpenPrinter>> open_printer(
      std::string_view name) override {
    auto opened = timed("open_printer", [&] { return inner_.open_printer(name); });
    if (!opened) return base::Err{std::move(opened).error()};
    return std::unique_ptr<spooler::OpenPrinter>(
        std::make_unique<TimedPrinter>(std::move(opened).value()));
  }

 private:
  spooler::Api& inner_;
};

bool timed_dispatch(shell::Invocation& invocation) {
  static TimedSpooler spooler(spooler::system_spooler());
  auto& commands = record().commands;
  const std::int64_t begin = wall_us();
  commands.push_back(
      {std::string(invocation.command()), record().last_message_us, begin, 0, false, {}});
  const bool handled = korvalis::dispatch_command_with(invocation, spooler);
  commands.back().end_us = wall_us();
  commands.back().handled = handled;
  return handled;
}

void timed_page_load(shell::WebView& web_view, const shell::PageLoadEvent& event) {
  if (event.kind == shell::PageLoadKind::finished && record().first_load_finished_us == 0) {
    record().first_load_finished_us = wall_us();
  }
  korvalis::install_print_bridge(web_view, event);
}

gboolean on_message_emitted(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  record().last_message_us = wall_us();
  record().messages.push_back(record().last_message_us);
  return TRUE;  // stay installed
}

void hook_message_arrivals() {
  // The class must exist before its signal can be looked up.
  gpointer klass = g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER);
  const guint signal =
      g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  if (signal != 0) g_signal_add_emission_hook(signal, 0, on_message_emitted, nullptr, nullptr);
  g_type_class_unref(klass);
}

gboolean tick(gpointer) {
  Record& r = record();
  const std::int64_t now = g_get_monotonic_time();
  if (r.last_tick_us != 0) {
    const double gap_ms = static_cast<double>(now - r.last_tick_us) / 1000.0;
    if (gap_ms > r.max_gap_ms) r.max_gap_ms = gap_ms;
    // Anything three ticks late is worth placing on the timeline.
    if (gap_ms >= 15.0) r.gaps.push_back({wall_us(), gap_ms});
  }
  r.last_tick_us = now;
  return G_SOURCE_CONTINUE;
}

void print_record() {
  const Record& r = record();
  std::printf("first-load-finished wall_us=%lld\n",
              static_cast<long long>(r.first_load_finished_us));
  for (const Command& c : r.commands) {
    std::printf("command name=%s arrived_us=%lld begin_us=%lld end_us=%lld handled=%d",
                c.name.c_str(), static_cast<long long>(c.arrived_us),
                static_cast<long long>(c.begin_us), static_cast<long long>(c.end_us),
                c.handled ? 1 : 0);
    for (const SpoolerCall& s : c.spooler_calls) {
      std::printf(" %s=%lld+%lld", s.name, static_cast<long long>(s.begin_us - c.begin_us),
                  static_cast<long long>(s.end_us - s.begin_us));
    }
    std::printf("\n");
  }
  for (const std::int64_t at : r.messages) {
    std::printf("message at_us=%lld\n", static_cast<long long>(at));
  }
  for (const Gap& g : r.gaps) {
    std::printf("gap at_us=%lld ms=%.3f\n", static_cast<long long>(g.at_us), g.ms);
  }
  std::printf("max-gap ms=%.3f\n", r.max_gap_ms);
  std::fflush(stdout);
}

void on_run_event(shell::RunEvent event) {
  if (event == shell::RunEvent::ready) {
    record().tick_source = g_timeout_add(5, tick, nullptr);
  } else {
    g_source_remove(record().tick_source);
    print_record();
  }
}

}  // namespace

int main() {
  hook_message_arrivals();
  shell::Builder builder;
  builder.on_page_load(timed_page_load);
  builder.invoke_handler(timed_dispatch);
  auto context = korvalis::build_context();
  if (!context) {
    std::fprintf(stderr, "cannot build the context: %s\n", context.error().c_str());
    return 101;
  }
  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    std::fprintf(stderr, "cannot build the application: %s\n", app.error().c_str());
    return 101;
  }
  auto ran = std::move(*app).run(on_run_event);
  if (!ran) {
    std::fprintf(stderr, "Failed to setup app: %s\n", ran.error().reason.c_str());
    return 101;
  }
  return 0;
}
