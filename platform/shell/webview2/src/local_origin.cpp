#include "local_origin.h"

#include <shlwapi.h>

#include "shell/backend/recovery.h"
#include "task_string.h"
#include "url/url.h"

namespace webview2 {

namespace {

ComPtr<WebResourceResponse> page_response(Environment& environment, std::string_view content,
                                          std::string_view mime_type) {
  // The stream holds its own copy: the runtime may read it after this returns.
  ComPtr<IStream> stream = ComPtr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(content.data()), static_cast<UINT>(content.size())));
  const std::wstring headers = L"Content-Type: " + widen(mime_type);
  ComPtr<WebResourceResponse> response;
  environment.CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(), response.put());
  return response;
}

}  // namespace

ComPtr<WebResourceResponse> local_response(Environment& environment, const shell::LocalPages& pages,
                                           std::string_view recovery_page, std::string_view uri) {
  auto address = url::Url::parse(uri);
  if (!address || address->scheme() != "https" || address->hostname() != kLocalHost) {
    return nullptr;
  }
  const std::string path(address->pathname());
  if (path == shell::kRecoveryPagePath)
    return page_response(environment, recovery_page, "text/html");
  const shell::LocalPage* page = pages.find(path);
  auto content =
      page != nullptr ? pages.serve(path) : base::Result<std::string, std::string>(base::Err{path});
  ComPtr<WebResourceResponse> response;
  if (!content) {
    environment.CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    return response;
  }
  return page_response(environment, *content, page->mime_type);
}

}  // namespace webview2
