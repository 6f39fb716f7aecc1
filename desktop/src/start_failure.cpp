#include "start_failure.h"

namespace korvalis {

std::string start_failure_notice(shell::StartFailure::Cause cause, std::string_view reason) {
  if (cause == shell::StartFailure::Cause::web_view_runtime_missing) {
    return std::string(RUNTIME_MISSING_NOTICE);
  }
  return "Korvalis n'a pas pu démarrer. Contactez le support en lui indiquant ce message : " +
         std::string(reason);
}

}  // namespace korvalis
