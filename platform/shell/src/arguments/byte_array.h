#pragma once

// Byte arrays written out in the JSON text ("[12,0,255]"), as a page sends those shorter
// than the page channel packs (it sends longer ones as base64 beside the text), and any
// further ones past its limit: recognised while the text is validated and decoded straight
// into bytes.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace shell::arguments_detail {

struct ByteArrayShape {
  bool plain = false;  // every element a plain integer 0..255
  std::size_t count = 0;
  const char* next = nullptr;  // past the closing bracket
};

// p is just past '['. Says whether the array is a plain byte array, without judging
// anything else: an array that is not one may still be valid JSON, which the general
// scanner then decides from the opening bracket.
ByteArrayShape scan_byte_array(const char* p, const char* end);

// Decodes an array that scan_byte_array accepted. p is just past '[' and at least two
// bytes into the text. Writes at most `capacity` bytes; returns how many, or nothing if
// the text does not hold exactly `capacity` elements.
std::optional<std::size_t> decode_byte_array(const char* p, const char* end, std::uint8_t* out,
                                             std::size_t capacity);

}  // namespace shell::arguments_detail
