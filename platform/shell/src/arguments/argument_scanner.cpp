/*
 * Checks JSON text with a hand-written state machine and records where each member of a top-level
 * object lies. Control moves between three states (a value is due, a key is due, a value has just
 * ended) while a stack of flags remembers whether each open container is an object or an array.
 * Strings, numbers and byte arrays go to the arguments_detail scanners, and the cursor resumes
 * where they stop. Members are stored as offsets, so the text must stay unchanged while the index
 * is in use.
 */
#include "arguments/argument_scanner.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "arguments/byte_array.h"
#include "arguments/json_scan.h"

namespace shell {
namespace {

using arguments_detail::ByteArrayShape;
using arguments_detail::Scan;
using arguments_detail::scan_byte_array;
using arguments_detail::scan_number;
using arguments_detail::scan_string;
using arguments_detail::skip_ws;

// Deep enough for any argument object a page sends, shallow enough that the container
// stack is a small fixed array: the scanner never recurses, whatever the input.
constexpr std::size_t kMaxDepth = 512;

std::string malformed(std::size_t offset, std::string_view what) {
  return "malformed invocation arguments: " + std::string(what) + " at byte " +
         std::to_string(offset);
}

}  // namespace

std::optional<std::string> ArgumentScanner::index(InvokeArguments& args) {
  const char* const begin = args.json_.data();
  const char* const end = begin + args.json_.size();
  const auto offset = [begin](const char* at) { return static_cast<std::size_t>(at - begin); };
  // is_object[depth - 1] describes the innermost open container; entries from depth upward are
  // stale or unused.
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
        // Values are indexed only directly inside a top-level object. Deeper values and the
        // elements of a top-level array are validated and then forgotten.
        const bool member_value = depth == 1 && top_object;
        if (member_value) member.value_begin = offset(p);
        next = Next::kAfterValue;
        switch (*p) {
          case '[':
            if (member_value) {
              // A member that is a plain byte array is consumed whole here. When the shape is not
              // plain, p has not moved and the array is scanned again as an ordinary container.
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
            // An empty container closes at once and next stays kAfterValue. The states kKey and
            // kValue accept no closing bracket, which is why {"a":1,} and [1,] are refused.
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
            // substr stops at the end of the text, so a cut-off word such as tru compares unequal
            // without reading further.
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
          // Clears what the previous member left behind, such as byte_array and byte_count.
          member = Member{};
          member.key_begin = offset(p) + 1;
          // s.at is past the closing quote. In {"ab":1} the opening quote is at 1, so key_begin is
          // 2, s.at is 5 and key_size is 5 - 1 - 2 = 2.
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
        // Also reached when a nested container closes back to depth 1, so that member is recorded
        // with the value_begin set at its opening bracket. The size is taken before whitespace is
        // skipped and so excludes it.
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

std::string_view ArgumentScanner::describe(Kind kind) {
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

ArgumentScanner::Kind ArgumentScanner::kind_of(char first) {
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
    // Only '-' and digits are left, as the value has already been validated.
    default:
      return Kind::kNumber;
  }
}

}  // namespace shell
