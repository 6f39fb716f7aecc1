#include "window_plan.h"

#include "task_string.h"

namespace webview2 {

shell::WindowSettingSet honoured_window_settings() {
  using S = shell::WindowSetting;
  return shell::window_settings({S::min_inner_size, S::centered, S::resizable, S::closable,
                                 S::fullscreen, S::maximized, S::visible, S::focusable,
                                 S::decorations, S::zoom_hotkeys, S::javascript});
}

WindowPlan plan_window(const shell::WindowSettings& settings) {
  WindowPlan plan;
  plan.label = settings.label();
  plan.title = widen(settings.title());
  plan.address = settings.url();
  plan.inner_size = settings.inner_size();
  plan.min_inner_size = settings.min_inner_size();
  plan.fullscreen = settings.fullscreen();
  const bool framed = settings.decorations() && !plan.fullscreen;
  plan.style = framed ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!settings.resizable()) plan.style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  plan.style |= WS_CLIPCHILDREN;
  const bool focusable = settings.focusable();
  // A window that never takes the focus is never activated, by a click or by the system.
  plan.extended_style = WS_EX_APPWINDOW | (focusable ? 0 : WS_EX_NOACTIVATE);
  plan.centre = settings.centered();
  plan.closable = settings.closable();
  const bool maximized = settings.maximized();
  if (settings.visible()) {
    plan.show_command = maximized   ? SW_SHOWMAXIMIZED
                        : focusable ? SW_SHOWNORMAL
                                    : SW_SHOWNOACTIVATE;
  }
  plan.javascript = settings.javascript();
  plan.zoom_control = settings.zoom_hotkeys();
  return plan;
}

}  // namespace webview2
