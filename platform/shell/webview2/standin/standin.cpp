// The stand-in engine library: the creation function the program's loader calls, and
// the process-wide Standin behind it.

#include "standin.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_window.h"
#include "iid_text.h"
#include "text/utf.h"
#include "user_actions.h"

namespace webview2_standin {

std::string utf8(const wchar_t* wide_text) {
  if (wide_text == nullptr) return {};
  return text::utf16_to_utf8_lenient(reinterpret_cast<const char16_t*>(wide_text));
}

std::wstring wide(const std::string& utf8_text) {
  const std::u16string converted = text::utf8_to_utf16(utf8_text);
  return std::wstring(converted.begin(), converted.end());
}

HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, value.c_str(), bytes);
  return S_OK;
}

HMODULE standin_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&standin_module), &module);
  return module;
}

namespace {

constexpr wchar_t kQueueClass[] = L"HublotWebView2StandinQueue";
constexpr UINT kRunTask = WM_APP + 1;

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask || message == WM_TIMER) {
    auto* standin = reinterpret_cast<Standin*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (standin == nullptr) return 0;
    if (message == kRunTask) {
      standin->run_next_task();
    } else {
      standin->run_timer(wparam);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Standin::Standin(DWORD ui_thread, std::wstring log_path, Scenario scenario)
    : ui_thread_(ui_thread),
      log_path_(std::move(log_path)),
      scenario_(std::move(scenario)),
      next_outcome_(scenario_.pages.size(), 0) {}

Standin::~Standin() {
  forget_host_windows();
  if (queue_window_ != nullptr) {
    SetWindowLongPtrW(queue_window_, GWLP_USERDATA, 0);
    DestroyWindow(queue_window_);
    UnregisterClassW(kQueueClass, standin_module());
  }
}

// A hidden message-only window on the UI thread: callbacks arrive through the program's
// own message loop, like the real runtime's, and need no display.
bool Standin::start_queue() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = queue_procedure;
  window_class.hInstance = standin_module();
  window_class.lpszClassName = kQueueClass;
  RegisterClassW(&window_class);
  queue_window_ = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  standin_module(), nullptr);
  if (queue_window_ == nullptr) return false;
  SetWindowLongPtrW(queue_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void Standin::post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(queue_window_, kRunTask, 0, 0);
}

void Standin::post_after(std::int32_t milliseconds, std::function<void()> task) {
  const UINT_PTR id = ++last_timer_;
  timers_.emplace(id, std::move(task));
  SetTimer(queue_window_, id, static_cast<UINT>(milliseconds), nullptr);
}

void Standin::run_timer(UINT_PTR id) {
  KillTimer(queue_window_, id);
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  std::function<void()> task = std::move(found->second);
  timers_.erase(found);
  task();
}

void Standin::run_next_task() {
  if (tasks_.empty()) return;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

void Standin::log(nlohmann::json entry) {
  const std::string line =
      entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (log_path_.empty()) return;
  const HANDLE file =
      CreateFileW(log_path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

const Outcome& Standin::outcome_for(const std::string& uri) {
  for (std::size_t i = 0; i < scenario_.pages.size(); ++i) {
    const Page& page = scenario_.pages[i];
    if (page.uri != uri) continue;
    const std::size_t index = std::min(next_outcome_[i], page.outcomes.size() - 1);
    ++next_outcome_[i];
    return page.outcomes[index];
  }
  const bool web = uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0;
  return web ? scenario_.unnamed_address : scenario_.other_scheme;
}

std::optional<HRESULT> Standin::next_controller_failure() {
  const std::size_t attempt = controller_attempts_++;
  if (scenario_.controller_fails) return E_FAIL;
  if (attempt < scenario_.controller_failures.size()) {
    return static_cast<HRESULT>(scenario_.controller_failures[attempt]);
  }
  return std::nullopt;
}

// Environments on one user data folder share one browser process ("WebView2 controls ...
// will share the same browser process": WebView2Feedback #2323), and an environment whose
// browser process ended gets a new one when it makes its next web view: its
// BrowserProcessExited handlers are called "even if a new browser process is bound to this
// environment after earlier BrowserProcessExited events" (ICoreWebView2Environment5).
std::size_t Standin::add_environment(EnvironmentEvents* environment) {
  if (!browser_process_running_) {
    ++browser_process_;
    browser_process_running_ = true;
  }
  environments_.push_back(environment);
  environment_process_.push_back(browser_process_);
  log({{"call", "environment-bound"},
       {"environment", environments_.size() - 1},
       {"browser_process", browser_process_}});
  return environments_.size() - 1;
}

// "If a WebView2 Runtime update happens, the version associated with a WebView2 Environment
// may have been removed" (ICoreWebView2Environment CreateCoreWebView2Controller); to use the
// new one "your application must wait for the BrowserProcessExited event", raised "after all
// resources have been released (including the user data folder)" (ICoreWebView2Environment5
// add_BrowserProcessExited): until then the old process lingers, and a new environment joins
// it and its removed version.
void Standin::browser_exited() {
  const std::size_t process = browser_process_;
  if (scenario_.runtime_updated_on_browser_exit) outdated_processes_.push_back(process);
  log({{"call", "browser-process-exiting"},
       {"browser_process", process},
       {"lingers", scenario_.browser_exit_lingers},
       {"version_removed", scenario_.runtime_updated_on_browser_exit}});
  post_after(scenario_.browser_exit_lingers, [this, process] {
    if (browser_process_ == process) browser_process_running_ = false;
    log({{"call", "browser-process-exited"}, {"browser_process", process}});
    for (std::size_t i = 0; i < environments_.size(); ++i) {
      if (environment_process_[i] == process) environments_[i]->raise_browser_process_exited();
    }
  });
}

std::optional<HRESULT> Standin::environment_failure(std::size_t environment) const {
  const auto& failing = scenario_.failing_environments;
  if (const auto found = failing.find(static_cast<std::int32_t>(environment));
      found != failing.end()) {
    return static_cast<HRESULT>(found->second);
  }
  const std::size_t process = environment_process_[environment];
  if (std::find(outdated_processes_.begin(), outdated_processes_.end(), process) !=
      outdated_processes_.end()) {
    return E_FAIL;
  }
  return std::nullopt;
}

// NewBrowserVersionAvailable, on every environment made: "To use the newer version of the
// browser you must create a new environment" (ICoreWebView2Environment
// add_NewBrowserVersionAvailable). Nothing else changes by itself.
void Standin::raise_new_browser_version() {
  log({{"call", "new-browser-version"}, {"environments", environments_.size()}});
  for (EnvironmentEvents* environment : environments_) environment->raise_new_browser_version();
}

void Standin::give_up() {
  const bool open = program_window_ != nullptr && IsWindow(program_window_);
  log({{"call", "give-up"}, {"window_open", open}});
  if (!open) return;
  look();
  PostMessageW(program_window_, WM_CLOSE, 0, 0);
}

void Standin::look() {
  if (program_window_ != nullptr && IsWindow(program_window_)) {
    inspect_window(*this, program_window_);
  }
}

void Standin::track(const char* kind, const std::atomic<long>* references) {
  tracked_.push_back({kind, references});
}

void Standin::report_references(const char* when) {
  bool balanced = true;
  for (const Tracked& object : tracked_) {
    const long references = object.references->load();
    if (references == 0) continue;
    balanced = false;
    log({{"call", "leak"}, {"object", object.kind}, {"references", references}, {"when", when}});
    std::fprintf(stderr, "WebView2 stand-in: %s still has %ld reference(s) at %s\n", object.kind,
                 references, when);
  }
  if (balanced) log({{"call", "balanced"}, {"when", when}, {"objects", tracked_.size()}});
}

}  // namespace webview2_standin

namespace {

using webview2_standin::Standin;

// The engine library is one per process, and so is its state; it lives from the first
// creation call until the library is unloaded.
Standin* g_standin = nullptr;

std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

bool plausible_version(const std::string& wanted, const std::string& installed) {
  unsigned a[4], b[4];
  if (std::sscanf(wanted.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4 ||
      std::sscanf(installed.c_str(), "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]) != 4) {
    return false;
  }
  // 86 was the first generally available runtime; a newer one than installed cannot be had.
  if (a[0] < 86) return false;
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return true;
}

HRESULT create_environment(bool check_running_instance, int runtime_kind, LPCWSTR user_data_folder,
                           IUnknown* options, shell::webview2::EnvironmentCreatedHandler* handler) {
  using nlohmann::json;
  using webview2_standin::utf8;
  if (handler == nullptr) return E_POINTER;

  if (g_standin == nullptr) {
    webview2_standin::Scenario scenario;
    const std::wstring scenario_path = variable(L"HUBLOT_WEBVIEW2_SCENARIO");
    if (!scenario_path.empty()) {
      std::ifstream file(std::filesystem::path(scenario_path), std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      auto parsed = webview2_standin::parse_scenario(text.str());
      if (!file || !parsed) {
        std::fprintf(stderr, "WebView2 stand-in: %s\n",
                     parsed ? "the scenario file cannot be read" : parsed.error().c_str());
        return E_FAIL;
      }
      scenario = std::move(parsed).value();
    }
    g_standin =
        new Standin(GetCurrentThreadId(), variable(L"HUBLOT_WEBVIEW2_LOG"), std::move(scenario));
    if (!g_standin->start_queue()) return HRESULT_FROM_WIN32(GetLastError());
    if (const std::int32_t after = g_standin->scenario().give_up_after; after > 0) {
      g_standin->post_after(after, [] { g_standin->give_up(); });
    }
    if (const std::int32_t after = g_standin->scenario().look_after; after > 0) {
      g_standin->post_after(after, [] { g_standin->look(); });
    }
  }
  Standin& standin = *g_standin;
  json entry{{"call", "create-environment"},
             {"check_running_instance", check_running_instance},
             {"kind", runtime_kind},
             {"user_data_folder", utf8(user_data_folder)}};
  // The runtime's own variables as the process has them now: a program must neither set
  // nor change them.
  json variables = json::object();
  for (const wchar_t* name :
       {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
        L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"}) {
    const std::wstring value = variable(name);
    variables[utf8(name)] = value.empty() ? json() : json(utf8(value.c_str()));
  }
  entry["variables"] = variables;

  if (!standin.on_ui_thread()) {
    standin.log({{"call", "wrong-thread"}, {"method", "create-environment"}});
    return RPC_E_WRONG_THREAD;
  }
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&apartment, &qualifier)) ||
      (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA)) {
    standin.log({{"call", "refused"}, {"method", "create-environment"}, {"reason", "not an STA"}});
    return RPC_E_CHANGED_MODE;
  }
  shell::webview2::EnvironmentOptions* environment_options = nullptr;
  if (options == nullptr ||
      FAILED(options->QueryInterface(shell::webview2::EnvironmentOptions::iid,
                                     reinterpret_cast<void**>(&environment_options)))) {
    standin.log({{"call", "refused"}, {"method", "create-environment"}, {"reason", "no options"}});
    return E_INVALIDARG;
  }
  LPWSTR version = nullptr;
  const HRESULT got = environment_options->get_TargetCompatibleBrowserVersion(&version);
  environment_options->Release();
  const std::string target = utf8(version);
  if (version != nullptr) CoTaskMemFree(version);
  entry["target_version"] = target;
  standin.log(entry);
  if (FAILED(got) || version == nullptr) return E_INVALIDARG;
  if (!plausible_version(target, standin.scenario().version)) {
    standin.log({{"call", "refused"}, {"method", "create-environment"}, {"reason", "version"}});
    return HRESULT_FROM_WIN32(ERROR_PRODUCT_VERSION);
  }
  // The runtime makes its data folder itself, and fails where it cannot.
  if (user_data_folder == nullptr || user_data_folder[0] == L'\0') return E_INVALIDARG;
  const int made = SHCreateDirectoryExW(nullptr, user_data_folder, nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(made);

  handler->AddRef();
  standin.post([&standin, handler] {
    shell::webview2::Environment* environment = webview2_standin::make_environment(standin);
    handler->Invoke(S_OK, environment);
    environment->Release();
    handler->Release();
  });
  return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_kind,
                                                LPCWSTR user_data_folder, IUnknown* options,
                                                shell::webview2::EnvironmentCreatedHandler* handler) {
  return create_environment(check_running_instance, runtime_kind, user_data_folder, options,
                            handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && g_standin != nullptr) {
    // Unloaded by FreeLibrary (reserved is null) or the process is ending: either way
    // the program must have released everything by now.
    g_standin->report_references(reserved == nullptr ? "unload" : "exit");
    if (reserved == nullptr) {
      delete g_standin;
      g_standin = nullptr;
    }
  }
  return TRUE;
}
