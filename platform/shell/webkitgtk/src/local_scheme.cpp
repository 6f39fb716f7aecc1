#include "local_scheme.h"

#include <string>

#include "shell/backend/local_origin.h"
#include "shell/backend/recovery.h"

namespace shell::webkitgtk {
namespace {

void respond(WebKitURISchemeRequest* request, std::string_view content, const char* mime_type) {
  GBytes* bytes = g_bytes_new(content.data(), content.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(content.size()), mime_type);
  g_object_unref(stream);
}

}  // namespace

LocalScheme::LocalScheme(std::vector<LocalPage> pages, std::string_view product_name)
    : pages_(std::move(pages)), recovery_page_(recovery_page_html(product_name)) {}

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
  if (path == kRecoveryPagePath) {
    respond(request, self->recovery_page_, "text/html");
    return;
  }
  const LocalPage* page = self->pages_.find(path);
  auto content = self->pages_.serve(path);
  if (page == nullptr || !content) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no local page at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  respond(request, *content, page->mime_type.c_str());
}

}  // namespace shell::webkitgtk
