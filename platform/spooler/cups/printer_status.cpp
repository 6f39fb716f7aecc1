#include "spooler/cups/printer_status.h"

#include <array>
#include <utility>

namespace spooler::cups {
namespace {

constexpr std::uint32_t PAUSED = 0x00000001;
constexpr std::uint32_t ERROR = 0x00000002;
constexpr std::uint32_t PAPER_JAM = 0x00000008;
constexpr std::uint32_t PAPER_OUT = 0x00000010;
constexpr std::uint32_t PAPER_PROBLEM = 0x00000040;
constexpr std::uint32_t OFFLINE = 0x00000080;
constexpr std::uint32_t PRINTING = 0x00000400;
constexpr std::uint32_t OUTPUT_BIN_FULL = 0x00000800;
constexpr std::uint32_t NOT_AVAILABLE = 0x00001000;
constexpr std::uint32_t WAITING = 0x00002000;
constexpr std::uint32_t TONER_LOW = 0x00020000;
constexpr std::uint32_t NO_TONER = 0x00040000;
constexpr std::uint32_t OUT_OF_MEMORY = 0x00200000;
constexpr std::uint32_t DOOR_OPEN = 0x00400000;

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 22> REASON_BITS{{
    {"paused", PAUSED},
    {"moving-to-paused", PAUSED},
    {"media-jam", PAPER_JAM},
    {"media-empty", PAPER_OUT},
    {"media-needed", PAPER_OUT},
    {"input-tray-missing", PAPER_PROBLEM},
    {"media-path-failure", PAPER_PROBLEM},
    {"offline", OFFLINE},
    {"output-area-full", OUTPUT_BIN_FULL},
    {"deactivated", NOT_AVAILABLE},
    {"shutdown", NOT_AVAILABLE},
    {"connecting-to-device", WAITING},
    {"toner-low", TONER_LOW},
    {"marker-supply-low", TONER_LOW},
    {"developer-low", TONER_LOW},
    {"toner-empty", NO_TONER},
    {"marker-supply-empty", NO_TONER},
    {"developer-empty", NO_TONER},
    {"spool-area-full", OUT_OF_MEMORY},
    {"door-open", DOOR_OPEN},
    {"cover-open", DOOR_OPEN},
    {"interlock-open", DOOR_OPEN},
}};

bool strip_suffix(std::string_view& keyword, std::string_view suffix) {
  if (keyword.size() <= suffix.size() || !keyword.ends_with(suffix)) return false;
  keyword.remove_suffix(suffix.size());
  return true;
}

}  // namespace

std::uint32_t printer_status_bits(int printer_state, std::span<const std::string_view> reasons) {
  std::uint32_t bits = 0;
  if (printer_state == PRINTER_STATE_STOPPED) bits |= PAUSED;
  if (printer_state == PRINTER_STATE_PROCESSING) bits |= PRINTING;
  for (std::string_view keyword : reasons) {
    if (strip_suffix(keyword, "-error")) {
      bits |= ERROR;
    } else if (!strip_suffix(keyword, "-warning")) {
      strip_suffix(keyword, "-report");
    }
    for (const auto& [name, bit] : REASON_BITS) {
      if (keyword == name) bits |= bit;
    }
  }
  return bits;
}

}  // namespace spooler::cups
