/*
 * Turns the JSON text of an invocation into typed values looked up by key. from_json takes over
 * the text and has ArgumentScanner index it; its second form then ties base64 payloads to members
 * that are written as [] in that text. The accessors string and bytes go through member_of_kind,
 * which finds the member and checks its kind, before they decode the member's slice of the text or
 * its payload. Failures come back as error text that names the key or the byte offset concerned.
 */
#include "shell/arguments.h"

#include <optional>
#include <utility>

#include "arguments/argument_scanner.h"
#include "arguments/base64.h"
#include "arguments/byte_array.h"
#include "arguments/json_scan.h"

namespace shell {
namespace {

using arguments_detail::check_base64;
using arguments_detail::decode_base64;
using arguments_detail::decode_byte_array;
using arguments_detail::decode_string;
using arguments_detail::is_ws;
using arguments_detail::scan_string;
using arguments_detail::skip_ws;

// ---------------------------------------------------------------------------------------
// Walking a validated value, for error messages only.

const char* skip_validated_value(const char* p, const char* end) {
  // p must be at the first character of a value, since it is read before end is tested. A number
  // or literal leaves this loop after one character and the last while takes the rest; a container
  // keeps looping until depth is back to 0.
  std::size_t depth = 0;
  do {
    switch (*p) {
      case '"':
        // Strings are jumped over whole, so brackets inside them do not change depth. The continue
        // goes to the loop condition and skips the ++p below.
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
    // Between texts of three digits, text order equals numeric order, so 255 passes and 256 does
    // not. A leading zero, as in 007, is refused. For [1,256] the loop stops with index 1.
    const bool plain = !element.empty() && element.size() <= 3 &&
                       element.find_first_not_of("0123456789") == std::string_view::npos &&
                       (element.size() == 1 || element[0] != '0') &&
                       (element.size() < 3 || element <= "255");
    if (!plain) break;
    p = skip_ws(element_end, end) + 1;  // past ','
  }
  return index;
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

base::Result<InvokeArguments, std::string> InvokeArguments::from_json(std::string json) {
  InvokeArguments args;
  // The text has to be in place before indexing, because the scanner reads args.json_ and records
  // offsets into it.
  args.json_ = std::move(json);
  if (auto error = ArgumentScanner::index(args)) return base::Err{std::move(*error)};
  return args;
}

base::Result<InvokeArguments, std::string> InvokeArguments::from_json(
    std::string json, std::vector<PackedBytes> packed) {
  auto parsed = from_json(std::move(json));
  if (!parsed || packed.empty()) return parsed;
  // Refers into parsed, so the changes made below are part of the result that is returned.
  InvokeArguments& args = *parsed;
  args.packed_.reserve(packed.size());
  for (PackedBytes& entry : packed) {
    // The cheap checks first: a misplaced member is refused before its text is read.
    Member* member = args.top_is_object_ ? args.find(entry.key) : nullptr;
    if (member == nullptr) {
      return base::Err{malformed_packed(entry.key, "the arguments have no member of that name")};
    }
    // Must come before the [] test: an accepted payload overwrites byte_count, and for a payload
    // of zero bytes, packed is the only sign that the place is taken.
    if (member->packed >= 0) return base::Err{malformed_packed(entry.key, "it is given twice")};
    if (!member->byte_array || member->byte_count != 0) {
      return base::Err{malformed_packed(entry.key, "its place in the arguments is not []")};
    }
    if (const char* why = check_base64(entry.base64, entry.count)) {
      return base::Err{malformed_packed(entry.key, why)};
    }
    // This is the index that push_back is about to give the payload. byte_count changes from 0 to
    // the decoded size, from which bytes() sizes its result.
    member->packed = static_cast<std::ptrdiff_t>(args.packed_.size());
    member->byte_count = static_cast<std::size_t>(entry.count);
    args.packed_.push_back({entry.base64, std::move(entry.owner)});
  }
  return parsed;
}

std::string_view InvokeArguments::text(std::size_t begin, std::size_t size) const {
  return std::string_view(json_).substr(begin, size);
}

const InvokeArguments::Member* InvokeArguments::find(std::string_view key) const {
  // Searching from the back makes the last of several equal keys win: in {"a":1,"a":2} the key a
  // finds 2.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    const std::string_view name = text(it->key_begin, it->key_size);
    if (!it->key_escaped) {
      if (name == key) return &*it;
    } else if (name.size() >= key.size()) {  // an escape is never shorter than its text
      // Only keys that contain a backslash pay for decoding. One that cannot be decoded matches
      // nothing, and the search goes on.
      const std::optional<std::string> decoded = decode_string(name);
      if (decoded && *decoded == key) return &*it;
    }
  }
  return nullptr;
}

InvokeArguments::Member* InvokeArguments::find(std::string_view key) {
  // Casting const away is valid because this overload runs only on a non-const object.
  return const_cast<Member*>(std::as_const(*this).find(key));
}

base::Result<const InvokeArguments::Member*, std::string> InvokeArguments::member_of_kind(
    std::string_view command, std::string_view key, Kind kind, std::string_view expected) const {
  const auto refuse = [&](std::string_view why) {
    return base::Err{invalid_argument(command, key, std::string(expected).append(why))};
  };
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
  // The member's own text is just [], so the bytes come from the payload. out has exactly the size
  // that check_base64 accepted, which decode_base64 relies on.
  if (member->packed >= 0) {
    decode_base64(packed_[static_cast<std::size_t>(member->packed)].base64, out);
    return out;
  }
  const std::optional<std::size_t> written =
      decode_byte_array(array.data() + 1, array.data() + array.size(), out.data(), out.size());
  // A short count would leave trailing zeros in out that the caller never sent, so it is refused.
  if (!written || *written != out.size()) {
    return refuse(", but its elements could not be read back");
  }
  return out;
}

}  // namespace shell
