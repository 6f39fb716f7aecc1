#include "local_origin.h"

#include <shlwapi.h>

#include "task_string.h"
#include "url/url.h"

namespace webview2 {

ComPtr<WebResourceResponse> local_response(Environment& environment, const shell::LocalPages& pages,
                                           std::string_view uri) {
  auto address = url::Url::parse(uri);
  if (!address || address->scheme() != "https" || address->hostname() != kLocalHost) {
    return nullptr;
  }
  const std::string path(address->pathname());
  const shell::LocalPage* page = pages.find(path);
  auto content =
      page != nullptr ? pages.serve(path) : base::Result<std::string, std::string>(base::Err{path});
  ComPtr<WebResourceResponse> response;
  if (!content) {
    environment.CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    return response;
  }
  // The stream holds its own copy: the runtime may read it after this returns.
  ComPtr<IStream> stream = ComPtr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(content->data()), static_cast<UINT>(content->size())));
  const std::wstring headers = L"Content-Type: " + widen(page->mime_type);
  environment.CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(), response.put());
  return response;
}

}  // namespace webview2
