#pragma once

// The argument object of one page invocation, as the page sent it: JSON text, with large
// byte arrays possibly packed beside it. Keyed arguments are decoded on demand, strictly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell {

class InvokeArguments {
 public:
  // Checks that `json` is one well-formed JSON text (RFC 8259, UTF-8). Malformed text is
  // refused with the shell's own message; the invocation then never reaches a handler.
  static base::Result<InvokeArguments, std::string> from_json(std::string json);

  // A top-level member that travelled beside the JSON text instead of inside it: an array
  // of integers 0..255, `count` elements, written as standard base64 (padded, canonical).
  // Its place in the JSON text holds an empty array.
  struct PackedBytes {
    std::string key;  // the member's name as text, not as a JSON string literal
    std::uint64_t count = 0;
    // The text stays where its producer put it, kept alive by `owner`: copying megabytes
    // costs more than decoding them.
    std::string_view base64;
    std::shared_ptr<const void> owner;
  };

  // `json` as above, with each packed member standing for the value of the last member
  // of that name in the top-level object: the arguments then read exactly as the JSON
  // text with the array written out would. A packed member whose place is not an empty
  // array of the top-level object, a name given twice, or base64 that is not exactly
  // `count` bytes is refused like malformed text.
  static base::Result<InvokeArguments, std::string> from_json(std::string json,
                                                              std::vector<PackedBytes> packed);

  // The value of `key` in the top-level object as a string. Missing key, null, any other
  // JSON type or a non-object argument give the shell's invalid-argument
  // message, which names `command` and `key`.
  base::Result<std::string, std::string> string(std::string_view command,
                                                std::string_view key) const;

  // The value of `key` as an array of integers 0..255 written without fraction or
  // exponent, one byte per element. Anything else gives the invalid-argument message.
  base::Result<std::vector<std::uint8_t>, std::string> bytes(std::string_view command,
                                                             std::string_view key) const;

 private:
  friend class ArgumentScanner;

  enum class Kind : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

  // One member of the top-level object, located by offsets into json_ so that moving the
  // arguments never invalidates it. Filled while the text is validated, so that a lookup
  // never walks the text again.
  struct Member {
    std::size_t key_begin = 0;  // inside the quotes, escapes still written
    std::size_t key_size = 0;
    std::size_t value_begin = 0;
    std::size_t value_size = 0;
    Kind kind = Kind::kNull;
    bool key_escaped = false;
    bool byte_array = false;     // every element a plain integer 0..255
    std::size_t byte_count = 0;  // its element count, when byte_array
    // Index in packed_ of the base64 text that holds the elements, or -1: they are in json_.
    std::ptrdiff_t packed = -1;
  };

  InvokeArguments() = default;
  // The last member named `key` (a later duplicate replaces an earlier one), or null.
  const Member* find(std::string_view key) const;
  Member* find(std::string_view key);
  std::string_view text(std::size_t begin, std::size_t size) const;
  // The member `key` when it has `kind`; otherwise the invalid-argument message, which
  // starts with `expected` and says what was found instead.
  base::Result<const Member*, std::string> member_of_kind(std::string_view command,
                                                          std::string_view key, Kind kind,
                                                          std::string_view expected) const;

  std::string json_;
  std::vector<Member> members_;
  struct PackedText {
    std::string_view base64;  // validated, decoded on demand
    std::shared_ptr<const void> owner;
  };
  std::vector<PackedText> packed_;
  bool top_is_object_ = false;
};

}  // namespace shell
