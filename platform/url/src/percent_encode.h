#pragma once

// The URL Standard's percent-encode sets, and percent-decoding.

#include <string>
#include <string_view>

namespace url::detail {

// Each set contains the previous one, in this order.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo, kComponent };

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends `byte`, percent-encoded when it is in `set`. Bytes of non-ASCII code points are
// always encoded, so feeding UTF-8 byte by byte encodes whole code points.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_decode(std::string_view input);

}  // namespace url::detail
