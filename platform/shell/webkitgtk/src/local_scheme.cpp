#include "local_scheme.h"

#include <string>

#include "glib_handles.h"

namespace shell::webkitgtk {
namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* site = static_cast<const LocalSite*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const LocalResponse response = site->serve(path != nullptr ? path : "");
  if (response.status != 200) {
    const GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no local page at %s",
                                      path != nullptr ? path : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const auto bytes = GBytesRef::adopt(g_bytes_new(response.body.data(), response.body.size()));
  const auto stream =
      GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(response.body.size()),
                                   response.mime_type.c_str());
}

}  // namespace

LocalOrigin local_origin() { return LocalOrigin{"hublot", "localhost"}; }

void serve_local_site(WebKitWebContext* context, const LocalSite& site) {
  webkit_web_context_register_uri_scheme(context, site.origin().scheme.c_str(), on_request,
                                         const_cast<LocalSite*>(&site), nullptr);
}

}  // namespace shell::webkitgtk
