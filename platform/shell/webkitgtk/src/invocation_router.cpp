#include "invocation_router.h"

#include <optional>

#include "url/url.h"

namespace shell::webkitgtk {
namespace {

Reply refuse(std::string_view text) { return Reply{false, json_quote(text)}; }

// Keeps the first answer the handler gives; a handler that answers twice cannot make
// the page see two outcomes.
class RecordingSink final : public ReplySink {
 public:
  void resolve(std::string json) override { keep(Reply{true, std::move(json)}); }
  void reject(std::string json_value) override { keep(Reply{false, std::move(json_value)}); }
  std::optional<Reply>& reply() { return reply_; }

 private:
  void keep(Reply reply) {
    if (!reply_) reply_ = std::move(reply);
  }
  std::optional<Reply> reply_;
};

}  // namespace

Reply InvocationRouter::route(std::string command, std::string arguments_json, Window& window,
                              WebView& web_view) const {
  return route(
      std::move(command),
      [&arguments_json] { return InvokeArguments::from_json(std::move(arguments_json)); }, window,
      web_view);
}

Reply InvocationRouter::route(std::string command, const ArgumentsReader& read_arguments,
                              Window& window, WebView& web_view) const {
  // The address is read afresh for every invocation: what counts is the document the
  // web view shows now, not the one that was loaded when the page script started.
  auto address = web_view.current_url();
  if (!address) return refuse("The page address is unavailable: " + address.error());
  auto parsed = url::Url::parse(*address);
  if (!parsed) return refuse("The page address cannot be parsed: " + *address);
  const bool local_origin = parsed->scheme() == kLocalScheme;

  const Caller caller{window.label(), web_view.label(), *parsed, local_origin};
  if (auto admitted = permissions_.admit(command, caller); !admitted) {
    return refuse(admitted.error());
  }

  auto arguments = read_arguments();
  if (!arguments) return refuse(arguments.error());

  const std::string name = command;
  if (handler_ == nullptr) return refuse("Command " + name + " not found");
  RecordingSink sink;
  Invocation invocation(std::move(command), std::move(*arguments), window, web_view, sink);
  if (!handler_(invocation)) return refuse("Command " + name + " not found");
  if (!sink.reply()) return refuse("Command " + name + " returned without a reply");
  return std::move(*sink.reply());
}

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string reply_envelope(const Reply& reply) {
  std::string out = reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  out += reply.json.empty() ? "null" : reply.json;
  out.push_back('}');
  return out;
}

}  // namespace shell::webkitgtk
