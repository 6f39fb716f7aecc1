#pragma once

// The runtime as it is installed now, and every engine library loaded so far. A till runs
// for days while the runtime updates itself: each new environment looks for the runtime
// afresh, since an update may have put a new version beside the one an earlier environment
// came from, and every library loaded stays until the end, when nothing it made is left.

#include <vector>

#include "base/result.h"
#include "runtime_loader.h"
#include "shell/app.h"

namespace shell::webview2 {

// Why the program cannot start, from why no runtime can be used.
shell::StartFailure start_failure(RuntimeMissing missing);

class RuntimeDiscovery {
 public:
  RuntimeDiscovery() = default;
  RuntimeDiscovery(const RuntimeDiscovery&) = delete;
  RuntimeDiscovery& operator=(const RuntimeDiscovery&) = delete;
  ~RuntimeDiscovery() { release(); }

  // Finds the runtime installed now and loads its engine library, unless it is the one loaded
  // last (a new environment after a failure, every 30 s at worst, uses the library already
  // there). The runtime stays valid until release().
  base::Result<const Runtime*, shell::StartFailure> find();
  // The runtime found last, if any.
  const Runtime* last() const { return loaded_.empty() ? nullptr : &loaded_.back(); }
  // Lets go of every engine library, the newest first, once nothing any of them made is left.
  void release();

 private:
  std::vector<Runtime> loaded_;
};

}  // namespace shell::webview2
