#pragma once

// Stand-ins for the window shell in the printing tests: a window and its web view whose
// label and address a test sets, and a reply sink that records the page's answer.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "config.h"
#include "shell/invocation.h"
#include "shell/web_view.h"

namespace korvalis::testing {

inline std::string trusted_address(std::string_view path = "/app/") {
  return "https://" + std::string(TRUSTED_APP_HOST) + std::string(path);
}

class StubWebView : public shell::WebView {
 public:
  explicit StubWebView(std::string label, base::Result<std::string, std::string> address)
      : label_(std::move(label)), address_(std::move(address)) {}

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override { return address_; }
  base::Result<void, std::string> evaluate_script(std::string_view) override { return {}; }

 private:
  std::string label_;
  base::Result<std::string, std::string> address_;
};

class StubWindow : public shell::Window {
 public:
  StubWindow(std::string label, StubWebView& web_view)
      : label_(std::move(label)), web_view_(web_view) {}

  std::string_view label() const override { return label_; }
  shell::WebView& web_view() override { return web_view_; }

 private:
  std::string label_;
  StubWebView& web_view_;
};

// A window and its own web view, both with `label`, showing `address`.
struct StubPage {
  explicit StubPage(base::Result<std::string, std::string> address = trusted_address(),
                    std::string label = "main")
      : web_view(label, std::move(address)), window(label, web_view) {}
  explicit StubPage(std::string address, std::string label = "main")
      : StubPage(base::Result<std::string, std::string>(std::move(address)), std::move(label)) {}

  explicit StubPage(const char* address, std::string label = "main")
      : StubPage(std::string(address), std::move(label)) {}

  shell::CallingWindow calling() { return {window, web_view}; }

  StubWebView web_view;
  StubWindow window;
};

struct RecordedReply : shell::ReplySink {
  void resolve(shell::JsonText value) override {
    ++replies;
    resolved = std::move(value).text();
  }
  void reject(shell::JsonText reason) override {
    ++replies;
    rejected = std::move(reason).text();
  }

  int replies = 0;
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

}  // namespace korvalis::testing
