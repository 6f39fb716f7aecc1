/*
 * Checks the string and number tokens of JSON text and decodes strings on request. The two scans
 * walk a token without converting it and return either the position just past it or a fault
 * position with a fixed message. decode_string is meant for a body that scan_string has already
 * accepted, so it relies on every escape being complete and looks for just one fault the scan lets
 * through, an unpaired surrogate escape. Nothing is kept between calls.
 */
#include "arguments/json_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf.h"

namespace shell::arguments_detail {

// ---------------------------------------------------------------------------------------
// Strings

namespace {

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0. Refuses
// overlong forms, encoded surrogates and anything above U+10FFFF.
int utf8_sequence(const char* p, const char* end) {
  // Positions past the end read as 0, which is not a continuation byte, so a sequence cut off by
  // the end of the text fails in cont instead of reading out of bounds.
  const auto byte = [&](std::ptrdiff_t i) {
    return i < end - p ? static_cast<unsigned char>(p[i]) : 0u;
  };
  const auto cont = [&](std::ptrdiff_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  const unsigned lead = byte(0);
  const unsigned second = byte(1);
  // Leads 0x80 to 0xC1 match no branch and end in the final 0: they are continuation bytes, or
  // could only start an overlong two-byte form.
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The second byte gives the bad three-byte forms away: E0 9F BF would be U+07FF, which fits in
    // two bytes, and ED A0 80 would be the surrogate U+D800.
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // Likewise F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80 would be
    // U+110000, one past the last code point.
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
  // Reads 16 bytes whatever they hold, so the caller must first make sure that many remain.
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

}  // namespace

Scan scan_string(const char* p, const char* end) {
  ++p;
  for (;;) {
    while (end - p >= 16 && plain_ascii_16(p)) p += 16;
    // The block loop ends at a block holding a stop byte, or with fewer than 16 bytes left. One
    // character or escape is then handled below, and blocks are tried again from there.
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
          // hex4 has found four digits, so all six bytes of the escape lie inside the text.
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
    // A validated body cannot end in a lone backslash, since that would have escaped the closing
    // quote, so p[1] exists.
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
        // A low half met here has no high half before it; one that follows a high half is consumed
        // together with it below.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return std::nullopt;
          const auto low = static_cast<std::uint32_t>(hex4(p + 2, end));
          // This also catches a failed hex4, whose -1 has become 0xFFFFFFFF.
          if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        text::append_utf8(out, static_cast<char32_t>(cp));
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

Scan scan_number(const char* p, const char* end) {
  // Read without a bounds check, so p must not be at the end.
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
  // What follows the number is the caller's to judge: "12x" succeeds here with the position at
  // "x".
  return {p};
}

}  // namespace shell::arguments_detail
