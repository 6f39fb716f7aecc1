// The native cost of one 2 MiB print_raw message, from its arrival in the backend to the
// reply for the page, on the platform's own spooler (the private cupsd of
// scripts/testenv/cupsenv.py, through CUPS_SERVER): what the view's lifecycle does between
// the engine handing over the message and the reply, for each engine's encoding of the
// one page frame (shell/backend/page_frame.h):
//
//   page frame UTF-8   as WebKitGTK hands it over
//   page frame UTF-16  as WebView2 hands it over
//
// bench/windows/print_raw.py runs this next to korvalis.exe under Wine and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "config.h"
#include "shell/backend/permission_layer.h"
#include "shell/backend/view_lifecycle.h"
#include "text/utf.h"

namespace {

constexpr std::size_t kTicketBytes = std::size_t{2} << 20;
constexpr char kArgs[] = "{\"printerName\":\"Ticket_Caisse\",\"bytes\":[]}";

// An engine that shows the hosted application and does nothing else.
class Engine final : public shell::ViewEngine {
 public:
  void navigate(const std::string&) override {}
  void reload() override {}
  base::Result<std::string, std::string> current_address() const override {
    return std::string(korvalis::HOSTED_APP_URL);
  }
  void hand_over(std::string_view token) override { this->token = std::string(token); }
  void start_timer(std::chrono::milliseconds) override {}
  void stop_timer() override {}
  void post_task() override {}
  void rebuild_host() override {}
  std::string token;
};

class View final : public shell::WebView {
 public:
  std::string_view label() const override { return korvalis::MAIN_WINDOW_LABEL; }
  base::Result<std::string, std::string> current_url() const override {
    return std::string(korvalis::HOSTED_APP_URL);
  }
  base::Result<void, std::string> evaluate_script(std::string_view) override { return {}; }
};

class MainWindow final : public shell::Window {
 public:
  std::string_view label() const override { return korvalis::MAIN_WINDOW_LABEL; }
  shell::WebView& web_view() override { return view; }
  View view;
};

std::string base64_of(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  if (i < bytes.size()) {
    const std::uint32_t v = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

struct Fixture {
  Fixture() {
    auto context = korvalis::build_context();
    auto permissions = shell::PermissionLayer::resolve(context->manifests, context->capabilities);
    router = std::make_unique<shell::InvocationRouter>(std::move(*permissions),
                                                       korvalis::dispatch_command,
                                                       shell::LocalOrigin{"hublot", "localhost"});
    services.router = router.get();
    services.site = &site;
    lifecycle = std::make_unique<shell::ViewLifecycle>(engine, window, window.view, services,
                                                       std::string(korvalis::HOSTED_APP_URL));
    lifecycle->committed(std::string(korvalis::HOSTED_APP_URL), false);

    // Signed as WebKitGTK's relay signs; WebView2's engine reports the sender itself.
    std::vector<std::uint8_t> ticket(kTicketBytes);
    for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<std::uint8_t>(i * 7);
    const std::string base64 = base64_of(ticket);
    const std::string args = kArgs;
    utf8 = std::make_shared<const std::string>(
        "#{\"id\":1,\"command\":\"print_raw\",\"document\":\"" + engine.token +
        "\",\"address\":\"" + std::string(korvalis::HOSTED_APP_URL) + "\",\"args\":" +
        std::to_string(args.size()) + ",\"packed\":[\"bytes\"," + std::to_string(kTicketBytes) +
        "," + std::to_string(base64.size()) + "]}\n" + args + base64);
    utf16 = std::make_shared<const std::u16string>(text::utf8_to_utf16(*utf8));
  }
  Engine engine;
  MainWindow window;
  std::unique_ptr<shell::InvocationRouter> router;
  shell::LocalSite site{shell::LocalOrigin{"hublot", "localhost"}, {}, "Korvalis"};
  shell::ViewServices services;
  std::unique_ptr<shell::ViewLifecycle> lifecycle;
  std::shared_ptr<const std::string> utf8;
  std::shared_ptr<const std::u16string> utf16;
};

bool have_cupsd(benchmark::State& state) {
  if (std::getenv("CUPS_SERVER") != nullptr) return true;
  state.SkipWithError("CUPS_SERVER must name the private cupsd (scripts/testenv/cupsenv.py)");
  return false;
}

void check(benchmark::State& state, const std::optional<std::string>& reply) {
  if (!reply || reply->find("\"ok\":true") == std::string::npos) {
    state.SkipWithError(reply ? reply->c_str() : "no reply");
  }
}

void BM_PageFrameUtf8(benchmark::State& state) {
  if (!have_cupsd(state)) return;
  Fixture fixture;
  for (auto _ : state) {
    check(state, fixture.lifecycle->receive(shell::FrameText::utf8(*fixture.utf8, fixture.utf8),
                                            std::nullopt));
  }
}
BENCHMARK(BM_PageFrameUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageFrameUtf16(benchmark::State& state) {
  if (!have_cupsd(state)) return;
  Fixture fixture;
  for (auto _ : state) {
    check(state, fixture.lifecycle->receive(shell::FrameText::utf16(*fixture.utf16, fixture.utf16),
                                            std::string_view(korvalis::HOSTED_APP_URL)));
  }
}
BENCHMARK(BM_PageFrameUtf16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
