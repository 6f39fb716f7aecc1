#include "runtime_loader.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <utility>

#include "com_callback.h"
#include "environment_options.h"
#include "text/utf.h"

namespace shell::webview2 {
namespace {

constexpr wchar_t kFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Where the runtime's installer registers its version.
constexpr wchar_t kClientsKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kEngineInFolder[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::string narrow(std::wstring_view wide) {
  return text::utf16_to_utf8_lenient(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring widen(std::string_view utf8) {
  const std::u16string wide = text::utf8_to_utf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::wstring engine_library_in(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder + L'\\' + kEngineInFolder;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::wstring> folder_from_variable() {
  const DWORD size = GetEnvironmentVariableW(kFolderVariable, nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(kFolderVariable, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

class RegistryKey {
 public:
  RegistryKey(HKEY root, const wchar_t* path, REGSAM access) {
    if (RegOpenKeyExW(root, path, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The installed runtime registers itself for 32-bit readers too; that view is the one
// that exists on every installation, so it is the one read.
std::optional<std::wstring> folder_from_registry(HKEY root) {
  const RegistryKey key(root, kClientStateKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (key.get() == nullptr) return std::nullopt;
  DWORD bytes = 0;
  if (RegGetValueW(key.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes <= sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(std::wcslen(value.c_str()));
  if (value.empty()) return std::nullopt;
  return value;
}

// The installed runtime's version as its installer registers it ("pv"), where installers
// look for it; none when empty or "0.0.0.0".
std::optional<std::wstring> version_from_registry(HKEY root) {
  const RegistryKey key(root, kClientsKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (key.get() == nullptr) return std::nullopt;
  wchar_t value[64] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(key.get(), nullptr, L"pv", RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring version(value);
  if (version.empty() || version == L"0.0.0.0") return std::nullopt;
  return version;
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message);
}

}  // namespace

std::string describe_hresult(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  const std::string message = system_message(static_cast<DWORD>(result));
  return message.empty() ? std::string(code) : std::string(code) + " (" + message + ")";
}

base::Result<RuntimeLocation, RuntimeMissing> find_runtime() {
  if (const auto folder = folder_from_variable()) {
    RuntimeLocation location{engine_library_in(*folder), RuntimeKind::kFixedVersion};
    if (!is_file(location.engine_library)) {
      return base::Err(
          RuntimeMissing{false, std::string("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names ") +
                                    narrow(*folder) + ", which has no WebView2 runtime (" +
                                    narrow(kEngineInFolder) + " is missing)"});
    }
    return location;
  }
  std::optional<std::wstring> broken;
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto folder = folder_from_registry(root);
    if (!folder) continue;
    RuntimeLocation location{engine_library_in(*folder), RuntimeKind::kInstalled};
    if (is_file(location.engine_library)) return location;
    if (!broken) broken = *folder;
  }
  if (broken) {
    return base::Err(RuntimeMissing{false,
                                    "the WebView2 runtime registered at " + narrow(*broken) +
                                        " is incomplete (" + narrow(kEngineInFolder) +
                                        " is missing)",
                                    true});
  }
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (const auto version = version_from_registry(root)) {
      return base::Err(RuntimeMissing{false,
                                      "the WebView2 runtime " + narrow(*version) +
                                          " is registered, but not its folder (no EBWebView "
                                          "value)",
                                      true});
    }
  }
  return base::Err(RuntimeMissing{true, "no WebView2 runtime is installed"});
}

base::Result<std::wstring, std::string> user_data_folder(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return base::Err("the application identifier \"" + std::string(identifier) +
                     "\" cannot name a folder");
  }
  wchar_t* local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (FAILED(result) || local == nullptr) {
    if (local != nullptr) CoTaskMemFree(local);
    return base::Err("the local application data folder is unknown: " + describe_hresult(result));
  }
  std::wstring folder = local;
  CoTaskMemFree(local);
  return folder + L'\\' + widen(identifier) + L"\\EBWebView";
}

base::Result<Runtime, std::string> Runtime::load(const RuntimeLocation& location) {
  // The engine's own libraries sit beside it, so they are found from its folder.
  const HMODULE module =
      LoadLibraryExW(location.engine_library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    return base::Err("the WebView2 runtime could not be loaded from " +
                     narrow(location.engine_library) + ": " +
                     describe_hresult(HRESULT_FROM_WIN32(error)));
  }
  // A looked-up function comes back untyped; the export's type is the one we declare.
  const auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, kCreateEnvironmentExport)));
  if (create == nullptr) {
    FreeLibrary(module);
    return base::Err("the WebView2 runtime at " + narrow(location.engine_library) + " has no " +
                     kCreateEnvironmentExport + " function");
  }
  return Runtime(location, module, create);
}

Runtime::Runtime(RuntimeLocation location, HMODULE module, CreateEnvironmentFunction create)
    : location_(std::move(location)), module_(module), create_(create) {}

Runtime::Runtime(Runtime&& other) noexcept
    : location_(std::move(other.location_)),
      module_(std::exchange(other.module_, nullptr)),
      create_(std::exchange(other.create_, nullptr)) {}

Runtime& Runtime::operator=(Runtime&& other) noexcept {
  if (this != &other) {
    if (module_ != nullptr) FreeLibrary(module_);
    location_ = std::move(other.location_);
    module_ = std::exchange(other.module_, nullptr);
    create_ = std::exchange(other.create_, nullptr);
  }
  return *this;
}

Runtime::~Runtime() {
  if (module_ != nullptr) FreeLibrary(module_);
}

base::Result<void, std::string> Runtime::create_environment(
    std::string_view identifier, std::function<void(EnvironmentResult)> done) const {
  auto folder = user_data_folder(identifier);
  if (!folder) return base::Err(std::move(folder).error());
  const ComPtr<EnvironmentOptions> options = make_environment_options();
  const auto handler = make_callback<EnvironmentCreatedHandler>(
      [done = std::move(done)](HRESULT result, Environment* environment) -> HRESULT {
        if (FAILED(result) || environment == nullptr) {
          done(base::Err("the WebView2 runtime could not create its environment: " +
                         describe_hresult(FAILED(result) ? result : E_POINTER)));
        } else {
          done(ComPtr<Environment>::retain(environment));
        }
        return S_OK;
      });
  const HRESULT result = create_(true, static_cast<int>(location_.kind), folder->c_str(),
                                 options.get(), handler.get());
  if (FAILED(result)) {
    return base::Err("the WebView2 runtime refused to create its environment: " +
                     describe_hresult(result));
  }
  return {};
}

}  // namespace shell::webview2
