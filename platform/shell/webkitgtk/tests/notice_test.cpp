// The notice shown when the program cannot start: a dialog with the text and the title,
// which returns only once the person has closed it.

#include "shell/notice.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "x_session.h"

namespace shell::webkitgtk {
namespace {

struct Seen {
  std::optional<std::string> title;
  std::optional<std::string> text;
  bool closed_by_test = false;
};

GtkWindow* dialog_shown() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    g_object_unref(window);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) return window;
  }
  return nullptr;
}

// Reads the dialog back and closes it as the person would, with its window's close request.
gboolean read_and_close(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GtkWindow* dialog = dialog_shown();
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  seen->title = gtk_window_get_title(dialog);
  char* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  seen->text = text != nullptr ? text : "";
  g_free(text);
  seen->closed_by_test = true;
  gtk_window_close(dialog);
  return G_SOURCE_REMOVE;
}

TEST(Notice, ShowsItsTextUntilThePersonClosesIt) {
  testing::ScratchFolders folders;
  testing::PrivateDisplay display;
  ASSERT_TRUE(display.start()) << "Xvfb did not start";
  ASSERT_TRUE(gtk_init_check());
  Seen seen;
  const guint watcher = g_timeout_add(50, read_and_close, &seen);
  show_notice("Korvalis", "Le composant n'est pas installé sur ce poste.");
  if (!seen.closed_by_test) g_source_remove(watcher);
  EXPECT_TRUE(seen.closed_by_test) << "the notice returned without being closed";
  EXPECT_EQ(seen.title, std::optional<std::string>("Korvalis"));
  EXPECT_EQ(seen.text, std::optional<std::string>("Le composant n'est pas installé sur ce poste."));
  EXPECT_EQ(dialog_shown(), nullptr) << "the dialog is gone once closed";
}

}  // namespace
}  // namespace shell::webkitgtk
