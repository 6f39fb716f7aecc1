#include "shell/invocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

class FakeWebView : public WebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override {
    return std::string("https://example.test/app/");
  }
  base::Result<void, std::string> evaluate_script(std::string_view) override { return {}; }

 private:
  std::string label_;
};

class FakeWindow : public Window {
 public:
  FakeWindow(std::string label, WebView& web_view)
      : label_(std::move(label)), web_view_(web_view) {}
  std::string_view label() const override { return label_; }
  WebView& web_view() override { return web_view_; }

 private:
  std::string label_;
  WebView& web_view_;
};

class RecordingReply : public ReplySink {
 public:
  void resolve(std::string json) override { resolved.push_back(std::move(json)); }
  void reject(std::string json_value) override { rejected.push_back(std::move(json_value)); }
  std::vector<std::string> resolved;
  std::vector<std::string> rejected;
};

struct Fixture {
  FakeWebView main_view{"main"};
  FakeWebView other_view{"main"};  // same label: only identity may tell them apart
  FakeWindow window{"main", main_view};
  RecordingReply reply;

  Invocation invoke(WebView& sender) {
    return Invocation("print_raw", InvokeArguments::from_raw({}), window, sender, reply);
  }
};

TEST(CallingWindow, IsGivenWhenTheWindowsOwnWebViewSent) {
  Fixture f;
  const Invocation invocation = f.invoke(f.main_view);
  const auto calling = invocation.calling_window();
  ASSERT_TRUE(calling.has_value()) << calling.error();
  EXPECT_EQ(&calling->window, &f.window);
  EXPECT_EQ(&calling->web_view, &f.main_view);
}

TEST(CallingWindow, IsRefusedForAnotherWebViewEvenWithTheSameLabel) {
  Fixture f;
  const Invocation invocation = f.invoke(f.other_view);
  const auto calling = invocation.calling_window();
  ASSERT_FALSE(calling.has_value());
  EXPECT_NE(calling.error().find("not the web view of its window \"main\""), std::string::npos)
      << calling.error();
  EXPECT_TRUE(f.reply.resolved.empty());  // refusing is the dispatcher's job, not a reply
  EXPECT_TRUE(f.reply.rejected.empty());
}

TEST(Invocation, CarriesItsArgumentsByMove) {
  Fixture f;
  auto arguments = InvokeArguments::from_json(R"({"printerName":"Caisse","bytes":[27,64]})");
  ASSERT_TRUE(arguments.has_value());
  Invocation invocation("print_raw", std::move(arguments).value(), f.window, f.main_view, f.reply);
  EXPECT_EQ(invocation.command(), "print_raw");
  EXPECT_EQ(*invocation.arguments().string("print_raw", "printerName"), "Caisse");
  EXPECT_EQ(*invocation.arguments().bytes("print_raw", "bytes"),
            (std::vector<std::uint8_t>{27, 64}));
}

}  // namespace
}  // namespace shell
