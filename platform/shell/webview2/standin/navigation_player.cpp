// The navigation player. Microsoft's pages each behaviour follows are named beside it:
//   [core]   learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2
//   [events] learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events
// and the other reference pages by their interface's name.

#include "navigation_player.h"

#include <string_view>
#include <utility>
#include <variant>

#include "user_actions.h"
#include "web_view.h"

namespace webview2_standin {

namespace {

// Whether the runtime shows its own error page for `result`: a failure without a response.
bool runtime_error_page(const NavigationResult& result) {
  return !result.success && result.http_status == 0;
}

// The index of an outcome's last "completed": until it is raised the navigation is under way.
std::size_t last_completion(const std::vector<Event>& events) {
  for (std::size_t i = events.size(); i-- > 0;) {
    if (std::holds_alternative<event::Completed>(events[i])) return i;
  }
  return events.size();  // it never completes
}

}  // namespace

void NavigationPlayer::start(std::wstring uri) {
  auto navigation = std::make_shared<Navigation>();
  navigation->filtered = web_view_.filtered(uri);
  navigation->outcome = &standin_.outcome_for(utf8(uri.c_str()));
  navigation->result = navigation->outcome->result;
  navigation->uri = std::move(uri);
  begin(std::move(navigation));
}

// "A new render process is created automatically and navigated to an error page"
// (COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, the ProcessFailed event args
// reference): the runtime's own navigation, with no NavigationStarting for the program to
// cancel, whose error page commits where the page was and whose completion fails. Like any
// navigation it replaces one still under way: a reload the program started before it came.
void NavigationPlayer::show_crash_error_page(std::wstring uri, std::int32_t after) {
  auto navigate = [this, uri = std::move(uri)] {
    if (web_view_.gone()) return;
    standin_.log({{"call", "crash-error-page"}, {"uri", utf8(uri.c_str())}});
    auto navigation = std::make_shared<Navigation>();
    navigation->uri = uri;
    navigation->own = Outcome{NavigationResult{false, shell::webview2::kWebErrorUnexpectedError},
                              {event::Commit{}, event::ContentLoading{}, event::Completed{}}};
    navigation->outcome = &*navigation->own;
    navigation->result = navigation->own->result;
    navigation->started = true;  // its completion is reported, though it raised no start
    begin(std::move(navigation));
  };
  // At once, as the event is over: a navigation the program starts from its handler comes
  // later and replaces it. Later, it replaces the program's, if that is still under way.
  if (after == 0) return navigate();
  standin_.post_after(after, std::move(navigate));
}

// A navigation that starts while another is under way replaces it: the newer one's
// NavigationStarting, then the older one's NavigationCompleted, failed, then the rest of the
// newer one's events, and nothing else of the older one ([events], overlapping navigations).
// The page gives no status; OperationCanceled is what apps report for such failures
// (WebView2Feedback #892).
void NavigationPlayer::begin(std::shared_ptr<Navigation> navigation) {
  navigation->id = ++last_id_;
  navigation->last_completion = last_completion(navigation->outcome->events);
  std::vector<std::shared_ptr<Navigation>> replaced;
  for (const auto& older : under_way_) {
    if (older->ended) continue;
    older->ended = true;
    replaced.push_back(older);
  }
  under_way_.assign(1, navigation);
  // Events come later, from the message loop, never inside the call that started the
  // navigation: they "run when specific asynchronous actions occur" ([events]).
  if (!navigation->outcome->events.empty()) {
    standin_.post([this, navigation] { play_turn(navigation, 0); });
  }
  for (const auto& older : replaced) {
    standin_.post([this, older, by = navigation->id] {
      if (web_view_.gone()) return;
      standin_.log({{"call", "navigation-replaced"}, {"id", older->id}, {"by", by}});
      if (!older->started) return;  // it had raised nothing yet: nothing of it is reported
      web_view_.raise_navigation_completed(
          older->id, NavigationResult{false, shell::webview2::kWebErrorOperationCanceled});
    });
  }
}

void NavigationPlayer::play_turn(const std::shared_ptr<Navigation>& navigation, std::size_t index) {
  const std::vector<Event>& events = navigation->outcome->events;
  do {
    // A closed web view, or one whose browser process is gone, raises nothing more: then
    // "the WebView automatically moves to the Closed state" (COREWEBVIEW2_PROCESS_FAILED_KIND,
    // browser process exited).
    if (web_view_.gone() || navigation->ended) return;
    if (const auto* pause = std::get_if<event::Pause>(&events[index])) {
      standin_.log(
          {{"call", "pause"}, {"id", navigation->id}, {"milliseconds", pause->milliseconds}});
      standin_.post_after(pause->milliseconds,
                          [this, navigation, index] { play_turn(navigation, index + 1); });
      return;
    }
    std::visit([&](const auto& event) { play(*navigation, event); }, events[index]);
    if (index == navigation->last_completion) {
      std::erase(under_way_, navigation);
    }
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
  navigation.started = true;
  if (!web_view_.raise_navigation_starting(navigation.uri, navigation.id)) return;
  navigation.ended = true;
  standin_.log({{"call", "navigation-cancelled"},
                {"uri", utf8(navigation.uri.c_str())},
                {"id", navigation.id}});
  const UINT64 id = navigation.id;
  standin_.post([this, id] {
    if (web_view_.gone()) return;
    web_view_.raise_navigation_completed(
        id, NavigationResult{false, shell::webview2::kWebErrorOperationCanceled});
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
        false, served == 0 ? shell::webview2::kWebErrorHostNameNotResolved : shell::webview2::kWebErrorUnknown};
  }
}

// The document, or the built-in error page, commits: the source becomes the navigation's
// address, also when it failed ([events]: SourceChanged follows NavigationStarting). A
// server that answered with an error status commits its own page, no error page of the
// runtime's: IsErrorPage is for the runtime's page shown when there is no response
// (ICoreWebView2ContentLoadingEventArgs get_IsErrorPage).
void NavigationPlayer::play(Navigation& navigation, const event::Commit& commit) {
  const NavigationResult result = commit.result.value_or(navigation.result);
  web_view_.commit_document(navigation.uri, navigation.id, runtime_error_page(result));
}

// A page back from the back-forward cache: the document left at the address is shown
// again as it was, and none is loaded, so no ContentLoading comes for it ([core]
// add_ContentLoading: "raised before any content is loaded").
void NavigationPlayer::play(Navigation& navigation, const event::Restore& restore) {
  if (navigation.entry) return web_view_.restore_entry(*navigation.entry, navigation.id);
  const NavigationResult result = restore.result.value_or(navigation.result);
  web_view_.restore_document(navigation.uri, navigation.id, runtime_error_page(result));
}

// ContentLoading follows the commit at once ([core] add_ContentLoading: it "follows the
// NavigationStarting and SourceChanged events"). After a failure it comes only if the
// navigation goes on to an error page ([events]), and there is none to load while
// IsBuiltInErrorPageEnabled is off: "a blank page is displayed" instead
// (ICoreWebView2Settings put_IsBuiltInErrorPageEnabled).
void NavigationPlayer::play(Navigation& navigation, const event::ContentLoading& loading) {
  const NavigationResult result = loading.result.value_or(navigation.result);
  const bool error_page = runtime_error_page(result);
  if (error_page && !web_view_.error_page_enabled()) return;
  web_view_.raise_content_loading(navigation.id, error_page);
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

// The navigation becomes a download (ICoreWebView2_4 add_DownloadStarting).
void NavigationPlayer::play(Navigation& navigation, const event::Download&) {
  web_view_.raise_download_starting(navigation.uri);
}

// Another application's scheme (ICoreWebView2_18 add_LaunchingExternalUriScheme).
void NavigationPlayer::play(Navigation& navigation, const event::ExternalScheme&) {
  web_view_.raise_launching_external_uri_scheme(navigation.uri);
}

// A newer navigation, while this one is under way: it replaces this one (see begin).
void NavigationPlayer::play(Navigation& navigation, const event::Navigate& navigate) {
  standin_.log({{"call", "page-navigation"}, {"uri", navigate.uri}, {"during", navigation.id}});
  start(wide(navigate.uri));
}

void NavigationPlayer::run_steps(const std::vector<Step>* steps, std::size_t from) {
  for (std::size_t i = from; i < steps->size(); ++i) {
    const Step& step = (*steps)[i];
    if (const auto* wait = std::get_if<step::Wait>(&step)) {
      standin_.log({{"call", "wait"}, {"milliseconds", wait->milliseconds}});
      standin_.post_after(wait->milliseconds, [this, steps, i] { run_steps(steps, i + 1); });
      return;
    }
    if (const auto* hang = std::get_if<step::Hang>(&step)) {
      standin_.log(
          {{"call", "hang"}, {"milliseconds", hang->milliseconds}, {"every", hang->every}});
      const std::size_t document = web_view_.documents_shown();
      const step::Hang copy = *hang;
      // The steps after it wait for its end: the page's script does not run meanwhile.
      report_hang(copy, document, 0);
      standin_.post_after(hang->milliseconds, [this, steps, i] {
        standin_.log({{"call", "hang-over"}});
        run_steps(steps, i + 1);
      });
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

// Only a request a filter of the program names raises WebResourceRequested ([core]
// AddWebResourceRequestedFilter); any other goes its own way: to the network, or, for a host
// under .localhost, to this machine's loopback, which the engine gives such names
// (learn.microsoft.com/microsoft-edge/webview2/concepts/working-with-local-content).
void NavigationPlayer::perform(const step::Request& request) {
  const std::wstring uri = wide(request.uri);
  if (web_view_.filtered(uri)) {
    web_view_.raise_resource_requested(uri);
    return;
  }
  const std::string_view address = request.uri;
  const std::size_t host_end = address.find_first_of(":/?#", address.find("://") + 3);
  const std::string_view host = address.substr(0, host_end);
  const bool loopback = host.ends_with(".localhost") || host.ends_with("://localhost");
  standin_.log({{"call", "resource-response"},
                {"uri", request.uri},
                {"status", 0},
                {"bytes", 0},
                {"filtered", false},
                {"to", loopback ? "loopback" : "network"}});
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

void NavigationPlayer::perform(const step::EndSession& end) {
  end_session(standin_, web_view_.parent(), end.restart_manager);
}

void NavigationPlayer::perform(const step::Key& key) { press_key(standin_, web_view_, key); }

// RenderProcessUnresponsive "will continue to be raised every few seconds" while the page
// stays hung (ICoreWebView2ProcessFailedEventArgs get_ProcessFailedKind); a new document
// replaces the hung renderer's, and the reports stop.
void NavigationPlayer::report_hang(const step::Hang& hang, std::size_t document,
                                   std::int32_t elapsed) {
  // A report due when the hang ends would race its end: only those strictly inside it come.
  const std::int32_t next = elapsed + hang.every;
  if (next >= hang.milliseconds) return;
  standin_.post_after(hang.every, [this, hang, document, next] {
    if (web_view_.gone() || web_view_.documents_shown() != document) {
      standin_.log({{"call", "hang-replaced"}});
      return;
    }
    web_view_.raise_process_failed(ProcessFailedKind::kRenderProcessUnresponsive);
    report_hang(hang, document, next);
  });
}

// Back in history: the runtime raises NavigationStarting for the entry before, shows that
// entry's document again from the back-forward cache without loading it, so without
// ContentLoading ([core] add_ContentLoading; COREWEBVIEW2_NAVIGATION_KIND BackOrForward),
// and completes.
void NavigationPlayer::perform(const step::Back&) {
  const auto previous = web_view_.previous_entry();
  if (!previous) {
    standin_.log({{"call", "history-back-refused"}});
    return;
  }
  standin_.log({{"call", "history-back"}, {"uri", utf8(previous->first.c_str())}});
  auto navigation = std::make_shared<Navigation>();
  navigation->uri = previous->first;
  navigation->entry = previous->second;
  navigation->own =
      Outcome{NavigationResult{}, {event::Starting{}, event::Restore{}, event::Completed{}}};
  navigation->outcome = &*navigation->own;
  begin(std::move(navigation));
}

void NavigationPlayer::perform(const step::Type& type) { type_text(standin_, web_view_, type); }

void NavigationPlayer::perform(const step::Focus& focus) {
  move_user_focus(standin_, web_view_, focus);
}

void NavigationPlayer::perform(const step::NewBrowserVersion&) {
  standin_.raise_new_browser_version();
}

}  // namespace webview2_standin
