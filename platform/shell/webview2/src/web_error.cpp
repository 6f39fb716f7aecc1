#include "web_error.h"

namespace shell::webview2 {

shell::LoadFailure classify_web_error(WebErrorStatus status) {
  switch (status) {
    case kWebErrorServerUnreachable:
    case kWebErrorTimeout:
    case kWebErrorHttpInvalidServerResponse:
    case kWebErrorConnectionAborted:
    case kWebErrorConnectionReset:
    case kWebErrorDisconnected:
    case kWebErrorCannotConnect:
    case kWebErrorHostNameNotResolved:
      return shell::LoadFailure::network;
    case kWebErrorCertificateCommonNameIsIncorrect:
    case kWebErrorCertificateExpired:
    case kWebErrorClientCertificateContainsErrors:
    case kWebErrorCertificateRevoked:
    case kWebErrorCertificateIsInvalid:
      return shell::LoadFailure::certificate;
    case kWebErrorOperationCanceled:
      return shell::LoadFailure::cancelled;
    case kWebErrorUnknown:
    case kWebErrorRedirectFailed:
    case kWebErrorUnexpectedError:
    case kWebErrorValidAuthenticationCredentialsRequired:
    case kWebErrorValidProxyAuthenticationRequired:
      break;
  }
  return shell::LoadFailure::other;
}

// "Applications should not just rely on this flag" (IsSuccess is false for window.stop()
// and more: the NavigationCompleted event args reference); a download and an external URI
// scheme complete with ConnectionAborted (WebView2Feedback #5172, the CoreWebView2
// reference), and the runtime may fail a navigation then retry it by itself (#3292).
shell::LoadFailure classify_failure(const NavigationFacts& facts, WebErrorStatus status) {
  if (facts.handed_off) return shell::LoadFailure::handed_off;
  if (facts.replaced) return shell::LoadFailure::cancelled;
  if (facts.page_committed) return shell::LoadFailure::http_error;
  const shell::LoadFailure by_status = classify_web_error(status);
  if (by_status == shell::LoadFailure::network && !facts.error_page_committed) {
    return shell::LoadFailure::cancelled;  // the page on screen is still there
  }
  return by_status;
}

std::string describe_web_error(WebErrorStatus status) {
  const char* words = "unknown error";
  switch (status) {
    case kWebErrorUnknown:
      break;
    case kWebErrorCertificateCommonNameIsIncorrect:
      words = "certificate for another name";
      break;
    case kWebErrorCertificateExpired:
      words = "certificate expired";
      break;
    case kWebErrorClientCertificateContainsErrors:
      words = "client certificate refused";
      break;
    case kWebErrorCertificateRevoked:
      words = "certificate revoked";
      break;
    case kWebErrorCertificateIsInvalid:
      words = "certificate invalid";
      break;
    case kWebErrorServerUnreachable:
      words = "server unreachable";
      break;
    case kWebErrorTimeout:
      words = "timed out";
      break;
    case kWebErrorHttpInvalidServerResponse:
      words = "invalid server response";
      break;
    case kWebErrorConnectionAborted:
      words = "connection aborted";
      break;
    case kWebErrorConnectionReset:
      words = "connection reset";
      break;
    case kWebErrorDisconnected:
      words = "disconnected";
      break;
    case kWebErrorCannotConnect:
      words = "cannot connect";
      break;
    case kWebErrorHostNameNotResolved:
      words = "host name not resolved";
      break;
    case kWebErrorOperationCanceled:
      words = "cancelled";
      break;
    case kWebErrorRedirectFailed:
      words = "redirect failed";
      break;
    case kWebErrorUnexpectedError:
      words = "unexpected error";
      break;
    case kWebErrorValidAuthenticationCredentialsRequired:
      words = "authentication required";
      break;
    case kWebErrorValidProxyAuthenticationRequired:
      words = "proxy authentication required";
      break;
  }
  return std::string(words) + " (status " + std::to_string(static_cast<int>(status)) + ")";
}

}  // namespace shell::webview2
