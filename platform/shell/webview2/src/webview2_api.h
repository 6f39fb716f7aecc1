#pragma once

// Our own declarations of the part of the WebView2 runtime's COM interface that this
// backend uses. No SDK is installable here, so each interface is declared by hand:
// IUnknown takes slots 0-2, every method sits in the vtable slot the runtime gives it,
// and a slot we never call keeps its place with a `skipped_` member named after what
// the runtime has there. The comment over each interface names it as the runtime does.
// tests/webview2_api_test.cpp checks every IID and every used slot against a table.
//
// g++ lays out a class like a COM interface only if it has no virtual destructor and
// no overloaded virtual functions, so neither appears here. Strings the runtime hands
// back are the caller's to free with CoTaskMemFree.

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

#include "webview2_enums.h"

namespace shell::webview2 {

// A skipped slot: the runtime has a method here that we never call. The default body
// keeps implementations (the test stand-in) from spelling out every one of them.
#define WEBVIEW2_SKIPPED(name) \
  virtual HRESULT STDMETHODCALLTYPE skipped_##name() { return E_NOTIMPL; }

enum KeyEventKind : std::int32_t {
  kKeyDown = 0,
  kKeyUp = 1,
  kSystemKeyDown = 2,
  kSystemKeyUp = 3,
};

struct PhysicalKeyStatus {
  UINT32 repeat_count;
  UINT32 scan_code;
  BOOL is_extended_key;
  BOOL is_menu_key_down;
  BOOL was_key_down;
  BOOL is_key_released;
};
static_assert(sizeof(PhysicalKeyStatus) == 24);

enum WebResourceContext : std::int32_t {
  kWebResourceAll = 0,
  kWebResourceDocument = 1,
  kWebResourceStylesheet = 2,
  kWebResourceImage = 3,
  kWebResourceMedia = 4,
  kWebResourceFont = 5,
  kWebResourceScript = 6,
  kWebResourceXmlHttpRequest = 7,
  kWebResourceFetch = 8,
  kWebResourceTextTrack = 9,
  kWebResourceEventSource = 10,
  kWebResourceWebSocket = 11,
  kWebResourceManifest = 12,
  kWebResourceSignedExchange = 13,
  kWebResourcePing = 14,
  kWebResourceCspViolationReport = 15,
  kWebResourceOther = 16,
};

// COREWEBVIEW2_MOVE_FOCUS_REASON
enum MoveFocusReason : std::int32_t {
  kMoveFocusProgrammatic = 0,
  kMoveFocusNext = 1,
  kMoveFocusPrevious = 2,
};

// COREWEBVIEW2_PERMISSION_STATE
enum PermissionState : std::int32_t {
  kPermissionStateDefault = 0,
  kPermissionStateAllow = 1,
  kPermissionStateDeny = 2,
};

// COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION
enum ServerCertificateErrorAction : std::int32_t {
  kCertificateErrorAlwaysAllow = 0,
  kCertificateErrorCancel = 1,
  kCertificateErrorDefault = 2,
};

// COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND
enum ContextMenuTargetKind : std::int32_t {
  kMenuTargetPage = 0,
  kMenuTargetImage = 1,
  kMenuTargetSelectedText = 2,
  kMenuTargetAudio = 3,
  kMenuTargetVideo = 4,
};

// COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND
enum ContextMenuItemKind : std::int32_t {
  kMenuItemCommand = 0,
  kMenuItemCheckBox = 1,
  kMenuItemRadio = 2,
  kMenuItemSeparator = 3,
  kMenuItemSubmenu = 4,
};

struct Environment;
struct Controller;
struct CoreWebView;
struct Settings;
struct NavigationStartingArgs;
struct ContentLoadingArgs;
struct NavigationCompletedArgs;
struct WebMessageReceivedArgs;
struct ProcessFailedArgs;
struct WebResourceRequestedArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct AcceleratorKeyPressedArgs;
struct DownloadStartingArgs;
struct LaunchingExternalUriSchemeArgs;
struct BrowserProcessExitedArgs;
struct NewWindowRequestedArgs;
struct PermissionRequestedArgs;
struct ContextMenuRequestedArgs;
struct ServerCertificateErrorDetectedArgs;

// ICoreWebView2EnvironmentOptions: implemented by us, read by the runtime at creation.
struct EnvironmentOptions : IUnknown {
  static constexpr IID iid{
      0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
struct EnvironmentCreatedHandler : IUnknown {
  static constexpr IID iid{
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Environment* environment) = 0;
};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
struct ControllerCreatedHandler : IUnknown {
  static constexpr IID iid{
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Controller* controller) = 0;
};

// ICoreWebView2NavigationStartingEventHandler
struct NavigationStartingHandler : IUnknown {
  static constexpr IID iid{
      0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NavigationStartingArgs* args) = 0;
};

// ICoreWebView2ContentLoadingEventHandler
struct ContentLoadingHandler : IUnknown {
  static constexpr IID iid{
      0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, ContentLoadingArgs* args) = 0;
};

// ICoreWebView2NavigationCompletedEventHandler
struct NavigationCompletedHandler : IUnknown {
  static constexpr IID iid{
      0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NavigationCompletedArgs* args) = 0;
};

// ICoreWebView2WebMessageReceivedEventHandler
struct WebMessageReceivedHandler : IUnknown {
  static constexpr IID iid{
      0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, WebMessageReceivedArgs* args) = 0;
};

// ICoreWebView2ProcessFailedEventHandler
struct ProcessFailedHandler : IUnknown {
  static constexpr IID iid{
      0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, ProcessFailedArgs* args) = 0;
};

// ICoreWebView2AcceleratorKeyPressedEventHandler: raised by the controller, for keys the
// page is not to see first.
struct AcceleratorKeyPressedHandler : IUnknown {
  static constexpr IID iid{
      0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(Controller* sender, AcceleratorKeyPressedArgs* args) = 0;
};

// ICoreWebView2WebResourceRequestedEventHandler
struct WebResourceRequestedHandler : IUnknown {
  static constexpr IID iid{
      0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, WebResourceRequestedArgs* args) = 0;
};

// ICoreWebView2DownloadStartingEventHandler
struct DownloadStartingHandler : IUnknown {
  static constexpr IID iid{
      0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, DownloadStartingArgs* args) = 0;
};

// ICoreWebView2LaunchingExternalUriSchemeEventHandler
struct LaunchingExternalUriSchemeHandler : IUnknown {
  static constexpr IID iid{
      0x74f712e0, 0x8165, 0x43a9, {0xa1, 0x3f, 0x0c, 0xce, 0x59, 0x7e, 0x75, 0xdf}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender,
                                           LaunchingExternalUriSchemeArgs* args) = 0;
};

// ICoreWebView2NewWindowRequestedEventHandler
struct NewWindowRequestedHandler : IUnknown {
  static constexpr IID iid{
      0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NewWindowRequestedArgs* args) = 0;
};

// ICoreWebView2PermissionRequestedEventHandler
struct PermissionRequestedHandler : IUnknown {
  static constexpr IID iid{
      0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, PermissionRequestedArgs* args) = 0;
};

// ICoreWebView2ContextMenuRequestedEventHandler
struct ContextMenuRequestedHandler : IUnknown {
  static constexpr IID iid{
      0x04d3fe1d, 0xab87, 0x42fb, {0xa8, 0x98, 0xda, 0x24, 0x1d, 0x35, 0xb6, 0x3c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, ContextMenuRequestedArgs* args) = 0;
};

// ICoreWebView2ServerCertificateErrorDetectedEventHandler
struct ServerCertificateErrorDetectedHandler : IUnknown {
  static constexpr IID iid{
      0x969b3a26, 0xd85e, 0x4795, {0x81, 0x99, 0xfe, 0xf5, 0x73, 0x44, 0xda, 0x22}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender,
                                           ServerCertificateErrorDetectedArgs* args) = 0;
};

// ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler: its Invoke has one argument.
struct ClearServerCertificateErrorActionsHandler : IUnknown {
  static constexpr IID iid{
      0x3b40aac6, 0xacfe, 0x4ffd, {0x82, 0x11, 0xf6, 0x07, 0xb9, 0x6e, 0x2d, 0x5b}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result) = 0;
};

// ICoreWebView2NewBrowserVersionAvailableEventHandler: the arguments carry nothing.
struct NewBrowserVersionAvailableHandler : IUnknown {
  static constexpr IID iid{
      0xf9a2976e, 0xd34e, 0x44fc, {0xad, 0xee, 0x81, 0xb6, 0xb5, 0x7c, 0xa9, 0x14}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(Environment* sender, IUnknown* args) = 0;
};

// ICoreWebView2BrowserProcessExitedEventHandler: raised on the environment once every
// process of its browser process has ended and let go of the user data folder.
struct BrowserProcessExitedHandler : IUnknown {
  static constexpr IID iid{
      0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(Environment* sender, BrowserProcessExitedArgs* args) = 0;
};

// ICoreWebView2ExecuteScriptCompletedHandler
struct ExecuteScriptCompletedHandler : IUnknown {
  static constexpr IID iid{
      0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR result_as_json) = 0;
};

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
struct AddScriptCompletedHandler : IUnknown {
  static constexpr IID iid{
      0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

// ICoreWebView2Environment
struct Environment : IUnknown {
  static constexpr IID iid{
      0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCreatedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                              LPCWSTR reason_phrase,
                                                              LPCWSTR headers,
                                                              WebResourceResponse** response) = 0;
  WEBVIEW2_SKIPPED(get_BrowserVersionString)
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      NewBrowserVersionAvailableHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// ICoreWebView2Environment5, by way of ICoreWebView2Environment2 to 4.
struct Environment5 : Environment {
  static constexpr IID iid{
      0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
  // ICoreWebView2Environment2
  WEBVIEW2_SKIPPED(CreateWebResourceRequest)
  // ICoreWebView2Environment3
  WEBVIEW2_SKIPPED(CreateCoreWebView2CompositionController)
  WEBVIEW2_SKIPPED(CreateCoreWebView2PointerInfo)
  // ICoreWebView2Environment4
  WEBVIEW2_SKIPPED(GetAutomationProviderForWindow)
  // ICoreWebView2Environment5
  virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(BrowserProcessExitedHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

// COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND
enum BrowserProcessExitKind : std::int32_t {
  kBrowserProcessExitNormal = 0,
  kBrowserProcessExitFailed = 1,
};

// ICoreWebView2BrowserProcessExitedEventArgs
struct BrowserProcessExitedArgs : IUnknown {
  static constexpr IID iid{
      0x1f00663f, 0xaf8c, 0x4782, {0x9c, 0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb}};
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(BrowserProcessExitKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
};

// ICoreWebView2Controller
struct Controller : IUnknown {
  static constexpr IID iid{
      0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  WEBVIEW2_SKIPPED(get_IsVisible)
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  WEBVIEW2_SKIPPED(get_Bounds)
  // RECT is larger than a register: by value here means by hidden pointer in the x64
  // calling convention, which g++ follows for both sides.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  WEBVIEW2_SKIPPED(get_ZoomFactor)
  WEBVIEW2_SKIPPED(put_ZoomFactor)
  WEBVIEW2_SKIPPED(add_ZoomFactorChanged)
  WEBVIEW2_SKIPPED(remove_ZoomFactorChanged)
  WEBVIEW2_SKIPPED(SetBoundsAndZoomFactor)
  // Gives the web view the keyboard focus; nothing else does for the program.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  WEBVIEW2_SKIPPED(add_MoveFocusRequested)
  WEBVIEW2_SKIPPED(remove_MoveFocusRequested)
  WEBVIEW2_SKIPPED(add_GotFocus)
  WEBVIEW2_SKIPPED(remove_GotFocus)
  WEBVIEW2_SKIPPED(add_LostFocus)
  WEBVIEW2_SKIPPED(remove_LostFocus)
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(AcceleratorKeyPressedHandler* handler,
                                                              EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  WEBVIEW2_SKIPPED(get_ParentWindow)
  WEBVIEW2_SKIPPED(put_ParentWindow)
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(CoreWebView** web_view) = 0;
};

// ICoreWebView2
struct CoreWebView : IUnknown {
  static constexpr IID iid{
      0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  WEBVIEW2_SKIPPED(NavigateToString)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(NavigationStartingHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ContentLoadingHandler* handler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  WEBVIEW2_SKIPPED(add_SourceChanged)
  WEBVIEW2_SKIPPED(remove_SourceChanged)
  WEBVIEW2_SKIPPED(add_HistoryChanged)
  WEBVIEW2_SKIPPED(remove_HistoryChanged)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(NavigationCompletedHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  WEBVIEW2_SKIPPED(add_FrameNavigationStarting)
  WEBVIEW2_SKIPPED(remove_FrameNavigationStarting)
  WEBVIEW2_SKIPPED(add_FrameNavigationCompleted)
  WEBVIEW2_SKIPPED(remove_FrameNavigationCompleted)
  WEBVIEW2_SKIPPED(add_ScriptDialogOpening)
  WEBVIEW2_SKIPPED(remove_ScriptDialogOpening)
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(PermissionRequestedHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailedHandler* handler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  AddScriptToExecuteOnDocumentCreated(LPCWSTR script, AddScriptCompletedHandler* handler) = 0;
  WEBVIEW2_SKIPPED(RemoveScriptToExecuteOnDocumentCreated)
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ExecuteScriptCompletedHandler* handler) = 0;
  WEBVIEW2_SKIPPED(CapturePreview)
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  WEBVIEW2_SKIPPED(PostWebMessageAsString)
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceivedHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  WEBVIEW2_SKIPPED(CallDevToolsProtocolMethod)
  WEBVIEW2_SKIPPED(get_BrowserProcessId)
  WEBVIEW2_SKIPPED(get_CanGoBack)
  WEBVIEW2_SKIPPED(get_CanGoForward)
  WEBVIEW2_SKIPPED(GoBack)
  WEBVIEW2_SKIPPED(GoForward)
  WEBVIEW2_SKIPPED(GetDevToolsProtocolEventReceiver)
  WEBVIEW2_SKIPPED(Stop)
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  WEBVIEW2_SKIPPED(add_DocumentTitleChanged)
  WEBVIEW2_SKIPPED(remove_DocumentTitleChanged)
  WEBVIEW2_SKIPPED(get_DocumentTitle)
  WEBVIEW2_SKIPPED(AddHostObjectToScript)
  WEBVIEW2_SKIPPED(RemoveHostObjectFromScript)
  WEBVIEW2_SKIPPED(OpenDevToolsWindow)
  WEBVIEW2_SKIPPED(add_ContainsFullScreenElementChanged)
  WEBVIEW2_SKIPPED(remove_ContainsFullScreenElementChanged)
  WEBVIEW2_SKIPPED(get_ContainsFullScreenElement)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(WebResourceRequestedHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                  WebResourceContext context) = 0;
  WEBVIEW2_SKIPPED(RemoveWebResourceRequestedFilter)
  WEBVIEW2_SKIPPED(add_WindowCloseRequested)
  WEBVIEW2_SKIPPED(remove_WindowCloseRequested)
};

// ICoreWebView2_4, by way of ICoreWebView2_2 and ICoreWebView2_3.
struct CoreWebView4 : CoreWebView {
  static constexpr IID iid{
      0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  // ICoreWebView2_2
  WEBVIEW2_SKIPPED(add_WebResourceResponseReceived)
  WEBVIEW2_SKIPPED(remove_WebResourceResponseReceived)
  WEBVIEW2_SKIPPED(NavigateWithWebResourceRequest)
  WEBVIEW2_SKIPPED(add_DOMContentLoaded)
  WEBVIEW2_SKIPPED(remove_DOMContentLoaded)
  WEBVIEW2_SKIPPED(get_CookieManager)
  WEBVIEW2_SKIPPED(get_Environment)
  // ICoreWebView2_3
  WEBVIEW2_SKIPPED(TrySuspend)
  WEBVIEW2_SKIPPED(Resume)
  WEBVIEW2_SKIPPED(get_IsSuspended)
  WEBVIEW2_SKIPPED(SetVirtualHostNameToFolderMapping)
  WEBVIEW2_SKIPPED(ClearVirtualHostNameToFolderMapping)
  // ICoreWebView2_4
  WEBVIEW2_SKIPPED(add_FrameCreated)
  WEBVIEW2_SKIPPED(remove_FrameCreated)
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(DownloadStartingHandler* handler,
                                                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
};

// ICoreWebView2_11, by way of ICoreWebView2_5 to ICoreWebView2_10.
struct CoreWebView11 : CoreWebView4 {
  static constexpr IID iid{
      0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
  // ICoreWebView2_5
  WEBVIEW2_SKIPPED(add_ClientCertificateRequested)
  WEBVIEW2_SKIPPED(remove_ClientCertificateRequested)
  // ICoreWebView2_6
  WEBVIEW2_SKIPPED(OpenTaskManagerWindow)
  // ICoreWebView2_7
  WEBVIEW2_SKIPPED(PrintToPdf)
  // ICoreWebView2_8
  WEBVIEW2_SKIPPED(add_IsMutedChanged)
  WEBVIEW2_SKIPPED(remove_IsMutedChanged)
  WEBVIEW2_SKIPPED(get_IsMuted)
  WEBVIEW2_SKIPPED(put_IsMuted)
  WEBVIEW2_SKIPPED(add_IsDocumentPlayingAudioChanged)
  WEBVIEW2_SKIPPED(remove_IsDocumentPlayingAudioChanged)
  WEBVIEW2_SKIPPED(get_IsDocumentPlayingAudio)
  // ICoreWebView2_9
  WEBVIEW2_SKIPPED(add_IsDefaultDownloadDialogOpenChanged)
  WEBVIEW2_SKIPPED(remove_IsDefaultDownloadDialogOpenChanged)
  WEBVIEW2_SKIPPED(get_IsDefaultDownloadDialogOpen)
  WEBVIEW2_SKIPPED(OpenDefaultDownloadDialog)
  WEBVIEW2_SKIPPED(CloseDefaultDownloadDialog)
  WEBVIEW2_SKIPPED(get_DefaultDownloadDialogCornerAlignment)
  WEBVIEW2_SKIPPED(put_DefaultDownloadDialogCornerAlignment)
  WEBVIEW2_SKIPPED(get_DefaultDownloadDialogMargin)
  WEBVIEW2_SKIPPED(put_DefaultDownloadDialogMargin)
  // ICoreWebView2_10
  WEBVIEW2_SKIPPED(add_BasicAuthenticationRequested)
  WEBVIEW2_SKIPPED(remove_BasicAuthenticationRequested)
  // ICoreWebView2_11
  WEBVIEW2_SKIPPED(CallDevToolsProtocolMethodForSession)
  virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ContextMenuRequestedHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) = 0;
};

// ICoreWebView2_14, by way of ICoreWebView2_12 and ICoreWebView2_13.
struct CoreWebView14 : CoreWebView11 {
  static constexpr IID iid{
      0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};
  // ICoreWebView2_12
  WEBVIEW2_SKIPPED(add_StatusBarTextChanged)
  WEBVIEW2_SKIPPED(remove_StatusBarTextChanged)
  WEBVIEW2_SKIPPED(get_StatusBarText)
  // ICoreWebView2_13
  WEBVIEW2_SKIPPED(get_Profile)
  // ICoreWebView2_14
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ServerCertificateErrorDetectedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ServerCertificateErrorDetected(EventRegistrationToken token) = 0;
  // Forgets every decision to go past a refused certificate that the browser process holds.
  virtual HRESULT STDMETHODCALLTYPE
  ClearServerCertificateErrorActions(ClearServerCertificateErrorActionsHandler* handler) = 0;
};

// ICoreWebView2_18, by way of ICoreWebView2_15 to ICoreWebView2_17.
struct CoreWebView18 : CoreWebView14 {
  static constexpr IID iid{
      0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
  // ICoreWebView2_15
  WEBVIEW2_SKIPPED(add_FaviconChanged)
  WEBVIEW2_SKIPPED(remove_FaviconChanged)
  WEBVIEW2_SKIPPED(get_FaviconUri)
  WEBVIEW2_SKIPPED(GetFavicon)
  // ICoreWebView2_16
  WEBVIEW2_SKIPPED(Print)
  WEBVIEW2_SKIPPED(ShowPrintUI)
  WEBVIEW2_SKIPPED(PrintToPdfStream)
  // ICoreWebView2_17
  WEBVIEW2_SKIPPED(PostSharedBufferToScript)
  // ICoreWebView2_18
  virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      LaunchingExternalUriSchemeHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};

// ICoreWebView2Settings: the pairs are get/put, in this order.
struct Settings : IUnknown {
  static constexpr IID iid{
      0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
};

// ICoreWebView2Settings3, by way of ICoreWebView2Settings2. A separate interface of the
// same settings object: ask it with QueryInterface.
struct Settings3 : Settings {
  static constexpr IID iid{
      0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  // ICoreWebView2Settings2
  WEBVIEW2_SKIPPED(get_UserAgent)
  WEBVIEW2_SKIPPED(put_UserAgent)
  // ICoreWebView2Settings3
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;
};

// ICoreWebView2Settings5, by way of ICoreWebView2Settings4.
struct Settings5 : Settings3 {
  static constexpr IID iid{
      0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
  // ICoreWebView2Settings4
  WEBVIEW2_SKIPPED(get_IsPasswordAutosaveEnabled)
  WEBVIEW2_SKIPPED(put_IsPasswordAutosaveEnabled)
  WEBVIEW2_SKIPPED(get_IsGeneralAutofillEnabled)
  WEBVIEW2_SKIPPED(put_IsGeneralAutofillEnabled)
  // ICoreWebView2Settings5
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) = 0;
};

// ICoreWebView2Settings6
struct Settings6 : Settings5 {
  static constexpr IID iid{
      0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) = 0;
};

// ICoreWebView2NavigationStartingEventArgs
struct NavigationStartingArgs : IUnknown {
  static constexpr IID iid{
      0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  WEBVIEW2_SKIPPED(get_IsUserInitiated)
  WEBVIEW2_SKIPPED(get_IsRedirected)
  WEBVIEW2_SKIPPED(get_RequestHeaders)
  WEBVIEW2_SKIPPED(get_Cancel)
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// ICoreWebView2ContentLoadingEventArgs
struct ContentLoadingArgs : IUnknown {
  static constexpr IID iid{
      0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}};
  virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// ICoreWebView2NavigationCompletedEventArgs
struct NavigationCompletedArgs : IUnknown {
  static constexpr IID iid{
      0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// ICoreWebView2NavigationCompletedEventArgs2: the HTTP status of the navigation's response,
// 0 when it got none.
struct NavigationCompletedArgs2 : NavigationCompletedArgs {
  static constexpr IID iid{
      0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) = 0;
};

// ICoreWebView2DownloadOperation: only the address is read here.
struct DownloadOperation : IUnknown {
  static constexpr IID iid{
      0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
  WEBVIEW2_SKIPPED(add_BytesReceivedChanged)
  WEBVIEW2_SKIPPED(remove_BytesReceivedChanged)
  WEBVIEW2_SKIPPED(add_EstimatedEndTimeChanged)
  WEBVIEW2_SKIPPED(remove_EstimatedEndTimeChanged)
  WEBVIEW2_SKIPPED(add_StateChanged)
  WEBVIEW2_SKIPPED(remove_StateChanged)
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  WEBVIEW2_SKIPPED(get_ContentDisposition)
  WEBVIEW2_SKIPPED(get_MimeType)
  WEBVIEW2_SKIPPED(get_TotalBytesToReceive)
  WEBVIEW2_SKIPPED(get_BytesReceived)
  WEBVIEW2_SKIPPED(get_EstimatedEndTime)
  WEBVIEW2_SKIPPED(get_ResultFilePath)
  WEBVIEW2_SKIPPED(get_State)
  WEBVIEW2_SKIPPED(get_InterruptReason)
  WEBVIEW2_SKIPPED(Cancel)
  WEBVIEW2_SKIPPED(Pause)
  WEBVIEW2_SKIPPED(Resume)
  WEBVIEW2_SKIPPED(get_CanResume)
};

// ICoreWebView2DownloadStartingEventArgs
struct DownloadStartingArgs : IUnknown {
  static constexpr IID iid{
      0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
  virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(DownloadOperation** operation) = 0;
  WEBVIEW2_SKIPPED(get_Cancel)
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
  WEBVIEW2_SKIPPED(put_ResultFilePath)
  WEBVIEW2_SKIPPED(get_Handled)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  WEBVIEW2_SKIPPED(GetDeferral)
};

// ICoreWebView2LaunchingExternalUriSchemeEventArgs
struct LaunchingExternalUriSchemeArgs : IUnknown {
  static constexpr IID iid{
      0x07d1a6c3, 0x7175, 0x4ba1, {0x93, 0x06, 0xe5, 0x93, 0xca, 0x07, 0xe4, 0x6c}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;
  WEBVIEW2_SKIPPED(get_Cancel)
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  WEBVIEW2_SKIPPED(GetDeferral)
};

// ICoreWebView2NewWindowRequestedEventArgs: handled without a NewWindow, no window opens.
struct NewWindowRequestedArgs : IUnknown {
  static constexpr IID iid{
      0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  WEBVIEW2_SKIPPED(get_Uri)
  WEBVIEW2_SKIPPED(put_NewWindow)
  WEBVIEW2_SKIPPED(get_NewWindow)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  WEBVIEW2_SKIPPED(get_Handled)
  WEBVIEW2_SKIPPED(get_IsUserInitiated)
  WEBVIEW2_SKIPPED(GetDeferral)
  WEBVIEW2_SKIPPED(get_WindowFeatures)
};

// ICoreWebView2PermissionRequestedEventArgs
struct PermissionRequestedArgs : IUnknown {
  static constexpr IID iid{
      0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  WEBVIEW2_SKIPPED(get_Uri)
  WEBVIEW2_SKIPPED(get_PermissionKind)
  WEBVIEW2_SKIPPED(get_IsUserInitiated)
  WEBVIEW2_SKIPPED(get_State)
  virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
  WEBVIEW2_SKIPPED(GetDeferral)
};

// ICoreWebView2PermissionRequestedEventArgs2
struct PermissionRequestedArgs2 : PermissionRequestedArgs {
  static constexpr IID iid{
      0x74d7127f, 0x9de6, 0x4200, {0x87, 0x34, 0x42, 0xd6, 0xfb, 0x4f, 0xf7, 0x41}};
  WEBVIEW2_SKIPPED(get_Handled)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// ICoreWebView2PermissionRequestedEventArgs3
struct PermissionRequestedArgs3 : PermissionRequestedArgs2 {
  static constexpr IID iid{
      0xe61670bc, 0x3dce, 0x4177, {0x86, 0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac}};
  WEBVIEW2_SKIPPED(get_SavesInProfile)
  virtual HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) = 0;
};

struct ContextMenuItemCollection;

// ICoreWebView2ContextMenuItem: the name is the runtime's own, unlocalised.
struct ContextMenuItem : IUnknown {
  static constexpr IID iid{
      0x7aed49e3, 0xa93f, 0x497a, {0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65}};
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
  WEBVIEW2_SKIPPED(get_Label)
  WEBVIEW2_SKIPPED(get_CommandId)
  WEBVIEW2_SKIPPED(get_ShortcutKeyDescription)
  WEBVIEW2_SKIPPED(get_Icon)
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ContextMenuItemKind* kind) = 0;
  WEBVIEW2_SKIPPED(put_IsEnabled)
  WEBVIEW2_SKIPPED(get_IsEnabled)
  WEBVIEW2_SKIPPED(put_IsChecked)
  WEBVIEW2_SKIPPED(get_IsChecked)
  WEBVIEW2_SKIPPED(get_Children)
  WEBVIEW2_SKIPPED(add_CustomItemSelected)
  WEBVIEW2_SKIPPED(remove_CustomItemSelected)
};

// ICoreWebView2ContextMenuItemCollection: the menu the runtime is about to show, editable.
struct ContextMenuItemCollection : IUnknown {
  static constexpr IID iid{
      0xf562a2f5, 0xc415, 0x45cf, {0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3}};
  virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ContextMenuItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;
  WEBVIEW2_SKIPPED(InsertValueAtIndex)
};

// ICoreWebView2ContextMenuTarget: where the menu was asked for.
struct ContextMenuTarget : IUnknown {
  static constexpr IID iid{
      0xb8611d99, 0xeed6, 0x4f3f, {0x90, 0x2c, 0xa1, 0x98, 0x50, 0x2a, 0xd4, 0x72}};
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ContextMenuTargetKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* editable) = 0;
  WEBVIEW2_SKIPPED(get_IsRequestedForMainFrame)
  WEBVIEW2_SKIPPED(get_PageUri)
  WEBVIEW2_SKIPPED(get_FrameUri)
  WEBVIEW2_SKIPPED(get_HasLinkUri)
  WEBVIEW2_SKIPPED(get_LinkUri)
  WEBVIEW2_SKIPPED(get_HasLinkText)
  WEBVIEW2_SKIPPED(get_LinkText)
  WEBVIEW2_SKIPPED(get_HasSourceUri)
  WEBVIEW2_SKIPPED(get_SourceUri)
  virtual HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* selection) = 0;
  WEBVIEW2_SKIPPED(get_SelectionText)
};

// ICoreWebView2ContextMenuRequestedEventArgs
struct ContextMenuRequestedArgs : IUnknown {
  static constexpr IID iid{
      0xa1d309ee, 0xc03f, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE get_MenuItems(ContextMenuItemCollection** items) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ContextMenuTarget** target) = 0;
  WEBVIEW2_SKIPPED(get_Location)
  WEBVIEW2_SKIPPED(put_SelectedCommandId)
  WEBVIEW2_SKIPPED(get_SelectedCommandId)
  // Handled: the runtime shows no menu of its own.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  WEBVIEW2_SKIPPED(get_Handled)
  WEBVIEW2_SKIPPED(GetDeferral)
};

// ICoreWebView2ServerCertificateErrorDetectedEventArgs
struct ServerCertificateErrorDetectedArgs : IUnknown {
  static constexpr IID iid{
      0x012193ed, 0x7c13, 0x48ff, {0x96, 0x9d, 0xa8, 0x4c, 0x1f, 0x43, 0x2a, 0x14}};
  WEBVIEW2_SKIPPED(get_ErrorStatus)
  virtual HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) = 0;
  WEBVIEW2_SKIPPED(get_ServerCertificate)
  WEBVIEW2_SKIPPED(get_Action)
  virtual HRESULT STDMETHODCALLTYPE put_Action(ServerCertificateErrorAction action) = 0;
  WEBVIEW2_SKIPPED(GetDeferral)
};

// ICoreWebView2WebMessageReceivedEventArgs: get_Source is the address of the document
// that sent the message, not the web view's current one.
struct WebMessageReceivedArgs : IUnknown {
  static constexpr IID iid{
      0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

// ICoreWebView2ProcessFailedEventArgs
struct ProcessFailedArgs : IUnknown {
  static constexpr IID iid{
      0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

// ICoreWebView2AcceleratorKeyPressedEventArgs
struct AcceleratorKeyPressedArgs : IUnknown {
  static constexpr IID iid{
      0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;
  WEBVIEW2_SKIPPED(get_KeyEventLParam)
  virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* status) = 0;
  WEBVIEW2_SKIPPED(get_Handled)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// ICoreWebView2WebResourceRequestedEventArgs
struct WebResourceRequestedArgs : IUnknown {
  static constexpr IID iid{
      0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** request) = 0;
  WEBVIEW2_SKIPPED(get_Response)
  virtual HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* response) = 0;
  WEBVIEW2_SKIPPED(GetDeferral)
  WEBVIEW2_SKIPPED(get_ResourceContext)
};

// ICoreWebView2WebResourceRequest
struct WebResourceRequest : IUnknown {
  static constexpr IID iid{
      0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  WEBVIEW2_SKIPPED(put_Uri)
  WEBVIEW2_SKIPPED(get_Method)
  WEBVIEW2_SKIPPED(put_Method)
  WEBVIEW2_SKIPPED(get_Content)
  WEBVIEW2_SKIPPED(put_Content)
  WEBVIEW2_SKIPPED(get_Headers)
};

// ICoreWebView2WebResourceResponse: made by Environment::CreateWebResourceResponse and
// handed back through WebResourceRequestedArgs::put_Response; we call none of its own
// methods.
struct WebResourceResponse : IUnknown {
  static constexpr IID iid{
      0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
  WEBVIEW2_SKIPPED(get_Content)
  WEBVIEW2_SKIPPED(put_Content)
  WEBVIEW2_SKIPPED(get_Headers)
  WEBVIEW2_SKIPPED(get_StatusCode)
  WEBVIEW2_SKIPPED(put_StatusCode)
  WEBVIEW2_SKIPPED(get_ReasonPhrase)
  WEBVIEW2_SKIPPED(put_ReasonPhrase)
};

#undef WEBVIEW2_SKIPPED

// The engine library's creation function. The runtime kind is 0 for an installed
// (Evergreen) runtime and 1 for a fixed-version folder; the first argument is passed as
// true; `options` is our EnvironmentOptions as IUnknown.
using CreateEnvironmentFunction = HRESULT(STDMETHODCALLTYPE*)(bool, int runtime_kind,
                                                              LPCWSTR user_data_folder,
                                                              IUnknown* options,
                                                              EnvironmentCreatedHandler* handler);
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace shell::webview2
