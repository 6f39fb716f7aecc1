#pragma once

// What every backend's application shares: the fixed context and its checks, the permission
// layer's router, the local site, what the views share, the declared windows and how many
// are open, and the system's word that the network is back. A backend adds its engine and
// its event loop around it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/local_site.h"
#include "shell/backend/view_lifecycle.h"
#include "shell/backend/window_settings.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/page_load.h"
#include "shell/web_view.h"

namespace shell {

// What a backend says of itself.
struct BackendTraits {
  WindowSettingSet honoured_settings;  // the window settings it gives
  LocalOrigin local_origin;            // where its engine lets the shell answer requests
  // Its engine says of every commit whether it is the engine's error page (ViewServices).
  bool engine_reports_error_pages = false;
};

// A backend's window, as the core keeps it.
class HostedWindow : public Window {
 public:
  virtual bool is_open() const = 0;
  // Destroys the window; the application hears of it as of any other close.
  virtual void close() = 0;
  virtual ViewLifecycle& lifecycle() = 0;
};

class AppCore {
 public:
  // Checks the context (an identifier; windows with a label, sizes, an address and only
  // settings the backend honours; permission tables that resolve) and prepares what every
  // view shares. Errors are returned, never thrown or printed.
  static base::Result<std::unique_ptr<AppCore>, std::string> make(Context context,
                                                                  PageLoadHook page_load,
                                                                  CommandHandler handler,
                                                                  const BackendTraits& traits);

  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  const Context& context() const { return context_; }
  const LocalSite& site() const { return site_; }
  const ViewServices& view_services() const { return services_; }

  using WindowOpener =
      std::function<base::Result<std::unique_ptr<HostedWindow>, std::string>(const WindowConfig&)>;
  // Opens every window the context declares for creation, in order; the first that cannot
  // be opened ends the start with its error.
  base::Result<void, std::string> open_windows(const WindowOpener& open);
  // A window is gone: true when it was the last one open.
  bool window_closed();
  std::size_t open_window_count() const { return open_; }
  // Closes every window still open.
  void close_all();
  // The system says the network is back: every view waiting to try its address tries now.
  void network_available();
  // Lets go of every window, before the engine that made them goes.
  void release_windows() { windows_.clear(); }
  const std::vector<std::unique_ptr<HostedWindow>>& windows() const { return windows_; }

 private:
  AppCore(Context context, PermissionLayer permissions, CommandHandler handler,
          PageLoadHook page_load, const BackendTraits& traits);

  Context context_;
  InvocationRouter router_;
  LocalSite site_;
  ViewServices services_;
  std::vector<std::unique_ptr<HostedWindow>> windows_;
  std::size_t open_ = 0;
};

}  // namespace shell
