/*
 * Converts a UTF-8 domain to ASCII through the Windows IdnToAscii call. The name is widened to
 * UTF-16, converted in a measuring call and a writing call, then narrowed to lower-case bytes.
 */
#if defined(URL_IDNA_WINDOWS)

#include <windows.h>
// winnls.h declares IdnToAscii; the function lives in normaliz.dll.

#include <string>

#include "chars.h"
#include "idna_backend.h"
#include "utf8.h"

namespace url::detail {

base::Result<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool strict) {
  std::wstring wide;
  for (char32_t cp : utf8::decode(domain)) {
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(cp));
    }
  }
  const DWORD flags = strict ? IDN_USE_STD3_ASCII_RULES : 0;
  const int size = static_cast<int>(wide.size());
  // Without an output buffer the call only returns the length needed; zero signals failure, as for
  // an invalid name.
  const int needed = IdnToAscii(flags, wide.data(), size, nullptr, 0);
  if (needed <= 0) return base::Err{ParseError{"invalid international domain"}};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = IdnToAscii(flags, wide.data(), size, out.data(), needed);
  if (written <= 0) return base::Err{ParseError{"invalid international domain"}};
  out.resize(static_cast<std::size_t>(written));
  std::string ascii;
  ascii.reserve(out.size());
  for (wchar_t c : out) {
    // ToASCII output is ASCII by definition; anything else means the system got it wrong.
    if (c >= 0x80) return base::Err{ParseError{"invalid international domain"}};
    ascii.push_back(to_lower(static_cast<char>(c)));
  }
  return ascii;
}

}  // namespace url::detail

#endif
