// The baseline the program's start time and memory are compared with: the least a GTK 4
// window with one WebKitGTK 6.0 web view needs to open a page, at the program's window size.
// It also has the engine's own page-to-native channel at its plainest, for the channel's
// floor: a message handler with reply, "bench", in the page's world, that answers every
// message with an empty string: at once, or, for a message that begins "wait:N:", after
// holding the UI thread N microseconds (as a command's spooler calls do).
//
//   bare_webview URL
//
// Prints one line at the first finished load, on standard output:
//   load-finished monotonic_ms=<CLOCK_MONOTONIC> since_main_ms=<elapsed since main()>
// and exits with status 0 on SIGTERM, SIGINT or a window close.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <webkit/webkit.h>

typedef struct {
  GMainLoop* loop;
  GtkWindow* window;
  double main_ms;
  gboolean reported;
} Bare;

static double monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  Bare* bare = data;
  (void)view;
  if (event != WEBKIT_LOAD_FINISHED || bare->reported) return;
  bare->reported = TRUE;
  const double now = monotonic_ms();
  printf("load-finished monotonic_ms=%.3f since_main_ms=%.3f\n", now, now - bare->main_ms);
  fflush(stdout);
}

static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                               GError* error, gpointer data) {
  (void)view;
  (void)event;
  (void)data;
  fprintf(stderr, "load-failed %s: %s\n", uri, error->message);
  return FALSE;
}

static gboolean on_bench_message(WebKitUserContentManager* manager, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : NULL;
  if (text != NULL && g_str_has_prefix(text, "wait:")) g_usleep(g_ascii_strtoull(text + 5, NULL, 10));
  g_free(text);
  JSCValue* empty = jsc_value_new_string(jsc_value_get_context(value), "");
  webkit_script_message_reply_return_value(reply, empty);
  g_object_unref(empty);
  return TRUE;
}

static void on_destroy(GtkWidget* widget, gpointer data) {
  Bare* bare = data;
  (void)widget;
  bare->window = NULL;
  g_main_loop_quit(bare->loop);
}

// Kept installed until the loop ends, so that a second signal is also handled.
static gboolean on_terminate(gpointer data) {
  Bare* bare = data;
  if (bare->window != NULL) gtk_window_destroy(bare->window);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  Bare bare = {0};
  bare.main_ms = monotonic_ms();
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check()) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  bare.loop = g_main_loop_new(NULL, FALSE);
  bare.window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(bare.window, 1280, 820);
  GtkWidget* view = webkit_web_view_new();
  // The page's console on standard output, to see why a bench page stopped.
  if (g_getenv("BARE_WEBVIEW_CONSOLE") != NULL) {
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  }
  WebKitUserContentManager* content =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(on_bench_message), NULL);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &bare);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &bare);
  gtk_window_set_child(bare.window, view);
  g_signal_connect(bare.window, "destroy", G_CALLBACK(on_destroy), &bare);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_window_present(bare.window);

  const guint term = g_unix_signal_add(SIGTERM, on_terminate, &bare);
  const guint intr = g_unix_signal_add(SIGINT, on_terminate, &bare);
  g_main_loop_run(bare.loop);
  g_source_remove(term);
  g_source_remove(intr);
  g_main_loop_unref(bare.loop);
  return 0;
}
