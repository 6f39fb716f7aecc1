#include "shell/backend/window_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace shell {
namespace {

// A setting no backend can give is refused unless it has the value they give anyway; the
// settings the backends read are accepted either way.
TEST(WindowSupport, RefusesOnlySettingsNoBackendCanGive) {
  struct Case {
    const char* key;
    std::function<void(WindowConfig&)> change;
  };
  const std::vector<Case> refused{
      {"maximizable", [](WindowConfig& w) { w.maximizable = false; }},
      {"minimizable", [](WindowConfig& w) { w.minimizable = false; }},
      {"focused", [](WindowConfig& w) { w.focused = false; }},
      {"shadow", [](WindowConfig& w) { w.shadow = false; }},
      {"transparent", [](WindowConfig& w) { w.transparent = true; }},
      {"always_on_top", [](WindowConfig& w) { w.always_on_top = true; }},
      {"always_on_bottom", [](WindowConfig& w) { w.always_on_bottom = true; }},
      {"skip_taskbar", [](WindowConfig& w) { w.skip_taskbar = true; }},
      {"content_protected", [](WindowConfig& w) { w.content_protected = true; }},
      {"drag_drop", [](WindowConfig& w) { w.drag_drop = false; }},
      {"browser_extensions", [](WindowConfig& w) { w.browser_extensions = true; }},
      {"autofill", [](WindowConfig& w) { w.autofill = false; }},
      {"local_pages_secure_scheme", [](WindowConfig& w) { w.local_pages_secure_scheme = true; }},
      {"max_inner_size",
       [](WindowConfig& w) {
         w.max_inner_size = Size{1600, 1000};
       }},
  };
  EXPECT_FALSE(unsupported_window_setting(WindowConfig{}).has_value());
  for (const Case& c : refused) {
    SCOPED_TRACE(c.key);
    WindowConfig window;
    c.change(window);
    const auto unsupported = unsupported_window_setting(window);
    ASSERT_TRUE(unsupported.has_value());
    EXPECT_EQ(unsupported->key, c.key);
    EXPECT_EQ(unsupported->reason.rfind("not supported by the shell: ", 0), 0u);
  }
  WindowConfig honoured;
  honoured.resizable = false;
  honoured.closable = false;
  honoured.fullscreen = true;
  honoured.maximized = true;
  honoured.visible = false;
  honoured.focusable = false;
  honoured.decorations = false;
  honoured.incognito = true;
  honoured.zoom_hotkeys = true;
  honoured.javascript = false;
  honoured.centered = true;
  honoured.min_inner_size = Size{640, 480};
  EXPECT_FALSE(unsupported_window_setting(honoured).has_value());
}

}  // namespace
}  // namespace shell
