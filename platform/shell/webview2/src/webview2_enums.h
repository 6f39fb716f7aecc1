#pragma once

// The runtime's enumerations that code without the Windows headers needs too (the runtime
// stand-in's scenarios are read and tested on the build machine): values as the runtime's
// WebView2.h gives them.

#include <cstdint>

namespace shell::webview2 {

// COREWEBVIEW2_WEB_ERROR_STATUS
enum WebErrorStatus : std::int32_t {
  kWebErrorUnknown = 0,
  kWebErrorCertificateCommonNameIsIncorrect = 1,
  kWebErrorCertificateExpired = 2,
  kWebErrorClientCertificateContainsErrors = 3,
  kWebErrorCertificateRevoked = 4,
  kWebErrorCertificateIsInvalid = 5,
  kWebErrorServerUnreachable = 6,
  kWebErrorTimeout = 7,
  kWebErrorHttpInvalidServerResponse = 8,
  kWebErrorConnectionAborted = 9,
  kWebErrorConnectionReset = 10,
  kWebErrorDisconnected = 11,
  kWebErrorCannotConnect = 12,
  kWebErrorHostNameNotResolved = 13,
  kWebErrorOperationCanceled = 14,
  kWebErrorRedirectFailed = 15,
  kWebErrorUnexpectedError = 16,
  kWebErrorValidAuthenticationCredentialsRequired = 17,
  kWebErrorValidProxyAuthenticationRequired = 18,
};

// COREWEBVIEW2_PROCESS_FAILED_KIND
enum ProcessFailedKind : std::int32_t {
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  kRenderProcessUnresponsive = 2,
  kFrameRenderProcessExited = 3,
  kUtilityProcessExited = 4,
  kSandboxHelperProcessExited = 5,
  kGpuProcessExited = 6,
  kPpapiPluginProcessExited = 7,
  kPpapiBrokerProcessExited = 8,
  kUnknownProcessExited = 9,
};

// COREWEBVIEW2_PERMISSION_KIND
enum PermissionKind : std::int32_t {
  kPermissionUnknown = 0,
  kPermissionMicrophone = 1,
  kPermissionCamera = 2,
  kPermissionGeolocation = 3,
  kPermissionNotifications = 4,
  kPermissionOtherSensors = 5,
  kPermissionClipboardRead = 6,
  kPermissionMultipleAutomaticDownloads = 7,
  kPermissionFileReadWrite = 8,
  kPermissionAutoplay = 9,
  kPermissionLocalFonts = 10,
  kPermissionMidiSystemExclusiveMessages = 11,
  kPermissionWindowManagement = 12,
};

}  // namespace shell::webview2
