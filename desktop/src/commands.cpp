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

// The outcome of a command as the page's answer: its value as JSON, or its message. A value
// that cannot be written as JSON (text that is not UTF-8) is refused with the reason.
template <class T>
void reply(shell::Invocation& invocation, base::Result<T, std::string> outcome) {
  if (!outcome) return invocation.reject(outcome.error());
  try {
    auto value = shell::JsonText::parse(Json(*outcome).dump());
    if (!value) return invocation.reject(value.error());
    invocation.resolve(std::move(value).value());
  } catch (const Json::exception& failure) {
    invocation.reject(failure.what());
  }
}

void reply(shell::Invocation& invocation, base::Result<void, std::string> outcome) {
  if (!outcome) return invocation.reject(outcome.error());
  reply(invocation, base::Result<bool, std::string>(DONE_REPLY));
}

void run_list_printers(shell::Invocation& invocation, spooler::Api& api) {
  reply(invocation, list_printers(api, invocation.calling_window()));
}

void run_printer_diagnostic(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = PRINTER_DIAGNOSTIC_COMMAND.command;
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(name.error());
  reply(invocation, printer_diagnostic(api, invocation.calling_window(), std::move(name).value()));
}

void run_clear_print_queue(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = CLEAR_PRINT_QUEUE_COMMAND.command;
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(name.error());
  reply(invocation, clear_print_queue(api, invocation.calling_window(), std::move(name).value()));
}

void run_print_raw(shell::Invocation& invocation, spooler::Api& api) {
  const auto command = PRINT_RAW_COMMAND.command;
  auto name = invocation.arguments().string(command, PRINTER_NAME_KEY);
  if (!name) return invocation.reject(name.error());
  auto ticket = invocation.arguments().bytes(command, BYTES_KEY);
  if (!ticket) return invocation.reject(ticket.error());
  reply(invocation, print_raw(api, invocation.calling_window(), std::move(name).value(),
                              std::move(ticket).value()));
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
