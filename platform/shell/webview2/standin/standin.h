#pragma once

// The runtime stand-in's process-wide state: the UI thread every call must come from,
// the queue that completes callbacks later on that thread's message loop, the script it
// plays, the log of every call the program makes, and the reference counts of every
// object it handed out (reported when the library is unloaded or the process ends).
//
// It stands in for the engine library of the real runtime, which is one per process, so
// one instance lives from the first creation call until the library goes.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "browser_session.h"
#include "iid_text.h"
#include "scenario.h"
#include "webview2_api.h"

namespace webview2_standin {

// This library, for the window classes it registers.
HMODULE standin_module();

std::string utf8(const wchar_t* wide);
std::wstring wide(const std::string& utf8);
// A string for the program to free with CoTaskMemFree, as the runtime hands them out.
HRESULT copy_out(const std::wstring& value, LPWSTR* out);
// Any other value a getter hands out: without a place to put it, E_POINTER.
template <class T>
HRESULT hand_out(std::type_identity_t<T> value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// An environment as the process-wide state sees it: the runtime raises its update event on
// every environment still alive.
class EnvironmentEvents {
 public:
  virtual void raise_new_browser_version() = 0;
  virtual void raise_browser_process_exited() = 0;

 protected:
  ~EnvironmentEvents() = default;
};

class Standin {
 public:
  Standin(DWORD ui_thread, std::wstring log_path, Scenario scenario);
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;
  ~Standin();

  bool on_ui_thread() const { return GetCurrentThreadId() == ui_thread_; }
  bool start_queue();
  // Runs `task` on a later turn of the UI thread's message loop, never before returning.
  void post(std::function<void()> task);
  // Runs `task` on the UI thread once `milliseconds` have passed.
  void post_after(std::int32_t milliseconds, std::function<void()> task);
  void run_next_task();
  void run_timer(UINT_PTR id);

  void log(nlohmann::json entry);
  const Scenario& scenario() const { return scenario_; }
  // The next outcome for a navigation to `uri`: its page's next, or the one of an address
  // no page names.
  const Outcome& outcome_for(const std::string& uri);

  // The attempt to make a web view that the scenario has fail, if this one is.
  std::optional<HRESULT> next_controller_failure();

  // The environments made so far, each with its number (from 0). Each is bound to the
  // browser process of the data folder: the one still running (or lingering), else a new
  // one.
  std::size_t add_environment(EnvironmentEvents* environment);
  // The browser process exited (ProcessFailed): its processes linger a while, then end, and
  // its environments hear BrowserProcessExited.
  void browser_exited();
  // How every attempt of the environment at a web view fails, if it does: its browser
  // process's version was removed by an update, or the scenario has it fail.
  std::optional<HRESULT> environment_failure(std::size_t environment) const;
  void raise_new_browser_version();

  // The program's window, once it asked for a web view in it: what the user closes on giving
  // up (see Scenario::give_up_after).
  void set_program_window(HWND window) { program_window_ = window; }
  HWND program_window() const { return program_window_; }
  void give_up();
  // Logs the program's window as the user sees it, if it is there.
  void look();

  // The browser process's decisions and the profile, across web views.
  BrowserSession& session() { return session_; }

  // Every object handed out registers its count here; objects are never freed, so a
  // late or extra Release is reported instead of crashing.
  void track(const char* kind, const std::atomic<long>* references);
  // Logs one "leak" line per object still referenced, or one "balanced" line.
  void report_references(const char* when);

 private:
  DWORD ui_thread_;
  std::wstring log_path_;
  Scenario scenario_;
  std::vector<std::size_t> next_outcome_;
  HWND queue_window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;
  struct Tracked {
    const char* kind;
    const std::atomic<long>* references;
  };
  std::vector<Tracked> tracked_;
  std::size_t controller_attempts_ = 0;
  std::vector<EnvironmentEvents*> environments_;
  std::vector<std::size_t> environment_process_;  // each environment's browser process
  std::size_t browser_process_ = 0;               // the data folder's latest
  bool browser_process_running_ = true;
  std::vector<std::size_t> outdated_processes_;  // their version removed by an update
  HWND program_window_ = nullptr;
  BrowserSession session_{scenario_};
};

// IUnknown for the stand-in's objects: answers only IUnknown, its own interface and the
// interfaces that interface extends which are named in `Also` (a wrong IID is refused and
// logged), counts references per object, and reports a Release below zero.
template <class Interface, class... Also>
class Object : public Interface {
 public:
  Object(Standin& standin, const char* kind, long initial_references)
      : standin_(standin), kind_(kind), references_(initial_references) {
    standin.track(kind, &references_);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid) ||
        (IsEqualIID(iid, Also::iid) || ...)) {
      static_assert((std::is_base_of_v<Also, Interface> && ...));
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    standin_.log({{"call", "query-interface-refused"}, {"object", kind_}, {"iid", iid_text(iid)}});
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    long now = references_.load();
    while (now > 0 && !references_.compare_exchange_weak(now, now - 1)) {
    }
    if (now <= 0) {
      standin_.log({{"call", "over-release"}, {"object", kind_}});
      return 0;
    }
    return static_cast<ULONG>(now - 1);
  }

 protected:
  ~Object() = default;

  // True (and logged) when called off the UI thread: the real runtime's objects live in
  // the creating thread's apartment and refuse such calls with RPC_E_WRONG_THREAD.
  bool wrong_thread(const char* method) {
    if (standin_.on_ui_thread()) return false;
    standin_.log({{"call", "wrong-thread"}, {"object", kind_}, {"method", method}});
    return true;
  }

  Standin& standin_;

 private:
  const char* kind_;
  std::atomic<long> references_;
};

#define STANDIN_ON_UI_THREAD(method) \
  if (wrong_thread(method)) return RPC_E_WRONG_THREAD

// A flag the program sets on event arguments, read once every handler has run.
#define STANDIN_FLAG(method, member)                      \
  HRESULT STDMETHODCALLTYPE method(BOOL value) override { \
    STANDIN_ON_UI_THREAD(#method);                        \
    member = value != FALSE;                              \
    return S_OK;                                          \
  }

// What a closed controller or web view answers.
inline const HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The environment the creation function completes with (one reference, the caller's).
shell::webview2::Environment* make_environment(Standin& standin);

}  // namespace webview2_standin
