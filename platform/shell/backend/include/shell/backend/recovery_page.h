#pragma once

// The shell's recovery page, one of its own pages at its local origin: it shows the product
// name, why the page is missing, the address tried and a countdown to the next attempt, and
// offers to try at once. It is granted nothing and gets no internals object. The page is
// the same for every failure; what it shows comes from its query.

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

enum class RecoveryReason {
  unreachable,  // the address cannot be reached
  crashed,      // the web content ended abnormally several times in a row
};

// The recovery page's address at `local_origin` ("hublot://localhost") for `address`, to be
// tried again in `retry_in`.
std::string recovery_page_address(std::string_view local_origin, RecoveryReason reason,
                                  std::string_view address, std::chrono::seconds retry_in);

// Its HTML (platform/shell/src/recovery.html). The product name is written as text, and
// the page opens only a web address.
base::Result<std::string, std::string> recovery_page_html(std::string_view product_name);

}  // namespace shell
