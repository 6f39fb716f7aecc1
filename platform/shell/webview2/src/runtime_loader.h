#pragma once

// Finds the WebView2 runtime on this machine and loads its engine library, without
// Microsoft's loader library (which only ships in a package these builds cannot use).
//
// The runtime is looked for where Microsoft's loader looks: first the fixed-version
// folder that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names, then the installed runtime's
// version folder, the value EBWebView of the runtime's EdgeUpdate ClientState key in
// the 32-bit registry view, under HKLM and then HKCU. The engine library is
// <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll. The variable is read, never set.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "com_ptr.h"
#include "webview2_api.h"

namespace shell::webview2 {

// What the engine's creation function is told about where it was found.
enum class RuntimeKind : int { kInstalled = 0, kFixedVersion = 1 };

struct RuntimeLocation {
  std::wstring engine_library;  // full path of EmbeddedBrowserWebView.dll
  RuntimeKind kind = RuntimeKind::kInstalled;
};

// Why no runtime can be used: `absent` when none is installed at all (nothing registered,
// nothing named), rather than one that is broken or misnamed; `registered` when the installed
// runtime is registered (its version, or its folder) but cannot be used.
struct RuntimeMissing {
  bool absent = false;
  std::string reason;  // "no WebView2 runtime is installed", ...
  bool registered = false;
};

// The runtime to use, or why there is none.
base::Result<RuntimeLocation, RuntimeMissing> find_runtime();

// Where the runtime keeps this application's web data: %LOCALAPPDATA%\<identifier>\EBWebView,
// never beside the executable (not writable under Program Files).
base::Result<std::wstring, std::string> user_data_folder(std::string_view identifier);

// The loaded engine library. Every object the runtime made must be released before it
// goes, so its owner outlives the environment and everything made from it.
class Runtime {
 public:
  using EnvironmentResult = base::Result<ComPtr<Environment>, std::string>;

  static base::Result<Runtime, std::string> load(const RuntimeLocation& location);

  Runtime(Runtime&& other) noexcept;
  Runtime& operator=(Runtime&& other) noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  const RuntimeLocation& location() const { return location_; }

  // Asks the runtime for an environment whose data lives in user_data_folder(identifier),
  // with our options object. Call on the UI thread, a COM single-threaded apartment;
  // `done` then runs later on that thread, from its message loop, with the environment
  // or the reason there is none. An error returned here means `done` never runs.
  base::Result<void, std::string> create_environment(
      std::string_view identifier, std::function<void(EnvironmentResult)> done) const;

 private:
  Runtime(RuntimeLocation location, HMODULE module, CreateEnvironmentFunction create);

  RuntimeLocation location_;
  HMODULE module_ = nullptr;
  CreateEnvironmentFunction create_ = nullptr;
};

// "0x80070005 (Access denied.)": an HRESULT with the system's text for it, if any.
std::string describe_hresult(HRESULT result);

}  // namespace shell::webview2
