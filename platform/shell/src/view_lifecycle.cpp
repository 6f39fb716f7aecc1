#include "shell/backend/view_lifecycle.h"

#include <type_traits>
#include <utility>

#include "url/url.h"

namespace shell {

ViewLifecycle::ViewLifecycle(ViewEngine& engine, Window& window, WebView& view,
                             const ViewServices& services, std::string start_address)
    : engine_(engine),
      window_(window),
      view_(view),
      services_(services),
      start_address_(std::move(start_address)),
      recovery_(services.site->origin().href(), start_address_) {}

std::string ViewLifecycle::shown() const {
  auto address = engine_.current_address();
  return address ? std::move(address).value() : std::string();
}

void ViewLifecycle::apply(const RecoveryActions& actions) {
  for (const RecoveryAction& action : actions) {
    std::visit(
        [this](const auto& step) {
          using Step = std::decay_t<decltype(step)>;
          if constexpr (std::is_same_v<Step, recovery::Load>) {
            load(step.address);
          } else if constexpr (std::is_same_v<Step, recovery::Reload>) {
            engine_.reload();
          } else if constexpr (std::is_same_v<Step, recovery::StartTimer>) {
            engine_.start_timer(step.delay);
          } else if constexpr (std::is_same_v<Step, recovery::StopTimer>) {
            engine_.stop_timer();
          } else if constexpr (std::is_same_v<Step, recovery::Report>) {
            if (services_.report) services_.report(step.line);
          } else {
            static_assert(std::is_same_v<Step, recovery::RebuildHost>);
            // Only a lost host is made again.
            if (auto* lost = std::get_if<view_state::HostLost>(&state_)) {
              lost->rebuild_asked = true;
              post();
            }
          }
        },
        action);
  }
}

void ViewLifecycle::post() {
  if (!std::exchange(task_posted_, true)) engine_.post_task();
}

void ViewLifecycle::load(std::string address) {
  if (is_closed()) return;
  pending_navigation_ = std::move(address);
  if (is_hosted()) post();
}

void ViewLifecycle::run_task() {
  task_posted_ = false;
  if (is_closed()) return;
  if (auto* lost = std::get_if<view_state::HostLost>(&state_);
      lost != nullptr && std::exchange(lost->rebuild_asked, false)) {
    engine_.rebuild_host();
  }
  if (is_hosted() && pending_navigation_) {
    engine_.navigate(*std::exchange(pending_navigation_, std::nullopt));
  }
}

void ViewLifecycle::notify(PageLoadKind kind, const std::string& address) {
  if (services_.page_load == nullptr || is_closed()) return;
  auto parsed = url::Url::parse(address);
  // An address the parser refuses cannot be judged by the hook: it is not reported rather
  // than reported as something it is not.
  if (!parsed) return;
  const PageLoadEvent event{kind, std::move(*parsed)};
  services_.page_load(view_, event);
}

void ViewLifecycle::host_ready() {
  if (is_closed()) return;
  const bool first = std::holds_alternative<view_state::AwaitingHost>(state_);
  if (!is_hosted()) state_ = view_state::Hosted{};
  if (first) {
    load(start_address_);
    return;
  }
  apply(recovery_.host_ready());
  if (pending_navigation_) post();
}

void ViewLifecycle::host_failed(std::string_view detail) {
  if (!is_closed()) apply(recovery_.host_failed(detail));
}

// Only a host that came can be lost: before the first, there is nothing to lose.
void ViewLifecycle::host_lost() {
  if (is_closed() || std::holds_alternative<view_state::AwaitingHost>(state_)) return;
  const std::string address = shown();
  if (is_hosted()) state_ = view_state::HostLost{};
  document_.revoke();
  uploads_.clear();
  apply(recovery_.host_lost(address, Recovery::Clock::now()));
}

// Only the document that has just committed may invoke commands from now on, and only if
// it is a page loaded from the network (or a granted program page) over a connection the
// engine trusted: its part of the channel gets the token to prove it.
void ViewLifecycle::hand_token(const std::string& address, bool may_invoke) {
  const auto parsed = url::Url::parse(address);
  may_invoke =
      may_invoke && parsed &&
      document_may_invoke(services_.site->origin(), *parsed, services_.local_pages_granted);
  auto token = document_.commit(address, may_invoke);
  engine_.hand_over(token ? *token : std::string());
}

// A document the view left, back from history, keeps the token it was first given, handed
// to it again: its part of the channel holds it already if the engine kept the document,
// and a document loaded anew in its place takes it up. Either way the page may print at
// once, before any later hand-over could reach it.
void ViewLifecycle::committed(const std::string& address, CommitFacts facts) {
  if (is_closed()) return;
  auto* hosted = std::get_if<view_state::Hosted>(&state_);
  const bool error_page =
      facts.engine_error_page ||
      (!services_.engine_reports_error_pages && hosted != nullptr &&
       hosted->error_page_due.has_value() && *hosted->error_page_due == address);
  if (hosted != nullptr) hosted->error_page_due.reset();
  uploads_.clear();
  hang_.answered();
  if (facts.from_history && !error_page && !facts.certificate_error && document_.restore(address)) {
    engine_.hand_over(document_.token());
  } else {
    hand_token(address, !error_page && !facts.certificate_error);
  }
  if (!error_page) apply(recovery_.committed(address));
  notify(PageLoadKind::started, address);
}

// A document back from the engine's history keeps the token it was given: its part of the
// channel still holds it. One the view does not remember gets a new one, as at a commit.
void ViewLifecycle::restored(const std::string& address) {
  if (is_closed()) return;
  uploads_.clear();
  hang_.answered();
  if (!document_.restore(address)) hand_token(address, true);
  apply(recovery_.committed(address));
  notify(PageLoadKind::started, address);
}

FailureScreen ViewLifecycle::failed(const std::string& address, LoadFailure failure,
                                    std::string_view detail) {
  const FailurePolicy& policy = failure_policy(failure);
  if (is_closed()) return policy.screen;
  if (auto* hosted = std::get_if<view_state::Hosted>(&state_)) {
    if (policy.screen == FailureScreen::engine_page) hosted->error_page_due = address;
    hosted->failed_address = address;
  }
  apply(recovery_.failed(address, failure, detail));
  return policy.screen;
}

void ViewLifecycle::finished(std::optional<std::string> address) {
  auto* hosted = std::get_if<view_state::Hosted>(&state_);
  std::string failed_address =
      hosted != nullptr ? std::exchange(hosted->failed_address, {}) : std::string();
  std::string at = address && !address->empty() ? std::move(*address) : std::move(failed_address);
  notify(PageLoadKind::finished, at);
}

void ViewLifecycle::content_lost() {
  if (is_closed()) return;
  const std::string address = shown();
  // Whatever the dead process was sending is not heard any more.
  document_.revoke();
  uploads_.clear();
  apply(recovery_.content_lost(address, Recovery::Clock::now()));
}

void ViewLifecycle::content_unresponsive() {
  if (is_closed()) return;
  switch (hang_.not_answering(Recovery::Clock::now())) {
    case HangWatch::Verdict::started:
      apply({recovery::Report{"web content is not answering; waiting up to " +
                              std::to_string(HangWatch::kPatience.count()) + " s"}});
      return;
    case HangWatch::Verdict::waiting:
      return;
    case HangWatch::Verdict::lost:
      apply({recovery::Report{"web content has not answered for " +
                              std::to_string(HangWatch::kPatience.count()) + " s"}});
      content_lost();
      return;
  }
}

void ViewLifecycle::closed() {
  if (is_closed()) return;
  state_ = view_state::Closed{};
  document_.revoke();
  uploads_.clear();
  pending_navigation_.reset();
  engine_.stop_timer();
}

void ViewLifecycle::reload_requested() {
  if (!is_closed()) apply(recovery_.reload_requested());
}

void ViewLifecycle::network_available() {
  if (!is_closed()) apply(recovery_.network_available());
}

void ViewLifecycle::timer_fired() {
  if (!is_closed()) apply(recovery_.timer_fired());
}

// A piece is judged before it is kept, so a refused call keeps nothing. A document that is
// gone has no calls here: its late pieces touch nothing, and so can neither extend nor drop
// a call of the document that replaced it.
Reply ViewLifecycle::receive_piece(const PageFrame& frame, const Sender& sender) {
  const bool current = document_.admits(sender.document);
  const auto refuse = [&](std::string why) {
    // The call it belongs to cannot be completed any more.
    if (current) static_cast<void>(uploads_.take(frame.call()));
    return Reply::refused(why);
  };
  auto admitted = services_.router->admit(sender, document_, frame.command(), window_, view_);
  if (!admitted) return refuse(std::move(admitted).error());
  auto appended = uploads_.append(frame.call(), frame.index(), frame.piece_text());
  if (!appended) return Reply::refused(appended.error());
  return Reply{true, JsonText::null()};
}

std::optional<std::string> ViewLifecycle::receive(FrameText text,
                                                  std::optional<std::string_view> sender_address) {
  if (is_closed() || services_.router == nullptr) return std::nullopt;
  hang_.answered();  // whatever sent this is alive
  auto frame = PageFrame::parse(std::move(text));
  if (!frame) {
    const MalformedFrame& malformed = frame.error();
    if (!malformed.id) return std::nullopt;
    return page_reply_message(malformed.document, *malformed.id, Reply::refused(malformed.reason));
  }
  const std::string address =
      sender_address ? std::string(*sender_address) : frame->signed_address();
  const Sender sender{frame->document(), address};
  Reply reply;
  if (frame->kind() == PageFrame::Kind::piece) {
    reply = receive_piece(*frame, sender);
  } else {
    // The pieces sent ahead leave the buffer now, whatever becomes of the call; only the
    // current document's, which a gone document's final message cannot take.
    std::shared_ptr<const std::string> assembled;
    std::optional<std::string> missing;
    if (frame->pieces() && document_.admits(sender.document)) {
      auto taken = uploads_.take(*frame->pieces());
      if (taken) {
        assembled = std::move(*taken);
      } else {
        missing = std::move(taken).error();
      }
    }
    reply = missing ? Reply::refused(*missing)
                    : services_.router->route(
                          sender, document_, frame->command(),
                          [&] { return frame->arguments(assembled); }, window_, view_);
  }
  return page_reply_message(frame->document(), frame->id(), reply);
}

}  // namespace shell
