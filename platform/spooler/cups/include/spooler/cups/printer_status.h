#pragma once

// How a CUPS queue's state reads as a Windows PRINTER_STATUS_* bit set, so the status
// labels above the seam work unchanged on a CUPS server.
//
//   printer-state / printer-state-reasons keyword          Windows bit
//   stopped (state 5), paused, moving-to-paused            PAUSED            0x00000001
//   any keyword with the "-error" severity suffix          ERROR             0x00000002
//   media-jam                                              PAPER_JAM         0x00000008
//   media-empty, media-needed                              PAPER_OUT         0x00000010
//   input-tray-missing, media-path-failure                 PAPER_PROBLEM     0x00000040
//   offline                                                OFFLINE           0x00000080
//   processing (state 4)                                   PRINTING          0x00000400
//   output-area-full                                       OUTPUT_BIN_FULL   0x00000800
//   deactivated, shutdown                                  NOT_AVAILABLE     0x00001000
//   connecting-to-device                                   WAITING           0x00002000
//   toner-low, marker-supply-low, developer-low            TONER_LOW         0x00020000
//   toner-empty, marker-supply-empty, developer-empty      NO_TONER          0x00040000
//   spool-area-full                                        OUT_OF_MEMORY     0x00200000
//   door-open, cover-open, interlock-open                  DOOR_OPEN         0x00400000
//
// A keyword is matched with its "-report", "-warning" or "-error" suffix removed ("offline"
// reported as "offline-report" counts). Idle (state 3), "none" and every other keyword add
// nothing.

#include <cstdint>
#include <span>
#include <string_view>

namespace spooler::cups {

inline constexpr int PRINTER_STATE_IDLE = 3;
inline constexpr int PRINTER_STATE_PROCESSING = 4;
inline constexpr int PRINTER_STATE_STOPPED = 5;

std::uint32_t printer_status_bits(int printer_state, std::span<const std::string_view> reasons);

}  // namespace spooler::cups
