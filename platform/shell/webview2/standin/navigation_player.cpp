// The navigation player. Microsoft's pages each behaviour follows are named beside it:
//   [core]   learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2
//   [events] learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events
// and the other reference pages by their interface's name.

#include "navigation_player.h"

#include <utility>
#include <variant>

#include "user_actions.h"
#include "web_view.h"

namespace webview2_standin {

void NavigationPlayer::start(std::wstring uri) {
  auto navigation = std::make_shared<Navigation>();
  navigation->id = ++last_id_;
  navigation->filtered = web_view_.filtered(uri);
  navigation->outcome = &standin_.outcome_for(utf8(uri.c_str()));
  navigation->result = navigation->outcome->result;
  navigation->uri = std::move(uri);
  if (navigation->outcome->events.empty()) return;
  // Events come later, from the message loop, never inside the call that started the
  // navigation: they "run when specific asynchronous actions occur" ([events]).
  standin_.post([this, navigation] { play_turn(navigation, 0); });
}

void NavigationPlayer::play_turn(const std::shared_ptr<Navigation>& navigation, std::size_t index) {
  const std::vector<Event>& events = navigation->outcome->events;
  do {
    // A closed web view, or one whose browser process is gone, raises nothing more: then
    // "the WebView automatically moves to the Closed state" (COREWEBVIEW2_PROCESS_FAILED_KIND,
    // browser process exited).
    if (web_view_.gone() || navigation->ended) return;
    std::visit([&](const auto& event) { play(*navigation, event); }, events[index]);
    ++index;
  } while (index < events.size() && joins_turn_before(events[index]));
  if (index < events.size() && !navigation->ended) {
    standin_.post([this, navigation, index] { play_turn(navigation, index); });
  }
}

// NavigationStarting, with the navigation's id; a redirect raises it again with the same
// id ([events]). A handler may cancel:
// "it will be as if the navigation never happened" (ICoreWebView2NavigationStartingEventArgs
// put_Cancel), yet a NavigationCompleted still comes, failed with OperationCanceled
// (WebView2Feedback #1517, a maintainer: "Even for cancelled navigations you will get a
// NavigationCompleted event"), and nothing else of the navigation does.
void NavigationPlayer::play(Navigation& navigation, const event::Starting&) {
  if (!web_view_.raise_navigation_starting(navigation.uri, navigation.id)) return;
  navigation.ended = true;
  standin_.log({{"call", "navigation-cancelled"},
                {"uri", utf8(navigation.uri.c_str())},
                {"id", navigation.id}});
  const UINT64 id = navigation.id;
  standin_.post([this, id] {
    if (web_view_.gone()) return;
    web_view_.raise_navigation_completed(
        id, NavigationResult{false, webview2::kWebErrorOperationCanceled});
  });
}

// The document is fetched: an address a filter of the program names is asked of the
// program through WebResourceRequested, whose response is the document ([core]
// AddWebResourceRequestedFilter, add_WebResourceRequested). Without a response the
// runtime goes to the network, where a host of the program's own resolves nowhere.
void NavigationPlayer::play(Navigation& navigation, const event::Fetch&) {
  if (!navigation.filtered) return;
  const int served = web_view_.raise_resource_requested(navigation.uri);
  if (served >= 200 && served < 300) {
    navigation.result = NavigationResult{true, 0};
  } else {
    navigation.result = NavigationResult{
        false, served == 0 ? webview2::kWebErrorHostNameNotResolved : webview2::kWebErrorUnknown};
  }
}

// The document, or the built-in error page, commits: the source becomes the navigation's
// address, also when it failed ([events]: SourceChanged follows NavigationStarting).
void NavigationPlayer::play(Navigation& navigation, const event::Commit& commit) {
  const NavigationResult result = commit.result.value_or(navigation.result);
  web_view_.commit_document(navigation.uri, navigation.id, !result.success);
}

// A page back from the back-forward cache: the document left at the address is shown
// again as it was, and none is loaded, so no ContentLoading comes for it ([core]
// add_ContentLoading: "raised before any content is loaded").
void NavigationPlayer::play(Navigation& navigation, const event::Restore& restore) {
  const NavigationResult result = restore.result.value_or(navigation.result);
  web_view_.restore_document(navigation.uri, navigation.id, !result.success);
}

// ContentLoading follows the commit at once ([core] add_ContentLoading: it "follows the
// NavigationStarting and SourceChanged events"). After a failure it comes only if the
// navigation goes on to an error page ([events]), and there is none to load while
// IsBuiltInErrorPageEnabled is off: "a blank page is displayed" instead
// (ICoreWebView2Settings put_IsBuiltInErrorPageEnabled).
void NavigationPlayer::play(Navigation& navigation, const event::ContentLoading& loading) {
  const NavigationResult result = loading.result.value_or(navigation.result);
  if (!result.success && !web_view_.error_page_enabled()) return;
  web_view_.raise_content_loading(navigation.id, !result.success);
}

// NavigationCompleted (ICoreWebView2NavigationCompletedEventArgs). One navigation may
// report a failure and then a success, the runtime retrying by itself "by design"
// (WebView2Feedback #3292): a completion of the script's own result does that.
void NavigationPlayer::play(Navigation& navigation, const event::Completed& completed) {
  web_view_.raise_navigation_completed(navigation.id, completed.result.value_or(navigation.result));
}

// ProcessFailed at this point of the navigation ([core] add_ProcessFailed).
void NavigationPlayer::play(Navigation&, const event::ProcessFailed& failed) {
  web_view_.raise_process_failed(failed.kind);
}

// What the page and the user do at this point; the events after it come after these
// steps' turns.
void NavigationPlayer::play(Navigation&, const event::Steps& steps) { run_steps(&steps.steps, 0); }

void NavigationPlayer::run_steps(const std::vector<Step>* steps, std::size_t from) {
  for (std::size_t i = from; i < steps->size(); ++i) {
    const Step& step = (*steps)[i];
    if (const auto* wait = std::get_if<step::Wait>(&step)) {
      standin_.log({{"call", "wait"}, {"milliseconds", wait->milliseconds}});
      standin_.post_after(wait->milliseconds, [this, steps, i] { run_steps(steps, i + 1); });
      return;
    }
    standin_.post([this, &step] {
      if (web_view_.gone()) return;
      std::visit([this](const auto& kind) { perform(kind); }, step);
    });
  }
}

void NavigationPlayer::perform(const step::Message& message) { web_view_.raise_message(message); }

void NavigationPlayer::perform(const step::ProcessFailed& failed) {
  web_view_.raise_process_failed(failed.kind);
}

void NavigationPlayer::perform(const step::Navigate& navigate) {
  standin_.log({{"call", "page-navigation"}, {"uri", navigate.uri}});
  start(wide(navigate.uri));
}

void NavigationPlayer::perform(const step::Request& request) {
  web_view_.raise_resource_requested(wide(request.uri));
}

void NavigationPlayer::perform(const step::Resize& resize) {
  resize_window(standin_, web_view_.parent(), resize);
}

void NavigationPlayer::perform(const step::InspectWindow&) {
  inspect_window(standin_, web_view_.parent());
}

void NavigationPlayer::perform(const step::CloseWindow&) {
  close_window(standin_, web_view_.parent());
}

void NavigationPlayer::perform(const step::EndSession&) {
  end_session(standin_, web_view_.parent());
}

void NavigationPlayer::perform(const step::Key& key) { press_key(standin_, web_view_, key); }

}  // namespace webview2_standin
