/*
 * Turns the raw text of a host into its serialised form or a parse error. parse_host picks the
 * route: bracketed text goes to the IPv6 parser, opaque hosts are only checked and encoded byte by
 * byte, and the rest is percent-decoded, scrubbed and converted to ASCII. The IPv4 test runs on
 * that ASCII result, so escaped digits are seen in their final form. IPv4 and IPv6 text is parsed
 * to numbers and printed again, which gives equal addresses one spelling.
 */
#include "host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "chars.h"
#include "percent_encode.h"
#include "url/idna.h"
#include "utf8.h"

namespace url::detail {
namespace {

base::Err<ParseError> fail(const char* message) { return base::Err{ParseError{message}}; }

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// --- IPv4 -------------------------------------------------------------------

// Values above this are invalid in every position, so parsing can saturate there
// instead of overflowing on long digit strings.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;

// Hex after "0x", octal after a leading zero, else decimal: "0x10" is 16 and "010" is 8. A bare
// "0x" gives 0 because no digits remain to loop over, while an empty part or a digit outside the
// radix gives nullopt.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // With the cap at 2^33 the next step reaches at most 2^37 + 15, well inside 64 bits.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// The last label decides whether a domain is meant as an IPv4 address, so that
// "1.2.3.0x4" is an (invalid or valid) address and never a domain name.
bool ends_in_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const auto dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  // All-digit labels count even when they are no valid number: "09" fails as octal, yet the host
  // still goes to parse_ipv4, which rejects it.
  return all_digits || parse_ipv4_number(last).has_value();
}

base::Result<std::string, ParseError> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  while (true) {
    const auto dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // Tested before the store below, so a fifth part cannot write past the array.
    if (count == 4) return fail("IPv4 address with more than four parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address part");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last part fills every byte the earlier ones leave. With two parts the limit is 2^24, so
  // "1.256" is accepted and becomes 1.0.1.0.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return fail("IPv4 address out of range");
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// --- IPv6 -------------------------------------------------------------------

base::Result<std::string, ParseError> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // Index of the first piece after "::", or -1 while none was seen. The "::" itself advances piece
  // by one, since it stands for at least one zero piece.
  int compress = -1;
  std::size_t p = 0;
  // Gives -1 past the end, so lookahead needs no bounds checks and the digit tests simply fail
  // there.
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("IPv6 address starts with a single ':'");
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail("IPv6 address with too many pieces");
    if (at(p) == ':') {
      if (compress != -1) return fail("IPv6 address with two '::'");
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("IPv6 address with an empty IPv4 part");
      // The digits just read were the first decimal number of an embedded IPv4 address, so step
      // back and read them again in base 10.
      p -= length;
      // The IPv4 part fills two pieces and so must start at index 6 or earlier.
      if (piece > 6) return fail("IPv6 address with a misplaced IPv4 part");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("invalid IPv4 part in an IPv6 address");
          }
        }
        if (!is_digit(at(p))) return fail("invalid IPv4 part in an IPv6 address");
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          // -1 means no digit yet and 0 means a leading zero, so "0" is accepted and "01" is
          // refused.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail("leading zero in the IPv4 part of an IPv6 address");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail("IPv4 part of an IPv6 address out of range");
          ++p;
        }
        // Two numbers share one piece: 1 then 2 gives 1 * 0x100 + 2 = 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail("IPv4 part of an IPv6 address too short");
      break;
    }
    if (at(p) == ':') {
      ++p;
      // Only a single trailing ':' ends up here; for "1::" the second ':' is still unread and the
      // next round handles it.
      if (at(p) == -1) return fail("IPv6 address ends with ':'");
    } else if (at(p) != -1) {
      return fail("invalid character in an IPv6 address");
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces written after "::" to the end, leaving zeros in the gap. For "::1",
    // compress is 1 and piece is 2, so one swap takes address[1] to address[7].
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("IPv6 address too short");
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1;
  // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps the
  // earlier of two equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before the run has already written its ':', so one more completes "::"; at index
      // 0 both are needed.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      // The last digit is kept even when zero, so a zero piece prints as "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out.push_back(kHex[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// --- Opaque hosts -----------------------------------------------------------

base::Result<std::string, ParseError> parse_opaque_host(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
      return fail("forbidden code point in host");
    }
    append_encoded(out, static_cast<unsigned char>(c), EncodeSet::kC0Control);
  }
  return out;
}

}  // namespace

base::Result<std::string, ParseError> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Opaque hosts skip the IPv4 test too, so "1.2.3" stays as text.
  if (is_opaque) return parse_opaque_host(input);
  // Percent-decoded bytes need not be UTF-8; the decoder turns them into U+FFFD, which
  // domain to ASCII then rejects.
  auto ascii = domain_to_ascii(utf8::scrub(percent_decode(input)));
  if (!ascii) return ascii;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace url::detail
