#pragma once

// A request sent from a test the way the page's own channel sends one: from the page world
// of the current document, through the relay, which signs it with the token the view handed
// that document. What the test learns is what the page learns: the reply, and the document
// token the reply names.

#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "glib_handles.h"

namespace shell::webkitgtk::testing {

// pages/through_relay.js, a function of the message that settles with the reply's text.
inline std::string through_relay_script() {
  const char* root = std::getenv("KORVALIS_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root != nullptr ? root : ".") /
                       "platform/shell/webkitgtk/tests/pages/through_relay.js",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends `message`, a request of the page channel without its signature; `done` is called
// when the page has its reply (settled_string reads it). A test's messages use ids above any
// the page's own channel reaches, so that the channel takes no reply for one of its calls.
inline void send_through_relay(WebKitWebView* view, const std::string& message,
                               GAsyncReadyCallback done, gpointer data = nullptr) {
  const std::string body = "return (" + through_relay_script() + ")(message);";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, done, data);
}

// The string a script function called in a web view settled with, if it did.
inline std::optional<std::string> settled_string(GObject* view, GAsyncResult* result) {
  GErrorPtr error;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, error.out());
  std::optional<std::string> text;
  if (value != nullptr) {
    if (jsc_value_is_string(value)) {
      char* chars = jsc_value_to_string(value);
      text = chars;
      g_free(chars);
    }
    g_object_unref(value);
  }
  return text;
}

// The document token a reply names: the one its request was signed with ("" for none).
inline std::string token_of(const std::optional<std::string>& reply) {
  const nlohmann::json parsed =
      reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
  if (!parsed.is_object() || !parsed.contains("hublot") || !parsed["hublot"].is_object()) {
    return "";
  }
  const nlohmann::json& document = parsed["hublot"].value("document", nlohmann::json());
  return document.is_string() ? document.get<std::string>() : "";
}

}  // namespace shell::webkitgtk::testing
