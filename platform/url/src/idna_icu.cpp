/*
 * Converts a UTF-8 domain to ASCII with ICU's UTS 46 processing. Two lazily opened instances, one
 * per strictness, are shared by all calls. The conversion is retried once if the buffer proves too
 * small, then the reported name errors are filtered by strictness.
 */
#if defined(URL_IDNA_ICU)

#include <unicode/uidna.h>

#include <memory>

#include "idna_backend.h"

namespace url::detail {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

UidnaPtr open(bool strict) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
  if (strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  // The pointer owns the instance from here on; a failed open is passed on as null, which
  // uts46_to_ascii checks.
  UidnaPtr idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// An ICU UTS 46 instance is immutable and thread-safe once opened, so one per flag set
// serves the whole process.
const UIDNA* instance(bool strict) {
  static const UidnaPtr lenient = open(false);
  static const UidnaPtr strict_one = open(true);
  return strict ? strict_one.get() : lenient.get();
}

}  // namespace

base::Result<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool strict) {
  const UIDNA* idna = instance(strict);
  if (idna == nullptr) return base::Err{ParseError{"IDNA processing unavailable"}};
  // A first guess at the size; a longer result takes the retry below.
  std::string out(domain.size() * 2 + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU returns the full length needed, so the second call has room. info and status
    // are reset because ICU does nothing when status already holds a failure.
    out.assign(static_cast<std::size_t>(length), '\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                    out.data(), static_cast<int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return base::Err{ParseError{"IDNA processing failed"}};
  // CheckHyphens is off for the web; the length rules apply only in strict mode.
  std::uint32_t ignored =
      UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (!strict) {
    ignored |=
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  }
  // Problems with the name itself are reported in info.errors while status still signals success,
  // so both must be checked.
  if ((info.errors & ~ignored) != 0) return base::Err{ParseError{"invalid international domain"}};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace url::detail

#endif
