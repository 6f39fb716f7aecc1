#include "window_plan.h"

#include <cmath>

namespace shell::webkitgtk {
namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

WindowSettingSet honoured_window_settings() {
  using S = WindowSetting;
  return window_settings({S::min_inner_size, S::centered, S::resizable, S::closable, S::fullscreen,
                          S::maximized, S::visible, S::focusable, S::decorations, S::incognito,
                          S::zoom_hotkeys, S::javascript});
}

WindowPlan plan_window(const WindowSettings& settings) {
  WindowPlan plan;
  plan.label = settings.label();
  plan.title = settings.title();
  plan.address = settings.url();
  plan.width = logical_pixels(settings.inner_size().width);
  plan.height = logical_pixels(settings.inner_size().height);
  if (const auto& min = settings.min_inner_size()) {
    plan.min_size = std::pair{logical_pixels(min->width), logical_pixels(min->height)};
  }
  plan.resizable = settings.resizable();
  plan.decorated = settings.decorations();
  plan.deletable = settings.closable();
  plan.focusable = settings.focusable();
  plan.guard_zoom_keys = !settings.zoom_hotkeys();
  plan.centre = settings.centered();
  plan.maximize = settings.maximized();
  plan.fullscreen = settings.fullscreen();
  plan.present = settings.visible();
  plan.javascript = settings.javascript();
  plan.private_session = settings.incognito();
  return plan;
}

}  // namespace shell::webkitgtk
