#include "shell/arguments.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "script_number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shell {
namespace {

// Deep enough for any argument object a page sends, shallow enough that the container
// stack is a small fixed array: the scanner never recurses, whatever the input.
constexpr std::size_t kMaxDepth = 512;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* skip_ws(const char* p, const char* end) {
  while (p != end && is_ws(*p)) ++p;
  return p;
}

// ---------------------------------------------------------------------------------------
// Strings

// Where a scan stopped: past the token, or at the fault with its description.
struct Scan {
  const char* at;
  const char* error = nullptr;
};

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0. Refuses
// overlong forms, encoded surrogates and anything above U+10FFFF.
int utf8_sequence(const char* p, const char* end) {
  const auto byte = [&](std::ptrdiff_t i) {
    return i < end - p ? static_cast<unsigned char>(p[i]) : 0u;
  };
  const auto cont = [&](std::ptrdiff_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  const unsigned lead = byte(0);
  const unsigned second = byte(1);
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits after "\u" at p, or -1.
long hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// True when the 16 bytes at p hold nothing a string scan must stop at: no quote, no
// backslash, no control character and no byte of a multi-byte sequence.
bool plain_ascii_16(const char* p) {
#if defined(__SSE2__)
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compare: bytes >= 0x80 are negative, so "< 0x20" catches them as well.
  const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
  return _mm_movemask_epi8(stop) == 0;
#else
  for (int i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
#endif
}

// p is at the opening quote.
Scan scan_string(const char* p, const char* end) {
  ++p;
  for (;;) {
    while (end - p >= 16 && plain_ascii_16(p)) p += 16;
    if (p == end) return {p, "unterminated string"};
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return {p + 1};
    if (c == '\\') {
      if (end - p < 2) return {p, "unterminated string"};
      switch (p[1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          p += 2;
          break;
        case 'u':
          // Pairing of surrogate escapes is the decoder's business: an unpaired one is
          // well-formed JSON, it merely cannot become UTF-8 text.
          if (hex4(p + 2, end) < 0) return {p, "invalid \\u escape"};
          p += 6;
          break;
        default:
          return {p, "invalid escape sequence"};
      }
    } else if (c < 0x20) {
      return {p, "control character in a string"};
    } else if (c >= 0x80) {
      const int length = utf8_sequence(p, end);
      if (length == 0) return {p, "invalid UTF-8"};
      p += length;
    } else {
      ++p;
    }
  }
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The text of a validated string body (between the quotes) with its escapes decoded, or
// nothing when it holds a surrogate escape that has no partner.
std::optional<std::string> decode_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p != end) {
    const auto* slash = static_cast<const char*>(std::memchr(p, '\\', end - p));
    if (slash == nullptr) slash = end;
    out.append(p, slash);
    p = slash;
    if (p == end) break;
    const char escape = p[1];
    p += 2;
    switch (escape) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto cp = static_cast<std::uint32_t>(hex4(p, end));
        p += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return std::nullopt;
          const auto low = static_cast<std::uint32_t>(hex4(p + 2, end));
          if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        append_utf8(out, cp);
        break;
      }
      default:  // '"', '\\', '/'
        out.push_back(escape);
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Numbers

// p is at '-' or a digit.
Scan scan_number(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (p == end || !is_digit(*p)) return {p, "invalid number"};
  if (*p == '0') {
    ++p;
    if (p != end && is_digit(*p)) return {p - 1, "number with a leading zero"};
  } else {
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !is_digit(*p)) return {p, "invalid number"};
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return {p, "invalid number"};
    while (p != end && is_digit(*p)) ++p;
  }
  return {p};
}

// ---------------------------------------------------------------------------------------
// Byte arrays: the hot path. A ticket is millions of small integers separated by commas,
// so the text is taken 64 bytes at a time: bit masks say where the digits and commas
// are, every element that ends inside the block is checked with a few mask operations
// (no branch per element), and only blocks holding anything else (whitespace, the
// closing bracket, a sign...) go through the careful one-element-at-a-time path.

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

struct ByteArrayShape {
  bool plain = false;  // every element a plain integer 0..255
  std::size_t count = 0;
  const char* next = nullptr;  // past the closing bracket
};

// p is just past '['. Says whether the array is a plain byte array, without judging
// anything else: an array that is not one may still be valid JSON, which the general
// scanner then decides from the opening bracket.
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

// Decodes an array that scan_byte_array accepted. p is just past '[' and at least two
// bytes into the text. Writes at most `capacity` bytes; returns how many, or nothing if
// the text does not hold exactly `capacity` elements.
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

// ---------------------------------------------------------------------------------------
// Packed members: a byte array sent as standard base64 (RFC 4648 section 4), padded and
// canonical, so that one byte sequence has exactly one text and a sender's mistake cannot
// pass for a different ticket.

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
    outside = _mm_or_si128(outside, _mm_andnot_si128(digit, _mm_set1_epi8(-1)));
  }
  if (_mm_movemask_epi8(outside) != 0) return false;
#endif
  std::uint8_t seen = 0;
  for (; p != end; ++p) seen |= base64_value(*p);
  return (seen & 0xC0) == 0;  // a digit is below 64; kNotBase64 is not
}

// Null when `text` is exactly the padded, canonical base64 of `count` bytes; otherwise
// what is wrong with it.
const char* check_base64(std::string_view text, std::uint64_t count) {
  if (count > kMaxScriptInteger) return "its count is out of range";
  if (text.size() != (count + 2) / 3 * 4) return "its base64 text is not as long as its count says";
  const std::size_t tail = count % 3 == 0 ? 0 : 4;  // the last quantum, padded
  if (!all_base64_digits(text.data(), text.size() - tail)) return "its base64 text is malformed";
  if (tail == 0) return nullptr;
  const char* q = text.data() + text.size() - 4;
  const std::uint8_t first = base64_value(q[0]);
  const std::uint8_t second = base64_value(q[1]);
  if (first == kNotBase64 || second == kNotBase64) return "its base64 text is malformed";
  if (count % 3 == 1) {
    if (q[2] != '=' || q[3] != '=' || (second & 0x0F) != 0) {
      return "its base64 text is malformed";
    }
    return nullptr;
  }
  const std::uint8_t third = base64_value(q[2]);
  if (third == kNotBase64 || q[3] != '=' || (third & 0x03) != 0) {
    return "its base64 text is malformed";
  }
  return nullptr;
}

// Decodes text that check_base64 accepted for out.size() bytes.
void decode_base64(std::string_view text, std::span<std::uint8_t> out) {
  const char* p = text.data();
  std::uint8_t* to = out.data();
  std::uint8_t* const whole_end = to + out.size() / 3 * 3;
  for (; to != whole_end; p += 4, to += 3) {
    const std::uint32_t quantum = (std::uint32_t{base64_value(p[0])} << 18) |
                                  (std::uint32_t{base64_value(p[1])} << 12) |
                                  (std::uint32_t{base64_value(p[2])} << 6) | base64_value(p[3]);
    to[0] = static_cast<std::uint8_t>(quantum >> 16);
    to[1] = static_cast<std::uint8_t>(quantum >> 8);
    to[2] = static_cast<std::uint8_t>(quantum);
  }
  const std::size_t left = out.size() % 3;
  if (left == 0) return;
  const std::uint32_t quantum = (std::uint32_t{base64_value(p[0])} << 18) |
                                (std::uint32_t{base64_value(p[1])} << 12) |
                                (left == 2 ? std::uint32_t{base64_value(p[2])} << 6 : 0);
  to[0] = static_cast<std::uint8_t>(quantum >> 16);
  if (left == 2) to[1] = static_cast<std::uint8_t>(quantum >> 8);
}

// ---------------------------------------------------------------------------------------
// Walking a validated value, for error messages only.

const char* skip_validated_value(const char* p, const char* end) {
  std::size_t depth = 0;
  do {
    switch (*p) {
      case '"':
        p = scan_string(p, end).at;
        continue;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
    ++p;
  } while (depth != 0 && p != end);
  while (p != end && !is_ws(*p) && *p != ',' && *p != ']' && *p != '}') ++p;
  return p;
}

// Index of the first element of a validated array that is not a plain integer 0..255.
std::size_t first_non_byte(std::string_view array) {
  const char* p = array.data() + 1;
  const char* const end = array.data() + array.size();
  std::size_t index = 0;
  for (; p < end; ++index) {
    p = skip_ws(p, end);
    const char* element_end = skip_validated_value(p, end);
    const std::string_view element(p, static_cast<std::size_t>(element_end - p));
    const bool plain = !element.empty() && element.size() <= 3 &&
                       element.find_first_not_of("0123456789") == std::string_view::npos &&
                       (element.size() == 1 || element[0] != '0') &&
                       (element.size() < 3 || element <= "255");
    if (!plain) break;
    p = skip_ws(element_end, end) + 1;  // past ','
  }
  return index;
}

std::string malformed(std::size_t offset, std::string_view what) {
  return "malformed invocation arguments: " + std::string(what) + " at byte " +
         std::to_string(offset);
}

std::string malformed_packed(std::string_view key, std::string_view what) {
  std::string text = "malformed invocation arguments: packed member \"";
  text.append(key).append("\": ").append(what);
  return text;
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view why) {
  std::string text = "invalid argument \"";
  text.append(key).append("\" for command \"").append(command).append("\": ").append(why);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Validation and indexing: one pass, no recursion.

class ArgumentScanner {
 public:
  using Kind = InvokeArguments::Kind;
  using Member = InvokeArguments::Member;

  // Fills args.members_ and args.top_is_object_; the error text when malformed.
  static std::optional<std::string> index(InvokeArguments& args) {
    const char* const begin = args.json_.data();
    const char* const end = begin + args.json_.size();
    const auto offset = [begin](const char* at) { return static_cast<std::size_t>(at - begin); };
    std::array<bool, kMaxDepth> is_object{};
    std::size_t depth = 0;
    bool top_object = false;
    Member member;
    enum class Next { kValue, kKey, kAfterValue } next = Next::kValue;
    const char* p = skip_ws(begin, end);
    for (;;) {
      switch (next) {
        case Next::kValue: {
          if (p == end) return malformed(offset(p), "unexpected end of text");
          const bool member_value = depth == 1 && top_object;
          if (member_value) member.value_begin = offset(p);
          next = Next::kAfterValue;
          switch (*p) {
            case '[':
              if (member_value) {
                const ByteArrayShape shape = scan_byte_array(p + 1, end);
                if (shape.plain) {
                  member.byte_array = true;
                  member.byte_count = shape.count;
                  p = shape.next;
                  break;
                }
              }
              [[fallthrough]];
            case '{': {
              if (depth == kMaxDepth) return malformed(offset(p), "nesting deeper than 512 levels");
              const bool object = *p == '{';
              if (depth == 0) top_object = object;
              is_object[depth++] = object;
              p = skip_ws(p + 1, end);
              if (p != end && *p == (object ? '}' : ']')) {
                --depth;
                ++p;
              } else {
                next = object ? Next::kKey : Next::kValue;
              }
              break;
            }
            case '"': {
              const Scan s = scan_string(p, end);
              if (s.error != nullptr) return malformed(offset(s.at), s.error);
              p = s.at;
              break;
            }
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
              const Scan s = scan_number(p, end);
              if (s.error != nullptr) return malformed(offset(s.at), s.error);
              p = s.at;
              break;
            }
            case 't':
            case 'f':
            case 'n': {
              const std::string_view word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
              if (std::string_view(p, static_cast<std::size_t>(end - p)).substr(0, word.size()) !=
                  word) {
                return malformed(offset(p), "invalid literal");
              }
              p += word.size();
              break;
            }
            default:
              return malformed(offset(p), "unexpected character");
          }
          break;
        }
        case Next::kKey: {
          if (p == end || *p != '"') return malformed(offset(p), "expected a member name");
          const Scan s = scan_string(p, end);
          if (s.error != nullptr) return malformed(offset(s.at), s.error);
          if (depth == 1 && top_object) {
            member = Member{};
            member.key_begin = offset(p) + 1;
            member.key_size = offset(s.at) - 1 - member.key_begin;
            member.key_escaped =
                std::memchr(begin + member.key_begin, '\\', member.key_size) != nullptr;
          }
          p = skip_ws(s.at, end);
          if (p == end || *p != ':') return malformed(offset(p), "expected ':'");
          p = skip_ws(p + 1, end);
          next = Next::kValue;
          break;
        }
        case Next::kAfterValue: {
          if (depth == 1 && top_object) {
            member.value_size = offset(p) - member.value_begin;
            member.kind = kind_of(begin[member.value_begin]);
            args.members_.push_back(member);
          }
          p = skip_ws(p, end);
          if (depth == 0) {
            if (p != end) return malformed(offset(p), "unexpected text after the value");
            args.top_is_object_ = top_object;
            return std::nullopt;
          }
          if (p == end) return malformed(offset(p), "unexpected end of text");
          const bool object = is_object[depth - 1];
          if (*p == ',') {
            p = skip_ws(p + 1, end);
            next = object ? Next::kKey : Next::kValue;
          } else if (*p == (object ? '}' : ']')) {
            --depth;
            ++p;
          } else {
            return malformed(offset(p), object ? "expected ',' or '}'" : "expected ',' or ']'");
          }
          break;
        }
      }
    }
  }

  // How a kind reads in the invalid-argument message ("found a number").
  static std::string_view describe(Kind kind) {
    switch (kind) {
      case Kind::kNull:
        return "null";
      case Kind::kFalse:
      case Kind::kTrue:
        return "a boolean";
      case Kind::kNumber:
        return "a number";
      case Kind::kString:
        return "a string";
      case Kind::kArray:
        return "an array";
      case Kind::kObject:
        return "an object";
    }
    return "another value";
  }

 private:
  static Kind kind_of(char first) {
    switch (first) {
      case '{':
        return Kind::kObject;
      case '[':
        return Kind::kArray;
      case '"':
        return Kind::kString;
      case 't':
        return Kind::kTrue;
      case 'f':
        return Kind::kFalse;
      case 'n':
        return Kind::kNull;
      default:
        return Kind::kNumber;
    }
  }
};

// ---------------------------------------------------------------------------------------

base::Result<InvokeArguments, std::string> InvokeArguments::from_json(std::string json) {
  InvokeArguments args;
  args.json_ = std::move(json);
  if (auto error = ArgumentScanner::index(args)) return base::Err{std::move(*error)};
  return args;
}

base::Result<InvokeArguments, std::string> InvokeArguments::from_json(
    std::string json, std::vector<PackedBytes> packed) {
  auto parsed = from_json(std::move(json));
  if (!parsed || packed.empty()) return parsed;
  InvokeArguments& args = *parsed;
  args.packed_.reserve(packed.size());
  for (PackedBytes& entry : packed) {
    // The cheap checks first: a misplaced member is refused before its text is read.
    Member* member = args.top_is_object_ ? args.find(entry.key) : nullptr;
    if (member == nullptr) {
      return base::Err{malformed_packed(entry.key, "the arguments have no member of that name")};
    }
    if (member->packed >= 0) return base::Err{malformed_packed(entry.key, "it is given twice")};
    if (!member->byte_array || member->byte_count != 0) {
      return base::Err{malformed_packed(entry.key, "its place in the arguments is not []")};
    }
    if (const char* why = check_base64(entry.base64, entry.count)) {
      return base::Err{malformed_packed(entry.key, why)};
    }
    member->packed = static_cast<std::ptrdiff_t>(args.packed_.size());
    member->byte_count = static_cast<std::size_t>(entry.count);
    args.packed_.push_back({entry.base64, std::move(entry.owner)});
  }
  return parsed;
}

InvokeArguments InvokeArguments::from_raw(std::vector<std::uint8_t> payload) {
  InvokeArguments args;
  args.raw_ = std::move(payload);
  args.is_raw_ = true;
  return args;
}

std::string_view InvokeArguments::text(std::size_t begin, std::size_t size) const {
  return std::string_view(json_).substr(begin, size);
}

const InvokeArguments::Member* InvokeArguments::find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    const std::string_view name = text(it->key_begin, it->key_size);
    if (!it->key_escaped) {
      if (name == key) return &*it;
    } else if (name.size() >= key.size()) {  // an escape is never shorter than its text
      const std::optional<std::string> decoded = decode_string(name);
      if (decoded && *decoded == key) return &*it;
    }
  }
  return nullptr;
}

InvokeArguments::Member* InvokeArguments::find(std::string_view key) {
  return const_cast<Member*>(std::as_const(*this).find(key));
}

base::Result<const InvokeArguments::Member*, std::string> InvokeArguments::member_of_kind(
    std::string_view command, std::string_view key, Kind kind, std::string_view expected) const {
  const auto refuse = [&](std::string_view why) {
    return base::Err{invalid_argument(command, key, std::string(expected).append(why))};
  };
  if (is_raw_) return refuse(", but the invocation carries a raw payload, not a JSON object");
  if (!top_is_object_) return refuse(", but the arguments are not a JSON object");
  const Member* member = find(key);
  if (member == nullptr) return refuse(", but the key is missing");
  if (member->kind != kind) {
    return refuse(std::string(", found ").append(ArgumentScanner::describe(member->kind)));
  }
  return member;
}

base::Result<std::string, std::string> InvokeArguments::string(std::string_view command,
                                                               std::string_view key) const {
  auto found = member_of_kind(command, key, Kind::kString, "expected a string");
  if (!found) return base::Err{std::move(found).error()};
  const Member* member = *found;
  std::optional<std::string> value =
      decode_string(text(member->value_begin + 1, member->value_size - 2));
  if (!value) {
    return base::Err{invalid_argument(
        command, key, "the string holds an unpaired surrogate escape, which is not text")};
  }
  return std::move(*value);
}

base::Result<std::vector<std::uint8_t>, std::string> InvokeArguments::bytes(
    std::string_view command, std::string_view key) const {
  constexpr std::string_view kExpected = "expected an array of integers from 0 to 255";
  const auto refuse = [&](std::string_view why) {
    return base::Err{invalid_argument(command, key, std::string(kExpected).append(why))};
  };
  auto found = member_of_kind(command, key, Kind::kArray, kExpected);
  if (!found) return base::Err{std::move(found).error()};
  const Member* member = *found;
  const std::string_view array = text(member->value_begin, member->value_size);
  if (!member->byte_array) {
    return refuse(", but element " + std::to_string(first_non_byte(array)) +
                  " is not one (written without sign, fraction or exponent)");
  }
  // Sized once from the count taken while validating: the ticket then travels by move.
  std::vector<std::uint8_t> out(member->byte_count);
  if (member->packed >= 0) {
    decode_base64(packed_[static_cast<std::size_t>(member->packed)].base64, out);
    return out;
  }
  const std::optional<std::size_t> written =
      decode_byte_array(array.data() + 1, array.data() + array.size(), out.data(), out.size());
  if (!written || *written != out.size()) {
    return refuse(", but its elements could not be read back");
  }
  return out;
}

}  // namespace shell
