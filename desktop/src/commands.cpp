#include "commands.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "clear_print_queue.h"
#include "config.h"
#include "list_printers.h"
#include "page_bridge.h"
#include "print_raw.h"
#include "printer_diagnostic.h"
#include "url/url.h"

namespace korvalis {
namespace {

using Json = nlohmann::ordered_json;

// The rejection reason is the message itself as a JSON string. Replacing rather than
// throwing on bad UTF-8 keeps the page's promise from never settling.
std::string json_string(const std::string& message) {
  return Json(message).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class T>
void reply(shell::Invocation& invocation, base::Result<T, std::string> outcome) {
  if (!outcome) {
    invocation.reject(json_string(outcome.error()));
    return;
  }
  std::string json;
  try {
    json = Json(*outcome).dump();
  } catch (const Json::exception& failure) {
    invocation.reject(json_string(failure.what()));
    return;
  }
  invocation.resolve(std::move(json));
}

void run_list_printers(shell::Invocation& invocation, spooler::Api& api) {
  auto window = invocation.calling_window();
  if (!window) return invocation.reject(json_string(window.error()));
  reply(invocation, list_printers(api, *window));
}

void run_printer_diagnostic(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = PRINTER_DIAGNOSTIC_COMMAND.command;
  auto window = invocation.calling_window();
  if (!window) return invocation.reject(json_string(window.error()));
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(json_string(name.error()));
  reply(invocation, printer_diagnostic(api, *window, std::move(name).value()));
}

void run_clear_print_queue(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = CLEAR_PRINT_QUEUE_COMMAND.command;
  auto window = invocation.calling_window();
  if (!window) return invocation.reject(json_string(window.error()));
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(json_string(name.error()));
  reply(invocation, clear_print_queue(api, *window, std::move(name).value()));
}

void run_print_raw(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = PRINT_RAW_COMMAND.command;
  auto window = invocation.calling_window();
  if (!window) return invocation.reject(json_string(window.error()));
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(json_string(name.error()));
  auto ticket = invocation.arguments().bytes(command, BYTES_KEY);
  if (!ticket) return invocation.reject(json_string(ticket.error()));
  reply(invocation, print_raw(api, *window, std::move(name).value(), std::move(ticket).value()));
}

}  // namespace

base::Result<void, std::string> ensure_print_access(const shell::CallingWindow& window) {
  if (window.web_view.label() != MAIN_WINDOW_LABEL) {
    return base::Err{std::string("Accès à l'impression Windows refusé pour cette fenêtre.")};
  }
  auto address = window.web_view.current_url();
  if (!address) {
    return base::Err{"Adresse de l'application illisible : " + address.error()};
  }
  auto parsed = url::Url::parse(*address);
  if (!parsed) {
    return base::Err{"Adresse de l'application illisible : " + parsed.error().message};
  }
  if (!is_trusted_app_url(*parsed)) {
    return base::Err{std::string("Accès à l'impression Windows refusé pour cette adresse.")};
  }
  return {};
}

bool dispatch_command_with(shell::Invocation& invocation, spooler::Api& api) {
  const auto name = invocation.command();
  if (name == LIST_PRINTERS_COMMAND.command) {
    run_list_printers(invocation, api);
  } else if (name == PRINTER_DIAGNOSTIC_COMMAND.command) {
    run_printer_diagnostic(invocation, api);
  } else if (name == CLEAR_PRINT_QUEUE_COMMAND.command) {
    run_clear_print_queue(invocation, api);
  } else if (name == PRINT_RAW_COMMAND.command) {
    run_print_raw(invocation, api);
  } else {
    return false;
  }
  return true;
}

bool dispatch_command(shell::Invocation& invocation) {
  return dispatch_command_with(invocation, spooler::system_spooler());
}

}  // namespace korvalis
