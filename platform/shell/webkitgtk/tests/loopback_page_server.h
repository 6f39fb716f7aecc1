#pragma once

// A web server on 127.0.0.1 that answers every request with one page, over plain http or
// over TLS with a certificate it makes for itself (self-signed, so no one vouches for it).
// Each connection is served on a thread of the service's own: the test's main loop, which
// the web view needs, never waits for a client.

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/result.h"
#include "glib_handles.h"

namespace shell::webkitgtk::testing {

class LoopbackPageServer {
 public:
  static base::Result<LoopbackPageServer, std::string> start_plain(std::string page) {
    return start(std::move(page), {});
  }

  // The certificate and its key are made with openssl in `folder`, which is removed with
  // the server.
  static base::Result<LoopbackPageServer, std::string> start_tls(
      const std::filesystem::path& folder, std::string page) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string certificate = (folder / "server.crt").string();
    const std::string key = (folder / "server.key").string();
    const char* argv[] = {"openssl",  "req",
                          "-x509",    "-newkey",
                          "rsa:2048", "-nodes",
                          "-keyout",  key.c_str(),
                          "-out",     certificate.c_str(),
                          "-days",    "1",
                          "-subj",    "/CN=127.0.0.1",
                          "-addext",  "subjectAltName=IP:127.0.0.1",
                          nullptr};
    GErrorPtr error;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, error.out()) ||
        !g_spawn_check_wait_status(status, error.out())) {
      return base::Err{std::string("openssl made no certificate: ") + error.message()};
    }
    auto tls = GObjectRef<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), error.out()));
    if (!tls) return base::Err{std::string("the certificate cannot be read: ") + error.message()};
    auto server = start(std::move(page), std::move(tls));
    if (server) server->folder_ = folder;
    return server;
  }

  LoopbackPageServer(LoopbackPageServer&& other) noexcept
      : service_(std::move(other.service_)),
        port_(other.port_),
        folder_(std::exchange(other.folder_, {})) {}
  LoopbackPageServer& operator=(LoopbackPageServer&&) = delete;
  LoopbackPageServer(const LoopbackPageServer&) = delete;
  ~LoopbackPageServer() {
    if (service_) {
      g_socket_service_stop(service_.get());
      g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  guint16 port() const { return port_; }

 private:
  // What every connection's thread reads: set before the service starts, never changed.
  struct Shared {
    std::string page;
    GObjectRef<GTlsCertificate> certificate;  // none: plain http
  };

  LoopbackPageServer(GObjectRef<GSocketService> service, guint16 port)
      : service_(std::move(service)), port_(port) {}

  static base::Result<LoopbackPageServer, std::string> start(
      std::string page, GObjectRef<GTlsCertificate> certificate) {
    auto service = GObjectRef<GSocketService>::adopt(g_threaded_socket_service_new(4));
    // The service owns what its threads read: each running connection holds a reference to
    // the service, so it goes only once the last of them is over.
    auto* shared = new Shared{std::move(page), std::move(certificate)};
    g_object_set_data_full(G_OBJECT(service.get()), "served", shared,
                           [](gpointer served) { delete static_cast<Shared*>(served); });
    const auto loopback =
        GObjectRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    const auto address =
        GObjectRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* effective = nullptr;
    GErrorPtr error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                       &effective, error.out())) {
      return base::Err{std::string("no loopback port: ") + error.message()};
    }
    const auto bound = GObjectRef<GSocketAddress>::adopt(effective);
    const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    g_signal_connect(service.get(), "run", G_CALLBACK(serve), shared);
    g_socket_service_start(service.get());
    return LoopbackPageServer(std::move(service), port);
  }

  // On the service's thread: one request read to its blank line, one answer, then the end.
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                        gpointer data) {
    const auto* shared = static_cast<const Shared*>(data);
    GIOStream* stream = G_IO_STREAM(connection);
    GObjectRef<GIOStream> tls;
    GErrorPtr error;
    if (shared->certificate) {
      tls = GObjectRef<GIOStream>::adopt(
          g_tls_server_connection_new(stream, shared->certificate.get(), error.out()));
      if (!tls || !g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), nullptr, error.out())) {
        return TRUE;
      }
      stream = tls.get();
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 16)) {
      const gssize got = g_input_stream_read(g_io_stream_get_input_stream(stream), buffer,
                                             sizeof buffer, nullptr, nullptr);
      if (got <= 0) return TRUE;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
        std::to_string(shared->page.size()) + "\r\nConnection: close\r\n\r\n" + shared->page;
    gsize written = 0;
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(),
                              &written, nullptr, nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
    return TRUE;
  }

  GObjectRef<GSocketService> service_;
  guint16 port_ = 0;
  std::filesystem::path folder_;
};

}  // namespace shell::webkitgtk::testing
