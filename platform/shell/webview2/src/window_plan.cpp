#include "window_plan.h"

#include "task_string.h"

namespace shell::webview2 {

shell::WindowSettingSet honoured_window_settings() {
  return shell::window_settings_given_by(&shell::GivenBy::webview2);
}

WindowPlan plan_window(const shell::WindowSettings& settings) {
  using W = shell::WindowConfig;
  WindowPlan plan;
  plan.label = settings.label();
  plan.title = widen(settings.title());
  plan.address = settings.url();
  plan.inner_size = settings.inner_size();
  plan.min_inner_size = settings.read<&W::min_inner_size>();
  plan.fullscreen = settings.read<&W::fullscreen>();
  const bool framed = settings.read<&W::decorations>() && !plan.fullscreen;
  plan.style = framed ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!settings.read<&W::resizable>())
    plan.style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  plan.style |= WS_CLIPCHILDREN;
  const bool focusable = settings.read<&W::focusable>();
  // A window that never takes the focus is never activated, by a click or by the system.
  plan.extended_style = WS_EX_APPWINDOW | (focusable ? 0 : WS_EX_NOACTIVATE);
  plan.centre = settings.read<&W::centered>();
  plan.closable = settings.read<&W::closable>();
  const bool maximized = settings.read<&W::maximized>();
  if (settings.read<&W::visible>()) {
    plan.show_command = maximized   ? SW_SHOWMAXIMIZED
                        : focusable ? SW_SHOWNORMAL
                                    : SW_SHOWNOACTIVATE;
  }
  plan.javascript = settings.read<&W::javascript>();
  plan.zoom_control = settings.read<&W::zoom_hotkeys>();
  return plan;
}

}  // namespace shell::webview2
