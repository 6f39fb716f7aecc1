/*
 * Validates base64 text against a declared byte count, then decodes it. The two steps are
 * separate: check_base64 returns null or the reason for refusal, and decode_base64 tests nothing,
 * so it must be given text that passed the check and an output of exactly the checked count. Both
 * read digits through one lookup table.
 */
#include "arguments/base64.h"

#include <array>
#include <cstddef>

#include "script_number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shell::arguments_detail {
namespace {

// Has its two top bits set, unlike the digit values 0 to 63, so it still shows after many values
// are OR-ed together.
constexpr std::uint8_t kNotBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> make_base64_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr std::array<std::uint8_t, 256> kBase64Values = make_base64_values();

std::uint8_t base64_value(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

// True when every one of the `size` bytes at p is a base64 digit (no padding).
bool all_base64_digits(const char* p, std::size_t size) {
  const char* const end = p + size;
#if defined(__SSE2__)
  __m128i outside = _mm_setzero_si128();
  const auto in_range = [](__m128i c, char low, char high) {
    // Signed compares: bytes >= 0x80 are negative and fall in no range.
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  for (; end - p >= 16; p += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i digit = _mm_or_si128(
        _mm_or_si128(in_range(c, 'A', 'Z'), in_range(c, 'a', 'z')),
        _mm_or_si128(in_range(c, '0', '9'), _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('+')),
                                                         _mm_cmpeq_epi8(c, _mm_set1_epi8('/')))));
    // Collects non-digits from all blocks and tests them once after the loop. The table loop below
    // handles the last bytes, fewer than 16, or the whole text without SSE2.
    outside = _mm_or_si128(outside, _mm_andnot_si128(digit, _mm_set1_epi8(-1)));
  }
  if (_mm_movemask_epi8(outside) != 0) return false;
#endif
  std::uint8_t seen = 0;
  for (; p != end; ++p) seen |= base64_value(*p);
  return (seen & 0xC0) == 0;  // a digit is below 64; kNotBase64 is not
}

}  // namespace

const char* check_base64(std::string_view text, std::uint64_t count) {
  if (count > kMaxScriptInteger) return "its count is out of range";
  // Each started group of 3 bytes takes 4 characters: a count of 4 needs (4 + 2) / 3 * 4 = 8. A
  // nonzero remainder therefore guarantees at least 4 characters for the tail arithmetic below.
  if (text.size() != (count + 2) / 3 * 4) return "its base64 text is not as long as its count says";
  const std::size_t tail = count % 3 == 0 ? 0 : 4;  // the last quantum, padded
  if (!all_base64_digits(text.data(), text.size() - tail)) return "its base64 text is malformed";
  if (tail == 0) return nullptr;
  const char* q = text.data() + text.size() - 4;
  const std::uint8_t first = base64_value(q[0]);
  const std::uint8_t second = base64_value(q[1]);
  if (first == kNotBase64 || second == kNotBase64) return "its base64 text is malformed";
  if (count % 3 == 1) {
    // Two digits carry 12 bits for one byte, so the low 4 must be zero: QQ== is accepted, QR== is
    // not.
    if (q[2] != '=' || q[3] != '=' || (second & 0x0F) != 0) {
      return "its base64 text is malformed";
    }
    return nullptr;
  }
  const std::uint8_t third = base64_value(q[2]);
  // Three digits carry 18 bits for two bytes, so the low 2 must be zero, as in QUI=.
  if (third == kNotBase64 || q[3] != '=' || (third & 0x03) != 0) {
    return "its base64 text is malformed";
  }
  return nullptr;
}

void decode_base64(std::string_view text, std::span<std::uint8_t> out) {
  const char* p = text.data();
  std::uint8_t* to = out.data();
  std::uint8_t* const whole_end = to + out.size() / 3 * 3;
  for (; to != whole_end; p += 4, to += 3) {
    // Four 6-bit values make 24 bits, cut into three bytes: TWFu gives 0x4D616E, the text Man.
    const std::uint32_t quantum = (std::uint32_t{base64_value(p[0])} << 18) |
                                  (std::uint32_t{base64_value(p[1])} << 12) |
                                  (std::uint32_t{base64_value(p[2])} << 6) | base64_value(p[3]);
    to[0] = static_cast<std::uint8_t>(quantum >> 16);
    to[1] = static_cast<std::uint8_t>(quantum >> 8);
    to[2] = static_cast<std::uint8_t>(quantum);
  }
  const std::size_t left = out.size() % 3;
  if (left == 0) return;
  // With one byte left, the third character is padding and has no digit value, so zero stands in
  // for it.
  const std::uint32_t quantum = (std::uint32_t{base64_value(p[0])} << 18) |
                                (std::uint32_t{base64_value(p[1])} << 12) |
                                (left == 2 ? std::uint32_t{base64_value(p[2])} << 6 : 0);
  to[0] = static_cast<std::uint8_t>(quantum >> 16);
  if (left == 2) to[1] = static_cast<std::uint8_t>(quantum >> 8);
}

}  // namespace shell::arguments_detail
