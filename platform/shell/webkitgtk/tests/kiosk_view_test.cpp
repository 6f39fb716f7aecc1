// The kiosk's rules on a real web view of the backend, on a private X server: the context
// menu as it shows on screen after a real right click (read from the popover WebKit puts
// up, not from what the shell meant to leave in it), and no token for a document that came
// past certificate errors.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "glib_handles.h"
#include "key_translator.h"
#include "loopback_page_server.h"
#include "page_relay.h"
#include "shell/app.h"
#include "web_view.h"
#include "x_session.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace shell::webkitgtk {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kPageUrl = "hublot://localhost/kiosk.html";
constexpr const char* kPermissionsUrl = "hublot://localhost/permissions.html";
constexpr const char* kTitle = "Kiosk test";
constexpr guint kRightButton = 3;

// The menu items a popover shows, in order, with WebKit's own labels; the entries of a
// section or a submenu in their place.
void append_labels(GMenuModel* model, std::vector<std::string>& labels) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    GCharPtr label;
    char* text = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &text)) {
      label.reset(text);
      labels.emplace_back(label.get());
    }
    const auto links = GObjectRef<GMenuLinkIter>::adopt(g_menu_model_iterate_item_links(model, i));
    const char* name = nullptr;
    GMenuModel* linked = nullptr;
    while (g_menu_link_iter_get_next(links.get(), &name, &linked)) {
      const auto owned = GObjectRef<GMenuModel>::adopt(linked);
      append_labels(owned.get(), labels);
    }
  }
}

// The labels of the menu on screen over `view`, or nothing when none is.
std::optional<std::vector<std::string>> menu_on_screen(GtkWidget* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    std::vector<std::string> labels;
    if (GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(child))) {
      append_labels(model, labels);
    }
    return labels;
  }
  return std::nullopt;
}

// Escape, as a person closes a menu, to the window the menu belongs to.
void press_escape(GtkWidget* view) {
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
  const ::Window window =
      gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(view)));
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  XTestFakeKeyEvent(display, escape, True, 0);
  XTestFakeKeyEvent(display, escape, False, 20);
  XFlush(display);
}

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path source_dir() {
  const char* dir = std::getenv("KORVALIS_SOURCE_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path(".");
}

// Where the context menu is asked for, in the order the page lays its targets out for.
const std::vector<std::string> kMenuTargets{"chosen", "page", "link", "field"};

// Everything the run saw, filled by the callbacks of one application run.
struct KioskRun {
  WebKitView* view = nullptr;
  std::map<std::string, std::pair<int, int>> centres;  // target -> its middle on the page
  int centre_reads = 0;
  std::size_t next_target = 0;
  std::map<std::string, std::optional<std::vector<std::string>>> menus;
  json right_clicked;  // what the page's contextmenu listener saw
  // The permission requests the view's signal carried (their types), and how the page's
  // requests ended.
  std::vector<std::string> permission_requests;
  json permission_outcomes;
  int outcome_reads = 0;
  std::optional<testing::LoopbackPageServer> https;
  std::optional<testing::LoopbackPageServer> http;
  std::string https_address, http_address;
  // Whether the document at each address got a token (its channel may invoke).
  std::map<std::string, bool> token_given;
  std::optional<std::string> failure;  // why the run stopped early
};
KioskRun* g_run = nullptr;

void end_run(std::optional<std::string> failure = std::nullopt) {
  if (failure && !g_run->failure) g_run->failure = std::move(failure);
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = g_list_model_get_n_items(toplevels); i > 0; --i) {
    const auto window =
        GObjectRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i - 1)));
    if (g_strcmp0(gtk_window_get_title(window.get()), kTitle) == 0) {
      gtk_window_destroy(window.get());
    }
  }
}

// Where the page's point (x, y) is on the screen: the window's surface on the root window,
// the window within its surface, the view within the window.
std::optional<std::pair<int, int>> on_screen(GtkWidget* view, int x, int y) {
  GtkNative* native = gtk_widget_get_native(view);
  if (native == nullptr) return std::nullopt;
  double in_native_x = 0, in_native_y = 0;
  if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(native), x, y, &in_native_x,
                                        &in_native_y)) {
    return std::nullopt;
  }
  double shadow_x = 0, shadow_y = 0;
  gtk_native_get_surface_transform(native, &shadow_x, &shadow_y);
  GdkSurface* surface = gtk_native_get_surface(native);
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0,
                        &root_x, &root_y, &child);
  return std::pair{root_x + static_cast<int>(shadow_x + in_native_x),
                   root_y + static_cast<int>(shadow_y + in_native_y)};
}

// A right click as the mouse gives it, through the X server: the pointer comes first, in two
// moves, and the button only once the toolkit has followed it. After a menu has closed,
// a press that follows a single move never reached the page (its contextmenu listener
// missed every click that came after a menu).
void move_pointer(GtkWidget* view, int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
  XTestFakeMotionEvent(display, -1, x - 5, y, 0);
  XTestFakeMotionEvent(display, -1, x, y, 50);
  XFlush(display);
}

void press_right_button(GtkWidget* view) {
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
  XTestFakeButtonEvent(display, kRightButton, True, 0);
  XTestFakeButtonEvent(display, kRightButton, False, 20);
  XFlush(display);
}

gboolean ask_next_menu(gpointer);

// The next right click waits for the menu to be gone.
gboolean once_menu_gone(gpointer) {
  if (menu_on_screen(g_run->view->widget())) return G_SOURCE_CONTINUE;
  g_timeout_add(300, ask_next_menu, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean read_menu(gpointer) {
  const std::string& target = kMenuTargets[g_run->next_target];
  GtkWidget* view = g_run->view->widget();
  g_run->menus[target] = menu_on_screen(view);
  if (g_run->menus[target]) press_escape(view);
  ++g_run->next_target;
  g_timeout_add(100, once_menu_gone, nullptr);
  return G_SOURCE_REMOVE;
}

void start_certificate_case();
void start_permissions_case();

// What the page says in its title (pages/kiosk.html), or an empty object until it has.
json page_says(WebKitView& view) {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view.widget()));
  json said = json::parse(title != nullptr ? title : "", nullptr, false);
  return said.is_object() ? said : json::object();
}

gboolean right_click(gpointer) {
  press_right_button(g_run->view->widget());
  // WebKit asks the page first (its contextmenu event), then shows the menu.
  g_timeout_add(800, read_menu, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean ask_next_menu(gpointer) {
  if (g_run->next_target == kMenuTargets.size()) {
    g_run->right_clicked = page_says(*g_run->view).value("reached", json());
    start_permissions_case();
    return G_SOURCE_REMOVE;
  }
  const std::string& target = kMenuTargets[g_run->next_target];
  const auto centre = g_run->centres.find(target);
  GtkWidget* view = g_run->view->widget();
  const auto point = centre != g_run->centres.end()
                         ? on_screen(view, centre->second.first, centre->second.second)
                         : std::nullopt;
  if (!point) {
    end_run("no place on screen for " + target);
    return G_SOURCE_REMOVE;
  }
  move_pointer(view, point->first, point->second);
  g_timeout_add(200, right_click, nullptr);
  return G_SOURCE_REMOVE;
}

// Watches the view's permission-request signal without taking part in it: the shell's
// handler alone answers.
gboolean note_permission_request(GSignalInvocationHint*, guint count, const GValue* values,
                                 gpointer) {
  if (count >= 2 && G_VALUE_HOLDS_OBJECT(&values[1])) {
    g_run->permission_requests.emplace_back(G_OBJECT_TYPE_NAME(g_value_get_object(&values[1])));
  }
  return TRUE;  // stays for the next request
}

// The page asks for the camera, the microphone, the location and notifications. This
// machine has no camera or microphone: the engine's stand-ins for them (mock capture
// devices) make those requests reach the point where permission is asked.
void start_permissions_case() {
  auto* web_view = WEBKIT_WEB_VIEW(g_run->view->widget());
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(web_view), TRUE);
  webkit_web_view_load_uri(web_view, kPermissionsUrl);
}

gboolean read_permission_outcomes(gpointer) {
  const json outcomes = page_says(*g_run->view);
  bool waiting = outcomes.empty();
  for (const auto& [name, outcome] : outcomes.items()) waiting = waiting || outcome == "asked";
  // A request still waiting after 10 s waits for someone to answer it: that is the outcome.
  if (waiting && ++g_run->outcome_reads < 100) return G_SOURCE_CONTINUE;
  g_run->permission_outcomes = outcomes;
  start_certificate_case();
  return G_SOURCE_REMOVE;
}

// The document comes over TLS with a certificate nobody vouches for (self-signed), in a
// session told to ignore such errors: as if someone had gone past the engine's refusal.
// The same page over plain http is the counterpart that does get a token.
void start_certificate_case() {
  const fs::path folder =
      fs::temp_directory_path() / ("kiosk-test-tls-" + std::to_string(getpid()));
  auto https = testing::LoopbackPageServer::start_tls(folder, "<!doctype html><title>tls</title>");
  auto http = testing::LoopbackPageServer::start_plain("<!doctype html><title>plain</title>");
  if (!https || !http) {
    end_run("a loopback server did not start: " + (https ? http.error() : https.error()));
    return;
  }
  g_run->https_address = "https://127.0.0.1:" + std::to_string(https->port()) + "/";
  g_run->http_address = "http://127.0.0.1:" + std::to_string(http->port()) + "/";
  g_run->https.emplace(std::move(*https));
  g_run->http.emplace(std::move(*http));
  auto* web_view = WEBKIT_WEB_VIEW(g_run->view->widget());
  webkit_network_session_set_tls_errors_policy(webkit_web_view_get_network_session(web_view),
                                               WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  webkit_web_view_load_uri(web_view, g_run->https_address.c_str());
}

gboolean read_centres(gpointer) {
  const json centres = page_says(*g_run->view).value("centres", json());
  if (!centres.is_object()) {
    if (++g_run->centre_reads < 50) return G_SOURCE_CONTINUE;
    end_run("the page gave no targets");
    return G_SOURCE_REMOVE;
  }
  for (const auto& [name, point] : centres.items()) {
    g_run->centres[name] = {point[0].get<int>(), point[1].get<int>()};
  }
  // The page has loaded; give the engine a moment to draw it.
  g_timeout_add(500, ask_next_menu, nullptr);
  return G_SOURCE_REMOVE;
}

void on_token_probe(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> address(static_cast<std::string*>(data));
  g_run->token_given[*address] = !testing::token_of(testing::settled_string(view, result)).empty();
  if (*address == g_run->https_address && g_run->view != nullptr) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(g_run->view->widget()), g_run->http_address.c_str());
    return;
  }
  end_run();
}

void on_page_load(WebView& web_view, const PageLoadEvent& event) {
  if (event.kind != PageLoadKind::finished) return;
  auto* view = dynamic_cast<WebKitView*>(&web_view);
  if (view == nullptr) return;
  g_run->view = view;
  const std::string address = event.url.href();
  if (address == kPageUrl && g_run->centres.empty()) {
    // The title reaches the view a little after the load has finished.
    g_timeout_add(100, read_centres, nullptr);
  } else if (address == kPermissionsUrl) {
    g_timeout_add(100, read_permission_outcomes, nullptr);
  } else if (address == g_run->https_address || address == g_run->http_address) {
    // Whether the page's requests go signed with a token: what the reply to one names.
    testing::send_through_relay(
        WEBKIT_WEB_VIEW(view->widget()),
        "#{\"id\":424201,\"command\":\"echo\",\"args\":2,\"packed\":[]}\n{}", on_token_probe,
        new std::string(address));
  }
}

gboolean on_deadline(gpointer source) {
  static_cast<MainSource*>(source)->ended();
  end_run("the run took more than 90 s");
  return G_SOURCE_REMOVE;
}

class KioskViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(240);  // a hung engine fails the test, not the CI job
    scratch_ = new testing::ScratchFolders();
    display_ = new testing::PrivateDisplay();
    ASSERT_TRUE(display_->start()) << "Xvfb did not start";
    run_ = new KioskRun();
    g_run = run_;
    const std::string page =
        read_text(source_dir() / "platform/shell/webkitgtk/tests/pages/kiosk.html");
    ASSERT_FALSE(page.empty()) << "no test page under " << source_dir();
    page_ = new std::vector<std::uint8_t>(brotli(page));
    const std::string permissions =
        read_text(source_dir() / "platform/shell/webkitgtk/tests/pages/permissions.html");
    ASSERT_FALSE(permissions.empty());
    permissions_page_ = new std::vector<std::uint8_t>(brotli(permissions));

    Context context;
    context.identity = {kTitle, "1.0.0", "org.example.kiosktest"};
    WindowConfig window;
    window.title = kTitle;
    window.url = kPageUrl;
    window.inner_size = {1024, 700};
    context.windows.push_back(window);
    context.local_pages = {{"/kiosk.html", "text/html", *page_},
                           {"/permissions.html", "text/html", *permissions_page_}};
    context.manifests.push_back({"", {{"allow-echo", {"echo"}, {}}}, {}});
    context.capabilities.push_back({"test", {"main"}, {}, true, {}, {"allow-echo"}});
    Builder builder;
    builder.on_page_load(on_page_load).invoke_handler([](Invocation&) { return false; });
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app.has_value()) << app.error();
    // The signal exists once the class does.
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    const guint permission_request = g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW);
    ASSERT_NE(permission_request, 0u);
    const guint hook = g_signal_add_emission_hook(permission_request, 0, note_permission_request,
                                                  nullptr, nullptr);
    MainSource deadline;
    deadline = MainSource(g_timeout_add_seconds(90, on_deadline, &deadline));
    auto ran = std::move(*app).run();
    g_signal_remove_emission_hook(permission_request, hook);
    ASSERT_TRUE(ran.has_value()) << ran.error().reason;
  }

  static void TearDownTestSuite() {
    alarm(0);
    g_run = nullptr;
    delete run_;
    delete page_;
    delete permissions_page_;
    delete display_;
    delete scratch_;
  }

  static inline testing::ScratchFolders* scratch_ = nullptr;
  static inline testing::PrivateDisplay* display_ = nullptr;
  static inline KioskRun* run_ = nullptr;
  static inline std::vector<std::uint8_t>* page_ = nullptr;
  static inline std::vector<std::uint8_t>* permissions_page_ = nullptr;
};

// The keys that ended the program or opened the toolkit's own windows are turned off on a
// text view WebKit keeps for itself (key_translator.h): a WebKit that keeps it elsewhere,
// or no longer has it, must be looked at again.
TEST_F(KioskViewTest, WebKitStillReadsKeysThroughATextViewOfItsOwn) {
  const auto view = GObjectRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(webkit_web_view_new()));
  EXPECT_TRUE(quiet_key_translator(view.get()));
}

TEST_F(KioskViewTest, TheRunWentThroughEveryCase) {
  EXPECT_FALSE(run_->failure.has_value()) << *run_->failure;
}

// What a right click shows, read from the screen. WebKit's own menus there are: on the page
// Back, Forward, Stop, Reload; on a link Open Link, Open Link in New Window, Download Linked
// File, Copy Link Location; in a field also Delete, Insert Emoji and the Unicode control
// characters.
TEST_F(KioskViewTest, TheContextMenuShowsOnlyEditActionsWhereThereIsTextToEdit) {
  using Labels = std::vector<std::string>;
  const std::map<std::string, std::optional<Labels>> expected{
      {"chosen", Labels{"_Copy"}},
      {"page", std::nullopt},
      {"link", std::nullopt},
      {"field", Labels{"Cu_t", "_Copy", "_Paste", "Select _All"}},
  };
  EXPECT_EQ(run_->right_clicked, json(kMenuTargets)) << "each right click reaches the page";
  for (const auto& [target, labels] : expected) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(run_->menus.contains(target)) << "never right-clicked";
    const auto& shown = run_->menus.at(target);
    EXPECT_EQ(shown.has_value(), labels.has_value())
        << (shown ? "shown: " + json(*shown).dump() : std::string("none shown"));
    if (shown && labels) {
      EXPECT_EQ(*shown, *labels);
    }
  }
}

// Each request ends at once with the engine's word for a refusal, and nothing waits for an
// answer. The camera, microphone and location requests reach the view's signal, where the
// shell denies them; WebKit 2.50 answers a notification request itself ("denied") without
// asking the view.
TEST_F(KioskViewTest, EveryPermissionRequestIsDeniedAtOnce) {
  EXPECT_EQ(run_->permission_outcomes, json({{"camera", "NotAllowedError"},
                                             {"microphone", "NotAllowedError"},
                                             {"location", "code 1"},
                                             {"notifications", "denied"}}));
  std::map<std::string, int> requests;
  for (const std::string& type : run_->permission_requests) ++requests[type];
  EXPECT_EQ(requests, (std::map<std::string, int>{{"WebKitUserMediaPermissionRequest", 2},
                                                  {"WebKitGeolocationPermissionRequest", 1}}));
}

TEST_F(KioskViewTest, ADocumentThatCamePastCertificateErrorsGetsNoToken) {
  ASSERT_TRUE(run_->token_given.contains(run_->https_address)) << "the https page never loaded";
  ASSERT_TRUE(run_->token_given.contains(run_->http_address)) << "the http page never loaded";
  EXPECT_FALSE(run_->token_given.at(run_->https_address));
  EXPECT_TRUE(run_->token_given.at(run_->http_address)) << "a network page gets a token";
}

}  // namespace
}  // namespace shell::webkitgtk
