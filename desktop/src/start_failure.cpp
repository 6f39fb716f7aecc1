#include "start_failure.h"

namespace korvalis {

std::string start_failure_notice(shell::StartFailure::Cause cause, std::string_view reason) {
  switch (cause) {
    case shell::StartFailure::Cause::web_view_runtime_missing:
      return std::string(RUNTIME_MISSING_NOTICE);
    case shell::StartFailure::Cause::web_view_runtime_unusable:
      return std::string(RUNTIME_UNUSABLE_NOTICE);
    case shell::StartFailure::Cause::web_view_data_folder_in_use:
      return std::string(DATA_FOLDER_IN_USE_NOTICE);
    case shell::StartFailure::Cause::unknown:
      break;
  }
  return "Korvalis n'a pas pu démarrer. Contactez le support en lui indiquant ce message : " +
         std::string(reason);
}

}  // namespace korvalis
