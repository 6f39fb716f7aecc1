#include "arguments/byte_array.h"

#include <array>
#include <bit>

#include "arguments/json_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte arrays in the text. One can be long (what the page channel does not pack, or a page
// of its own that writes them out): millions of small integers separated by commas, so the
// text is taken 64 bytes at a time: bit masks say where the digits and commas
// are, every element that ends inside the block is checked with a few mask operations
// (no branch per element), and only blocks holding anything else (whitespace, the
// closing bracket, a sign...) go through the careful one-element-at-a-time path.

namespace shell::arguments_detail {
namespace {

struct ValidationMasks {
  std::uint64_t digit = 0;
  std::uint64_t comma = 0;
  std::uint64_t zero = 0;        // '0'
  std::uint64_t two = 0;         // '2'
  std::uint64_t five = 0;        // '5'
  std::uint64_t above_two = 0;   // greater than '2' (only read where a digit is)
  std::uint64_t above_five = 0;  // greater than '5' (likewise)
};

#if defined(__SSE2__)
std::uint64_t mask_bits(__m128i lanes, int block) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << (16 * block);
}

__m128i digit_lanes(__m128i chunk) {
  return _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1)),
                       _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1)));
}
#endif

ValidationMasks classify_for_validation(const char* p) {
  ValidationMasks m;
#if defined(__SSE2__)
  for (int block = 0; block < 4; ++block) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * block));
    m.digit |= mask_bits(digit_lanes(chunk), block);
    m.comma |= mask_bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')), block);
    m.zero |= mask_bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('0')), block);
    m.two |= mask_bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('2')), block);
    m.five |= mask_bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('5')), block);
    m.above_two |= mask_bits(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('2')), block);
    m.above_five |= mask_bits(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('5')), block);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char c = p[i];
    if (is_digit(c)) m.digit |= bit;
    if (c == ',') m.comma |= bit;
    if (c == '0') m.zero |= bit;
    if (c == '2') m.two |= bit;
    if (c == '5') m.five |= bit;
    if (c > '2') m.above_two |= bit;
    if (c > '5') m.above_five |= bit;
  }
#endif
  return m;
}

// Bits below the lowest set bit of `stops`: the run of the block before the first byte
// that is neither digit nor comma.
std::uint64_t bits_before(std::uint64_t stops) {
  return stops == 0 ? ~std::uint64_t{0} : (stops & (0 - stops)) - 1;
}

std::uint64_t bits_up_to(int last) {
  return last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
}

}  // namespace

ByteArrayShape scan_byte_array(const char* p, const char* end) {
  std::size_t count = 0;
  p = skip_ws(p, end);
  if (p != end && *p == ']') return {true, 0, p + 1};
  for (;;) {
    // Each block starts at the first digit of an element.
    while (end - p >= 64) {
      const ValidationMasks m = classify_for_validation(p);
      const std::uint64_t commas = m.comma & bits_before(~(m.digit | m.comma));
      if (commas == 0) break;
      const int last = 63 - std::countl_zero(commas);
      const std::uint64_t d = m.digit;
      const std::uint64_t starts = d & ~(d << 1);
      const std::uint64_t empty = m.comma & ((m.comma << 1) | 1);
      const std::uint64_t four_digits = d & (d >> 1) & (d >> 2) & (d >> 3);
      const std::uint64_t leading_zero = starts & m.zero & (d >> 1);
      // Three digits read above 255 when the first is above 2, or it is 2 and the second
      // is above 5, or they are 2 and 5 and the third is above 5.
      const std::uint64_t three_digits = starts & (d >> 1) & (d >> 2);
      const std::uint64_t above_255 =
          three_digits &
          (m.above_two | (m.two & ((m.above_five >> 1) | ((m.five >> 1) & (m.above_five >> 2)))));
      const std::uint64_t bad = empty | four_digits | leading_zero | above_255;
      if ((bad & bits_up_to(last)) != 0) return {};
      count += static_cast<std::size_t>(std::popcount(commas));
      p = skip_ws(p + last + 1, end);
    }
    // One element the careful way: near the end, or around whitespace or the bracket.
    if (p == end || !is_digit(*p)) return {};
    unsigned value = static_cast<unsigned>(*p++ - '0');
    int digits = 1;
    while (p != end && is_digit(*p)) {
      if (value == 0 || ++digits > 3) return {};
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
    }
    if (value > 255) return {};
    ++count;
    p = skip_ws(p, end);
    if (p == end) return {};
    if (*p == ']') return {true, count, p + 1};
    if (*p != ',') return {};
    p = skip_ws(p + 1, end);
  }
}

namespace {

struct DecodeBlock {
  std::uint64_t digit = 0;
  std::uint64_t comma = 0;
  // value[k + 1]: the number formed by the digits that end at byte k (modulo 256, exact
  // for the elements of a validated byte array). value[0] stays 0.
  std::array<std::uint8_t, 65> value{};
};

// p - 2 must still be inside the text: each byte's value looks two bytes back.
void classify_for_decode(const char* p, DecodeBlock& b) {
#if defined(__SSE2__)
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i ten = _mm_set1_epi16(10);
  // c ^ '0' is the digit's value for a digit and above 9 for anything else.
  const auto digits = [&](__m128i value) {
    return _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
  };
  for (int block = 0; block < 4; ++block) {
    const char* at = p + 16 * block;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i ones = _mm_xor_si128(here, zero_char);
    const __m128i back1 =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1)), zero_char);
    const __m128i back2 =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 2)), zero_char);
    const __m128i is_here = digits(ones);
    const __m128i is_back1 = digits(back1);
    const __m128i is_back2 = _mm_and_si128(digits(back2), is_back1);
    const __m128i tens = _mm_and_si128(back1, is_back1);
    const __m128i hundreds = _mm_and_si128(back2, is_back2);
    // Multiplying 16-bit lanes by ten multiplies both bytes by ten as long as the low
    // byte's product stays below 256: true for a masked digit (at most 90) and for the
    // leading part of any digit run of a validated byte array (at most 25, so 250).
    const __m128i leading =
        _mm_and_si128(_mm_add_epi8(_mm_mullo_epi16(hundreds, ten), tens), is_here);
    const __m128i value = _mm_add_epi8(_mm_mullo_epi16(leading, ten), ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.value.data() + 1 + 16 * block), value);
    b.digit |= mask_bits(is_here, block);
    b.comma |= mask_bits(_mm_cmpeq_epi8(here, _mm_set1_epi8(',')), block);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (is_digit(p[i])) b.digit |= bit;
    if (p[i] == ',') b.comma |= bit;
    unsigned value = 0;
    if (is_digit(p[i])) {
      value = static_cast<unsigned>(p[i] - '0');
      if (is_digit(p[i - 1])) {
        value += 10 * static_cast<unsigned>(p[i - 1] - '0');
        if (is_digit(p[i - 2])) value += 100 * static_cast<unsigned>(p[i - 2] - '0');
      }
    }
    b.value[i + 1] = static_cast<std::uint8_t>(value);
  }
#endif
}

}  // namespace

std::optional<std::size_t> decode_byte_array(const char* p, const char* end, std::uint8_t* out,
                                             std::size_t capacity) {
  std::size_t count = 0;
  p = skip_ws(p, end);
  if (p != end && *p == ']') return count;
  DecodeBlock block;
  for (;;) {
    while (end - p >= 64) {
      block.digit = block.comma = 0;
      classify_for_decode(p, block);
      std::uint64_t commas = block.comma & bits_before(~(block.digit | block.comma));
      if (commas == 0) break;
      const auto found = static_cast<std::size_t>(std::popcount(commas));
      if (found > capacity - count) return std::nullopt;
      const int last = 63 - std::countl_zero(commas);
      std::uint8_t* to = out + count;
      for (; commas != 0; commas &= commas - 1) *to++ = block.value[std::countr_zero(commas)];
      count += found;
      p = skip_ws(p + last + 1, end);
    }
    unsigned value = 0;
    while (p != end && is_digit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
    if (count == capacity) return std::nullopt;
    out[count++] = static_cast<std::uint8_t>(value);
    p = skip_ws(p, end);
    if (p == end) return std::nullopt;
    if (*p == ']') return count;
    p = skip_ws(p + 1, end);
  }
}

}  // namespace shell::arguments_detail
