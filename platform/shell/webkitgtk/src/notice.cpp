// The notice on Linux: a GTK message dialog, where a display is there.

#include "shell/notice.h"

#include <gtk/gtk.h>

#include <string>

#include "glib_handles.h"

namespace shell {
namespace {

void on_response(GtkDialog* dialog, int, gpointer loop) {
  gtk_window_destroy(GTK_WINDOW(dialog));
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

void show_notice(std::string_view title, std::string_view text) {
  if (!gtk_init_check()) return;  // no display: standard error is all there is
  const std::string message(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
  const auto loop = webkitgtk::MainLoopRef::adopt(g_main_loop_new(nullptr, FALSE));
  // Closing the window answers too (GTK_RESPONSE_DELETE_EVENT).
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), loop.get());
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(loop.get());
}

}  // namespace shell
