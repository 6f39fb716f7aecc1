#include "window_plan.h"

#include <cmath>

namespace shell::webkitgtk {
namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

WindowSettingSet honoured_window_settings() {
  return window_settings_given_by(&GivenBy::webkitgtk);
}

WindowPlan plan_window(const WindowSettings& settings) {
  WindowPlan plan;
  plan.label = settings.label();
  plan.title = settings.title();
  plan.address = settings.url();
  plan.width = logical_pixels(settings.inner_size().width);
  plan.height = logical_pixels(settings.inner_size().height);
  if (const auto& min = settings.read<&WindowConfig::min_inner_size>()) {
    plan.min_size = std::pair{logical_pixels(min->width), logical_pixels(min->height)};
  }
  plan.resizable = settings.read<&WindowConfig::resizable>();
  plan.decorated = settings.read<&WindowConfig::decorations>();
  plan.deletable = settings.read<&WindowConfig::closable>();
  plan.focusable = settings.read<&WindowConfig::focusable>();
  plan.guard_zoom_keys = !settings.read<&WindowConfig::zoom_hotkeys>();
  plan.centre = settings.read<&WindowConfig::centered>();
  plan.maximize = settings.read<&WindowConfig::maximized>();
  plan.fullscreen = settings.read<&WindowConfig::fullscreen>();
  plan.present = settings.read<&WindowConfig::visible>();
  plan.javascript = settings.read<&WindowConfig::javascript>();
  plan.private_session = settings.read<&WindowConfig::incognito>();
  return plan;
}

}  // namespace shell::webkitgtk
