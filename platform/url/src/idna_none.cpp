/*
 * Fallback that fails every conversion, built when neither the ICU nor the Windows macro is
 * defined.
 */
#if !defined(URL_IDNA_ICU) && !defined(URL_IDNA_WINDOWS)

#include "idna_backend.h"

namespace url::detail {

base::Result<std::string, ParseError> uts46_to_ascii(std::string_view, bool) {
  return base::Err{ParseError{"no IDNA support in this build"}};
}

}  // namespace url::detail

#endif
