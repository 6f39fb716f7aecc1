// Checks our hand-written WebView2 declarations against the runtime's interface table:
// every IID, and the vtable slot of every method we call plus the last slot of each
// interface (which fixes its size). A slip fails here instead of on a till.

#include "webview2_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "iid_text.h"

namespace shell::webview2 {
namespace {

// g++ follows the Itanium C++ ABI for member pointers, on mingw too: a pointer to a
// virtual member function stores 1 + the function's byte offset in the vtable.
template <class Member>
std::ptrdiff_t slot_of(Member member) {
  // Itanium-style member pointers are two words: the function word and an adjustment to `this`. On
  // an ABI that uses another size the decoding below would be meaningless, so compilation stops
  // here instead of the tests running on garbage slot numbers.
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  // Only the first word is decoded. The second is the `this` adjustment, which says nothing about
  // the position in the vtable; it is copied so that the sizes of source and target agree.
  std::uintptr_t words[2];
  // A member pointer cannot be cast to an integer, and reading it through a pointer of another
  // type would be undefined behaviour, so its bytes are copied. The assertion above guarantees
  // that `sizeof words` covers exactly the whole member pointer.
  std::memcpy(words, &member, sizeof words);
  // Vtable offsets are multiples of the pointer size, so a virtual function leaves a remainder of
  // exactly 1. For a non-virtual function the word is the code address instead. The -1 returned
  // then equals no expected slot in the table, where the lowest is 1, so losing a `virtual` shows
  // up as an ordinary mismatch.
  if (words[0] % sizeof(void*) != 1) return -1;  // not a virtual function
  // With 8-byte pointers, slot 3 lies at byte 24 and is stored as 25: 25 % 8 is 1, and (25 - 1) /
  // 8 gives 3 again. With 4-byte pointers the same slot is stored as 13, and (13 - 1) / 4 is also
  // 3, so the expected numbers hold for both widths.
  return static_cast<std::ptrdiff_t>((words[0] - 1) / sizeof(void*));
}

// One checked method. The SLOT macro fills it by position, and the last two members have the same
// type, so swapping them would still compile but would put the compiler's number where the
// runtime's belongs. The size check reads `expected`, so the order matters there as well as in
// failure messages.
struct Slot {
  // The method name as spelled in our declaration, turned into text by the macro. It serves only
  // to label a failure, so a renamed method cannot leave a stale label behind: the row would stop
  // compiling first.
  const char* method;
  // Written by hand from the runtime's interface table and counted from 0. Slots 0 to 2 are
  // QueryInterface, AddRef and Release, so an interface's own first method has number 3. Never
  // adjust it to match a failing declaration, as it is the reference side of the comparison.
  std::ptrdiff_t expected;
  // What the compiler really assigned, computed by slot_of from the declaration when the table is
  // built; -1 if the method is not virtual.
  std::ptrdiff_t declared;
};

// Everything the tests know about one interface: the reference values typed in by hand next to the
// values taken from our declaration. It is an aggregate initialised by position, so a new member
// has to be added at the same place in every row of table().
struct Interface {
  // The runtime's name differs from our C++ type name, for example ICoreWebView2 for CoreWebView.
  // It appears in failure messages and takes part in no comparison.
  const char* name;      // as the runtime calls it
  // Lower case, with hyphens and without braces. It is compared with the output of iid_text, so
  // the spelling has to follow the same form, not merely denote the same number.
  const char* iid;       // as the runtime's interface table writes it
  // One more than the highest slot number, because slots count from 0: Environment has 8 slots and
  // its last method sits in slot 7. An interface that extends another one counts the inherited
  // slots too, as with CoreWebView at 61 and CoreWebView4 at 77.
  std::ptrdiff_t slots;  // vtable size, IUnknown's three included
  // Taken from the `iid` member of the declared type, so the test sees the very constant that
  // belongs to the declaration and not a second transcription of it.
  IID declared_iid;
  // Only the position of the last row carries meaning; the rows before it may stand in any order,
  // as in CoreWebView18, where slot 108 comes before 96. A row appended after the last slot's row
  // would make the size check fail.
  std::vector<Slot> methods;  // the last one is the interface's last slot
};

// This has to be a macro because the method name is needed both as text and as a token in
// `&type::method`. Taking the address needs no object and no implementation, so pure virtual
// methods work. An overloaded name would not compile, since the template could not tell which
// overload is meant.
#define SLOT(type, method, expected) \
  Slot { #method, expected, slot_of(&type::method) }

// Builds the whole table anew on each call and returns it by value, so the tests share no state
// and can run in any order or alone. To cover a new interface, add a row with its IID, its slot
// count, each method that gets called and, at the end, the method in its last slot.
std::vector<Interface> table() {
  // A row reads: runtime name, runtime IID, slot count, declared IID, methods. Extended interfaces
  // repeat some inherited methods on purpose, because COM interfaces grow by appending:
  // add_DownloadStarting has to stay in slot 75 in CoreWebView4, CoreWebView11 and CoreWebView18
  // alike. Repeating it shows that the longer declaration still starts with the same layout. The
  // completion and event handlers have 4 slots each, IUnknown's three and Invoke in slot 3.
  return {
      {"ICoreWebView2Environment",
       "b96d755e-0319-4e92-a296-23436f46a1fc",
       8,
       Environment::iid,
       {SLOT(Environment, AddRef, 1), SLOT(Environment, Release, 2),
        SLOT(Environment, CreateCoreWebView2Controller, 3),
        SLOT(Environment, CreateWebResourceResponse, 4),
        SLOT(Environment, add_NewBrowserVersionAvailable, 6),
        SLOT(Environment, remove_NewBrowserVersionAvailable, 7)}},
      {"ICoreWebView2Environment5",
       "319e423d-e0d7-4b8d-9254-ae9475de9b17",
       14,
       Environment5::iid,
       {SLOT(Environment5, CreateCoreWebView2Controller, 3),
        SLOT(Environment5, add_NewBrowserVersionAvailable, 6),
        SLOT(Environment5, add_BrowserProcessExited, 12),
        SLOT(Environment5, remove_BrowserProcessExited, 13)}},
      {"ICoreWebView2BrowserProcessExitedEventArgs",
       "1f00663f-af8c-4782-9cdd-dd01c52e34cb",
       5,
       BrowserProcessExitedArgs::iid,
       {SLOT(BrowserProcessExitedArgs, get_BrowserProcessExitKind, 3),
        SLOT(BrowserProcessExitedArgs, get_BrowserProcessId, 4)}},
      {"ICoreWebView2Controller",
       "4d00c0d1-9434-4eb6-8078-8697a560334f",
       26,
       Controller::iid,
       {SLOT(Controller, put_IsVisible, 4), SLOT(Controller, put_Bounds, 6),
        SLOT(Controller, MoveFocus, 12), SLOT(Controller, add_AcceleratorKeyPressed, 19),
        SLOT(Controller, remove_AcceleratorKeyPressed, 20),
        SLOT(Controller, NotifyParentWindowPositionChanged, 23), SLOT(Controller, Close, 24),
        SLOT(Controller, get_CoreWebView2, 25)}},
      {"ICoreWebView2",
       "76eceacb-0462-4d94-ac83-423a6793775e",
       61,
       CoreWebView::iid,
       {SLOT(CoreWebView, get_Settings, 3),
        SLOT(CoreWebView, get_Source, 4),
        SLOT(CoreWebView, Navigate, 5),
        SLOT(CoreWebView, add_NavigationStarting, 7),
        SLOT(CoreWebView, remove_NavigationStarting, 8),
        SLOT(CoreWebView, add_ContentLoading, 9),
        SLOT(CoreWebView, remove_ContentLoading, 10),
        SLOT(CoreWebView, add_NavigationCompleted, 15),
        SLOT(CoreWebView, remove_NavigationCompleted, 16),
        SLOT(CoreWebView, add_PermissionRequested, 23),
        SLOT(CoreWebView, remove_PermissionRequested, 24),
        SLOT(CoreWebView, add_ProcessFailed, 25),
        SLOT(CoreWebView, remove_ProcessFailed, 26),
        SLOT(CoreWebView, AddScriptToExecuteOnDocumentCreated, 27),
        SLOT(CoreWebView, ExecuteScript, 29),
        SLOT(CoreWebView, Reload, 31),
        SLOT(CoreWebView, PostWebMessageAsJson, 32),
        SLOT(CoreWebView, add_WebMessageReceived, 34),
        SLOT(CoreWebView, remove_WebMessageReceived, 35),
        SLOT(CoreWebView, add_NewWindowRequested, 44),
        SLOT(CoreWebView, remove_NewWindowRequested, 45),
        SLOT(CoreWebView, add_WebResourceRequested, 55),
        SLOT(CoreWebView, remove_WebResourceRequested, 56),
        SLOT(CoreWebView, AddWebResourceRequestedFilter, 57),
        SLOT(CoreWebView, skipped_remove_WindowCloseRequested, 60)}},
      {"ICoreWebView2_4",
       "20d02d59-6df2-42dc-bd06-f98a694b1302",
       77,
       CoreWebView4::iid,
       {SLOT(CoreWebView4, get_Settings, 3), SLOT(CoreWebView4, skipped_get_Environment, 67),
        SLOT(CoreWebView4, skipped_ClearVirtualHostNameToFolderMapping, 72),
        SLOT(CoreWebView4, add_DownloadStarting, 75),
        SLOT(CoreWebView4, remove_DownloadStarting, 76)}},
      {"ICoreWebView2_11",
       "0be78e56-c193-4051-b943-23b460c08bdb",
       102,
       CoreWebView11::iid,
       {SLOT(CoreWebView11, add_DownloadStarting, 75),
        SLOT(CoreWebView11, skipped_put_DefaultDownloadDialogMargin, 96),
        SLOT(CoreWebView11, skipped_CallDevToolsProtocolMethodForSession, 99),
        SLOT(CoreWebView11, add_ContextMenuRequested, 100),
        SLOT(CoreWebView11, remove_ContextMenuRequested, 101)}},
      {"ICoreWebView2_14",
       "6daa4f10-4a90-4753-8898-77c5df534165",
       109,
       CoreWebView14::iid,
       {SLOT(CoreWebView14, add_ContextMenuRequested, 100),
        SLOT(CoreWebView14, skipped_get_Profile, 105),
        SLOT(CoreWebView14, add_ServerCertificateErrorDetected, 106),
        SLOT(CoreWebView14, remove_ServerCertificateErrorDetected, 107),
        SLOT(CoreWebView14, ClearServerCertificateErrorActions, 108)}},
      {"ICoreWebView2_18",
       "7a626017-28be-49b2-b865-3ba2b3522d90",
       119,
       CoreWebView18::iid,
       {SLOT(CoreWebView18, add_DownloadStarting, 75),
        SLOT(CoreWebView18, ClearServerCertificateErrorActions, 108),
        SLOT(CoreWebView18, skipped_put_DefaultDownloadDialogMargin, 96),
        SLOT(CoreWebView18, skipped_get_Profile, 105),
        SLOT(CoreWebView18, skipped_PostSharedBufferToScript, 116),
        SLOT(CoreWebView18, add_LaunchingExternalUriScheme, 117),
        SLOT(CoreWebView18, remove_LaunchingExternalUriScheme, 118)}},
      {"ICoreWebView2Settings3",
       "fdb5ab74-af33-4854-84f0-0a631deb5eba",
       25,
       Settings3::iid,
       {SLOT(Settings3, put_IsStatusBarEnabled, 10),
        SLOT(Settings3, put_AreDefaultContextMenusEnabled, 14),
        SLOT(Settings3, skipped_put_UserAgent, 22),
        SLOT(Settings3, get_AreBrowserAcceleratorKeysEnabled, 23),
        SLOT(Settings3, put_AreBrowserAcceleratorKeysEnabled, 24)}},
      {"ICoreWebView2Settings5",
       "183e7052-1d03-43a0-ab99-98e043b66b39",
       31,
       Settings5::iid,
       {SLOT(Settings5, put_AreHostObjectsAllowed, 16),
        SLOT(Settings5, put_AreBrowserAcceleratorKeysEnabled, 24),
        SLOT(Settings5, skipped_put_IsGeneralAutofillEnabled, 28),
        SLOT(Settings5, get_IsPinchZoomEnabled, 29), SLOT(Settings5, put_IsPinchZoomEnabled, 30)}},
      {"ICoreWebView2Settings6",
       "11cb3acd-9bc8-43b8-83bf-f40753714f87",
       33,
       Settings6::iid,
       {SLOT(Settings6, put_IsPinchZoomEnabled, 30),
        SLOT(Settings6, get_IsSwipeNavigationEnabled, 31),
        SLOT(Settings6, put_IsSwipeNavigationEnabled, 32)}},
      {"ICoreWebView2Settings",
       "e562e4f0-d7fa-43ac-8d71-c05150499f00",
       21,
       Settings::iid,
       {SLOT(Settings, put_IsScriptEnabled, 4), SLOT(Settings, put_IsWebMessageEnabled, 6),
        SLOT(Settings, put_AreDefaultScriptDialogsEnabled, 8),
        SLOT(Settings, put_IsStatusBarEnabled, 10), SLOT(Settings, put_AreDevToolsEnabled, 12),
        SLOT(Settings, put_AreDefaultContextMenusEnabled, 14),
        SLOT(Settings, put_AreHostObjectsAllowed, 16), SLOT(Settings, put_IsZoomControlEnabled, 18),
        SLOT(Settings, put_IsBuiltInErrorPageEnabled, 20)}},
      {"ICoreWebView2EnvironmentOptions",
       "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5",
       11,
       EnvironmentOptions::iid,
       {SLOT(EnvironmentOptions, get_AdditionalBrowserArguments, 3),
        SLOT(EnvironmentOptions, put_AdditionalBrowserArguments, 4),
        SLOT(EnvironmentOptions, get_Language, 5), SLOT(EnvironmentOptions, put_Language, 6),
        SLOT(EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
        SLOT(EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
        SLOT(EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
        SLOT(EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10)}},
      {"ICoreWebView2NavigationStartingEventArgs",
       "5b495469-e119-438a-9b18-7604f25f2e49",
       10,
       NavigationStartingArgs::iid,
       {SLOT(NavigationStartingArgs, get_Uri, 3), SLOT(NavigationStartingArgs, put_Cancel, 8),
        SLOT(NavigationStartingArgs, get_NavigationId, 9)}},
      {"ICoreWebView2ContentLoadingEventArgs",
       "0c8a1275-9b6b-4901-87ad-70df25bafa6e",
       5,
       ContentLoadingArgs::iid,
       {SLOT(ContentLoadingArgs, get_IsErrorPage, 3),
        SLOT(ContentLoadingArgs, get_NavigationId, 4)}},
      {"ICoreWebView2NavigationCompletedEventArgs",
       "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1",
       6,
       NavigationCompletedArgs::iid,
       {SLOT(NavigationCompletedArgs, get_IsSuccess, 3),
        SLOT(NavigationCompletedArgs, get_WebErrorStatus, 4),
        SLOT(NavigationCompletedArgs, get_NavigationId, 5)}},
      {"ICoreWebView2NavigationCompletedEventArgs2",
       "fdf8b738-ee1e-4db2-a329-8d7d7b74d792",
       7,
       NavigationCompletedArgs2::iid,
       {SLOT(NavigationCompletedArgs2, get_NavigationId, 5),
        SLOT(NavigationCompletedArgs2, get_HttpStatusCode, 6)}},
      {"ICoreWebView2DownloadOperation",
       "3d6b6cf2-afe1-44c7-a995-c65117714336",
       22,
       DownloadOperation::iid,
       {SLOT(DownloadOperation, get_Uri, 9), SLOT(DownloadOperation, skipped_get_CanResume, 21)}},
      {"ICoreWebView2DownloadStartingEventArgs",
       "e99bbe21-43e9-4544-a732-282764eafa60",
       11,
       DownloadStartingArgs::iid,
       {SLOT(DownloadStartingArgs, get_DownloadOperation, 3),
        SLOT(DownloadStartingArgs, put_Cancel, 5),
        SLOT(DownloadStartingArgs, get_ResultFilePath, 6),
        SLOT(DownloadStartingArgs, put_Handled, 9),
        SLOT(DownloadStartingArgs, skipped_GetDeferral, 10)}},
      {"ICoreWebView2LaunchingExternalUriSchemeEventArgs",
       "07d1a6c3-7175-4ba1-9306-e593ca07e46c",
       9,
       LaunchingExternalUriSchemeArgs::iid,
       {SLOT(LaunchingExternalUriSchemeArgs, get_Uri, 3),
        SLOT(LaunchingExternalUriSchemeArgs, get_InitiatingOrigin, 4),
        SLOT(LaunchingExternalUriSchemeArgs, get_IsUserInitiated, 5),
        SLOT(LaunchingExternalUriSchemeArgs, put_Cancel, 7),
        SLOT(LaunchingExternalUriSchemeArgs, skipped_GetDeferral, 8)}},
      {"ICoreWebView2NewWindowRequestedEventArgs",
       "34acb11c-fc37-4418-9132-f9c21d1eafb9",
       11,
       NewWindowRequestedArgs::iid,
       {SLOT(NewWindowRequestedArgs, put_Handled, 6),
        SLOT(NewWindowRequestedArgs, skipped_get_WindowFeatures, 10)}},
      {"ICoreWebView2PermissionRequestedEventArgs",
       "973ae2ef-ff18-4894-8fb2-3c758f046810",
       9,
       PermissionRequestedArgs::iid,
       {SLOT(PermissionRequestedArgs, put_State, 7),
        SLOT(PermissionRequestedArgs, skipped_GetDeferral, 8)}},
      {"ICoreWebView2PermissionRequestedEventArgs2",
       "74d7127f-9de6-4200-8734-42d6fb4ff741",
       11,
       PermissionRequestedArgs2::iid,
       {SLOT(PermissionRequestedArgs2, put_State, 7),
        SLOT(PermissionRequestedArgs2, put_Handled, 10)}},
      {"ICoreWebView2PermissionRequestedEventArgs3",
       "e61670bc-3dce-4177-86d2-c629ae3cb6ac",
       13,
       PermissionRequestedArgs3::iid,
       {SLOT(PermissionRequestedArgs3, put_Handled, 10),
        SLOT(PermissionRequestedArgs3, put_SavesInProfile, 12)}},
      {"ICoreWebView2ContextMenuRequestedEventArgs",
       "a1d309ee-c03f-11eb-8529-0242ac130003",
       11,
       ContextMenuRequestedArgs::iid,
       {SLOT(ContextMenuRequestedArgs, get_MenuItems, 3),
        SLOT(ContextMenuRequestedArgs, get_ContextMenuTarget, 4),
        SLOT(ContextMenuRequestedArgs, put_Handled, 8),
        SLOT(ContextMenuRequestedArgs, skipped_GetDeferral, 10)}},
      {"ICoreWebView2ContextMenuTarget",
       "b8611d99-eed6-4f3f-902c-a198502ad472",
       16,
       ContextMenuTarget::iid,
       {SLOT(ContextMenuTarget, get_Kind, 3), SLOT(ContextMenuTarget, get_IsEditable, 4),
        SLOT(ContextMenuTarget, get_HasSelection, 14),
        SLOT(ContextMenuTarget, skipped_get_SelectionText, 15)}},
      {"ICoreWebView2ContextMenuItemCollection",
       "f562a2f5-c415-45cf-b909-d4b7c1e276d3",
       7,
       ContextMenuItemCollection::iid,
       {SLOT(ContextMenuItemCollection, get_Count, 3),
        SLOT(ContextMenuItemCollection, GetValueAtIndex, 4),
        SLOT(ContextMenuItemCollection, RemoveValueAtIndex, 5),
        SLOT(ContextMenuItemCollection, skipped_InsertValueAtIndex, 6)}},
      {"ICoreWebView2ContextMenuItem",
       "7aed49e3-a93f-497a-811c-749c6b6b6c65",
       16,
       ContextMenuItem::iid,
       {SLOT(ContextMenuItem, get_Name, 3), SLOT(ContextMenuItem, get_Kind, 8),
        SLOT(ContextMenuItem, skipped_remove_CustomItemSelected, 15)}},
      {"ICoreWebView2ServerCertificateErrorDetectedEventArgs",
       "012193ed-7c13-48ff-969d-a84c1f432a14",
       9,
       ServerCertificateErrorDetectedArgs::iid,
       {SLOT(ServerCertificateErrorDetectedArgs, get_RequestUri, 4),
        SLOT(ServerCertificateErrorDetectedArgs, put_Action, 7),
        SLOT(ServerCertificateErrorDetectedArgs, skipped_GetDeferral, 8)}},
      {"ICoreWebView2WebMessageReceivedEventArgs",
       "0f99a40c-e962-4207-9e92-e3d542eff849",
       6,
       WebMessageReceivedArgs::iid,
       {SLOT(WebMessageReceivedArgs, get_Source, 3),
        SLOT(WebMessageReceivedArgs, get_WebMessageAsJson, 4),
        SLOT(WebMessageReceivedArgs, TryGetWebMessageAsString, 5)}},
      {"ICoreWebView2ProcessFailedEventArgs",
       "8155a9a4-1474-4a86-8cae-151b0fa6b8ca",
       4,
       ProcessFailedArgs::iid,
       {SLOT(ProcessFailedArgs, get_ProcessFailedKind, 3)}},
      {"ICoreWebView2AcceleratorKeyPressedEventArgs",
       "9f760f8a-fb79-42be-9990-7b56900fa9c7",
       9,
       AcceleratorKeyPressedArgs::iid,
       {SLOT(AcceleratorKeyPressedArgs, get_KeyEventKind, 3),
        SLOT(AcceleratorKeyPressedArgs, get_VirtualKey, 4),
        SLOT(AcceleratorKeyPressedArgs, get_PhysicalKeyStatus, 6),
        SLOT(AcceleratorKeyPressedArgs, put_Handled, 8)}},
      {"ICoreWebView2WebResourceRequestedEventArgs",
       "453e667f-12c7-49d4-be6d-ddbe7956f57a",
       8,
       WebResourceRequestedArgs::iid,
       {SLOT(WebResourceRequestedArgs, get_Request, 3),
        SLOT(WebResourceRequestedArgs, put_Response, 5),
        SLOT(WebResourceRequestedArgs, skipped_get_ResourceContext, 7)}},
      {"ICoreWebView2WebResourceRequest",
       "97055cd4-512c-4264-8b5f-e3f446cea6a5",
       10,
       WebResourceRequest::iid,
       {SLOT(WebResourceRequest, get_Uri, 3), SLOT(WebResourceRequest, skipped_get_Headers, 9)}},
      {"ICoreWebView2WebResourceResponse",
       "aafcc94f-fa27-48fd-97df-830ef75aaec9",
       10,
       WebResourceResponse::iid,
       {SLOT(WebResourceResponse, skipped_put_ReasonPhrase, 9)}},
      {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
       "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d",
       4,
       EnvironmentCreatedHandler::iid,
       {SLOT(EnvironmentCreatedHandler, Invoke, 3)}},
      {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
       "6c4819f3-c9b7-4260-8127-c9f5bde7f68c",
       4,
       ControllerCreatedHandler::iid,
       {SLOT(ControllerCreatedHandler, Invoke, 3)}},
      {"ICoreWebView2NavigationStartingEventHandler",
       "9adbe429-f36d-432b-9ddc-f8881fbd76e3",
       4,
       NavigationStartingHandler::iid,
       {SLOT(NavigationStartingHandler, Invoke, 3)}},
      {"ICoreWebView2ContentLoadingEventHandler",
       "364471e7-f2be-4910-bdba-d72077d51c4b",
       4,
       ContentLoadingHandler::iid,
       {SLOT(ContentLoadingHandler, Invoke, 3)}},
      {"ICoreWebView2NavigationCompletedEventHandler",
       "d33a35bf-1c49-4f98-93ab-006e0533fe1c",
       4,
       NavigationCompletedHandler::iid,
       {SLOT(NavigationCompletedHandler, Invoke, 3)}},
      {"ICoreWebView2WebMessageReceivedEventHandler",
       "57213f19-00e6-49fa-8e07-898ea01ecbd2",
       4,
       WebMessageReceivedHandler::iid,
       {SLOT(WebMessageReceivedHandler, Invoke, 3)}},
      {"ICoreWebView2ProcessFailedEventHandler",
       "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1",
       4,
       ProcessFailedHandler::iid,
       {SLOT(ProcessFailedHandler, Invoke, 3)}},
      {"ICoreWebView2AcceleratorKeyPressedEventHandler",
       "b29c7e28-fa79-41a8-8e44-65811c76dcb2",
       4,
       AcceleratorKeyPressedHandler::iid,
       {SLOT(AcceleratorKeyPressedHandler, Invoke, 3)}},
      {"ICoreWebView2WebResourceRequestedEventHandler",
       "ab00b74c-15f1-4646-80e8-e76341d25d71",
       4,
       WebResourceRequestedHandler::iid,
       {SLOT(WebResourceRequestedHandler, Invoke, 3)}},
      {"ICoreWebView2DownloadStartingEventHandler",
       "efedc989-c396-41ca-83f7-07f845a55724",
       4,
       DownloadStartingHandler::iid,
       {SLOT(DownloadStartingHandler, Invoke, 3)}},
      {"ICoreWebView2LaunchingExternalUriSchemeEventHandler",
       "74f712e0-8165-43a9-a13f-0cce597e75df",
       4,
       LaunchingExternalUriSchemeHandler::iid,
       {SLOT(LaunchingExternalUriSchemeHandler, Invoke, 3)}},
      {"ICoreWebView2NewWindowRequestedEventHandler",
       "d4c185fe-c81c-4989-97af-2d3fa7ab5651",
       4,
       NewWindowRequestedHandler::iid,
       {SLOT(NewWindowRequestedHandler, Invoke, 3)}},
      {"ICoreWebView2PermissionRequestedEventHandler",
       "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd",
       4,
       PermissionRequestedHandler::iid,
       {SLOT(PermissionRequestedHandler, Invoke, 3)}},
      {"ICoreWebView2ContextMenuRequestedEventHandler",
       "04d3fe1d-ab87-42fb-a898-da241d35b63c",
       4,
       ContextMenuRequestedHandler::iid,
       {SLOT(ContextMenuRequestedHandler, Invoke, 3)}},
      {"ICoreWebView2ServerCertificateErrorDetectedEventHandler",
       "969b3a26-d85e-4795-8199-fef57344da22",
       4,
       ServerCertificateErrorDetectedHandler::iid,
       {SLOT(ServerCertificateErrorDetectedHandler, Invoke, 3)}},
      {"ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler",
       "3b40aac6-acfe-4ffd-8211-f607b96e2d5b",
       4,
       ClearServerCertificateErrorActionsHandler::iid,
       {SLOT(ClearServerCertificateErrorActionsHandler, Invoke, 3)}},
      {"ICoreWebView2NewBrowserVersionAvailableEventHandler",
       "f9a2976e-d34e-44fc-adee-81b6b57ca914",
       4,
       NewBrowserVersionAvailableHandler::iid,
       {SLOT(NewBrowserVersionAvailableHandler, Invoke, 3)}},
      {"ICoreWebView2BrowserProcessExitedEventHandler",
       "fa504257-a216-4911-a860-fe8825712861",
       4,
       BrowserProcessExitedHandler::iid,
       {SLOT(BrowserProcessExitedHandler, Invoke, 3)}},
      {"ICoreWebView2ExecuteScriptCompletedHandler",
       "49511172-cc67-4bca-9923-137112f4c4cc",
       4,
       ExecuteScriptCompletedHandler::iid,
       {SLOT(ExecuteScriptCompletedHandler, Invoke, 3)}},
      {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
       "b99369f3-9b11-47b5-bc6f-8e7895fcea17",
       4,
       AddScriptCompletedHandler::iid,
       {SLOT(AddScriptCompletedHandler, Invoke, 3)}},
  };
}

#undef SLOT

// A wrong IID compiles without complaint and only shows at run time, when QueryInterface is asked
// for an interface under an identifier the other side does not know.
TEST(WebView2Declarations, EveryIidMatchesTheRuntime) {
  // The vector returned by table() is a temporary, but the loop keeps it alive until it ends, so
  // the reference to each entry stays valid.
  for (const Interface& entry : table()) {
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so a single run lists every
    // wrong IID, each with its interface name.
    EXPECT_EQ(webview2_standin::iid_text(entry.declared_iid), entry.iid) << entry.name;
  }
}

// A COM call goes through a slot number, not a name, so a misplaced method would call a different
// function with the wrong arguments. One virtual function missing ahead of ExecuteScript, for
// instance, would move it from slot 29 to 28 and shift every later method as well, so one slip
// often reports several rows. The first row that fails is then the best hint to where the gap is.
TEST(WebView2Declarations, EveryUsedMethodSitsInTheRuntimesSlot) {
  for (const Interface& entry : table()) {
    // This must come before the call to back() below, which is undefined on an empty vector.
    // ASSERT leaves the whole test, so the interfaces after an empty entry are not checked in that
    // run.
    ASSERT_FALSE(entry.methods.empty()) << entry.name;
    // Each row is compared on its own and the loop continues after a failure, so the output shows
    // whether one method is misplaced or a whole run of them has shifted.
    for (const Slot& slot : entry.methods) {
      // `declared` comes from the compiler and `expected` from the table. A reported -1 means that
      // the method is not virtual at all, not that it sits in a wrong slot.
      EXPECT_EQ(slot.declared, slot.expected) << entry.name << "::" << slot.method;
    }
    // The last row is the interface's last slot: nothing was left out or added.
    EXPECT_EQ(entry.methods.back().expected, entry.slots - 1) << entry.name;
  }
}

// Guards the reference data itself. If an IID were pasted from one interface to another in both
// the table and the declaration, the IID test above would still pass, because the two sides agree;
// the duplicate shows only when the rows are compared with each other.
TEST(WebView2Declarations, NoTwoInterfacesShareAnIid) {
  // Kept in a local variable because the loops index it many times; calling table() inside them
  // would rebuild the full table for every access.
  const auto interfaces = table();
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    // Starting at i + 1 visits each pair once and never compares an entry with itself, which would
    // always be a duplicate. Three entries give the pairs 0-1, 0-2 and 1-2.
    for (std::size_t j = i + 1; j < interfaces.size(); ++j) {
      // The std::string makes this a comparison of text. Two plain `const char*` values would be
      // compared by address, and equal IIDs stored at different addresses would pass unnoticed.
      EXPECT_NE(std::string(interfaces[i].iid), interfaces[j].iid)
          << interfaces[i].name << " and " << interfaces[j].name;
    }
  }
}

// A COM interface is one vtable pointer and nothing else; a virtual destructor would
// add slots the runtime does not have.
template <class... Types>
constexpr bool all_plain_interfaces = ((sizeof(Types) == sizeof(void*) &&
                                        std::is_polymorphic_v<Types> &&
                                        !std::has_virtual_destructor_v<Types> &&
                                        std::is_base_of_v<IUnknown, Types>)&&...);

// Checked at compile time, so a violation stops the build before any test can run. A data member
// or a second polymorphic base would make a type larger than one pointer. A virtual destructor
// takes two vtable entries in the Itanium ABI, so one declared ahead of the methods would push
// each of them back by two slots. The result is a single bool for the whole list: one bad type
// makes it false.
static_assert(all_plain_interfaces<
              EnvironmentOptions, EnvironmentCreatedHandler, ControllerCreatedHandler,
              NavigationStartingHandler, ContentLoadingHandler, NavigationCompletedHandler,
              WebMessageReceivedHandler, ProcessFailedHandler, WebResourceRequestedHandler,
              ExecuteScriptCompletedHandler, AddScriptCompletedHandler, Environment, Controller,
              CoreWebView, Settings, NavigationStartingArgs, ContentLoadingArgs,
              NavigationCompletedArgs, WebMessageReceivedArgs, ProcessFailedArgs,
              WebResourceRequestedArgs, WebResourceRequest, WebResourceResponse, CoreWebView4,
              CoreWebView18, Settings5, Settings6, NavigationCompletedArgs2, DownloadOperation,
              DownloadStartingArgs, LaunchingExternalUriSchemeArgs, DownloadStartingHandler,
              LaunchingExternalUriSchemeHandler, NewBrowserVersionAvailableHandler>);
// The same check for further types; neither the split into two lists nor the order inside them has
// a meaning. The lists are written by hand and are not derived from table(), so a new interface
// needs an entry in one of them as well as a row there.
static_assert(all_plain_interfaces<
              CoreWebView11, CoreWebView14, Settings3, NewWindowRequestedArgs,
              PermissionRequestedArgs, PermissionRequestedArgs2, PermissionRequestedArgs3,
              ContextMenuRequestedArgs, ContextMenuTarget, ContextMenuItemCollection,
              ContextMenuItem, ServerCertificateErrorDetectedArgs, NewWindowRequestedHandler,
              PermissionRequestedHandler, ContextMenuRequestedHandler,
              ServerCertificateErrorDetectedHandler, ClearServerCertificateErrorActionsHandler>);

// The focus reasons as the runtime numbers them (COREWEBVIEW2_MOVE_FOCUS_REASON).
static_assert(kMoveFocusProgrammatic == 0 && kMoveFocusNext == 1 && kMoveFocusPrevious == 2);
// COREWEBVIEW2_PERMISSION_STATE, _SERVER_CERTIFICATE_ERROR_ACTION, _CONTEXT_MENU_TARGET_KIND,
// _CONTEXT_MENU_ITEM_KIND and _PERMISSION_KIND, as the runtime numbers them.
static_assert(kPermissionStateDefault == 0 && kPermissionStateAllow == 1 &&
              kPermissionStateDeny == 2);
// These constants reach the runtime as bare numbers, so the compiler cannot notice a wrong one.
// Note that zero means "always allow" here, while zero is the neutral default among the permission
// states above: a zero-initialised action would accept the certificate.
static_assert(kCertificateErrorAlwaysAllow == 0 && kCertificateErrorCancel == 1 &&
              kCertificateErrorDefault == 2);
// The values are not consecutive, so they must not be renumbered or replaced by an enum that
// counts up by itself.
static_assert(kMenuTargetPage == 0 && kMenuTargetSelectedText == 2 && kMenuTargetVideo == 4);
// Item kinds are a separate numbering from the target kinds above: 4 is a submenu here but a video
// there, so the two sets of constants must not be mixed when a kind is compared.
static_assert(kMenuItemCommand == 0 && kMenuItemSeparator == 3 && kMenuItemSubmenu == 4);
// Here too only selected values are pinned, with gaps between them. A constant added for another
// permission kind needs its explicit number from the runtime and belongs in this assertion.
static_assert(kPermissionCamera == 2 && kPermissionClipboardRead == 6 &&
              kPermissionWindowManagement == 12);

}  // namespace
}  // namespace shell::webview2
