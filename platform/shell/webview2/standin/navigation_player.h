#pragma once

// The navigation player: turns a navigation's outcome (its list of runtime events, see
// scenario.h) into events posted to the UI thread's message loop, in order and on the
// turns the runtime raises them, and plays the scripted steps. It owns the navigation
// ids and the rules the runtime applies whatever the script says: a cancelled navigation
// ends, an error page is shown only when the program allows it, nothing comes once the
// web view is gone.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"
#include "standin.h"

namespace webview2_standin {

class WebViewObject;

class NavigationPlayer {
 public:
  NavigationPlayer(Standin& standin, WebViewObject& web_view)
      : standin_(standin), web_view_(web_view) {}

  // A navigation to `uri`, however started (Navigate, Reload, the page, the runtime's
  // own reload key): nothing of it happens before the caller's call returns. One still
  // under way is replaced by it.
  void start(std::wstring uri);
  // After a renderer ended: the runtime's own navigation of a new renderer to its error
  // page at `uri`, once `after` milliseconds have passed.
  void show_crash_error_page(std::wstring uri, std::int32_t after);
  // Back in history, as a page's history.back() or the runtime's own Alt+Left.
  void go_back() { perform(step::Back{}); }

 private:
  struct Navigation {
    std::wstring uri;
    UINT64 id = 0;
    bool filtered = false;  // the program's filter named the address when it started
    const Outcome* outcome = nullptr;
    NavigationResult result;           // what it reports, unless an event says otherwise
    bool ended = false;                // cancelled or replaced: none of its later events comes
    bool started = false;              // its NavigationStarting was raised
    std::size_t last_completion = 0;   // the index of its last "completed" event
    std::optional<std::size_t> entry;  // back in history: the entry it brings back
    std::optional<Outcome> own;        // the outcome, when the scenario has none for it
  };

  // Starts `navigation`, replacing any still under way.
  void begin(std::shared_ptr<Navigation> navigation);

  // Plays the event at `index` and those after it that join its turn, then posts the
  // next turn.
  void play_turn(const std::shared_ptr<Navigation>& navigation, std::size_t index);

  // One function per event kind.
  void play(Navigation& navigation, const event::Starting&);
  void play(Navigation& navigation, const event::Fetch&);
  void play(Navigation& navigation, const event::Commit& commit);
  void play(Navigation& navigation, const event::Restore& restore);
  void play(Navigation& navigation, const event::ContentLoading& loading);
  void play(Navigation& navigation, const event::Completed& completed);
  void play(Navigation& navigation, const event::ProcessFailed& failed);
  void play(Navigation& navigation, const event::Steps& steps);
  void play(Navigation& navigation, const event::Download&);
  void play(Navigation& navigation, const event::ExternalScheme&);
  void play(Navigation& navigation, const event::Navigate& navigate);
  void play(Navigation&, const event::Pause&) {}  // play_turn holds the next events back
  // The certificate the runtime cannot verify, and what the program's action makes of it
  // (browser_defaults.cpp).
  void play(Navigation& navigation, const event::CertificateError& error);
  // The request goes on past it: the document commits and the navigation completes.
  void go_past_certificate(const std::shared_ptr<Navigation>& navigation,
                           const std::vector<Step>* then);
  std::shared_ptr<Navigation> under_way(const Navigation& navigation) const;

  // Each step on a turn of its own, in order; a wait holds back the steps after it.
  void run_steps(const std::vector<Step>* steps, std::size_t from);
  void perform(const step::Message& message);
  void perform(const step::ProcessFailed& failed);
  void perform(const step::Navigate& navigate);
  void perform(const step::Request& request);
  void perform(const step::Resize& resize);
  void perform(const step::InspectWindow&);
  void perform(const step::CloseWindow&);
  void perform(const step::EndSession&);
  void perform(const step::Key& key);
  void perform(const step::Wait&) {}  // run_steps holds the next steps back
  void perform(const step::Hang&) {}  // run_steps plays it: it holds the next steps back
  void perform(const step::Back&);
  void perform(const step::Type& type);
  void perform(const step::Focus& focus);
  void perform(const step::NewBrowserVersion&);
  // What calls up the runtime's own browser (browser_defaults.cpp).
  void perform(const step::NewWindow& request);
  void perform(const step::ContextMenu& menu);
  void perform(const step::HoverLink& hover);
  void perform(const step::Permission& permission);
  void perform(const step::Proceed&);
  // The hung page's reports, one every `hang.every`, until it is over or replaced.
  void report_hang(const step::Hang& hang, std::size_t document, std::int32_t elapsed);

  Standin& standin_;
  WebViewObject& web_view_;
  UINT64 last_id_ = 0;
  std::vector<std::shared_ptr<Navigation>> under_way_;
};

}  // namespace webview2_standin
