#include "invocation_router.h"

#include <algorithm>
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

// Ids and indexes come as script numbers; anything above 2^53 was never an exact integer.
std::optional<std::uint64_t> whole_number(double value) {
  constexpr double kMaxExact = 9007199254740992.0;  // 2^53
  if (!(value >= 0 && value <= kMaxExact)) return std::nullopt;
  const auto whole = static_cast<std::uint64_t>(value);
  if (static_cast<double>(whole) != value) return std::nullopt;
  return whole;
}

}  // namespace

base::Result<void, std::string> ChunkedUploads::append(double call, double index,
                                                       std::string_view text) {
  const auto id = whole_number(call);
  const auto at = whole_number(index);
  const auto found =
      std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return id && c.id == *id; });
  const auto refuse = [&](const char* why) -> base::Result<void, std::string> {
    if (found != calls_.end()) calls_.erase(found);
    return base::Err{std::string(why)};
  };
  if (!id || !at) return refuse("A piece of an invocation is malformed");
  if (text.empty()) return refuse("A piece of an invocation is empty");
  if (found == calls_.end()) {
    if (*at != 0) return refuse("A piece of an invocation belongs to no call in progress");
    if (calls_.size() >= kMaxCalls) return refuse("Too many invocations are being sent at once");
    if (text.size() > kMaxCallSize) return refuse("An invocation sent in pieces is too large");
    calls_.push_back({*id, 1, std::make_shared<std::string>(text)});
    ++pieces_accepted_;
    return {};
  }
  if (*at != found->next) return refuse("A piece of an invocation is out of order");
  if (text.size() > kMaxCallSize - found->text->size()) {
    return refuse("An invocation sent in pieces is too large");
  }
  found->text->append(text);
  ++found->next;
  ++pieces_accepted_;
  return {};
}

base::Result<std::shared_ptr<const std::string>, std::string> ChunkedUploads::take(double call) {
  const auto id = whole_number(call);
  const auto found =
      std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return id && c.id == *id; });
  if (found == calls_.end()) {
    return base::Err{std::string("An invocation refers to pieces that were not sent")};
  }
  std::shared_ptr<const std::string> text = std::move(found->text);
  calls_.erase(found);
  return text;
}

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
