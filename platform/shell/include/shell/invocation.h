#pragma once

// One page invocation that the permission layer has admitted, as the application's
// command handler receives it.

#include <string>
#include <string_view>

#include "shell/arguments.h"
#include "shell/json_text.h"
#include "shell/web_view.h"

namespace shell {

// Where the answer to the page's promise goes. The shell implements it; tests record.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(JsonText value) = 0;  // success: the value
  virtual void reject(JsonText reason) = 0;  // failure: the reason
};

// The window whose web view sent an invocation.
struct CallingWindow {
  Window& window;
  WebView& web_view;
};

class Invocation {
 public:
  // `calling` is the window whose own web view sent the invocation: the shell checked that
  // before it made the invocation.
  Invocation(std::string command, InvokeArguments arguments, CallingWindow calling,
             ReplySink& reply)
      : command_(std::move(command)),
        arguments_(std::move(arguments)),
        calling_(calling),
        reply_(reply) {}

  std::string_view command() const { return command_; }
  const InvokeArguments& arguments() const { return arguments_; }
  const CallingWindow& calling_window() const { return calling_; }

  void resolve(JsonText value) { reply_.resolve(std::move(value)); }
  // The page's promise is rejected with `message`, a string.
  void reject(std::string_view message) { reply_.reject(JsonText::string(message)); }

 private:
  std::string command_;
  InvokeArguments arguments_;
  CallingWindow calling_;
  ReplySink& reply_;
};

// The application's command handler: true when it knows the command (and has replied),
// false when it does not (the shell then rejects the invocation itself).
using CommandHandler = bool (*)(Invocation& invocation);

}  // namespace shell
