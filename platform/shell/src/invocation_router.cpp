#include "shell/backend/invocation_router.h"

#include <optional>

#include "url/url.h"

namespace shell {
namespace {

Reply refuse(std::string_view text) { return Reply::refused(text); }

// Keeps the first answer the handler gives; a handler that answers twice cannot make
// the page see two outcomes.
class RecordingSink final : public ReplySink {
 public:
  void resolve(JsonText value) override { keep(Reply{true, std::move(value)}); }
  void reject(JsonText reason) override { keep(Reply{false, std::move(reason)}); }
  std::optional<Reply>& reply() { return reply_; }

 private:
  void keep(Reply reply) {
    if (!reply_) reply_ = std::move(reply);
  }
  std::optional<Reply> reply_;
};

}  // namespace

base::Result<void, std::string> InvocationRouter::admit(const Sender& sender,
                                                        const CommittedDocument& committed,
                                                        std::string_view command, Window& window,
                                                        WebView& web_view) const {
  auto sender_url = url::Url::parse(sender.address);
  if (!sender_url) return base::Err{std::string("The sending page's address cannot be parsed")};
  const Caller sending{window.label(), web_view.label(), *sender_url,
                       local_origin_.contains(*sender_url)};
  // A document that is gone gets no handler call, whatever its address was.
  if (!committed.admits(sender.document)) {
    return base::Err{PermissionLayer::refusal(command, sending)};
  }
  if (auto admitted = permissions_.admit(command, sending); !admitted) return admitted;

  // The address the web view shows now is judged as well, read afresh for every
  // invocation: the sending document must still be what the window shows.
  auto address = web_view.current_url();
  if (!address) return base::Err{"The page address is unavailable: " + address.error()};
  auto parsed = url::Url::parse(*address);
  if (!parsed) return base::Err{"The page address cannot be parsed: " + *address};
  const Caller showing{window.label(), web_view.label(), *parsed, local_origin_.contains(*parsed)};
  return permissions_.admit(command, showing);
}

Reply InvocationRouter::route(const Sender& sender, const CommittedDocument& committed,
                              std::string command, const ArgumentsReader& read_arguments,
                              Window& window, WebView& web_view) const {
  if (auto admitted = admit(sender, committed, command, window, web_view); !admitted) {
    return refuse(admitted.error());
  }

  auto arguments = read_arguments();
  if (!arguments) return refuse(arguments.error());

  const std::string name = command;
  if (handler_ == nullptr) return refuse("Command " + name + " not found");
  // A web view that merely claims a window (a frame's view, another window's view) must not
  // act in that window's name; checked once here, for every handler.
  if (&window.web_view() != &web_view) {
    return refuse("the web view that sent the invocation is not the web view of its window \"" +
                  std::string(window.label()) + "\"");
  }
  RecordingSink sink;
  Invocation invocation(std::move(command), std::move(*arguments), CallingWindow{window, web_view},
                        sink);
  if (!handler_(invocation)) return refuse("Command " + name + " not found");
  if (!sink.reply()) return refuse("Command " + name + " returned without a reply");
  return std::move(*sink.reply());
}

std::string reply_envelope(const Reply& reply) {
  std::string out = reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  out += reply.json.text();
  out.push_back('}');
  return out;
}

}  // namespace shell
