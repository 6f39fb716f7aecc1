// The runtime loader against the runtime stand-in, under Wine: both ways of finding the
// runtime, an environment and a controller made through the loader, a scripted session
// (navigation events, a page message and our reply), and the stand-in's strictness
// (wrong interfaces, wrong threads, wrong apartments, implausible versions, leaks).

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com_callback.h"
#include "environment_options.h"
#include "runtime_loader.h"

namespace shell::webview2 {
namespace {

using nlohmann::json;

constexpr wchar_t kAppAddress[] = L"https://lumivarden.fr/app/";

std::string narrow(const std::wstring& wide) {
  return std::string(wide.begin(), wide.end());  // the tests use ASCII text only
}

std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// CTest hands over a Unix path; under Wine, Z: is the Unix root.
std::wstring standin_folder() {
  std::wstring path = variable(L"HUBLOT_STANDIN_FOLDER");
  if (!path.empty() && path.front() == L'/') {
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    path = L"Z:" + path;
  }
  return path;
}

std::wstring engine_in(const std::wstring& folder) {
  return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

// Sets a variable of this test process for a scope; the loader reads it.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value)
      : name_(name), old_(variable(name)), had_(GetEnvironmentVariableW(name, nullptr, 0) > 0) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_;
};

constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The installed runtime's registration in the test prefix's HKCU, for a scope.
class ScopedRegistration {
 public:
  explicit ScopedRegistration(const std::optional<std::wstring>& folder) : active_(folder) {
    if (!active_) return;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kClientStateKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                       static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ~ScopedRegistration() {
    if (active_) RegDeleteKeyExW(HKEY_CURRENT_USER, kClientStateKey, KEY_WOW64_32KEY, 0);
  }

 private:
  bool active_;
};

constexpr wchar_t kClientsKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The runtime's version as its installer registers it ("pv", HKCU), for a scope.
class ScopedVersion {
 public:
  explicit ScopedVersion(const std::wstring& version) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kClientsKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                             static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ~ScopedVersion() { RegDeleteKeyExW(HKEY_CURRENT_USER, kClientsKey, KEY_WOW64_32KEY, 0); }
};

// Handles what is already queued, so a callback the call posted would have run by now.
void drain_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Runs the UI thread's message loop until `done` holds, for at most ten seconds.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    drain_messages();
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

std::wstring take(LPWSTR text) {
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(standin_folder().empty()) << "HUBLOT_STANDIN_FOLDER is not set (run by ctest)";
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    scratch_ = std::filesystem::path(temp) /
               ("hublot-webview2-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    log_path_ = scratch_ / "calls.jsonl";
    scenario_path_ = scratch_ / "scenario.json";
    log_variable_.emplace(L"HUBLOT_WEBVIEW2_LOG", log_path_.wstring());
    scenario_variable_.emplace(L"HUBLOT_WEBVIEW2_SCENARIO", scenario_path_.wstring());
    folder_variable_.emplace(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", standin_folder());
    write_scenario(json::object());
  }
  void TearDown() override {
    folder_variable_.reset();
    scenario_variable_.reset();
    log_variable_.reset();
    std::filesystem::remove_all(scratch_);
    CoUninitialize();
  }

  void write_scenario(const json& scenario) { std::ofstream(scenario_path_) << scenario.dump(); }

  std::vector<json> calls() const {
    std::vector<json> lines;
    std::ifstream file(log_path_);
    for (std::string line; std::getline(file, line);) lines.push_back(json::parse(line));
    return lines;
  }
  std::vector<json> calls_named(const std::string& name) const {
    std::vector<json> found;
    for (const json& line : calls()) {
      if (line.at("call") == name) found.push_back(line);
    }
    return found;
  }

  std::filesystem::path scratch_;
  std::filesystem::path log_path_;
  std::filesystem::path scenario_path_;
  std::optional<ScopedVariable> log_variable_;
  std::optional<ScopedVariable> scenario_variable_;
  std::optional<ScopedVariable> folder_variable_;
};

// Everything a backend holds, made through the loader; the runtime outlives the rest.
struct Session {
  std::optional<Runtime> runtime;
  ComPtr<Environment> environment;
  HWND parent = nullptr;
  ComPtr<Controller> controller;
  ComPtr<CoreWebView> web_view;
  std::vector<std::string> events;
  std::string cancel_address;  // a navigation the program refuses in NavigationStarting

  ~Session() { close(); }

  void open() {
    auto location = find_runtime();
    ASSERT_TRUE(location) << location.error().reason;
    auto loaded = Runtime::load(*location);
    ASSERT_TRUE(loaded) << loaded.error();
    runtime.emplace(std::move(loaded).value());
    std::optional<Runtime::EnvironmentResult> created;
    const auto asked = runtime->create_environment(
        "korvalis-test",
        [&](Runtime::EnvironmentResult result) { created.emplace(std::move(result)); });
    ASSERT_TRUE(asked) << asked.error();
    // The runtime answers from the message loop, never from inside the call.
    EXPECT_FALSE(created.has_value());
    ASSERT_TRUE(pump_until([&] { return created.has_value(); }));
    ASSERT_TRUE(*created) << created->error();
    environment = std::move(*created).value();

    parent =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    bool answered = false;
    const auto on_controller =
        make_callback<ControllerCreatedHandler>([&](HRESULT result, Controller* made) -> HRESULT {
          answered = true;
          if (SUCCEEDED(result)) controller = ComPtr<Controller>::retain(made);
          return S_OK;
        });
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, on_controller.get()), S_OK);
    EXPECT_FALSE(answered);
    ASSERT_TRUE(pump_until([&] { return answered; }));
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
    subscribe();
  }

  void subscribe() {
    EventRegistrationToken token;
    web_view->add_NavigationStarting(
        make_callback<NavigationStartingHandler>([this](CoreWebView*,
                                                        NavigationStartingArgs* args) -> HRESULT {
          UINT64 id = 0;
          args->get_NavigationId(&id);
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          const std::string address = narrow(take(uri));
          events.push_back("starting " + std::to_string(id) + " " + address);
          if (!cancel_address.empty() && address == cancel_address) args->put_Cancel(TRUE);
          return S_OK;
        }).get(),
        &token);
    web_view->add_ContentLoading(
        make_callback<ContentLoadingHandler>([this](CoreWebView*,
                                                    ContentLoadingArgs* args) -> HRESULT {
          UINT64 id = 0;
          BOOL error_page = FALSE;
          args->get_NavigationId(&id);
          args->get_IsErrorPage(&error_page);
          events.push_back("loading " + std::to_string(id) + " " + std::to_string(error_page));
          return S_OK;
        }).get(),
        &token);
    web_view->add_NavigationCompleted(
        make_callback<NavigationCompletedHandler>([this](CoreWebView*,
                                                         NavigationCompletedArgs* args) -> HRESULT {
          UINT64 id = 0;
          BOOL success = FALSE;
          WebErrorStatus status = kWebErrorUnknown;
          args->get_NavigationId(&id);
          args->get_IsSuccess(&success);
          args->get_WebErrorStatus(&status);
          events.push_back("completed " + std::to_string(id) + " " + std::to_string(success) + " " +
                           std::to_string(status));
          return S_OK;
        }).get(),
        &token);
  }

  bool saw(std::size_t count) {
    return pump_until([&] { return events.size() >= count; });
  }

  std::wstring source() {
    LPWSTR uri = nullptr;
    EXPECT_EQ(web_view->get_Source(&uri), S_OK);
    return take(uri);
  }

  // Closes, lets go of everything and unloads the runtime, which then reports.
  void close() {
    if (controller) controller->Close();
    web_view.reset();
    controller.reset();
    environment.reset();
    if (parent != nullptr) DestroyWindow(std::exchange(parent, nullptr));
    runtime.reset();
  }
};

TEST_F(RuntimeTest, FindsTheRuntimeFromTheVariableOrTheInstalledRegistration) {
  const std::wstring standin = standin_folder();
  const std::wstring empty = scratch_.wstring();
  struct Case {
    const char* name;
    std::optional<std::wstring> variable;
    std::optional<std::wstring> registered;
    std::optional<RuntimeKind> kind;  // none: an error containing `error`
    const char* error;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, std::nullopt, "no WebView2 runtime is installed"},
      {"variable", standin, std::nullopt, RuntimeKind::kFixedVersion, ""},
      {"variable, trailing separator", standin + L"\\", std::nullopt, RuntimeKind::kFixedVersion,
       ""},
      {"variable naming a folder without runtime", empty, std::nullopt, std::nullopt,
       "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names"},
      {"installed, HKCU", std::nullopt, standin, RuntimeKind::kInstalled, ""},
      {"variable before the installed runtime", standin, empty, RuntimeKind::kFixedVersion, ""},
      {"registration without engine", std::nullopt, empty, std::nullopt, "is incomplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.variable);
    const ScopedRegistration registration(c.registered);
    const auto found = find_runtime();
    if (c.kind) {
      ASSERT_TRUE(found) << found.error().reason;
      EXPECT_EQ(found->kind, *c.kind);
      EXPECT_EQ(found->engine_library, engine_in(standin));
    } else {
      ASSERT_FALSE(found);
      EXPECT_NE(found.error().reason.find(c.error), std::string::npos) << found.error().reason;
      // Only a machine with nothing installed is told to install the runtime.
      EXPECT_EQ(found.error().absent, std::string_view(c.name) == "nothing");
      EXPECT_EQ(found.error().registered,
                std::string_view(c.name) == "registration without engine");
    }
  }
  // A version registered where installers look, with no folder: the runtime is there for
  // them (they skip it), unusable for us, and not "absent"; "0.0.0.0" means none.
  const ScopedVariable no_folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
  {
    const ScopedVersion version(L"130.0.2849.80");
    const auto found = find_runtime();
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().absent);
    EXPECT_TRUE(found.error().registered);
    EXPECT_NE(found.error().reason.find("130.0.2849.80 is registered, but not its folder"),
              std::string::npos)
        << found.error().reason;
  }
  {
    const ScopedVersion version(L"0.0.0.0");
    const auto found = find_runtime();
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().absent) << found.error().reason;
  }
}

TEST_F(RuntimeTest, TheVariableIsOnlyRead) {
  const std::wstring standin = standin_folder();
  {
    const ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
    EXPECT_FALSE(find_runtime());
  }
  // The variable was only read: it is back to what this process had.
  EXPECT_EQ(variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), standin);
}

TEST_F(RuntimeTest, EachDiscoveryPathCreatesAnEnvironmentOfItsKind) {
  struct Case {
    bool through_variable;
    int kind;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.through_variable ? "variable" : "registry");
    std::filesystem::remove(log_path_);
    const ScopedVariable folder(
        L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
        c.through_variable ? std::optional(standin_folder()) : std::nullopt);
    const ScopedRegistration registration(c.through_variable ? std::nullopt
                                                             : std::optional(standin_folder()));
    {
      Session session;
      ASSERT_NO_FATAL_FAILURE(session.open());
    }
    const auto created = calls_named("create-environment");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].at("kind"), c.kind);
    EXPECT_EQ(created[0].at("check_running_instance"), true);
    EXPECT_EQ(created[0].at("target_version"), narrow(kTargetCompatibleBrowserVersion));
    const auto folder_name = user_data_folder("korvalis-test");
    ASSERT_TRUE(folder_name);
    EXPECT_EQ(created[0].at("user_data_folder"), narrow(*folder_name));
    EXPECT_EQ(calls().back().at("call"), "balanced");
  }
}

TEST_F(RuntimeTest, UserDataFolderIsTheApplicationsOwnUnderLocalAppData) {
  wchar_t* local = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  const std::wstring expected = take(local) + L"\\korvalis\\EBWebView";
  const auto folder = user_data_folder("korvalis");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, expected);
  for (const char* identifier : {"", ".", "..", "a\\b", "a/b", "c:x", "a*"}) {
    const auto refused = user_data_folder(identifier);
    EXPECT_FALSE(refused) << identifier;
  }
}

TEST_F(RuntimeTest, ScriptedSessionDeliversEventsAndRecordsEveryCall) {
  write_scenario({{"pages",
                   {{{"uri", "https://lumivarden.fr/app/"},
                     {"outcomes",
                      {{{"result", "success"},
                        {"then",
                         {{{"message", "{\"id\":1,\"cmd\":\"list_printers\"}"},
                           {"source", "https://lumivarden.fr/app/"}},
                          {{"message", "{\"id\":2}"},
                           {"source", "https://autre-site.test/"},
                           {"frame", true}}}}}}}}}}});
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  ComPtr<Settings> settings;
  ASSERT_EQ(session.web_view->get_Settings(settings.put()), S_OK);
  EXPECT_EQ(settings->put_IsZoomControlEnabled(FALSE), S_OK);
  EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
  EXPECT_EQ(settings->put_IsScriptEnabled(TRUE), S_OK);
  EXPECT_EQ(session.controller->put_Bounds(RECT{0, 0, 1280, 820}), S_OK);

  std::vector<std::string> messages;
  EventRegistrationToken token;
  session.web_view->add_WebMessageReceived(
      make_callback<WebMessageReceivedHandler>([&](CoreWebView* sender,
                                                   WebMessageReceivedArgs* args) -> HRESULT {
        LPWSTR source = nullptr;
        LPWSTR text = nullptr;
        args->get_Source(&source);
        args->get_WebMessageAsJson(&text);
        messages.push_back(narrow(take(source)) + " " + narrow(take(text)));
        LPWSTR as_string = nullptr;
        EXPECT_EQ(args->TryGetWebMessageAsString(&as_string), E_INVALIDARG);
        return sender->PostWebMessageAsJson(L"{\"id\":1,\"ok\":true,\"value\":[]}");
      }).get(),
      &token);
  std::wstring script_id;
  ASSERT_EQ(session.web_view->AddScriptToExecuteOnDocumentCreated(
                L"window.__hublot__ = {};",
                make_callback<AddScriptCompletedHandler>([&](HRESULT, LPCWSTR id) -> HRESULT {
                  script_id = id;
                  return S_OK;
                }).get()),
            S_OK);

  ASSERT_EQ(session.web_view->Navigate(kAppAddress), S_OK);
  EXPECT_TRUE(session.events.empty()) << "events must come later, from the message loop";
  ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));
  EXPECT_EQ(session.events, (std::vector<std::string>{"starting 1 https://lumivarden.fr/app/",
                                                      "loading 1 0", "completed 1 1 0"}));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "https://lumivarden.fr/app/ {\"id\":1,\"cmd\":\"list_printers\"}"});
  EXPECT_FALSE(script_id.empty());
  EXPECT_EQ(session.source(), kAppAddress);

  std::optional<std::wstring> script_result;
  ASSERT_EQ(
      session.web_view->ExecuteScript(
          L"window.__hublot__.ready()",
          make_callback<ExecuteScriptCompletedHandler>([&](HRESULT, LPCWSTR result) -> HRESULT {
            script_result = result;
            return S_OK;
          }).get()),
      S_OK);
  ASSERT_TRUE(pump_until([&] { return script_result.has_value(); }));
  ASSERT_TRUE(pump_until([&] { return !calls_named("message-unheard").empty(); }));
  settings.reset();
  session.close();

  std::vector<std::string> settings_logged;
  for (const json& line : calls_named("setting")) {
    settings_logged.push_back(line.at("name").get<std::string>() + "=" + line.at("value").dump());
  }
  EXPECT_EQ(settings_logged,
            (std::vector<std::string>{"IsZoomControlEnabled=false", "AreDevToolsEnabled=false",
                                      "IsScriptEnabled=true"}));
  const auto bounds = calls_named("bounds");
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_EQ(bounds[0].at("right"), 1280);
  EXPECT_EQ(bounds[0].at("bottom"), 820);
  ASSERT_EQ(calls_named("add-script").size(), 1u);
  EXPECT_EQ(calls_named("add-script")[0].at("script"), "window.__hublot__ = {};");
  ASSERT_EQ(calls_named("navigate").size(), 1u);
  EXPECT_EQ(calls_named("navigate")[0].at("uri"), "https://lumivarden.fr/app/");
  ASSERT_EQ(calls_named("execute-script").size(), 1u);
  EXPECT_EQ(calls_named("execute-script")[0].at("script"), "window.__hublot__.ready()");
  EXPECT_EQ(calls_named("execute-script")[0].at("source"), "https://lumivarden.fr/app/");
  ASSERT_EQ(calls_named("post-message").size(), 1u);
  EXPECT_EQ(calls_named("post-message")[0].at("json"), "{\"id\":1,\"ok\":true,\"value\":[]}");
  // The frame's message reached no top-level handler.
  ASSERT_EQ(calls_named("message-unheard").size(), 1u);
  EXPECT_EQ(calls_named("message-unheard")[0].at("frame"), true);
  EXPECT_EQ(calls().back().at("call"), "balanced");
  EXPECT_EQ(calls().back().at("when"), "unload");
}

TEST_F(RuntimeTest, NavigationOutcomesAsTheRuntimeReportsThem) {
  write_scenario(
      {{"pages",
        {{{"uri", "https://lumivarden.fr/app/"},
          {"outcomes", {{{"result", "network_error"}, {"status", 12}}, {{"result", "success"}}}}},
         {{"uri", "https://expired.test/"},
          {"outcomes", {{{"result", "certificate_error"}, {"status", 2}}}}}}}});
  struct Case {
    const wchar_t* uri;
    bool reload;
    std::vector<std::string> events;  // for this navigation, id 1-based in order
  };
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  const Case cases[] = {
      // A failed navigation still commits (the error page) and completes, carrying its address.
      {kAppAddress,
       false,
       {"starting 1 https://lumivarden.fr/app/", "loading 1 1", "completed 1 0 12"}},
      {nullptr, true, {"starting 2 https://lumivarden.fr/app/", "loading 2 0", "completed 2 1 0"}},
      // A refused certificate completes first; the TLS interstitial, an error page, follows
      // when nobody handles ServerCertificateErrorDetected.
      {L"https://expired.test/",
       false,
       {"starting 3 https://expired.test/", "completed 3 0 2", "loading 3 1"}},
      {L"https://nowhere.test/",
       false,
       {"starting 4 https://nowhere.test/", "loading 4 1", "completed 4 0 13"}},
  };
  for (const Case& c : cases) {
    session.events.clear();
    ASSERT_EQ(c.reload ? session.web_view->Reload() : session.web_view->Navigate(c.uri), S_OK);
    ASSERT_TRUE(session.saw(3));
    EXPECT_EQ(session.events, c.events);
    if (c.uri != nullptr) {
      EXPECT_EQ(session.source(), c.uri);
    }
  }
}

TEST_F(RuntimeTest, AnOutcomesOwnEventsComeInTheirOrderUnderTheRuntimesRules) {
  const json starting{{"event", "starting"}};
  const json commit{{"event", "commit"}};
  const json loading{{"event", "content_loading"}};
  const json completed{{"event", "completed"}};
  write_scenario(
      {{"pages",
        {{{"uri", "https://retry.test/"},
          {"outcomes",
           {{{"events",
              {starting,
               {{"event", "completed"}, {"result", "network_error"}, {"status", 9}},
               commit,
               loading,
               completed}}}}}},
         {{"uri", "https://no-commit.test/"},
          {"outcomes",
           {{{"result", "network_error"}, {"status", 9}, {"events", {starting, completed}}}}}},
         {{"uri", "https://redirect.test/"},
          {"outcomes", {{{"events", {starting, starting, commit, loading, completed}}}}}}}}});
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  session.cancel_address = "https://refused.test/";
  struct Case {
    const char* name;
    const wchar_t* uri;
    bool error_page_enabled;
    std::vector<std::string> events;
    const wchar_t* source;  // the web view's source after the navigation
  };
  const Case cases[] = {
      {"a failure, then the success of the same navigation",
       L"https://retry.test/",
       true,
       {"starting 1 https://retry.test/", "completed 1 0 9", "loading 1 0", "completed 1 1 0"},
       L"https://retry.test/"},
      {"a completion without a commit keeps the document shown",
       L"https://no-commit.test/",
       true,
       {"starting 2 https://no-commit.test/", "completed 2 0 9"},
       L"https://retry.test/"},
      {"a repeated NavigationStarting with the same id",
       L"https://redirect.test/",
       true,
       {"starting 3 https://redirect.test/", "starting 3 https://redirect.test/", "loading 3 0",
        "completed 3 1 0"},
       L"https://redirect.test/"},
      {"a navigation the program cancels ends there",
       L"https://refused.test/",
       true,
       {"starting 4 https://refused.test/", "completed 4 0 14"},
       L"https://redirect.test/"},
      {"no ContentLoading for a failure without the built-in error page",
       L"https://nowhere.test/",
       false,
       {"starting 5 https://nowhere.test/", "completed 5 0 13"},
       L"https://nowhere.test/"},
  };
  ComPtr<Settings> settings;
  ASSERT_EQ(session.web_view->get_Settings(settings.put()), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.events.clear();
    ASSERT_EQ(settings->put_IsBuiltInErrorPageEnabled(c.error_page_enabled ? TRUE : FALSE), S_OK);
    ASSERT_EQ(session.web_view->Navigate(c.uri), S_OK);
    ASSERT_TRUE(session.saw(c.events.size()));
    drain_messages();  // anything the navigation still had queued
    EXPECT_EQ(session.events, c.events);
    EXPECT_EQ(session.source(), c.source);
  }
  settings.reset();
  session.close();
  EXPECT_EQ(calls().back().at("call"), "balanced");
}

TEST_F(RuntimeTest, LaterInterfacesRaiseTheirEventsInTheRuntimesOrder) {
  const json starting{{"event", "starting"}};
  write_scenario(
      {{"pages",
        {{{"uri", "https://lumivarden.fr/facture.pdf"}, {"outcomes", {{{"result", "download"}}}}},
         {{"uri", "https://lumivarden.fr/a"},
          {"outcomes",
           {{{"events",
              {starting,
               {{"event", "fetch"}},
               {{"event", "navigate"}, {"uri", "https://lumivarden.fr/b"}}}}}}}},
         {{"uri", "https://lumivarden.fr/b"}},
         {{"uri", "https://lumivarden.fr/absent"},
          {"outcomes", {{{"result", "http_error"}, {"http_status", 404}}}}}}}});
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  ComPtr<CoreWebView18> later;
  ASSERT_EQ(
      session.web_view->QueryInterface(CoreWebView18::iid, reinterpret_cast<void**>(later.put())),
      S_OK);
  ComPtr<CoreWebView4> fourth;
  ASSERT_EQ(
      session.web_view->QueryInterface(CoreWebView4::iid, reinterpret_cast<void**>(fourth.put())),
      S_OK);
  EventRegistrationToken token;
  ASSERT_EQ(fourth->add_DownloadStarting(
                make_callback<DownloadStartingHandler>([&](CoreWebView*,
                                                           DownloadStartingArgs* args) -> HRESULT {
                  ComPtr<DownloadOperation> operation;
                  LPWSTR uri = nullptr;
                  if (SUCCEEDED(args->get_DownloadOperation(operation.put()))) {
                    operation->get_Uri(&uri);
                  }
                  session.events.push_back("download " + narrow(take(uri)));
                  return S_OK;
                }).get(),
                &token),
            S_OK);
  ASSERT_EQ(later->add_LaunchingExternalUriScheme(
                make_callback<LaunchingExternalUriSchemeHandler>(
                    [&](CoreWebView*, LaunchingExternalUriSchemeArgs* args) -> HRESULT {
                      LPWSTR uri = nullptr;
                      args->get_Uri(&uri);
                      session.events.push_back("launch " + narrow(take(uri)));
                      return args->put_Cancel(TRUE);
                    })
                    .get(),
                &token),
            S_OK);
  ASSERT_EQ(
      session.web_view->add_NavigationCompleted(
          make_callback<NavigationCompletedHandler>([&](CoreWebView*,
                                                        NavigationCompletedArgs* args) -> HRESULT {
            ComPtr<NavigationCompletedArgs2> second;
            int status = -1;
            UINT64 id = 0;
            args->get_NavigationId(&id);
            if (SUCCEEDED(args->QueryInterface(NavigationCompletedArgs2::iid,
                                               reinterpret_cast<void**>(second.put())))) {
              second->get_HttpStatusCode(&status);
            }
            session.events.push_back("http " + std::to_string(id) + " " + std::to_string(status));
            return S_OK;
          }).get(),
          &token),
      S_OK);
  struct Case {
    const char* name;
    const wchar_t* uri;
    std::vector<std::string> events;
    const char* logged;  // what the runtime did of its own, as logged
  };
  const Case cases[] = {
      // In the order a real runtime raises them, as users report it: the completion first.
      {"a download: no commit, an aborted completion without HTTP status, then the download",
       L"https://lumivarden.fr/facture.pdf",
       {"starting 1 https://lumivarden.fr/facture.pdf", "completed 1 0 9", "http 1 0",
        "download https://lumivarden.fr/facture.pdf"},
       "download-default-dialog"},
      {"another application's scheme: aborted, cancelled or not",
       L"mailto:compta@lumivarden.fr",
       {"starting 2 mailto:compta@lumivarden.fr", "launch mailto:compta@lumivarden.fr",
        "completed 2 0 9", "http 2 0"},
       "external-launch-cancelled"},
      {"a navigation replaced: the newer one starts before the older one fails",
       L"https://lumivarden.fr/a",
       {"starting 3 https://lumivarden.fr/a", "starting 4 https://lumivarden.fr/b",
        "completed 3 0 14", "http 3 0", "loading 4 0", "completed 4 1 0", "http 4 200"},
       "navigation-replaced"},
      {"the server's error page commits as a page and fails with its status",
       L"https://lumivarden.fr/absent",
       {"starting 5 https://lumivarden.fr/absent", "loading 5 0", "completed 5 0 0", "http 5 404"},
       "commit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.events.clear();
    ASSERT_EQ(session.web_view->Navigate(c.uri), S_OK);
    ASSERT_TRUE(session.saw(c.events.size()));
    drain_messages();
    EXPECT_EQ(session.events, c.events);
    EXPECT_FALSE(calls_named(c.logged).empty());
  }
  EXPECT_EQ(calls_named("commit").size(), 2u) << "neither the download nor the scheme commits";
  later.reset();
  fourth.reset();
  session.close();
  EXPECT_EQ(calls().back().at("call"), "balanced");
}

TEST_F(RuntimeTest, TouchSettingsAndFocusAsTheRuntimeHasThem) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  ComPtr<Settings> settings;
  ASSERT_EQ(session.web_view->get_Settings(settings.put()), S_OK);
  ComPtr<Settings6> touch;
  ASSERT_EQ(settings->QueryInterface(Settings6::iid, reinterpret_cast<void**>(touch.put())), S_OK);
  ComPtr<Settings5> pinch;
  ASSERT_EQ(settings->QueryInterface(Settings5::iid, reinterpret_cast<void**>(pinch.put())), S_OK);
  // On until the program says otherwise, as the runtime has them.
  BOOL pinch_zoom = FALSE, swipe = FALSE, host_objects = FALSE;
  ASSERT_EQ(touch->get_IsPinchZoomEnabled(&pinch_zoom), S_OK);
  ASSERT_EQ(touch->get_IsSwipeNavigationEnabled(&swipe), S_OK);
  ASSERT_EQ(touch->get_AreHostObjectsAllowed(&host_objects), S_OK);
  EXPECT_TRUE(pinch_zoom && swipe && host_objects);
  EXPECT_EQ(pinch->put_IsPinchZoomEnabled(FALSE), S_OK);
  EXPECT_EQ(touch->put_IsSwipeNavigationEnabled(FALSE), S_OK);
  BOOL value = TRUE;
  EXPECT_EQ(touch->get_IsPinchZoomEnabled(&value), S_OK);
  EXPECT_FALSE(value);

  EXPECT_EQ(session.controller->MoveFocus(kMoveFocusNext), S_OK);
  EXPECT_EQ(session.controller->MoveFocus(static_cast<MoveFocusReason>(7)), E_INVALIDARG);
  session.controller->Close();
  EXPECT_EQ(session.controller->MoveFocus(kMoveFocusProgrammatic),
            HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  std::vector<std::string> logged;
  for (const json& line : calls_named("setting")) {
    logged.push_back(line.at("name").get<std::string>() + "=" + line.at("value").dump());
  }
  EXPECT_EQ(logged, (std::vector<std::string>{"IsPinchZoomEnabled=false",
                                              "IsSwipeNavigationEnabled=false"}));
  const auto focus = calls_named("move-focus");
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].at("reason"), 1);
  touch.reset();
  pinch.reset();
  settings.reset();
  session.close();
  EXPECT_EQ(calls().back().at("call"), "balanced");
}

TEST_F(RuntimeTest, StandinRefusesWhatTheRuntimeWouldRefuse) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  // Only the interfaces the object has.
  EXPECT_FALSE(session.environment.query<CoreWebView>());
  EXPECT_FALSE(session.web_view.query<Controller>());
  // Calls from another thread than the one that made the environment.
  HRESULT off_thread = S_OK;
  std::thread([&] { off_thread = session.web_view->Navigate(kAppAddress); }).join();
  EXPECT_EQ(off_thread, RPC_E_WRONG_THREAD);
  // A reply that is not JSON.
  EXPECT_EQ(session.web_view->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
  // A controller needs a real parent window.
  EXPECT_EQ(session.environment->CreateCoreWebView2Controller(
                nullptr, make_callback<ControllerCreatedHandler>([](HRESULT, Controller*) {
                           return S_OK;
                         }).get()),
            E_INVALIDARG);
  session.close();

  const auto refused = calls_named("query-interface-refused");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].at("object"), "environment");
  EXPECT_EQ(refused[0].at("iid"), "76eceacb-0462-4d94-ac83-423a6793775e");
  EXPECT_EQ(refused[1].at("object"), "web-view");
  const auto wrong = calls_named("wrong-thread");
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0].at("method"), "Navigate");
  EXPECT_TRUE(calls_named("navigate").empty());
  EXPECT_EQ(calls().back().at("call"), "balanced");
}

TEST_F(RuntimeTest, EnvironmentIsRefusedOutsideAnStaOrForAnImplausibleVersion) {
  // From a multithreaded apartment, through the loader: the reason reaches the caller.
  std::string error;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto location = find_runtime();
    auto runtime = Runtime::load(*location);
    ASSERT_TRUE(runtime) << runtime.error();
    const auto asked =
        runtime->create_environment("korvalis-test", [](Runtime::EnvironmentResult) {});
    error = asked ? "" : asked.error();
    CoUninitialize();
  }).join();
  EXPECT_NE(error.find("refused to create its environment"), std::string::npos) << error;

  // Straight at the creation function, with options naming versions it cannot serve.
  auto location = find_runtime();
  ASSERT_TRUE(location) << location.error().reason;
  for (const wchar_t* version : {L"999.0.0.0", L"70.0.0.0", L"latest"}) {
    SCOPED_TRACE(narrow(version));
    auto runtime = Runtime::load(*location);
    ASSERT_TRUE(runtime) << runtime.error();
    const HMODULE module = GetModuleHandleW(location->engine_library.c_str());
    ASSERT_NE(module, nullptr);
    const auto create = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, kCreateEnvironmentExport)));
    bool called = false;
    const auto handler = make_callback<EnvironmentCreatedHandler>([&](HRESULT, Environment*) {
      called = true;
      return S_OK;
    });
    // Put through the options object's own interface, which is what the runtime reads.
    const ComPtr<EnvironmentOptions> options = make_environment_options();
    ASSERT_EQ(options->put_TargetCompatibleBrowserVersion(version), S_OK);
    const HRESULT result =
        create(true, 1, (scratch_ / "data").wstring().c_str(), options.get(), handler.get());
    EXPECT_TRUE(FAILED(result));
    drain_messages();
    EXPECT_FALSE(called);
  }
}

TEST_F(RuntimeTest, UnbalancedReferencesAreReportedWhenTheRuntimeGoes) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(session.open());
  Controller* kept = session.controller.get();
  kept->AddRef();  // never released
  session.close();
  const auto leaks = calls_named("leak");
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(leaks[0].at("object"), "controller");
  EXPECT_EQ(leaks[0].at("references"), 1);
  EXPECT_EQ(leaks[0].at("when"), "unload");
}

}  // namespace
}  // namespace shell::webview2
