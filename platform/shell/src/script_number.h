#pragma once

// Counts and ids that come from a page script, where every number is a double: only an
// integer from 0 to 2^53 was ever exact there, and keeping below it leaves the size
// arithmetic that follows far from overflow.

#include <cstdint>
#include <optional>

namespace shell {

inline constexpr std::uint64_t kMaxScriptInteger = std::uint64_t{1} << 53;

// `value` as the integer a script meant, when it is one.
inline std::optional<std::uint64_t> exact_script_integer(double value) {
  if (!(value >= 0 && value <= static_cast<double>(kMaxScriptInteger))) return std::nullopt;
  const auto whole = static_cast<std::uint64_t>(value);
  if (static_cast<double>(whole) != value) return std::nullopt;
  return whole;
}

}  // namespace shell
