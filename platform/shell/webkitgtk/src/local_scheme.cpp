#include "local_scheme.h"

#include <string>

#include "shell/invocation_router.h"

namespace shell::webkitgtk {

void LocalScheme::register_with(WebKitWebContext* context) {
  const std::string scheme(kLocalScheme);
  // Deliberately not registered as secure: local pages are plain-http-like documents
  // with no privileges of their own.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
}

void LocalScheme::on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<LocalScheme*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path != nullptr && *raw_path != '\0' ? raw_path : "/";
  if (path == "/") path = "/index.html";
  const LocalPage* page = self->pages_.find(path);
  auto content = self->pages_.serve(path);
  if (page == nullptr || !content) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no local page at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = content->size();
  GBytes* bytes = g_bytes_new(content->data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   page->mime_type.c_str());
  g_object_unref(stream);
}

}  // namespace shell::webkitgtk
