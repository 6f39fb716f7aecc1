// Feeds arbitrary bytes to the text helpers, read both as UTF-8 and as UTF-16 units, and
// checks the invariants callers rely on: conversions of well-formed text are lossless, the
// lenient and lowering paths always produce valid UTF-8, and the length agrees.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/lower_case.h"
#include "text/utf.h"
#include "text/white_space.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_utf8(std::string_view bytes) {
  const bool valid = text::is_valid_utf8(bytes);
  const std::u16string utf16 = text::utf8_to_utf16(bytes);
  require(utf16.size() == text::utf16_length(bytes));

  // Whatever the input, the UTF-16 produced is well formed and converts back strictly.
  const auto back = text::utf16_to_utf8(utf16);
  require(back.has_value());
  require(text::is_valid_utf8(back.value()));
  if (valid) require(back.value() == bytes);

  const std::string lower = text::to_lower(bytes);
  require(text::is_valid_utf8(lower));
  // Lower-casing leaves no capital sigma, so a second pass must change nothing.
  require(text::to_lower(lower) == lower);

  if (text::is_blank(bytes)) {
    for (std::size_t pos = 0; pos < bytes.size();) {
      require(text::is_white_space(text::decode_utf8(bytes, pos)));
    }
  }
}

void check_utf16(std::u16string_view units) {
  const std::string lenient = text::utf16_to_utf8_lenient(units);
  require(text::is_valid_utf8(lenient));
  const auto strict = text::utf16_to_utf8(units);
  if (strict.has_value()) {
    require(strict.value() == lenient);
    require(text::utf8_to_utf16(strict.value()) == units);
  } else {
    const std::size_t at = strict.error().index;
    require(at < units.size());
    require(units[at] >= 0xD800 && units[at] <= 0xDFFF);
    require(text::utf16_to_utf8(units.substr(0, at)).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  check_utf16(units);
  return 0;
}
