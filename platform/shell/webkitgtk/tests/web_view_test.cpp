// The WebKitGTK backend end to end, on a private X server: one application run opens a
// local test page whose script drives every scenario through the real channel, while the
// native side records what reached the hook and the handler and measures the window.

#include "web_view.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "channel_scripts.h"
#include "page_relay.h"
#include "shell/app.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/local_site.h"
#include "shell/backend/page_template.h"
#include "shell/backend/recovery.h"
#include "x_session.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace shell::webkitgtk {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::send_through_relay;
using testing::settled_string;
using testing::token_of;

constexpr const char* kStartUrl = "hublot://localhost/index.html";
constexpr const char* kNextUrl = "hublot://localhost/next.html";
// Pages that must get no internals object although local pages are granted here: an
// about:blank document (what the engine's error pages are) and the shell's recovery page.
constexpr const char* kBlankUrl = "about:blank";
const std::string kRecoveryUrl =
    recovery_page_address("hublot://localhost", RecoveryReason::unreachable,
                          "https://app.example/app/", std::chrono::seconds(30));
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct WindowFacts {
  int width = 0, height = 0;             // GTK's allocation of the window
  int x = -1, y = -1;                    // on the root window
  long min_width = 0, min_height = 0;    // WM_NORMAL_HINTS
  unsigned long icon_words = 0;          // _NET_WM_ICON length in CARDINALs
  long icon_width = 0, icon_height = 0;  // its first image
  int width_after_shrink = 0, height_after_shrink = 0;
};

// Everything the run observed. One instance, filled by plain-function callbacks.
struct Observed {
  std::vector<std::pair<PageLoadKind, std::string>> loads;
  bool evaluate_handed_over = false;
  std::vector<std::string> commands;    // every command the handler saw, in order
  std::vector<std::string> order;       // "order" texts in arrival order
  std::vector<std::string> echoed;      // "echo" texts the handler answered
  std::map<std::string, json> reports;  // scenario name -> outcome
  std::string address_seen_by_handler;
  WebView* main_view = nullptr;
  std::optional<WindowFacts> window;
  bool ready = false;
  bool timed_out = false;
  std::optional<std::string> run_error;  // why run() said the start failed, if it did
  bool ran = false;
  std::optional<std::string> evaluate_after_close_error;
  // For each "bytes" invocation, its "bytes" count; and, as the page saw it, the pieces
  // the native end took ahead of each "bytes" call it answered.
  std::vector<std::size_t> bytes_calls;
  std::optional<json> pieces_per_bytes_call;
  // A call left half sent through the relay, then a navigation; then the next piece of that
  // call, from the next document.
  std::optional<std::string> half_sent_reply;
  std::optional<std::string> continued_piece_reply;
  // Then two final messages from the next document: one signed by hand with the token the
  // previous document had, one sent through the relay with the current token.
  std::string previous_token;
  std::string current_reply;
  std::optional<std::string> signed_replies;
  // What the page world and the relay's world saw in those pages.
  std::map<std::string, json> probes;
  int blank_finished = 0;
  int recovery_page_finished = 0;
};
Observed* g_seen = nullptr;

GtkWindow* test_window() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    g_object_unref(window);
    if (g_strcmp0(gtk_window_get_title(window), "Shell test") == 0) return window;
  }
  return nullptr;
}

void close_everything() {
  while (GtkWindow* window = test_window()) gtk_window_destroy(window);
}

::Window xid_of(GtkWindow* window) {
  return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
}

Display* xdisplay_of(GtkWindow* window) {
  return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window)));
}

WebKitView* main_webkit_view() { return dynamic_cast<WebKitView*>(g_seen->main_view); }

// Where the user or a page would take the view next.
void load(WebKitView& view, const std::string& address) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view.widget()), address.c_str());
}

// A script, run in the relay's world, that makes a message of the page channel signed as the
// relay signs: with `document` (a token) and the document's own address.
std::string signed_frame(const std::string& header, const std::string& body_expression,
                         const std::string& document) {
  return "(function () { const body = " + body_expression + "; return '#' + JSON.stringify(" +
         "Object.assign(" + header + ", {document: '" + document +
         "', address: location.href})) + '\\n' + body; })()";
}

// The relay's piece was answered: the call stays half sent until the page goes away.
void on_half_sent(GObject* view, GAsyncResult* result, gpointer) {
  g_seen->half_sent_reply = settled_string(view, result);
  g_seen->previous_token = token_of(g_seen->half_sent_reply);
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    close_everything();
    return;
  }
  load(*webkit_view, kNextUrl);
}

// Starts a call in pieces as the page's channel would, and never finishes it.
void leave_a_call_half_sent() {
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    close_everything();
    return;
  }
  send_through_relay(WEBKIT_WEB_VIEW(webkit_view->widget()),
                     "#{\"id\":424201,\"piece\":4242,\"index\":0,\"command\":\"echo\"}\nAAAA",
                     on_half_sent);
}

void on_piece_counts(GObject* view, GAsyncResult* result, gpointer) {
  const auto counts = settled_string(view, result);
  g_seen->pieces_per_bytes_call = counts ? json::parse(*counts, nullptr, false) : json();
  leave_a_call_half_sent();
}

// What the page saw of the pieces its "bytes" calls took (pages/piece_counter.js).
void read_piece_counts() {
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    close_everything();
    return;
  }
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(webkit_view->widget()), "return JSON.stringify(window.__piecesPerBytesCall);",
      -1, nullptr, nullptr, nullptr, nullptr, on_piece_counts, nullptr);
}

// A page that must have no way to the handler: what its own world sees, then what a request
// gets that goes through its relay, signed with whatever token the view handed it.
struct Probe {
  std::string page;
  std::string next;  // where to go afterwards, or "" to end the run
};

void on_relay_probe(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
  const auto reply = settled_string(view, result);
  g_seen->probes[probe->page]["relay"] = reply ? json::parse(*reply, nullptr, false) : json();
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view != nullptr && !probe->next.empty()) {
    load(*webkit_view, probe->next);
    return;
  }
  close_everything();
}

void on_page_probe(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const auto seen = settled_string(view, result);
  g_seen->probes[probe->page]["page"] = seen ? json::parse(*seen, nullptr, false) : json();
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    delete probe;
    close_everything();
    return;
  }
  send_through_relay(WEBKIT_WEB_VIEW(webkit_view->widget()),
                     "#{\"id\":424207,\"command\":\"echo\",\"args\":16,\"packed\":[]}\n"
                     "{\"text\":\"probe\"}",
                     on_relay_probe, probe);
}

void probe_page(WebKitView& webkit_view, std::string page, std::string next);

// Probes `page` once the main frame's document is at `href`; gives up after 10 s (the probe
// then fails the test for want of a result).
struct PendingProbe {
  std::string href;
  std::string page;
  std::string next;
  int tries = 0;
};

void on_href(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingProbe> pending(static_cast<PendingProbe*>(data));
  const auto href = settled_string(view, result);
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr || ++pending->tries > 100) {
    close_everything();
    return;
  }
  if (href == pending->href) {
    probe_page(*webkit_view, pending->page, pending->next);
    return;
  }
  g_timeout_add(
      100,
      [](gpointer waiting) -> gboolean {
        WebKitView* view = main_webkit_view();
        if (view == nullptr) {
          delete static_cast<PendingProbe*>(waiting);
          close_everything();
          return G_SOURCE_REMOVE;
        }
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view->widget()),
                                                       "return location.href;", -1, nullptr,
                                                       nullptr, nullptr, nullptr, on_href, waiting);
        return G_SOURCE_REMOVE;
      },
      pending.release());
}

void probe_once_at(WebKitView& webkit_view, std::string href, std::string page, std::string next) {
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(webkit_view.widget()), "return location.href;", -1, nullptr, nullptr, nullptr,
      nullptr, on_href, new PendingProbe{std::move(href), std::move(page), std::move(next)});
}

void probe_page(WebKitView& webkit_view, std::string page, std::string next) {
  const char* body =
      "return JSON.stringify({internals: typeof window.__hublot__, electron: typeof "
      "window.electron, handler: typeof (window.webkit && window.webkit.messageHandlers && "
      "window.webkit.messageHandlers.hublot), href: location.href});";
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(webkit_view.widget()), body, -1,
                                                 nullptr, nullptr, nullptr, nullptr, on_page_probe,
                                                 new Probe{std::move(page), std::move(next)});
}

// An echo of `text` as the page channel frames it, unsigned.
std::string echo_message(int id, const std::string& text) {
  const std::string args = "{\"text\":\"" + text + "\"}";
  return "#{\"id\":" + std::to_string(id) +
         ",\"command\":\"echo\",\"args\":" + std::to_string(args.size()) + ",\"packed\":[]}\n" +
         args;
}

void on_stale_reply(GObject* view, GAsyncResult* result, gpointer) {
  const auto stale = settled_string(view, result);
  g_seen->signed_replies =
      stale ? json::array({*stale, g_seen->current_reply}).dump() : std::optional<std::string>();
  if (WebKitView* webkit_view = main_webkit_view()) {
    load(*webkit_view, kBlankUrl);
    return;
  }
  close_everything();
}

// From the relay's world of the next document, as only the relay could: a final message
// signed with the previous document's token.
void on_current_reply(GObject* view, GAsyncResult* result, gpointer) {
  g_seen->current_reply = settled_string(view, result).value_or("");
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    close_everything();
    return;
  }
  const std::string args = "{\"text\":\"stale\"}";
  const std::string body =
      std::string("return window.webkit.messageHandlers.") + kChannelHandler + ".postMessage(" +
      signed_frame(
          "{id: 1, command: 'echo', args: " + std::to_string(args.size()) + ", packed: []}",
          "'" + args + "'", g_seen->previous_token) +
      ");";
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(webkit_view->widget()),
                                                 body.c_str(), -1, nullptr, kChannelWorld, nullptr,
                                                 nullptr, on_stale_reply, nullptr);
}

void on_continued_piece(GObject* view, GAsyncResult* result, gpointer) {
  g_seen->continued_piece_reply = settled_string(view, result);
  WebKitView* webkit_view = main_webkit_view();
  if (webkit_view == nullptr) {
    close_everything();
    return;
  }
  send_through_relay(WEBKIT_WEB_VIEW(webkit_view->widget()), echo_message(424203, "current"),
                     on_current_reply);
}

// In the next document: the next piece of the call the previous one left half sent, then
// an echo through the relay, then one signed with the previous document's token.
void after_navigation(WebKitView& webkit_view) {
  send_through_relay(WEBKIT_WEB_VIEW(webkit_view.widget()),
                     "#{\"id\":424202,\"piece\":4242,\"index\":1,\"command\":\"echo\"}\nAAAA",
                     on_continued_piece);
}

gboolean measure_after_shrink(gpointer) {
  if (GtkWindow* window = test_window()) {
    g_seen->window->width_after_shrink = gtk_widget_get_width(GTK_WIDGET(window));
    g_seen->window->height_after_shrink = gtk_widget_get_height(GTK_WIDGET(window));
  }
  read_piece_counts();
  return G_SOURCE_REMOVE;
}

// Reads what the window manager would see, then asks for a size below the minimum.
gboolean measure_window(gpointer) {
  GtkWindow* window = test_window();
  if (window == nullptr) {
    close_everything();
    return G_SOURCE_REMOVE;
  }
  WindowFacts facts;
  facts.width = gtk_widget_get_width(GTK_WIDGET(window));
  facts.height = gtk_widget_get_height(GTK_WIDGET(window));
  Display* display = xdisplay_of(window);
  const ::Window xid = xid_of(window);
  ::Window child = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &facts.x, &facts.y, &child);
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, xid, &hints, &supplied) && (hints.flags & PMinSize)) {
    facts.min_width = hints.min_width;
    facts.min_height = hints.min_height;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 16,
                         False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    const auto* words = reinterpret_cast<const long*>(data);
    facts.icon_words = count;
    if (count >= 2) {
      facts.icon_width = words[0];
      facts.icon_height = words[1];
    }
    XFree(data);
  }
  g_seen->window = facts;
  XResizeWindow(display, xid, 800, 600);
  XFlush(display);
  g_timeout_add(1500, measure_after_shrink, nullptr);
  return G_SOURCE_REMOVE;
}

std::string test_page(const char* name);

void on_page_load(WebView& web_view, const PageLoadEvent& event) {
  g_seen->loads.emplace_back(event.kind, event.url.href());
  g_seen->main_view = &web_view;
  if (event.kind == PageLoadKind::finished && event.url.href() == kStartUrl) {
    g_seen->evaluate_handed_over =
        web_view.evaluate_script(test_page("piece_counter.js")).has_value() &&
        web_view.evaluate_script("window.__runScenarios && window.__runScenarios()").has_value();
  }
  if (event.kind == PageLoadKind::finished) {
    WebKitView* webkit_view = main_webkit_view();
    if (webkit_view != nullptr && event.url.href() == kBlankUrl && ++g_seen->blank_finished == 1) {
      probe_once_at(*webkit_view, kBlankUrl, "about:blank", kRecoveryUrl);
      return;
    }
    if (webkit_view != nullptr && event.url.href() == kRecoveryUrl &&
        ++g_seen->recovery_page_finished == 1) {
      probe_once_at(*webkit_view, kRecoveryUrl, "recovery page", "");
      return;
    }
  }
  if (event.kind == PageLoadKind::finished && event.url.href() == kNextUrl) {
    if (WebKitView* webkit_view = main_webkit_view()) {
      after_navigation(*webkit_view);
      return;
    }
    close_everything();
  }
}

std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// Everything a command could read of the keys the packing scenarios use, as one value: two
// ways of sending the same arguments must give the same.
json readings(const InvokeArguments& args, const std::string& command) {
  json out = json::object();
  for (const char* key : {"bytes", "a", "printerName"}) {
    const auto bytes = args.bytes(command, key);
    out[std::string(key) + " as bytes"] =
        bytes ? json{{"count", bytes->size()}, {"fnv", fnv1a(*bytes)}} : json(bytes.error());
    const auto text = args.string(command, key);
    out[std::string(key) + " as string"] = text ? *text : "error: " + text.error();
  }
  return out;
}

bool on_invoke(Invocation& invocation) {
  const std::string command(invocation.command());
  g_seen->commands.push_back(command);
  const auto text = [&] { return invocation.arguments().string(command, "text"); };
  if (command == "report") {
    auto name = invocation.arguments().string(command, "name");
    auto value = invocation.arguments().string(command, "value");
    if (name && value) g_seen->reports[*name] = json::parse(*value, nullptr, false);
    invocation.resolve(JsonText::boolean(true));
  } else if (command == "echo") {
    // The first page's echo: the next page echoes again later.
    if (g_seen->echoed.empty()) {
      auto address = invocation.calling_window().web_view.current_url();
      g_seen->address_seen_by_handler = address ? *address : "error: " + address.error();
    }
    auto value = text();
    if (value) {
      g_seen->echoed.push_back(*value);
      invocation.resolve(JsonText::string(*value));
    } else {
      invocation.reject(value.error());
    }
  } else if (command == "bytes") {
    const auto bytes = invocation.arguments().bytes(command, "bytes");
    g_seen->bytes_calls.push_back(bytes ? bytes->size() : 0);
    invocation.resolve(*JsonText::parse(readings(invocation.arguments(), command).dump()));
  } else if (command == "object") {
    invocation.resolve(*JsonText::parse(R"({"n":1,"list":[1,"two",null],"nested":{"ok":true}})"));
  } else if (command == "fail") {
    invocation.reject("Impossible d'imprimer « X »");
  } else if (command == "order") {
    auto value = text();
    g_seen->order.push_back(value ? *value : "?");
    invocation.resolve(value ? JsonText::string(*value) : JsonText::null());
  } else if (command == "done") {
    invocation.resolve(JsonText::null());
    g_timeout_add(300, measure_window, nullptr);
  } else if (command == "secret" || command == "from_iframe") {
    invocation.resolve(JsonText::string("reached"));
  } else {
    return false;
  }
  return true;
}

gboolean on_timeout(gpointer) {
  g_seen->timed_out = true;
  close_everything();
  return G_SOURCE_REMOVE;
}

void on_run_event(RunEvent event) {
  if (event == RunEvent::ready) {
    g_seen->ready = true;
    g_timeout_add_seconds(90, on_timeout, nullptr);
  }
}

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// A file of tests/pages, where the shell test's pages and scripts live.
std::string test_page(const char* name) {
  const char* root = std::getenv("KORVALIS_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root != nullptr ? root : ".") /
                       "platform/shell/webkitgtk/tests/pages" / name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty())
      << name << " is missing (KORVALIS_SOURCE_DIR: run through ctest)";
  return text.str();
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

Context minimal_context(std::string url) {
  Context context;
  context.identity = {"Shell test", "1.0.0", "org.example.shelltest"};
  WindowConfig window;
  window.title = "Shell test";
  window.url = std::move(url);
  context.windows.push_back(window);
  context.manifests.push_back({"", {{"allow-echo", {"echo"}, {}}}, {}});
  context.capabilities.push_back({"test", {"main"}, {}, true, {}, {"allow-echo"}});
  return context;
}

// What cannot be built is said at build time, as a value: nothing is shown, nothing ends.
TEST(BuildTest, BuildErrorsAreValues) {
  Context unknown_permission = minimal_context(kStartUrl);
  unknown_permission.capabilities[0].permissions.push_back("allow-nothing");
  auto refused = Builder().build(std::move(unknown_permission));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().rfind("invalid permission tables: ", 0), 0u) << refused.error();

  Context no_identifier = minimal_context(kStartUrl);
  no_identifier.identity.identifier.clear();
  EXPECT_FALSE(Builder().build(std::move(no_identifier)).has_value());

  auto no_address = Builder().build(minimal_context("not an address"));
  ASSERT_FALSE(no_address.has_value());
  EXPECT_EQ(no_address.error(), "window main has an invalid address: not an address");
}

class WebKitShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A hung engine must fail the test, not the CI job: the process dies on this alarm.
    alarm(240);
    scratch_ = new testing::ScratchFolders();
    display_ = new testing::PrivateDisplay();
    ASSERT_TRUE(display_->start(kScreenWidth, kScreenHeight)) << "Xvfb did not start";

    seen_ = new Observed();
    g_seen = seen_;
    const std::string probe = test_page("frame_probe.js");
    const auto index =
        fill_template(test_page("channel.html"),
                      {{"FRAME_PROBE", TemplateValue::html_text(percent_encode(probe))}});
    const auto frame =
        fill_template(test_page("frame.html"), {{"FRAME_PROBE", TemplateValue::script(probe)}});
    ASSERT_TRUE(index) << index.error();
    ASSERT_TRUE(frame) << frame.error();
    index_ = new std::vector<std::uint8_t>(brotli(*index));
    next_ = new std::vector<std::uint8_t>(brotli("<!doctype html><title>next</title>"));
    frame_ = new std::vector<std::uint8_t>(brotli(*frame));
    icon_ = new std::vector<std::uint8_t>(32 * 32 * 4, 0xFF);

    Context context;
    context.identity = {"Shell test", "1.0.0", "org.example.shelltest"};
    WindowConfig window;
    window.label = "main";
    window.title = "Shell test";
    window.url = kStartUrl;
    window.inner_size = {1280, 820};
    window.min_inner_size = Size{1024, 700};
    window.centered = true;
    context.windows.push_back(window);
    context.local_pages = {{"/index.html", "text/html", *index_},
                           {"/frame.html", "text/html", *frame_},
                           {"/next.html", "text/html", *next_}};
    context.default_icon = {32, 32, *icon_};
    std::vector<Permission> permissions;
    for (const char* command : {"report", "echo", "object", "fail", "order", "done", "ghost",
                                "secret", "from_iframe", "bytes"}) {
      permissions.push_back({std::string("allow-") + command, {command}, {}});
    }
    context.manifests.push_back({"", permissions, {}});
    // Everything is granted to the local test page except "secret".
    context.capabilities.push_back(
        {"test",
         {"main"},
         {},
         true,
         {"https://unused.example/*"},
         {"allow-report", "allow-echo", "allow-object", "allow-fail", "allow-order", "allow-done",
          "allow-ghost", "allow-from_iframe", "allow-bytes"}});

    Builder builder;
    builder.on_page_load(on_page_load).invoke_handler(on_invoke);
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app.has_value()) << app.error();
    auto ran = std::move(*app).run(on_run_event);
    seen_->ran = true;
    if (!ran) seen_->run_error = ran.error().reason;
    if (seen_->main_view != nullptr) {
      auto late = seen_->main_view->evaluate_script("1");
      if (!late) seen_->evaluate_after_close_error = late.error();
    }
    // The application (and with it the web view) ends here.
  }

  static void TearDownTestSuite() {
    alarm(0);
    g_seen = nullptr;
    delete display_;
    delete scratch_;
    delete seen_;
    delete index_;
    delete frame_;
    delete next_;
    delete icon_;
  }

  static const json& report(const std::string& name) {
    static const json missing = json::object({{"missing", true}});
    const auto found = seen_->reports.find(name);
    return found != seen_->reports.end() ? found->second : missing;
  }

  static inline testing::ScratchFolders* scratch_ = nullptr;
  static inline testing::PrivateDisplay* display_ = nullptr;
  static inline Observed* seen_ = nullptr;
  static inline std::vector<std::uint8_t>* index_ = nullptr;
  static inline std::vector<std::uint8_t>* frame_ = nullptr;
  static inline std::vector<std::uint8_t>* next_ = nullptr;
  static inline std::vector<std::uint8_t>* icon_ = nullptr;
};

TEST_F(WebKitShellTest, RunsToCompletionAndEndsWithStatusZeroWhenTheWindowCloses) {
  EXPECT_TRUE(seen_->ready);
  EXPECT_FALSE(seen_->timed_out) << "the page never finished its scenarios";
  EXPECT_TRUE(seen_->ran);
  EXPECT_FALSE(seen_->run_error.has_value()) << *seen_->run_error;
  ASSERT_TRUE(seen_->evaluate_after_close_error.has_value())
      << "a closed web view must refuse scripts";
}

TEST_F(WebKitShellTest, PageLoadHookHearsStartedThenFinishedWithTheAddress) {
  // The start page, then the page the run navigates to at its end.
  const std::vector<std::pair<PageLoadKind, std::string>> expected{
      {PageLoadKind::started, kStartUrl},
      {PageLoadKind::finished, kStartUrl},
      {PageLoadKind::started, kNextUrl},
      {PageLoadKind::finished, kNextUrl}};
  ASSERT_GE(seen_->loads.size(), expected.size());
  EXPECT_EQ(std::vector(seen_->loads.begin(), seen_->loads.begin() + 4), expected)
      << "iframes are not page loads of the web view";
  EXPECT_TRUE(seen_->evaluate_handed_over);
}

TEST_F(WebKitShellTest, InvokeResolvesWithJsonAndRejectsWithThePlainString) {
  EXPECT_EQ(report("echo"), json({{"resolved", "é \"quoted\" \\ « fin »"}}));
  EXPECT_EQ(report("object"),
            json::parse(R"({"resolved":{"n":1,"list":[1,"two",null],"nested":{"ok":true}}})"));
  EXPECT_EQ(report("fail"), json({{"rejected", "Impossible d'imprimer « X »"}}));
  EXPECT_EQ(seen_->address_seen_by_handler, kStartUrl);
}

TEST_F(WebKitShellTest, RefusedAndUnknownCommandsAreRejectedByTheShellWithAString) {
  ASSERT_TRUE(report("secret").contains("rejected")) << report("secret");
  EXPECT_TRUE(report("secret")["rejected"].is_string());
  EXPECT_NE(report("secret")["rejected"].get<std::string>().find("secret"), std::string::npos);
  EXPECT_EQ(report("ghost"), json({{"rejected", "Command ghost not found"}}));
  for (const std::string& command : seen_->commands) {
    EXPECT_NE(command, "secret") << "a refused command reached the handler";
  }
}

TEST_F(WebKitShellTest, ArgumentsThatAreNotJsonSettleWithARejection) {
  for (const char* name :
       {"function_arg", "symbol_arg", "bigint_arg", "cyclic_arg", "top_function"}) {
    SCOPED_TRACE(name);
    const json& outcome = report(name);
    ASSERT_TRUE(outcome.contains("rejected")) << outcome;
    EXPECT_TRUE(outcome["rejected"].is_string());
  }
  const json& malformed = report("malformed");
  ASSERT_TRUE(malformed.contains("resolved")) << malformed;
  EXPECT_EQ(malformed["resolved"]["ok"], false);
  EXPECT_NE(
      malformed["resolved"]["error"].get<std::string>().find("malformed invocation arguments"),
      std::string::npos)
      << malformed;
  // The message signed with the token of a document that is gone is refused; the one signed
  // with the current document's token is heard.
  ASSERT_TRUE(seen_->signed_replies.has_value());
  const json signed_replies = json::parse(*seen_->signed_replies, nullptr, false);
  ASSERT_TRUE(signed_replies.is_array() && signed_replies.size() == 2) << *seen_->signed_replies;
  EXPECT_EQ(json::parse(signed_replies[0].get<std::string>())["reply"]["ok"], false);
  EXPECT_EQ(json::parse(signed_replies[1].get<std::string>())["reply"],
            json({{"ok", true}, {"value", "current"}}));
  // Of all the echo attempts only the well-formed one reached the handler.
  EXPECT_EQ(std::count(seen_->echoed.begin(), seen_->echoed.end(), "current"), 1);
  EXPECT_EQ(std::count(seen_->echoed.begin(), seen_->echoed.end(), "stale"), 0)
      << "the handler ran for the replaced document";
}

// A reply the page world cannot read still settles its call, with a sentence that names the
// command; a readable one settles it as the native end would have; text that is no reply at
// all leaves the call to its real reply.
TEST_F(WebKitShellTest, EveryReplySettlesItsCallAndUnreadableOnesRejectWithASentence) {
  const json& forged = report("forged_replies");
  ASSERT_TRUE(forged.is_object()) << forged;
  const json malformed = {{"rejected", "The reply of echo is malformed"}};
  const std::map<std::string, json> expected{
      {"not_json", {{"resolved", "forged"}}}, {"not_an_object", malformed},
      {"neither_ok_nor_error", malformed},    {"an_error", {{"rejected", "made up"}}},
      {"a_value", {{"resolved", "made up"}}},
  };
  EXPECT_EQ(forged.size(), expected.size());
  for (const auto& [name, outcome] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(forged[name], outcome);
  }
}

TEST_F(WebKitShellTest, ConcurrentInvocationsAreHandledInArrivalOrder) {
  EXPECT_EQ(seen_->order, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(report("order"), json({{"resolved", {"1", "2", "3", "4", "5"}}}));
}

TEST_F(WebKitShellTest, IframesCannotReachTheChannel) {
  const json& frames = report("frames");
  ASSERT_TRUE(frames.is_array()) << frames;
  ASSERT_EQ(frames.size(), 2u) << "both frames must have run their attempts: " << frames;
  for (const json& frame : frames) {
    SCOPED_TRACE(frame.dump());
    EXPECT_EQ(frame["shim"], "undefined");
    EXPECT_NE(frame["handler"], "object");
    EXPECT_EQ(frame["replied"], false);
  }
  for (const std::string& command : seen_->commands) EXPECT_NE(command, "from_iframe");
}

// Long byte arrays of the top-level object travel packed beside the JSON text; nothing a
// command reads may differ from what the same arguments give as plain JSON text.
TEST_F(WebKitShellTest, PackedArgumentsReadExactlyAsTheirJsonText) {
  const json& packing = report("packing");
  ASSERT_TRUE(packing.is_object()) << packing;
  // Which members the shim packs: long top-level arrays of integers 0..255 only.
  // All 71 members qualify; only the first 64 are packed, the others stay in the text.
  const json& many = packing["many_members"];
  ASSERT_TRUE(many["packed"].is_array()) << many;
  EXPECT_EQ(many["packed"].size(), 3u * 64u);
  EXPECT_EQ(many["packed"][0], "k0");
  EXPECT_EQ(many["packed"][3 * 63], "k63");
  EXPECT_EQ(many["shim"], many["plain"]);
  EXPECT_EQ(many["shim"]["resolved"]["bytes as bytes"]["count"], 1024);
  const std::map<std::string, json> expected_packed{
      {"below_threshold", json::array()},
      {"at_threshold", {"bytes", 1024, 1368}},
      {"above_threshold", {"bytes", 5000, 6668}},
      {"ticket_2mib", {"bytes", 2097152, 2796204}},
      {"negative_zero", {"bytes", 1024, 1368}},
      {"one_fraction", json::array()},
      {"one_string", json::array()},
      {"one_256", json::array()},
      {"one_negative", json::array()},
      {"one_nan", json::array()},
      {"one_infinity", json::array()},
      {"one_null", json::array()},
      {"one_boolean", json::array()},
      {"hole", json::array()},
      {"number_objects", json::array()},
      {"array_of_arrays", json::array()},
      {"nested_member", json::array()},
      {"top_level_array", json::array()},
      {"typed_array", json::array()},
      {"string_member", {"printerName", 1024, 1368}},
      {"two_members", {"a", 1500, 2000, "bytes", 1100, 1468}},
      {"to_json", {"bytes", 1024, 1368}},
      {"getter", {"bytes", 1024, 1368}},
      {"escaped_name", {"by\"tes\u00e9", 1024, 1368, "bytes", 1024, 1368}},
  };
  EXPECT_EQ(packing.size(), expected_packed.size() + 1);
  for (const auto& [name, packed] : expected_packed) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(packing.contains(name));
    const json& outcome = packing[name];
    EXPECT_EQ(outcome["packed"], packed);
    ASSERT_TRUE(outcome["shim"].contains("resolved")) << outcome["shim"];
    EXPECT_EQ(outcome["shim"], outcome["plain"]);
  }
  // And the readings are the right ones, not merely equal.
  std::vector<std::uint8_t> ramp(1024);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(packing["at_threshold"]["shim"]["resolved"]["bytes as bytes"],
            json({{"count", 1024}, {"fnv", fnv1a(ramp)}}));
  EXPECT_EQ(packing["ticket_2mib"]["shim"]["resolved"]["bytes as bytes"]["count"], 2097152);
  const json& fraction = packing["one_fraction"]["shim"]["resolved"]["bytes as bytes"];
  ASSERT_TRUE(fraction.is_string()) << fraction;
  EXPECT_NE(fraction.get<std::string>().find("element 1023 "), std::string::npos) << fraction;
  const json& as_string = packing["at_threshold"]["shim"]["resolved"]["bytes as string"];
  EXPECT_NE(as_string.get<std::string>().find("found an array"), std::string::npos) << as_string;
}

// A ticket's packed text goes ahead in pieces; the readings above show it arrives whole.
TEST_F(WebKitShellTest, LongPackedTextsArriveInPiecesAndShortOnesInOneMessage) {
  constexpr std::size_t kTicket = 2097152;
  constexpr std::uint64_t kTicketPieces = (2796204 + kPieceSize - 1) / kPieceSize;
  static_assert(kTicketPieces > 1, "a ticket must still go in pieces");
  ASSERT_TRUE(seen_->pieces_per_bytes_call.has_value());
  const json& pieces_per_call = *seen_->pieces_per_bytes_call;
  ASSERT_TRUE(pieces_per_call.is_array()) << pieces_per_call;
  ASSERT_EQ(pieces_per_call.size(), seen_->bytes_calls.size()) << pieces_per_call;
  int ticket_calls = 0;
  for (std::size_t call = 0; call < seen_->bytes_calls.size(); ++call) {
    const std::size_t count = seen_->bytes_calls[call];
    const std::uint64_t pieces = pieces_per_call[call].get<std::uint64_t>();
    SCOPED_TRACE(count);
    if (count == kTicket) {
      // Once through the shim (in pieces), once as plain JSON text (nothing to piece).
      EXPECT_EQ(pieces, ticket_calls++ == 0 ? kTicketPieces : 0u);
    } else {
      EXPECT_EQ(pieces, 0u);
    }
  }
  EXPECT_EQ(ticket_calls, 2);
}

TEST_F(WebKitShellTest, HalfSentCallsAreDroppedWhenThePageNavigates) {
  ASSERT_TRUE(seen_->half_sent_reply.has_value());
  const json piece_reply = json::parse(*seen_->half_sent_reply, nullptr, false);
  EXPECT_EQ(piece_reply["hublot"]["id"], 424201) << piece_reply;
  EXPECT_EQ(piece_reply["reply"], json({{"ok", true}, {"value", nullptr}})) << piece_reply;
  EXPECT_FALSE(seen_->previous_token.empty()) << piece_reply;
  // The call's next piece, from the next document, finds no call to continue.
  ASSERT_TRUE(seen_->continued_piece_reply.has_value());
  const json continued = json::parse(*seen_->continued_piece_reply, nullptr, false);
  EXPECT_EQ(continued["hublot"]["id"], 424202) << continued;
  EXPECT_EQ(continued["reply"]["ok"], false) << continued;
  EXPECT_NE(continued["reply"].value("error", "").find("belongs to no call in progress"),
            std::string::npos)
      << continued;
}

// Documents that are not pages of the network get no internals object, no bridge and no
// token, even where local pages are granted: an about:blank document (the engine's error
// pages are such documents, standing in for the failed address) and the shell's recovery
// page.
TEST_F(WebKitShellTest, BlankAndRecoveryPagesHaveNoWayToTheHandler) {
  for (const char* page : {"about:blank", "recovery page"}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(seen_->probes.contains(page));
    const json& probe = seen_->probes[page];
    EXPECT_EQ(probe["page"]["internals"], "undefined") << probe;
    EXPECT_EQ(probe["page"]["electron"], "undefined");
    EXPECT_EQ(probe["page"]["handler"], "undefined");
    ASSERT_TRUE(probe["relay"].is_object()) << probe;
    const json& reply = probe["relay"]["reply"];
    ASSERT_TRUE(reply.is_object()) << probe;
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_EQ(reply["error"].get<std::string>().rfind(R"(command "echo" is not allowed)", 0), 0u)
        << reply;
  }
  EXPECT_EQ(seen_->probes["about:blank"]["page"]["href"].dump(), "\"about:blank\"");
  EXPECT_EQ(seen_->probes["recovery page"]["page"]["href"].dump(), json(kRecoveryUrl).dump());
  EXPECT_EQ(std::count(seen_->echoed.begin(), seen_->echoed.end(), "probe"), 0);
}

TEST(LoadFailures, NetworkFailuresAreToldFromRefusalsAndCancellations) {
  struct Case {
    GQuark domain;
    int code;
    bool certificate_refused;
    LoadFailure expected;
  };
  const std::vector<Case> cases{
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false, LoadFailure::network},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, false, LoadFailure::network},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, false, LoadFailure::network},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, false, LoadFailure::network},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, false, LoadFailure::network},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, false, LoadFailure::network},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false, LoadFailure::certificate},
      {G_TLS_ERROR, G_TLS_ERROR_MISC, true, LoadFailure::certificate},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true, LoadFailure::certificate},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, false, LoadFailure::cancelled},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, LoadFailure::cancelled},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false,
       LoadFailure::handed_off},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, false, LoadFailure::network},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false, LoadFailure::other},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, false, LoadFailure::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(classify_load_failure(error, c.certificate_refused), c.expected);
    g_error_free(error);
  }
  EXPECT_EQ(classify_load_failure(nullptr, false), LoadFailure::other);
}

TEST_F(WebKitShellTest, WindowHasItsSizeMinimumPositionAndIcon) {
  EXPECT_EQ(report("inner"), json({{"width", 1280}, {"height", 820}}));
  ASSERT_TRUE(seen_->window.has_value());
  const WindowFacts& facts = *seen_->window;
  EXPECT_EQ(facts.width, 1280);
  EXPECT_EQ(facts.height, 820);
  EXPECT_EQ(facts.x, (kScreenWidth - 1280) / 2);
  EXPECT_EQ(facts.y, (kScreenHeight - 820) / 2);
  EXPECT_EQ(facts.min_width, 1024);
  EXPECT_EQ(facts.min_height, 700);
  EXPECT_EQ(facts.icon_width, 32);
  EXPECT_EQ(facts.icon_height, 32);
  EXPECT_GE(facts.icon_words, 2u + 32u * 32u);
  EXPECT_GE(facts.width_after_shrink, 1024);
  EXPECT_GE(facts.height_after_shrink, 700);
}

}  // namespace
}  // namespace shell::webkitgtk
