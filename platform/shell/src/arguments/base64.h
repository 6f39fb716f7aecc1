#pragma once

// Packed members: a byte array sent as standard base64 (RFC 4648 section 4), padded and
// canonical, so that one byte sequence has exactly one text and a sender's mistake cannot
// pass for a different ticket.

#include <cstdint>
#include <span>
#include <string_view>

namespace shell::arguments_detail {

// Null when `text` is exactly the padded, canonical base64 of `count` bytes; otherwise
// what is wrong with it.
const char* check_base64(std::string_view text, std::uint64_t count);

// Decodes text that check_base64 accepted for out.size() bytes.
void decode_base64(std::string_view text, std::span<std::uint8_t> out);

}  // namespace shell::arguments_detail
