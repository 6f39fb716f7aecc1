#pragma once

// The life of one web view, the same on every engine: which document may invoke commands
// (and its token), the pieces of large requests on their way, the page channel's messages,
// the page-load hook's notifications and the way back to the page after a failure. A
// backend only translates: it turns its engine's events into the calls below, and carries
// out what the lifecycle asks through ViewEngine.
//
// Every call comes on the UI thread. None of the engine's actions calls back into the
// lifecycle before it returns: navigations, and the making of a new host, wait for a later
// turn of the event loop (ViewEngine::post_task), so that the navigation that is ending
// reports all of it first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "shell/backend/chunked_uploads.h"
#include "shell/backend/committed_document.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/local_site.h"
#include "shell/backend/page_frame.h"
#include "shell/backend/recovery.h"
#include "shell/page_load.h"
#include "shell/web_view.h"

namespace shell {

// What a view's lifecycle asks of its engine.
class ViewEngine {
 public:
  virtual ~ViewEngine() = default;

  // A top-level navigation to `address`.
  virtual void navigate(const std::string& address) = 0;
  virtual void reload() = 0;
  // The address of the top-level document as the engine reports it now, or why it cannot.
  virtual base::Result<std::string, std::string> current_address() const = 0;
  // Hands the document that has just committed its token (lower-case hexadecimal), for the
  // part of the channel that lives in that document; empty when the document may invoke
  // nothing. The document that receives it is this one or a later one, never one that is
  // gone.
  virtual void hand_over(std::string_view token) = 0;
  // One timer, which calls ViewLifecycle::timer_fired; starting it again replaces it.
  virtual void start_timer(std::chrono::milliseconds delay) = 0;
  virtual void stop_timer() = 0;
  // Calls ViewLifecycle::run_task on a later turn of the event loop, outside any engine
  // event. Asked again before it ran, it may run once.
  virtual void post_task() = 0;
  // The engine's host of the view is gone: let go of what is left of it and make a new one;
  // ViewLifecycle::host_ready or host_failed follows.
  virtual void rebuild_host() = 0;
};

// What the engine says of a top-level document that has just committed.
struct CommitFacts {
  // The engine's own error page. Where the engine does not say so, a commit at the address
  // of a failure that left the engine's page is one too.
  bool engine_error_page = false;
  // The navigation went back or forward in the view's history, and the engine may have
  // shown a document it left, with a commit of its own.
  bool from_history = false;
  // The document came over a connection whose certificate the engine could not verify
  // (someone or something went past the refusal): it may invoke nothing.
  bool certificate_error = false;
};

// What every view of one application shares; owned by the application, which outlives them.
struct ViewServices {
  PageLoadHook page_load = nullptr;
  const InvocationRouter* router = nullptr;
  const LocalSite* site = nullptr;
  bool local_pages_granted = false;  // whether granted program pages may invoke
  // One line for whoever reads the program's standard error.
  std::function<void(const std::string& line)> report;
  // The engine says of every commit whether it is its error page (engine_error_page), so no
  // commit is taken for a failure's error page by its address: an error page that never
  // came, or one that came before its failure was reported, must not make the next
  // document at that address an error page. What the backend says of its engine
  // (BackendTraits).
  bool engine_reports_error_pages = false;
};

// Where a view stands with its engine's host of the view.
namespace view_state {
struct AwaitingHost {  // the first host is still to come; the start address opens in it
  bool operator==(const AwaitingHost&) const = default;
};
struct Hosted {  // a host is in place, and the navigations are its
  // The engine's error page due at this address: a failure left the engine's own page
  // (for an engine that does not say which commits are its error pages).
  std::optional<std::string> error_page_due;
  // The address of the navigation that failed, for its end, which the engine may report
  // without one.
  std::string failed_address;
  bool operator==(const Hosted&) const = default;
};
struct HostLost {  // the host is gone, and every document with it
  // The recovery asked for a new host: the engine is asked on the next turn of its loop.
  bool rebuild_asked = false;
  bool operator==(const HostLost&) const = default;
};
struct Closed {  // nothing more runs in the view
  bool operator==(const Closed&) const = default;
};
}  // namespace view_state
using ViewState = std::variant<view_state::AwaitingHost, view_state::Hosted, view_state::HostLost,
                               view_state::Closed>;

class ViewLifecycle {
 public:
  // `window` and `view` are what the program sees of this view; `start_address` is opened
  // once the engine's host is first in place.
  ViewLifecycle(ViewEngine& engine, Window& window, WebView& view, const ViewServices& services,
                std::string start_address);
  ViewLifecycle(const ViewLifecycle&) = delete;
  ViewLifecycle& operator=(const ViewLifecycle&) = delete;

  // The engine's events.
  // The host is in place: the first time, the view opens its start address; after a loss,
  // what the recovery chose.
  void host_ready();
  // Making a new host after a loss failed (a failure at start is the application's).
  void host_failed(std::string_view detail);
  // The host is gone, and every document with it.
  void host_lost();
  // A top-level document has committed at `address`, the address now final, and what the
  // engine said of it (CommitFacts).
  void committed(const std::string& address, CommitFacts facts = {});
  // The engine shows again a document it left, from its back-forward cache, without a
  // commit.
  void restored(const std::string& address);
  // A top-level navigation to `address` failed. Returns what ends up on screen, for an
  // engine that lets the shell choose whether its own error page shows.
  FailureScreen failed(const std::string& address, LoadFailure failure, std::string_view detail);
  // A top-level navigation has ended, successfully or not: `address` is the engine's,
  // when it gives one (else the failed navigation's).
  void finished(std::optional<std::string> address);
  // The engine's content process ended abnormally.
  void content_lost();
  // The engine says its content process is not answering (again): the page is given up
  // for lost only after HangWatch's patience.
  void content_unresponsive();
  // The view is closed: nothing more runs in it.
  void closed();

  // The user and the system.
  void reload_requested();
  void network_available();

  // The engine hands back what the lifecycle asked for.
  void timer_fired();
  void run_task();

  // One message of the page channel, with the sender's address as the engine reports it,
  // or nothing where the channel's own part signed it (page_frame.h). Returns the reply
  // message for the page, or nothing when no one can be answered.
  std::optional<std::string> receive(FrameText frame,
                                     std::optional<std::string_view> sender_address);

  // Whether the engine shows `address` itself; what it does not goes to the system.
  bool shown_by_engine(const url::Url& address) const {
    return shell::shown_by_engine(services_.site->origin(), address);
  }

  const ViewState& state() const { return state_; }
  const RecoveryState& recovery_state() const { return recovery_.state(); }

 private:
  void apply(const RecoveryActions& actions);
  void load(std::string address);
  // Asks the engine for a later turn, once until it comes.
  void post();
  void notify(PageLoadKind kind, const std::string& address);
  // Commits the document at `address` and hands its token over, or none.
  void hand_token(const std::string& address, bool may_invoke);
  Reply receive_piece(const PageFrame& frame, const Sender& sender);
  std::string shown() const;
  bool is_closed() const { return std::holds_alternative<view_state::Closed>(state_); }
  bool is_hosted() const { return std::holds_alternative<view_state::Hosted>(state_); }

  ViewEngine& engine_;
  Window& window_;
  WebView& view_;
  const ViewServices& services_;
  std::string start_address_;
  CommittedDocument document_;  // the one document whose invocations are heard
  ChunkedUploads uploads_;      // dropped whenever another document commits
  Recovery recovery_;
  HangWatch hang_;
  ViewState state_;
  // These two belong to no one state. A navigation asked for waits for a host and for the
  // next turn of the loop, whichever state it was asked in, and outlives a lost host (the
  // new host opens it).
  std::optional<std::string> pending_navigation_;
  // A task posted in one state runs in the next: this follows the engine's queue, not the
  // view.
  bool task_posted_ = false;
};

}  // namespace shell
