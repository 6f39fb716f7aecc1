// The native cost of one 2 MiB print_raw message, from its arrival in the backend to the
// spooler's write, on the platform's own spooler (the private cupsd of
// scripts/testenv/cupsenv.py, through CUPS_SERVER): what each backend does between the
// engine handing over the message and the reply.
//
//   packed arguments  the WebKitGTK backend: the argument text and the base64 text arrive
//                     as two strings; from there the router admits, decodes and prints
//   page frame        the WebView2 backend: one string in the page object's frame
//                     (shell/page_request.h), parsed, then the same
//
// bench/windows/print_raw.py runs this next to korvalis.exe under Wine and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "config.h"
#include "shell/backend/committed_document.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/page_request.h"
#include "text/utf.h"

namespace {

constexpr std::size_t kTicketBytes = std::size_t{2} << 20;
constexpr char kArgs[] = "{\"printerName\":\"Ticket_Caisse\",\"bytes\":[]}";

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
    std::vector<std::uint8_t> ticket(kTicketBytes);
    for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<std::uint8_t>(i * 7);
    base64 = std::make_shared<const std::string>(base64_of(ticket));
    const std::string args = kArgs;
    const std::string frame = "#{\"id\":1,\"command\":\"print_raw\",\"document\":\"" +
                              std::string(*document.commit()) +
                              "\",\"args\":" + std::to_string(args.size()) +
                              ",\"packed\":[\"bytes\"," + std::to_string(kTicketBytes) + "," +
                              std::to_string(base64->size()) + "]}\n" + args + *base64;
    page_frame = std::make_shared<const std::u16string>(text::utf8_to_utf16(frame));
    auto context = korvalis::build_context();
    auto permissions = shell::PermissionLayer::resolve(context->manifests, context->capabilities);
    router = std::make_unique<shell::InvocationRouter>(std::move(*permissions),
                                                       korvalis::dispatch_command);
  }
  shell::CommittedDocument document;
  std::shared_ptr<const std::string> base64;
  std::shared_ptr<const std::u16string> page_frame;
  std::unique_ptr<shell::InvocationRouter> router;
  MainWindow window;
};

bool have_cupsd(benchmark::State& state) {
  if (std::getenv("CUPS_SERVER") != nullptr) return true;
  state.SkipWithError("CUPS_SERVER must name the private cupsd (scripts/testenv/cupsenv.py)");
  return false;
}

void check(benchmark::State& state, const shell::Reply& reply) {
  if (!reply.ok) state.SkipWithError(reply.json.c_str());
}

void BM_PackedArguments(benchmark::State& state) {
  if (!have_cupsd(state)) return;
  Fixture fixture;
  const shell::Sender sender{fixture.document.token(), korvalis::HOSTED_APP_URL};
  for (auto _ : state) {
    const shell::ArgumentsReader read = [&] {
      return shell::InvokeArguments::from_json(
          kArgs, {{"bytes", kTicketBytes, *fixture.base64, fixture.base64}});
    };
    const shell::Reply reply = fixture.router->route(sender, fixture.document, "print_raw", read,
                                                     fixture.window, fixture.window.view);
    check(state, reply);
  }
}
BENCHMARK(BM_PackedArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageFrame(benchmark::State& state) {
  if (!have_cupsd(state)) return;
  Fixture fixture;
  for (auto _ : state) {
    auto request = shell::PageRequest::parse(*fixture.page_frame, fixture.page_frame);
    if (!request) {
      state.SkipWithError(request.error().c_str());
      return;
    }
    const shell::Sender sender{request->document(), korvalis::HOSTED_APP_URL};
    const shell::Reply reply = fixture.router->route(
        sender, fixture.document, request->command(), [&] { return request->arguments(); },
        fixture.window, fixture.window.view);
    check(state, reply);
  }
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
