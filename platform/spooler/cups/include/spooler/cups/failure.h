#pragma once

// A failure as CUPS reports it, as the seam's Failure: the IPP status is the code, and the
// text is CUPS's own reason followed by that status, "{reason} (IPP status 0xHHHH)", e.g.
// « Destination "Ticket_Ferme" is not accepting jobs. (IPP status 0x0506) ». Where CUPS
// gives no reason, the status's own name stands in for it.

#include <string_view>

#include "spooler/api.h"

namespace spooler::cups {

Failure failure(int ipp_status, std::string_view reason);

}  // namespace spooler::cups
