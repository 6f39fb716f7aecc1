#pragma once

// One page invocation that the permission layer has admitted, as the application's
// command handler receives it.

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/arguments.h"
#include "shell/web_view.h"

namespace shell {

// Where the answer to the page's promise goes. The backend implements it; tests record.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(std::string json) = 0;       // success: the value as JSON text
  virtual void reject(std::string json_value) = 0;  // failure: the reason as a JSON value
};

// The window whose web view sent an invocation.
struct CallingWindow {
  Window& window;
  WebView& web_view;
};

class Invocation {
 public:
  Invocation(std::string command, InvokeArguments arguments, Window& window, WebView& web_view,
             ReplySink& reply)
      : command_(std::move(command)),
        arguments_(std::move(arguments)),
        window_(window),
        web_view_(web_view),
        reply_(reply) {}

  std::string_view command() const { return command_; }
  const InvokeArguments& arguments() const { return arguments_; }

  // The calling window, provided the web view that sent the invocation is the window's own.
  base::Result<CallingWindow, std::string> calling_window() const;

  void resolve(std::string json) { reply_.resolve(std::move(json)); }
  void reject(std::string json_value) { reply_.reject(std::move(json_value)); }

 private:
  std::string command_;
  InvokeArguments arguments_;
  Window& window_;
  WebView& web_view_;
  ReplySink& reply_;
};

// The application's command handler: true when it knows the command (and has replied),
// false when it does not (the shell then rejects the invocation itself).
using CommandHandler = bool (*)(Invocation& invocation);

}  // namespace shell
