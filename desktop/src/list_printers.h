#pragma once

// The printers the page may choose from: one PrinterInfo per enumerated printer, the
// default printer first and the others in case-insensitive name order.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

struct PrinterInfo {
  std::string name;
  std::string display_name;
  std::string description;
  std::string status;
  bool is_default = false;

  friend bool operator==(const PrinterInfo&, const PrinterInfo&) = default;
};

// {"name","displayName","description","status","isDefault"}, in that order.
void to_json(nlohmann::ordered_json& json, const PrinterInfo& info);

// French labels of the PRINTER_STATUS_* bits that are set, most telling first, joined
// by ", "; "Prête" when none of the labelled bits is set.
std::string printer_status_text(std::uint32_t status_bits);

// "{comment} · {location}", or whichever of the two is not empty.
std::string printer_description(std::string_view comment, std::string_view location);

// The command body without the access guard (also used by the support tool).
base::Result<std::vector<PrinterInfo>, std::string> list_printers(spooler::Api& api);

// The command body as the page reaches it: the access guard first.
base::Result<std::vector<PrinterInfo>, std::string> list_printers(
    spooler::Api& api, const shell::CallingWindow& window);

}  // namespace korvalis
