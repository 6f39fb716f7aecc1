#include "shell/backend/app_core.h"

#include <cmath>
#include <cstdio>

#include "url/url.h"

namespace shell {
namespace {

bool valid_size(const Size& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 &&
         size.height >= 1 && size.width <= 100000 && size.height <= 100000;
}

base::Result<void, std::string> check_window(const WindowConfig& window,
                                             WindowSettingSet honoured) {
  if (window.label.empty()) return base::Err{std::string("a window has an empty label")};
  const std::string name = "window " + window.label;
  if (!valid_size(window.inner_size)) return base::Err{name + " has an invalid inner size"};
  if (window.min_inner_size && !valid_size(*window.min_inner_size)) {
    return base::Err{name + " has an invalid minimum size"};
  }
  if (!url::Url::parse(window.url)) {
    return base::Err{name + " has an invalid address: " + window.url};
  }
  if (const auto unsupported = unhonoured_setting(window, honoured)) {
    return base::Err{name + ": " + unsupported->key + ": " + unsupported->reason};
  }
  return {};
}

}  // namespace

AppCore::AppCore(Context context, PermissionLayer permissions, CommandHandler handler,
                 PageLoadHook page_load, const BackendTraits& traits)
    : context_(std::move(context)),
      router_(std::move(permissions), handler, traits.local_origin),
      site_(traits.local_origin, context_.local_pages, context_.identity.product_name) {
  services_.page_load = page_load;
  services_.router = &router_;
  services_.site = &site_;
  services_.local_pages_granted = router_.grants_local_pages();
  services_.engine_reports_error_pages = traits.engine_reports_error_pages;
  // No console: this is the only trace a technician finds of what the view went through.
  services_.report = [product = context_.identity.product_name](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", product.c_str(), line.c_str());
    std::fflush(stderr);
  };
}

base::Result<std::unique_ptr<AppCore>, std::string> AppCore::make(Context context,
                                                                  PageLoadHook page_load,
                                                                  CommandHandler handler,
                                                                  const BackendTraits& traits) {
  if (context.identity.identifier.empty()) {
    return base::Err{std::string("the application identifier is empty")};
  }
  for (const WindowConfig& window : context.windows) {
    if (auto checked = check_window(window, traits.honoured_settings); !checked) {
      return base::Err{std::move(checked).error()};
    }
  }
  auto permissions = PermissionLayer::resolve(context.manifests, context.capabilities);
  if (!permissions) return base::Err{"invalid permission tables: " + permissions.error()};
  return std::unique_ptr<AppCore>(
      new AppCore(std::move(context), std::move(*permissions), handler, page_load, traits));
}

base::Result<void, std::string> AppCore::open_windows(const WindowOpener& open) {
  for (const WindowConfig& config : context_.windows) {
    if (!config.create) continue;
    auto window = open(config);
    if (!window) return base::Err{std::move(window).error()};
    windows_.push_back(std::move(*window));
    ++open_;
  }
  return {};
}

bool AppCore::window_closed() {
  if (open_ > 0) --open_;
  return open_ == 0;
}

void AppCore::close_all() {
  for (const auto& window : windows_) {
    if (window->is_open()) window->close();
  }
}

void AppCore::network_available() {
  for (const auto& window : windows_) {
    if (window->is_open()) window->lifecycle().network_available();
  }
}

}  // namespace shell
